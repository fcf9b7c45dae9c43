// Pass 1 of the assembler: the symbol table, the predefined constants and the
// line processor that expands labels, EQU symbols, FOR blocks, & and CURLINE
// into one text per statement.
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>

#include "assembler/asm_internal.h"
#include "assembler/eval.h"
#include "core/version.h"

namespace assembler {

namespace {

const char* const DIRECTIVE_WORDS[] = {"DEBUG", "TRACE", "BREAK", "ASSERT", ""};
enum Directive { DIRECTIVE_DEBUG, DIRECTIVE_TRACE, DIRECTIVE_BREAK, DIRECTIVE_ASSERT };

// What a text processed by the line processor amounted to.
enum LineEnd : int {
  LINE_OPEN,       // the text ran out in the middle of a statement (see LineResult::context)
  LINE_NOTHING,    // nothing to emit: a directive, or a line of a skipped FOR block
  LINE_ERROR,      // reported, or a skipped block's FOR or ROF: the statement is dropped
  LINE_DEFINED,    // an EQU defined or extended a symbol
  LINE_STATEMENT,  // an opcode, ORG, END or PIN statement stands in the expansion
  LINE_FOR,        // a FOR block was repeated
  LINE_ROF,        // a ROF closes the innermost FOR block
};

// The line processor's answer, and where a text goes on when the processed one
// came from a symbol: in the context a LINE_OPEN text stopped in, at the start
// after nothing or an error, and as operands after anything else.
struct LineResult {
  LineEnd end = LINE_OPEN;
  Context context = CTX_START;
};

LineResult open_in(Context context) { return {LINE_OPEN, context}; }
LineResult finished(LineEnd end) {
  return {end, end == LINE_NOTHING || end == LINE_ERROR ? CTX_START : CTX_OPERANDS};
}

LineResult process_text(AssemblerState& as, std::string_view text, size_t pos, LineResult at);

bool is_operand_context(Context context) {
  return context == CTX_OPERANDS || context == CTX_PSEUDO;
}

std::string two_digits(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

void set_current(AssemblerState& as, const ListingLine* listing) {
  as.current_listing = listing;
  as.current_line = listing;
}

// Appends to the expansion text unless that would pass the line limit.
[[gnu::always_inline]] inline bool append_expansion(AssemblerState& as, std::string_view text) {
  if (as.expansion.size() + text.size() > MAX_LINE) {
    report(as, MSG_BUFFER_OVERFLOW);
    return false;
  }
  as.expansion.append(text);
  return true;
}

void stop_generation(AssemblerState& as) {
  as.generation_limit_hit = true;
  as.pass_active = false;
}

// Takes units from the pass's work budget; when it runs out, pass 1 stops
// with the generation limit error and false comes back.
bool spend_work(AssemblerState& as, int64_t units) {
  as.work_left -= units;
  if (as.work_left >= 0) return true;
  stop_generation(as);
  return false;
}

// Appends the expansion text to expanded_lines as one statement; an
// instruction moves the instruction counter on.
void emit_line(AssemblerState& as, const ListingLine* listing) {
  if (as.expansion.empty()) return;
  // Repetition may not multiply ORG, END and PIN statements without bound either.
  if (as.expanded_lines.size() >= MAX_GENERATED + as.raw_lines.size()) stop_generation(as);
  uint8_t trace = as.trace_state != TRACE_OFF ? 1 : 0;
  const SourceLine& line = as.expanded_lines.emplace_back(
      SourceLine{as.expanded_text.add(as.expansion.view()), trace,
                 listing ? listing : as.current_listing,
                 static_cast<uint8_t>(as.expansion.opcode())});
  if (is_instruction(line)) {
    ++as.instruction_counter;
    if (++as.generated > MAX_GENERATED) stop_generation(as);
  }
  if (as.trace_state == TRACE_BREAK_TAKEN) as.trace_state = TRACE_OFF;
}

// Expands text in an operand context into a text of its own, leaving the
// statement's expansion as it was. Returns false after an error.
bool expand_operand_text(AssemblerState& as, std::string_view text, size_t pos,
                         std::string& result) {
  ExpansionText saved = std::move(as.expansion);
  LineResult outcome = process_text(as, text, pos, open_in(CTX_OPERANDS));
  result.assign(as.expansion.view());
  as.expansion = std::move(saved);
  return outcome.end != LINE_ERROR;
}

// Expands the parameter of ;assert or FOR (named by what) from pos, shows it
// in verbose mode and evaluates it into value. Returns false after an error in
// the expansion; an overflow is reported here, other evaluation errors are left
// in status for the caller.
bool evaluate_parameter(AssemblerState& as, const char* what, std::string_view text, size_t pos,
                        int32_t& value, EvalStatus& status) {
  std::string expression;
  if (!expand_operand_text(as, text, pos, expression)) return false;
  if (as.rules.verbose) {
    diag_print(as, std::string("Current parameter for ") + what + ": " + expression + "\n");
  }
  status = eval_expression(*as.registers, expression.c_str(), &value);
  if (status == EVAL_OVERFLOW) report(as, MSG_OVERFLOW);
  return true;
}

// Reads the word after a ;debug, ;trace or ;break keyword.
bool directive_word(std::string_view text, size_t pos, std::string_view& word) {
  return scan_token(text, pos, word) != TOKEN_END;
}

// Acts on a kept ;assert, ;debug, ;trace or ;break line; pos is just past its ';'.
void act_on_directive(AssemblerState& as, std::string_view text, size_t pos) {
  std::string_view keyword;
  if (scan_token(text, pos, keyword) != TOKEN_IDENTIFIER) return;
  std::string_view word;
  switch (keyword_index(upper(keyword).c_str(), DIRECTIVE_WORDS)) {
    case DIRECTIVE_ASSERT: {
      int32_t value = 0;
      EvalStatus status = EVAL_OK;
      if (!evaluate_parameter(as, "';assert'", text, pos, value, status)) return;
      if (status < 0) {
        report(as, MSG_ASSERT_INVALID);
        return;
      }
      as.assert_missing = false;
      if (value == 0) report(as, MSG_ASSERT_FAILS);
      return;
    }
    case DIRECTIVE_DEBUG: {
      bool has_word = directive_word(text, pos, word);
      if (has_word && is_keyword(word, "OFF")) {
        as.debug_enabled = false;
        return;
      }
      as.debug_enabled = true;
      as.debug_request.trace = true;
      as.debug_request.directive = true;
      as.debug_request.static_marks = is_keyword(word, "STATIC");
      if (has_word && !is_keyword(word, "STATIC")) report(as, MSG_EXTRA_TOKENS, text);
      return;
    }
    case DIRECTIVE_TRACE: {
      if (!as.debug_enabled) return;
      bool has_word = directive_word(text, pos, word);
      bool off = has_word && is_keyword(word, "OFF");
      as.trace_state = off ? TRACE_OFF : TRACE_ON;
      if (has_word && !off) report(as, MSG_EXTRA_TOKENS, text);
      return;
    }
    case DIRECTIVE_BREAK:
      if (!as.debug_enabled) return;
      as.trace_state = TRACE_BREAK_PENDING;
      if (directive_word(text, pos, word)) report(as, MSG_EXTRA_TOKENS, text);
      return;
    default:
      return;
  }
}

// Moves the pending labels into a new group; returns its index, or -1 when
// none were pending.
int attach_pending_labels(AssemblerState& as, SymbolKind kind, int32_t value) {
  if (as.pending_labels.empty()) return -1;
  int64_t work = WORK_PER_SYMBOL;
  for (const PendingLabel& label : as.pending_labels) work += static_cast<int64_t>(label.name.size());
  spend_work(as, work);
  int group = push_symbol(as, kind, value);
  for (auto label = as.pending_labels.rbegin(); label != as.pending_labels.rend(); ++label) {
    add_symbol_name(as, label->name, label->hash);
  }
  as.pending_labels.clear();
  return group;
}

// Takes an EQU definition whose first text starts at pos of text.
void define_equ(AssemblerState& as, std::string_view text, size_t pos) {
  int group = attach_pending_labels(as, SYM_TEXT, 0);
  spend_work(as, WORK_PER_TEXT + static_cast<int64_t>(text.size() - pos));
  as.symbols[group].lines.push_back({text.substr(pos), 0, as.current_listing});

  // Further "EQU text" lines continue the definition; directives between them act at once.
  const ListingLine* saved = as.current_listing;
  while (as.raw_cursor < as.raw_lines.size()) {
    const SourceLine& next = as.raw_lines[as.raw_cursor];
    size_t next_pos = 0;
    std::string_view word;
    TokenClass token_class = scan_token(next.text, next_pos, word);
    if (token_class == TOKEN_IDENTIFIER && is_keyword(word, "EQU")) {
      // Read once and kept: twice the line's length.
      spend_work(as, WORK_PER_TEXT + 2 * static_cast<int64_t>(next.text.size()));
      as.symbols[group].lines.push_back({next.text.substr(next_pos), 0, next.listing});
    } else if (token_class == TOKEN_COMMENT) {
      set_current(as, next.listing);
      act_on_directive(as, next.text, next_pos);
    } else {
      break;
    }
    ++as.raw_cursor;
  }
  set_current(as, saved);
}

// Processes one source line as a statement of its own.
LineEnd process_line(AssemblerState& as, const SourceLine& line) {
  if (!spend_work(as, WORK_PER_TEXT + static_cast<int64_t>(line.text.size()))) return LINE_ERROR;
  set_current(as, line.listing);
  as.expansion.clear();
  as.statement_substitutions = 0;
  LineEnd end = process_text(as, line.text, 0, open_in(CTX_START)).end;
  if (end == LINE_STATEMENT) emit_line(as, line.listing);
  return end;
}

// A FOR line: the count follows at pos, the body follows in raw_lines.
void process_for(AssemblerState& as, std::string_view text, size_t pos) {
  PendingLabel counter_name;
  const bool named = !as.pending_labels.empty();
  if (named) {
    counter_name = std::move(as.pending_labels.back());
    as.pending_labels.pop_back();
    attach_pending_labels(as, SYM_LABEL, as.instruction_counter);
  }
  int32_t count = 0;
  EvalStatus status = EVAL_OK;
  if (!evaluate_parameter(as, "FOR", text, pos, count, status)) return;
  if (status < 0) {
    report(as, status == EVAL_DIV_ZERO ? MSG_DIV_ZERO : MSG_BAD_EXPRESSION);
    return;
  }
  int32_t repeats = count & 0xFFFF;
  if (count <= 0 || repeats == 0) {
    ++as.skip_depth;
    return;
  }

  if (as.for_depth >= MAX_FOR_DEPTH) {
    report(as, MSG_BUFFER_OVERFLOW);
    as.pass_active = false;
    return;
  }
  ++as.for_depth;
  spend_work(as, WORK_PER_SYMBOL + static_cast<int64_t>(counter_name.name.size()));
  int counter = push_symbol(as, SYM_COUNTER, 1);
  if (named) add_symbol_name(as, counter_name.name, counter_name.hash);
  as.symbols[counter].in_use = true;
  const ListingLine* saved_listing = as.current_listing;
  ExpansionText saved_expansion = std::move(as.expansion);
  size_t body = as.raw_cursor;
  while (as.symbols[counter].value <= repeats && as.pass_active) {
    as.raw_cursor = body;
    bool closed = false;
    while (as.pass_active && as.raw_cursor < as.raw_lines.size()) {
      const SourceLine& line = as.raw_lines[as.raw_cursor++];
      if (process_line(as, line) == LINE_ROF) {
        closed = true;
        break;
      }
    }
    if (!closed) {
      if (as.pass_active) {
        report(as, MSG_UNCLOSED_ROF);
        as.pass_active = false;
      }
      break;
    }
    ++as.symbols[counter].value;
  }
  remove_symbol(as, counter);
  --as.for_depth;
  as.expansion = std::move(saved_expansion);
  set_current(as, saved_listing);
}

// Replaces a name directly followed by &counter (repeatedly) by the name with
// the counters' values appended. Returns false after a buffer overflow.
bool concatenate(AssemblerState& as, std::string_view text, size_t& pos, std::string& name) {
  while (pos + 1 < text.size() && text[pos] == '&' &&
         std::isalpha(static_cast<unsigned char>(text[pos + 1]))) {
    ++pos;
    std::string_view word;
    scan_token(text, pos, word);
    int group = find_symbol(as, word);
    if (group < 0 || as.symbols[group].kind != SYM_COUNTER) {
      report(as, MSG_CANNOT_CONCAT, word);
      return true;
    }
    const std::string digits = two_digits(as.symbols[group].value);
    if (name.size() + digits.size() > MAX_LINE) {
      report(as, MSG_BUFFER_OVERFLOW);
      return false;
    }
    name += digits;
  }
  return true;
}

// Whether a line of a many-line symbol leaves a statement in the expansion to
// emit before its next line: a statement, a definition, or operands.
bool leaves_statement(const LineResult& result) {
  return result.context == CTX_OPERANDS &&
         (result.end == LINE_OPEN || result.end == LINE_DEFINED || result.end == LINE_STATEMENT);
}

// Expands an EQU symbol in place, going on from at; returns what its last line
// left, or LINE_ERROR.
LineResult expand_symbol(AssemblerState& as, int group, LineResult at, std::string_view name) {
  // By index: the lines may define symbols, which can move the groups.
  if (as.symbols[group].in_use) {
    report(as, MSG_RECURSIVE, name);
    return finished(LINE_ERROR);
  }
  const size_t line_count = as.symbols[group].lines.size();
  if (line_count == 0) internal_error(__LINE__);
  if (as.substitution_depth >= MAX_SUBSTITUTION_DEPTH ||
      ++as.statement_substitutions > MAX_STATEMENT_SUBSTITUTIONS) {
    report(as, MSG_BUFFER_OVERFLOW);
    return finished(LINE_ERROR);
  }
  as.symbols[group].in_use = true;
  ++as.substitution_depth;
  const ListingLine* saved = as.current_listing;
  LineResult result = at;
  for (size_t k = 0; k < line_count; ++k) {
    const SourceLine line = as.symbols[group].lines[k];
    if (!spend_work(as, WORK_PER_TEXT + static_cast<int64_t>(line.text.size()))) {
      result = finished(LINE_ERROR);
      break;
    }
    if (line.listing) set_current(as, line.listing);
    result = process_text(as, line.text, 0, k == 0 ? at : open_in(CTX_START));
    if (k + 1 < line_count) {
      if (leaves_statement(result) && as.skip_depth == 0) emit_line(as, line.listing);
      as.expansion.clear();
    }
    if (!as.pass_active) break;
  }
  set_current(as, saved);
  --as.substitution_depth;
  as.symbols[group].in_use = false;
  return result;
}

// An opcode or ORG/END/PIN starting a statement; pos is just past the word.
LineResult process_statement(AssemblerState& as, int opcode, std::string_view word,
                             std::string_view text, size_t pos) {
  const size_t rest = pos;
  while (pos < text.size() && !is_blank(text[pos])) ++pos;
  const bool blank = pos < text.size();
  if (as.expansion.size() + word.size() + (pos - rest) + (blank ? 1 : 0) > MAX_LINE) {
    report(as, MSG_BUFFER_OVERFLOW);
    return finished(LINE_ERROR);
  }
  if (as.expansion.opcode() == OP_COUNT) as.expansion.set_opcode(opcode);
  // Its labels name this statement even when an EQU text in the operands
  // emits it and goes on with statements of its own.
  const int32_t index = as.instruction_counter;
  // The word names the opcode in some letter case: its name is the word upper-cased.
  as.expansion.append(std::string_view(OPCODE_NAMES[opcode], word.size()));
  as.expansion.append(text.substr(rest, pos - rest));
  if (blank) as.expansion.push_back(' ');
  bool instruction = opcode < OP_ORG;
  Context context = instruction ? CTX_OPERANDS : CTX_PSEUDO;
  if (process_text(as, text, pos, open_in(context)).end == LINE_ERROR) return finished(LINE_ERROR);
  attach_pending_labels(as, SYM_LABEL, index);
  if (instruction) {
    // The counter moves on when the statement is emitted: the rest of the
    // line (operands after an EQU symbol, CURLINE) still belongs to it.
    if (as.trace_state == TRACE_BREAK_PENDING) as.trace_state = TRACE_BREAK_TAKEN;
  } else if (opcode == OP_END) {
    as.pass_active = false;
  }
  return finished(LINE_STATEMENT);
}

// ROF: closes a FOR block, or one nesting level of a skipped block.
LineResult handle_rof(AssemblerState& as, std::string_view token, bool operand) {
  if (as.skip_depth > 0) {
    --as.skip_depth;
    return finished(LINE_ERROR);
  }
  if (!operand) return finished(LINE_ROF);
  report(as, MSG_IMPROPER_PLACEMENT, token);
  return finished(LINE_ERROR);
}

// FOR: repeats the block that follows, or opens one more nesting level of a
// skipped block; pos is just past the word.
LineResult handle_for(AssemblerState& as, std::string_view text, size_t pos, std::string_view token,
                      bool operand) {
  if (as.skip_depth > 0) {
    ++as.skip_depth;
    return finished(LINE_ERROR);
  }
  if (operand) {
    report(as, MSG_IMPROPER_PLACEMENT, token);
    return finished(LINE_ERROR);
  }
  process_for(as, text, pos);
  return finished(LINE_FOR);
}

// EQU: defines the pending labels as the text after it (pos is just past the word).
LineResult handle_equ(AssemblerState& as, std::string_view text, size_t pos, std::string_view token,
                      bool operand) {
  if (as.skip_depth > 0) return finished(LINE_NOTHING);
  if (operand) {
    report(as, MSG_IMPROPER_PLACEMENT, token);
    return finished(LINE_ERROR);
  }
  if (as.pending_labels.empty()) {
    report(as, MSG_APPEND_UNDEFINED);
    return finished(LINE_DEFINED);
  }
  define_equ(as, text, pos);
  return finished(LINE_DEFINED);
}

// A name: a label, a FOR counter, an EQU symbol, or something pass 2 resolves.
// Expands or records it and moves at on; false after an error.
bool handle_name(AssemblerState& as, std::string_view text, size_t& pos, std::string_view token,
                 LineResult& at) {
  if (as.skip_depth > 0) {
    at = open_in(CTX_START);
    return true;
  }
  bool operand = is_operand_context(at.context);
  // The name is the token itself unless counter values are appended to it.
  // (Made only then: most names are not.)
  std::optional<std::string> concatenated;
  std::string_view name = token;
  if (pos + 1 < text.size() && text[pos] == '&') {
    concatenated.emplace(token);
    if (!concatenate(as, text, pos, *concatenated)) return false;
    name = *concatenated;
  }
  bool blank_after = pos < text.size() && is_blank(text[pos]);
  const uint32_t hash = hash_name(name);
  int group = find_symbol(as, name, hash);
  if (group >= 0 && as.symbols[group].kind != SYM_TEXT) {
    const SymbolGroup& symbol = as.symbols[group];
    if (!operand) {
      report(as, MSG_REDEFINITION, name);
      return false;
    }
    char value[32];
    size_t length = 0;
    if (symbol.kind == SYM_COUNTER) {
      const std::string digits = two_digits(symbol.value);
      length = digits.copy(value, sizeof value - 1);
    } else {
      const int64_t number = at.context == CTX_PSEUDO
                                 ? symbol.value
                                 : static_cast<int64_t>(symbol.value) - as.instruction_counter;
      length = static_cast<size_t>(std::to_chars(value, value + sizeof value - 1, number).ptr - value);
    }
    if (blank_after) value[length++] = ' ';
    return append_expansion(as, std::string_view(value, length));
  }
  if (group >= 0) {
    LineResult next = expand_symbol(as, group, at, name);
    if (next.end == LINE_ERROR) return false;
    if (blank_after && !append_expansion(as, " ")) return false;
    at = next;
    return true;
  }
  if (operand) {
    if (as.expansion.size() + name.size() + (blank_after ? 1 : 0) > MAX_LINE) {
      report(as, MSG_BUFFER_OVERFLOW);
      return false;
    }
    as.expansion.append(name);
    if (blank_after) as.expansion.push_back(' ');
    return true;
  }
  if (as.pending_labels.size() >= MAX_PENDING_LABELS) {
    report(as, MSG_TOO_MANY_LABELS, name);
  } else {
    // A name made by concatenation needs a lasting text of its own.
    const std::string_view kept = concatenated ? as.listing_text.add(name) : name;
    as.pending_labels.push_back({kept, hash});
  }
  if (pos < text.size() && text[pos] == ':') ++pos;
  at = open_in(CTX_LABELS);
  return true;
}

// The line processor: reads text from pos token by token, going on from at.
LineResult process_text(AssemblerState& as, std::string_view text, size_t pos, LineResult at) {
  std::string_view token;
  for (;;) {
    TokenClass token_class = scan_token(text, pos, token);
    bool skipping = as.skip_depth > 0;
    bool operand = is_operand_context(at.context);
    switch (token_class) {
      case TOKEN_COMMENT:
        if (at.context == CTX_START && !skipping) {
          act_on_directive(as, text, pos);
          return finished(LINE_NOTHING);
        }
        return at;
      case TOKEN_END:
        return at;
      case TOKEN_IDENTIFIER:
        break;
      case TOKEN_MODE:
      case TOKEN_COMMA:
      case TOKEN_DOT:
      case TOKEN_OPERATOR:
      case TOKEN_NUMBER:
      case TOKEN_CONCAT:
      case TOKEN_OTHER:
        if (skipping) return finished(LINE_NOTHING);
        if (!operand) {
          report(as, MSG_UNRECOGNIZED_TOKEN, token);
          return finished(LINE_ERROR);
        }
        if (!append_expansion(as, token)) return finished(LINE_ERROR);
        continue;
    }

    // Keywords and opcodes are at most four letters: one packed key tells them.
    const uint32_t key = word_key(token);
    if (key == KEY_ROF) return handle_rof(as, token, operand);
    if (key == KEY_FOR) return handle_for(as, text, pos, token, operand);
    if (key == KEY_EQU) return handle_equ(as, text, pos, token, operand);
    if (token == "CURLINE") {
      if (skipping) return finished(LINE_NOTHING);
      if (!operand) {
        report(as, MSG_CURLINE_RESERVED);
        return finished(LINE_ERROR);
      }
      bool blank_after = pos < text.size() && is_blank(text[pos]);
      if (!append_expansion(as,
                            std::to_string(as.instruction_counter) + (blank_after ? " " : ""))) {
        return finished(LINE_ERROR);
      }
      continue;
    }
    int opcode = opcode_index_packed(key);
    if (opcode < OP_COUNT) {
      if (skipping) return finished(LINE_NOTHING);
      if (operand) {
        report(as, MSG_IMPROPER_PLACEMENT, token);
        return finished(LINE_ERROR);
      }
      return process_statement(as, opcode, token, text, pos);
    }
    if (!handle_name(as, text, pos, token, at)) return finished(LINE_ERROR);
  }
}

}  // namespace

namespace {

// Whether two names are equal; names are short, so a plain loop beats a
// library call.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

// The slot of name in the hash: the one holding it, or the empty one where it
// would go.
size_t name_slot(const AssemblerState& as, std::string_view name, uint32_t hash) {
  const size_t mask = as.name_slots.size() - 1;
  size_t slot = hash & mask;
  for (;;) {
    const int32_t entry = as.name_slots[slot];
    if (entry < 0) return slot;
    const SymbolName& declared = as.symbol_names[entry];
    if (declared.hash == hash && same_text(declared.name, name)) return slot;
    slot = (slot + 1) & mask;
  }
}

// Doubles the hash, which one more name would take past a quarter full.
void grow_name_slots(AssemblerState& as) {
  std::vector<int32_t> old = std::move(as.name_slots);
  as.name_slots.assign(old.empty() ? 64 : old.size() * 2, -1);
  for (int32_t entry : old) {
    if (entry >= 0) {
      const SymbolName& declared = as.symbol_names[entry];
      as.name_slots[name_slot(as, declared.name, declared.hash)] = entry;
    }
  }
}

}  // namespace

int find_symbol(const AssemblerState& as, std::string_view name, uint32_t hash) {
  if (as.name_slots.empty()) return -1;
  int32_t entry = as.name_slots[name_slot(as, name, hash)];
  // A finished FOR counter stays in the chain of its name but is skipped.
  while (entry >= 0 && as.symbols[as.symbol_names[entry].group].removed) {
    entry = as.symbol_names[entry].older;
  }
  return entry >= 0 ? as.symbol_names[entry].group : -1;
}

int push_symbol(AssemblerState& as, SymbolKind kind, int32_t value) {
  int index = static_cast<int>(as.symbols.size());
  SymbolGroup& group = as.symbols.emplace_back();
  group.first_name = static_cast<int32_t>(as.symbol_names.size());
  group.value = value;
  group.kind = kind;
  return index;
}

void add_symbol_name(AssemblerState& as, std::string_view name, uint32_t hash) {
  if ((as.distinct_names + 1) * 4 > as.name_slots.size()) grow_name_slots(as);
  const size_t slot = name_slot(as, name, hash);
  const int32_t entry = static_cast<int32_t>(as.symbol_names.size());
  SymbolName& declared = as.symbol_names.emplace_back();
  declared.name = name;
  declared.group = static_cast<int32_t>(as.symbols.size()) - 1;
  declared.older = as.name_slots[slot];
  declared.hash = hash;
  if (as.name_slots[slot] < 0) ++as.distinct_names;
  as.name_slots[slot] = entry;
  ++as.symbols.back().name_count;
}

void remove_symbol(AssemblerState& as, int index) { as.symbols[index].removed = true; }

void clear_symbols(AssemblerState& as) {
  as.symbols.clear();
  as.listing.clear();
  as.listing_text.clear();
  as.symbol_names.clear();
  std::fill(as.name_slots.begin(), as.name_slots.end(), -1);
  as.distinct_names = 0;
}

namespace {

// The predefined symbols' names, in the order of AssemblyRules::predefined.
constexpr std::array<std::string_view, PREDEFINED_COUNT> PREDEFINED_NAMES = {
    "CORESIZE", "MAXPROCESSES", "MAXCYCLES", "MAXLENGTH", "MINDISTANCE",
    "VERSION",  "WARRIORS",     "ROUNDS",    "PSPACESIZE",
};

}  // namespace

AssemblyRules rules_of(const BattleSettings& battle) {
  AssemblyRules rules;
  rules.core_size = battle.core_size;
  rules.max_length = battle.max_length;
  rules.icws88 = battle.icws88;
  rules.verbose = battle.verbose;
  rules.brief = battle.brief;
  rules.predefined = {battle.core_size,    battle.max_processes, battle.cycles,
                      battle.max_length,   battle.min_distance,  VERSION_NUMBER,
                      battle.warrior_count, battle.rounds,       battle.pspace_size};
  return rules;
}

void create_predefined_symbols(AssemblerState& as) {
  for (size_t k = 0; k < PREDEFINED_COUNT; ++k) {
    const std::string_view name = PREDEFINED_NAMES[k];
    const int32_t value = as.rules.predefined[k];
    int group = push_symbol(as, SYM_TEXT, 0);
    add_symbol_name(as, name, hash_name(name));
    as.symbols[group].lines.push_back(
        {as.listing_text.add(std::to_string(static_cast<uint32_t>(value))), 0, nullptr});
    as.predefined_values[k] = value;
  }
  as.predefined_text_end = as.listing_text.mark();
}

bool predefined_symbols_current(const AssemblerState& as) {
  return as.symbols.size() >= PREDEFINED_COUNT && as.predefined_values == as.rules.predefined;
}

void reset_symbols(AssemblerState& as) {
  if (!predefined_symbols_current(as)) {
    clear_symbols(as);
    create_predefined_symbols(as);
    return;
  }
  as.symbols.resize(PREDEFINED_COUNT);
  as.listing.clear();
  as.listing_text.rewind(as.predefined_text_end);
  if (as.symbol_names.size() == PREDEFINED_COUNT) return;
  // The predefined names are all distinct, so each goes back into its own slot.
  as.symbol_names.resize(PREDEFINED_COUNT);
  std::fill(as.name_slots.begin(), as.name_slots.end(), -1);
  for (size_t k = 0; k < PREDEFINED_COUNT; ++k) {
    const SymbolName& declared = as.symbol_names[k];
    as.name_slots[name_slot(as, declared.name, declared.hash)] = static_cast<int32_t>(k);
  }
  as.distinct_names = PREDEFINED_COUNT;
}

void run_pass1(AssemblerState& as) {
  as.expanded_lines.clear();
  as.expanded_text.clear();
  as.pass_active = true;
  as.skip_depth = 0;
  as.raw_cursor = 0;
  as.generated = 0;
  as.generation_limit_hit = false;
  as.substitution_depth = 0;
  as.for_depth = 0;
  as.work_left = PASS1_WORK_BUDGET;
  for (const SourceLine& line : as.raw_lines)
    as.work_left += WORK_PER_TEXT + static_cast<int64_t>(line.text.size());
  while (as.pass_active && as.raw_cursor < as.raw_lines.size()) {
    const SourceLine& line = as.raw_lines[as.raw_cursor++];
    if (process_line(as, line) == LINE_ROF) report(as, MSG_UNOPENED_FOR);
  }
  if (as.pass_active && as.skip_depth > 0) report(as, MSG_UNCLOSED_ROF);
  set_current(as, nullptr);
}

}  // namespace assembler
