// Pass 2 of the assembler: parses each expanded statement into an opcode, a
// modifier and two operands, completes what the line leaves out, applies the
// ICWS'88 restrictions, evaluates the operands and stores the instruction.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>

#include "assembler/asm_internal.h"
#include "assembler/eval.h"
#include "assembler/operand_text.h"

namespace assembler {

namespace {

// Where the parse of a statement stands after its opcode word.
enum ParseState {
  PARSE_AFTER_OPCODE,
  PARSE_MODIFIER,
  PARSE_AFTER_MODIFIER,
  PARSE_A_EXPRESSION,
  PARSE_B_MODE,
  PARSE_B_EXPRESSION,
};

// One statement being parsed.
struct Statement {
  Instruction cell;
  int opcode = -1;
  int modifier = MODIFIER_NONE;  // none written
  OperandText a_text;
  OperandText b_text;
  bool term = false;  // the last operand part received a term
  ParseState state = PARSE_AFTER_OPCODE;
  bool failed = false;  // a parse error ended the parse
  int depth = 0;        // symbol substitutions in progress
  int64_t substitutions = 0;

  // Starts a new statement, keeping the operand buffers for reuse.
  void reset() {
    cell = Instruction();
    opcode = -1;
    modifier = MODIFIER_NONE;
    a_text.clear();
    b_text.clear();
    term = false;
    state = PARSE_AFTER_OPCODE;
    failed = false;
    depth = 0;
    substitutions = 0;
  }
};

void parse_text(AssemblerState& as, Statement& s, std::string_view text, size_t pos = 0);

bool is_pseudo(int opcode) { return opcode >= OP_ORG; }

void fail(AssemblerState& as, Statement& s, MessageKind kind, std::string_view arg = {}) {
  report(as, kind, arg);
  s.failed = true;
}

// Appends a piece of expression to the operand being read: a number's
// digits (with the blank that follows every number) or another term.
[[gnu::always_inline]] inline void append_term(AssemblerState& as, Statement& s,
                                               std::string_view piece, bool number = false) {
  OperandText& text = s.state == PARSE_A_EXPRESSION ? s.a_text : s.b_text;
  if (text.size() + piece.size() + (number ? 1 : 0) > MAX_LINE) {
    fail(as, s, MSG_BUFFER_OVERFLOW);
    return;
  }
  if (number) {
    text.append_number(piece);
  } else {
    text.append_term(piece);
  }
  s.term = true;
}

// The modifier names packed as word_key packs a word.
constexpr std::array<uint32_t, MODIFIER_NONE> make_modifier_keys() {
  std::array<uint32_t, MODIFIER_NONE> keys{};
  for (int modifier = 0; modifier < MODIFIER_NONE; ++modifier) {
    keys[modifier] = pack_word(MODIFIER_NAMES[modifier]);
  }
  return keys;
}
constexpr std::array<uint32_t, MODIFIER_NONE> MODIFIER_KEYS = make_modifier_keys();

// The modifier a word names in any letter case; MODIFIER_NONE when none.
int modifier_of_word(std::string_view word) {
  const uint32_t key = word_key(word);
  for (int modifier = 0; modifier < MODIFIER_NONE; ++modifier) {
    if (key == MODIFIER_KEYS[modifier]) return modifier;
  }
  return MODIFIER_NONE;
}

// Position of each mode character in MODE_CHARS (the scanner passes only those).
constexpr std::array<uint8_t, 256> make_mode_indexes() {
  std::array<uint8_t, 256> indexes{};
  for (uint8_t k = 0; MODE_CHARS[k] != '\0'; ++k) indexes[static_cast<uint8_t>(MODE_CHARS[k])] = k;
  return indexes;
}
constexpr std::array<uint8_t, 256> MODE_INDEXES = make_mode_indexes();

uint8_t mode_of(AssemblerState& as, char c) {
  uint8_t index = MODE_INDEXES[static_cast<uint8_t>(c)];
  if (index < 5) return index;
  if (as.rules.icws88) report(as, MSG_BAD_88, "[*{}]");
  return static_cast<uint8_t>((index - 3) | MODE_A_FIELD);
}

// A label offset or counter value met in an operand, as its decimal text
// would be parsed: a term of the operand it starts or continues, a '-' first
// when negative, and the blank that follows every number.
void append_number(AssemblerState& as, Statement& s, int64_t value) {
  if (s.state == PARSE_AFTER_OPCODE || s.state == PARSE_AFTER_MODIFIER)
    s.state = PARSE_A_EXPRESSION;
  if (s.state == PARSE_B_MODE) s.state = PARSE_B_EXPRESSION;
  char digits[24];
  char* end = digits + sizeof digits;
  char* first = end;
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) {
    append_term(as, s, "-");
    if (s.failed) return;
  }
  append_term(as, s, std::string_view(first, static_cast<size_t>(end - first)), true);
}

// A name met in an operand: label offset, symbol text, register or error.
void apply_name_rule(AssemblerState& as, Statement& s, std::string_view name) {
  int group = find_symbol(as, name);
  if (group >= 0) {
    SymbolGroup& symbol = as.symbols[group];  // pass 2 adds no groups: stays valid
    if (symbol.kind != SYM_TEXT) {
      int64_t value = symbol.value;
      if (!is_pseudo(s.opcode)) value -= as.instruction_counter;
      append_number(as, s, value);
      return;
    }
    if (symbol.in_use) {
      fail(as, s, MSG_RECURSIVE, name);
      return;
    }
    if (symbol.lines.empty()) internal_error(__LINE__);
    as.work_left -= WORK_PER_TEXT + static_cast<int64_t>(symbol.lines[0].text.size());
    if (s.depth >= MAX_SUBSTITUTION_DEPTH || ++s.substitutions > MAX_STATEMENT_SUBSTITUTIONS ||
        as.work_left < 0) {
      fail(as, s, MSG_BUFFER_OVERFLOW);
      return;
    }
    symbol.in_use = true;
    ++s.depth;
    parse_text(as, s, symbol.lines[0].text);
    --s.depth;
    symbol.in_use = false;
    return;
  }
  if (name.size() > 1) {
    fail(as, s, MSG_UNDEFINED, name);
    return;
  }
  // A register letter is a term of the operand it starts or continues.
  if (s.state == PARSE_AFTER_OPCODE || s.state == PARSE_AFTER_MODIFIER)
    s.state = PARSE_A_EXPRESSION;
  if (s.state == PARSE_B_MODE) s.state = PARSE_B_EXPRESSION;
  append_term(as, s, name);
}

// Feeds one token (not the end of a text) to the state machine.
void feed(AssemblerState& as, Statement& s, TokenClass token_class, std::string_view token) {
  for (;;) {
    switch (s.state) {
      case PARSE_AFTER_OPCODE:
      case PARSE_AFTER_MODIFIER:
        switch (token_class) {
          case TOKEN_DOT:
            if (s.state == PARSE_AFTER_MODIFIER) break;
            s.state = PARSE_MODIFIER;
            s.term = false;
            return;
          case TOKEN_MODE:
            s.cell.a_mode = mode_of(as, token[0]);
            s.state = PARSE_A_EXPRESSION;
            return;
          case TOKEN_OPERATOR:
          case TOKEN_NUMBER:
            s.state = PARSE_A_EXPRESSION;
            continue;
          case TOKEN_IDENTIFIER:
            apply_name_rule(as, s, token);
            return;
          default:
            break;
        }
        if (s.state == PARSE_AFTER_MODIFIER) {
          fail(as, s, MSG_MISSING, "A-term");
        } else {
          fail(as, s, MSG_IMPROPER_PLACEMENT, token);
        }
        return;
      case PARSE_MODIFIER: {
        int modifier = MODIFIER_NONE;
        if (token_class == TOKEN_IDENTIFIER) modifier = modifier_of_word(token);
        if (modifier >= MODIFIER_NONE) {
          fail(as, s, MSG_MISSING, "modifier");
          return;
        }
        s.modifier = modifier;
        s.state = PARSE_AFTER_MODIFIER;
        s.term = false;
        return;
      }
      case PARSE_A_EXPRESSION:
      case PARSE_B_EXPRESSION:
        switch (token_class) {
          case TOKEN_COMMA:
            if (s.state == PARSE_B_EXPRESSION) break;
            s.state = PARSE_B_MODE;
            s.term = false;
            return;
          case TOKEN_MODE:
            if (token[0] != '<' && token[0] != '>' && token[0] != '*') break;
            append_term(as, s, token);
            return;
          case TOKEN_OPERATOR:
            append_term(as, s, token);
            return;
          case TOKEN_NUMBER:
            append_term(as, s, token, true);
            return;
          case TOKEN_IDENTIFIER:
            apply_name_rule(as, s, token);
            return;
          default:
            break;
        }
        fail(as, s, MSG_IMPROPER_PLACEMENT, token);
        return;
      case PARSE_B_MODE:
        switch (token_class) {
          case TOKEN_MODE:
            s.cell.b_mode = mode_of(as, token[0]);
            s.state = PARSE_B_EXPRESSION;
            return;
          case TOKEN_OPERATOR:
          case TOKEN_NUMBER:
            s.state = PARSE_B_EXPRESSION;
            continue;
          case TOKEN_IDENTIFIER:
            apply_name_rule(as, s, token);
            return;
          default:
            fail(as, s, MSG_MISSING, "B-term");
            return;
        }
    }
  }
}

// Runs the state machine over text from pos to its end.
void parse_text(AssemblerState& as, Statement& s, std::string_view text, size_t pos) {
  std::string_view token;
  while (!s.failed) {
    const TokenClass token_class = scan_token(text, pos, token);
    if (token_class == TOKEN_END) return;
    feed(as, s, token_class, token);
  }
}

uint8_t default_modifier(int opcode, uint8_t a_mode, uint8_t b_mode) {
  bool a_immediate = a_mode == MODE_IMMEDIATE;
  bool b_immediate = b_mode == MODE_IMMEDIATE;
  switch (opcode) {
    case OP_DAT:
    case OP_NOP:
      return MODIFIER_F;
    case OP_MOV:
    case OP_CMP:
    case OP_SEQ:
    case OP_SNE:
      return a_immediate ? MODIFIER_AB : b_immediate ? MODIFIER_B : MODIFIER_I;
    case OP_ADD:
    case OP_SUB:
    case OP_MUL:
    case OP_DIV:
    case OP_MOD:
      return a_immediate ? MODIFIER_AB : b_immediate ? MODIFIER_B : MODIFIER_F;
    case OP_SLT:
    case OP_LDP:
    case OP_STP:
      return a_immediate ? MODIFIER_AB : MODIFIER_B;
    default:  // JMP, JMZ, JMN, DJN, SPL
      return MODIFIER_B;
  }
}

// The ICWS'88 restrictions on a completed instruction.
void check_icws88(AssemblerState& as, const Statement& s) {
  const std::string name = OPCODE_NAMES[s.opcode];
  uint8_t a_mode = s.cell.a_mode;
  uint8_t b_mode = s.cell.b_mode;
  bool dat_passed = false;
  switch (s.opcode) {
    case OP_MOV:
    case OP_ADD:
    case OP_SUB:
    case OP_CMP:
      if (b_mode == MODE_IMMEDIATE) report(as, MSG_INVALID_88, name + " [#$@<] [$@<]");
      break;
    case OP_JMP:
    case OP_JMZ:
    case OP_JMN:
    case OP_DJN:
    case OP_SPL:
      if (a_mode == MODE_IMMEDIATE) report(as, MSG_INVALID_88, name + " [$@<] [#$@<]");
      break;
    case OP_DAT: {
      auto allowed = [](uint8_t mode) { return mode == MODE_IMMEDIATE || mode == MODE_B_PREDEC; };
      if (allowed(a_mode) && allowed(b_mode)) {
        dat_passed = true;
      } else {
        report(as, MSG_INVALID_88, "DAT [#<] [#<]");
      }
      break;
    }
    case OP_SLT:
      break;
    default:  // MUL, DIV, MOD, SEQ, SNE, NOP, LDP, STP
      report(as, MSG_BAD_88, name);
      break;
  }
  if (s.opcode == OP_DAT && dat_passed && s.modifier == MODIFIER_NONE) return;
  if (s.modifier != MODIFIER_NONE) report(as, MSG_BAD_88, ".");
  if (a_mode == MODE_B_POSTINC || b_mode == MODE_B_POSTINC) report(as, MSG_BAD_88, ">");
}

// Lengths of the opcode names.
constexpr std::array<uint8_t, OP_COUNT> make_opcode_lengths() {
  std::array<uint8_t, OP_COUNT> lengths{};
  for (int opcode = 0; opcode < OP_COUNT; ++opcode) {
    while (OPCODE_NAMES[opcode][lengths[opcode]] != '\0') ++lengths[opcode];
  }
  return lengths;
}
constexpr std::array<uint8_t, OP_COUNT> OPCODE_LENGTHS = make_opcode_lengths();

// Parses an expanded line and completes it. Returns false when the line has
// no usable statement (a diagnostic has been reported).
bool parse_statement(AssemblerState& as, const SourceLine& line, Statement& s) {
  int64_t reported_before = error_count(as) + warning_count(as);
  const std::string_view text = line.text;
  // Pass 1 wrote the statement word first, after the blanks an EQU symbol in
  // the label position may leave; its opcode is the line's, so pass 2 counts
  // instructions exactly as pass 1 did.
  size_t start = 0;
  while (is_blank(text[start])) ++start;
  if (line.opcode >= OP_COUNT) {
    std::string_view word;
    size_t pos = start;
    if (scan_token(text, pos, word) == TOKEN_IDENTIFIER && opcode_of(word) < OP_COUNT) {
      internal_error(__LINE__);
    }
    fail(as, s, MSG_MISSING, "opcode");
    return false;
  }
  const size_t length = OPCODE_LENGTHS[line.opcode];
  if (text.size() < start + length || opcode_of(text.substr(start, length)) != line.opcode ||
      token_chars::has_class(text[start + length], token_chars::CHAR_NAME_START | token_chars::CHAR_DIGIT)) {
    internal_error(__LINE__);
  }
  s.opcode = line.opcode;
  s.state = is_pseudo(s.opcode) ? PARSE_B_EXPRESSION : PARSE_AFTER_OPCODE;
  s.term = false;
  start += length;
  parse_text(as, s, text, start);
  if (s.failed || s.opcode < 0) return false;
  if (is_pseudo(s.opcode)) return true;
  if (!s.term) {
    if (error_count(as) + warning_count(as) == reported_before) report(as, MSG_SYNTAX);
    return false;
  }
  if (s.b_text.empty()) {
    switch (s.opcode) {
      case OP_DAT:
        s.b_text.assign(s.a_text);
        s.cell.b_mode = s.cell.a_mode;
        s.a_text.clear();
        s.a_text.append_number("0");
        s.cell.a_mode = MODE_IMMEDIATE;
        break;
      case OP_SPL:
      case OP_JMP:
      case OP_NOP:
        s.b_text.clear();
        s.b_text.append_number("0");
        s.cell.b_mode = MODE_DIRECT;
        break;
      default:
        report(as, MSG_INCOMPLETE, OPCODE_NAMES[s.opcode]);
        return false;
    }
  }
  if (as.rules.icws88) check_icws88(as, s);
  uint8_t modifier = s.modifier != MODIFIER_NONE
                         ? static_cast<uint8_t>(s.modifier)
                         : default_modifier(s.opcode, s.cell.a_mode, s.cell.b_mode);
  s.cell.op_mod = op_mod_of(s.opcode, modifier);
  return true;
}

int32_t reduce(AssemblerState& as, int32_t value) {
  int64_t size = as.rules.core_size;
  int64_t result = value % size;
  if (result < 0) result += size;
  return static_cast<int32_t>(result);
}

// Evaluates an operand text (empty counts as 0), the simple kind without
// reading it again; reports and returns false on failure.
bool evaluate(AssemblerState& as, OperandText& text, int32_t& value, bool& overflow) {
  if (text.simple_value(value)) return true;
  EvalStatus status = eval_expression(*as.registers, text.empty() ? "0" : text.c_str(), &value);
  switch (status) {
    case EVAL_OK:
      return true;
    case EVAL_OVERFLOW:
      overflow = true;
      return true;
    case EVAL_BAD:
      report(as, MSG_BAD_EXPRESSION);
      return false;
    case EVAL_DIV_ZERO:
      report(as, MSG_DIV_ZERO);
      return false;
  }
  return false;
}

// ORG, END or PIN of an error-free assembly.
void apply_pseudo(AssemblerState& as, Statement& s, Program& program) {
  int32_t value = 0;
  bool overflow = false;
  if (!evaluate(as, s.b_text, value, overflow)) return;
  if (overflow) report(as, MSG_OVERFLOW);
  if (as.rules.icws88 && (s.opcode == OP_ORG || s.opcode == OP_PIN)) {
    report(as, MSG_BAD_88, OPCODE_NAMES[s.opcode]);
  }
  switch (s.opcode) {
    case OP_ORG:
      program.start = reduce(as, value);
      break;
    case OP_PIN:
      program.pin = value;
      program.has_pin = true;
      break;
    case OP_END:
      if (value == 0) break;
      if (program.start != 0) {
        report(as, MSG_ORG_AND_END);
      } else {
        program.start = reduce(as, value);
      }
      break;
    default:
      break;
  }
}

// Evaluates both operands into the statement's cell; false after an error.
bool evaluate_instruction(AssemblerState& as, Statement& s, uint8_t trace) {
  int32_t a_value = 0;
  int32_t b_value = 0;
  bool overflow = false;
  bool a_ok = evaluate(as, s.a_text, a_value, overflow);
  bool b_ok = evaluate(as, s.b_text, b_value, overflow);
  if (!a_ok || !b_ok) return false;
  if (overflow) report(as, MSG_OVERFLOW);
  s.cell.a_value = reduce(as, a_value);
  s.cell.b_value = reduce(as, b_value);
  s.cell.debug_flags = trace;
  if (trace != 0) as.debug_request.trace = true;
  return true;
}

}  // namespace

void run_pass2(AssemblerState& as, Program& program) {
  const auto lines = std::count_if(as.expanded_lines.begin(), as.expanded_lines.end(),
                                   [](const SourceLine& line) { return is_instruction(line); });
  program.code.assign(static_cast<size_t>(lines), Instruction{});
  program.length = static_cast<int32_t>(lines);
  as.instruction_counter = 0;
  as.work_left = PASS2_WORK_BUDGET;
  Statement s;
  for (const SourceLine& line : as.expanded_lines) {
    as.current_line = line.listing;
    s.reset();
    bool parsed = parse_statement(as, line, s);
    bool instruction = is_instruction(line);
    if (parsed && error_count(as) == 0) {
      if (!instruction) {
        apply_pseudo(as, s, program);
      } else if (evaluate_instruction(as, s, line.trace)) {
        if (static_cast<size_t>(as.instruction_counter) >= program.code.size()) {
          internal_error(__LINE__);
        }
        program.code[as.instruction_counter] = s.cell;
      }
    }
    if (instruction) ++as.instruction_counter;
  }
  as.current_line = nullptr;
}

int encode_into_core(AssemblerState& as, const CoreCells& core, int32_t address) {
  int written = 0;
  as.work_left = PASS2_WORK_BUDGET;
  as.instruction_counter = address;
  Statement s;
  for (const SourceLine& line : as.expanded_lines) {
    as.current_line = line.listing;
    s.reset();
    bool parsed = parse_statement(as, line, s);
    if (!is_instruction(line)) continue;
    uint8_t trace = as.trace_state != TRACE_OFF ? 1 : 0;
    if (parsed && error_count(as) == 0 && evaluate_instruction(as, s, trace) && core.exists()) {
      int64_t cell = (static_cast<int64_t>(address) + written) % as.rules.core_size;
      core.write(static_cast<int32_t>(cell), s.cell);  // below core_size
      ++written;
    }
    ++as.instruction_counter;
  }
  as.current_line = nullptr;
  return written;
}

}  // namespace assembler
