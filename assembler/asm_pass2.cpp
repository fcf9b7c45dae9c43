// Pass 2 of the assembler: parses each expanded statement into an opcode, a
// modifier and two operands, completes what the line leaves out, applies the
// ICWS'88 restrictions, evaluates the operands and stores the instruction.
#include <array>
#include <cctype>
#include <string>

#include "assembler/asm_internal.h"
#include "assembler/eval.h"

namespace assembler {

namespace {

enum ParseState {
  PARSE_OPCODE,
  PARSE_AFTER_OPCODE,
  PARSE_MODIFIER,
  PARSE_AFTER_MODIFIER,
  PARSE_A_EXPRESSION,
  PARSE_B_MODE,
  PARSE_B_EXPRESSION,
};

// An operand's expression text, in a buffer of its own that holds the
// longest one: the many short appends need no allocation or capacity checks.
//
// Most operand texts, once the labels have their values, only add and
// subtract products of numbers of up to nine digits, each number with a '-'
// before it or not, such as "12 +3 ", "-5 " or "3044*2". The terms appended
// are followed as they come, so that such a text needs no reading afterwards:
// when all its partial results stay in range, the full evaluation would give
// the same value and no news (a '-' before a number binds tighter than '*'
// there too).
class OperandText {
 public:
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    sum_ = 0;
    product_ = 0;
    op_ = '+';
    sum_op_ = '+';
    negative_ = false;
    expect_number_ = true;
    simple_ = true;
  }
  // Appends text; the caller keeps the size within MAX_LINE.
  void append(std::string_view text) {
    copy_text(chars_ + size_, text.data(), text.size());
    size_ += text.size();
  }
  // Appends a term of the expression other than a number (an operator, a
  // name): a token, never empty.
  void append_term(std::string_view piece) {
    append(piece);
    if (!simple_) return;
    const char c = piece[0];
    if (piece.size() == 1 && (c == '+' || c == '-' || c == '*')) {
      follow_operator(c);
    } else {
      simple_ = false;
    }
  }
  // Appends a number, its digits (at least one), and the blank that follows
  // every number.
  void append_number(std::string_view digits) {
    append(digits);
    chars_[size_++] = ' ';
    if (!simple_) return;
    if (!expect_number_ || digits.size() > 9) {
      simple_ = false;
      return;
    }
    uint64_t number = 0;
    for (char digit : digits) number = number * 10 + static_cast<uint64_t>(digit - '0');
    expect_number_ = false;
    const int64_t value = negative_ ? -static_cast<int64_t>(number) : static_cast<int64_t>(number);
    negative_ = false;
    if (op_ == '*') {
      product_ *= value;
      if (product_ < INT32_MIN || product_ > INT32_MAX) simple_ = false;
    } else {
      product_ = value;
      sum_op_ = op_;
    }
  }
  // Copies another operand's text and what was followed of it.
  void assign(const OperandText& other) {
    std::memcpy(chars_, other.chars_, other.size_);
    size_ = other.size_;
    sum_ = other.sum_;
    product_ = other.product_;
    op_ = other.op_;
    sum_op_ = other.sum_op_;
    negative_ = other.negative_;
    expect_number_ = other.expect_number_;
    simple_ = other.simple_;
  }
  // The value of a text of the simple kind above; false for any other text,
  // which takes the full evaluation.
  bool simple_value(int32_t& value) const {
    if (!simple_ || expect_number_) return false;
    const int64_t sum = sum_op_ == '+' ? sum_ + product_ : sum_ - product_;
    if (sum < INT32_MIN || sum > INT32_MAX) return false;
    value = static_cast<int32_t>(sum);
    return true;
  }
  std::string_view view() const { return {chars_, size_}; }
  // The text NUL-terminated, for the evaluator.
  const char* c_str() {
    chars_[size_] = '\0';
    return chars_;
  }

 private:
  void follow_operator(char c) {
    if (!expect_number_) {
      if (c != '*') {
        // The product read so far joins the sum.
        sum_ = sum_op_ == '+' ? sum_ + product_ : sum_ - product_;
        if (sum_ < INT32_MIN || sum_ > INT32_MAX) simple_ = false;
      }
      op_ = c;
      expect_number_ = true;
    } else if (c == '-' && !negative_) {
      negative_ = true;
    } else {
      simple_ = false;
    }
  }

  char chars_[MAX_LINE + 1];
  size_t size_ = 0;
  int64_t sum_ = 0;
  int64_t product_ = 0;  // the product being read
  char op_ = '+';        // what joins the next number to the ones before: + - or *
  char sum_op_ = '+';    // what joins the product being read to the sum
  bool negative_ = false;       // a '-' stands before the number expected
  bool expect_number_ = true;   // the text is empty or ends in an operator
  bool simple_ = true;          // the text is of the simple kind so far
};

// One statement being parsed.
struct Statement {
  Instruction cell;
  int opcode = -1;
  int modifier = MODIFIER_NONE;  // none written
  OperandText a_text;
  OperandText b_text;
  bool term = false;  // the last operand part received a term
  ParseState state = PARSE_OPCODE;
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
    state = PARSE_OPCODE;
    failed = false;
    depth = 0;
    substitutions = 0;
  }
};

void parse_text(Statement& s, std::string_view text, bool whole_line, size_t pos = 0);

bool is_pseudo(int opcode) { return opcode >= OP_ORG; }

void fail(Statement& s, MessageKind kind, std::string_view arg = {}) {
  report(kind, arg);
  s.failed = true;
}

// Appends a piece of expression to the operand being read: a number's
// digits (with the blank that follows every number) or another term.
[[gnu::always_inline]] inline void append_term(Statement& s, std::string_view piece,
                                               bool number = false) {
  OperandText& text = s.state == PARSE_A_EXPRESSION ? s.a_text : s.b_text;
  if (text.size() + piece.size() + (number ? 1 : 0) > MAX_LINE) {
    fail(s, MSG_BUFFER_OVERFLOW);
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

uint8_t mode_of(char c) {
  uint8_t index = MODE_INDEXES[static_cast<uint8_t>(c)];
  if (index < 5) return index;
  if (settings.icws88) report(MSG_BAD_88, "[*{}]");
  return static_cast<uint8_t>((index - 3) | MODE_A_FIELD);
}

// A label offset or counter value met in an operand, as its decimal text
// would be parsed: a term of the operand it starts or continues, a '-' first
// when negative, and the blank that follows every number.
void append_number(Statement& s, int64_t value) {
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
    append_term(s, "-");
    if (s.failed) return;
  }
  append_term(s, std::string_view(first, static_cast<size_t>(end - first)), true);
}

// A name met in an operand: label offset, symbol text, register or error.
void apply_name_rule(Statement& s, std::string_view name) {
  int group = find_symbol(name);
  if (group >= 0) {
    SymbolGroup& symbol = as.symbols[group];  // pass 2 adds no groups: stays valid
    if (symbol.kind != SYM_TEXT) {
      int64_t value = symbol.value;
      if (!is_pseudo(s.opcode)) value -= as.instruction_counter;
      append_number(s, value);
      return;
    }
    if (symbol.in_use) {
      fail(s, MSG_RECURSIVE, name);
      return;
    }
    if (symbol.lines.empty()) internal_error(__LINE__);
    as.work_left -= WORK_PER_TEXT + static_cast<int64_t>(symbol.lines[0].text.size());
    if (s.depth >= MAX_SUBSTITUTION_DEPTH || ++s.substitutions > MAX_STATEMENT_SUBSTITUTIONS ||
        as.work_left < 0) {
      fail(s, MSG_BUFFER_OVERFLOW);
      return;
    }
    symbol.in_use = true;
    ++s.depth;
    parse_text(s, symbol.lines[0].text, false);
    --s.depth;
    symbol.in_use = false;
    return;
  }
  if (name.size() > 1) {
    fail(s, MSG_UNDEFINED, name);
    return;
  }
  // A register letter is a term of the operand it starts or continues.
  if (s.state == PARSE_AFTER_OPCODE || s.state == PARSE_AFTER_MODIFIER)
    s.state = PARSE_A_EXPRESSION;
  if (s.state == PARSE_B_MODE) s.state = PARSE_B_EXPRESSION;
  append_term(s, name);
}

// Feeds one token (not the end of a text) to the state machine.
void feed(Statement& s, TokenClass token_class, std::string_view token) {
  for (;;) {
    switch (s.state) {
      case PARSE_OPCODE: {
        int opcode = OP_COUNT;
        if (token_class == TOKEN_IDENTIFIER) {
          opcode = opcode_of(token);
        }
        if (opcode >= OP_COUNT) {
          fail(s, MSG_MISSING, "opcode");
          return;
        }
        s.opcode = opcode;
        s.state = is_pseudo(opcode) ? PARSE_B_EXPRESSION : PARSE_AFTER_OPCODE;
        s.term = false;
        return;
      }
      case PARSE_AFTER_OPCODE:
      case PARSE_AFTER_MODIFIER:
        switch (token_class) {
          case TOKEN_DOT:
            if (s.state == PARSE_AFTER_MODIFIER) break;
            s.state = PARSE_MODIFIER;
            s.term = false;
            return;
          case TOKEN_MODE:
            s.cell.a_mode = mode_of(token[0]);
            s.state = PARSE_A_EXPRESSION;
            return;
          case TOKEN_OPERATOR:
          case TOKEN_NUMBER:
            s.state = PARSE_A_EXPRESSION;
            continue;
          case TOKEN_IDENTIFIER:
            apply_name_rule(s, token);
            return;
          default:
            break;
        }
        if (s.state == PARSE_AFTER_MODIFIER) {
          fail(s, MSG_MISSING, "A-term");
        } else {
          fail(s, MSG_IMPROPER_PLACEMENT, token);
        }
        return;
      case PARSE_MODIFIER: {
        int modifier = MODIFIER_NONE;
        if (token_class == TOKEN_IDENTIFIER) modifier = modifier_of_word(token);
        if (modifier >= MODIFIER_NONE) {
          fail(s, MSG_MISSING, "modifier");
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
            append_term(s, token);
            return;
          case TOKEN_OPERATOR:
            append_term(s, token);
            return;
          case TOKEN_NUMBER:
            append_term(s, token, true);
            return;
          case TOKEN_IDENTIFIER:
            apply_name_rule(s, token);
            return;
          default:
            break;
        }
        fail(s, MSG_IMPROPER_PLACEMENT, token);
        return;
      case PARSE_B_MODE:
        switch (token_class) {
          case TOKEN_MODE:
            s.cell.b_mode = mode_of(token[0]);
            s.state = PARSE_B_EXPRESSION;
            return;
          case TOKEN_OPERATOR:
          case TOKEN_NUMBER:
            s.state = PARSE_B_EXPRESSION;
            continue;
          case TOKEN_IDENTIFIER:
            apply_name_rule(s, token);
            return;
          default:
            fail(s, MSG_MISSING, "B-term");
            return;
        }
    }
  }
}

// Runs the state machine over text; a substituted text returns to its caller
// at its end, the whole line ends the parse.
void parse_text(Statement& s, std::string_view text, bool whole_line, size_t pos) {
  std::string_view token;
  while (!s.failed) {
    TokenClass token_class = scan_token(text, pos, token);
    if (token_class == TOKEN_END) {
      if (whole_line && s.state == PARSE_OPCODE) fail(s, MSG_MISSING, "opcode");
      return;
    }
    feed(s, token_class, token);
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
void check_icws88(const Statement& s) {
  const std::string name = OPCODE_NAMES[s.opcode];
  uint8_t a_mode = s.cell.a_mode;
  uint8_t b_mode = s.cell.b_mode;
  bool dat_passed = false;
  switch (s.opcode) {
    case OP_MOV:
    case OP_ADD:
    case OP_SUB:
    case OP_CMP:
      if (b_mode == MODE_IMMEDIATE) report(MSG_INVALID_88, name + " [#$@<] [$@<]");
      break;
    case OP_JMP:
    case OP_JMZ:
    case OP_JMN:
    case OP_DJN:
    case OP_SPL:
      if (a_mode == MODE_IMMEDIATE) report(MSG_INVALID_88, name + " [$@<] [#$@<]");
      break;
    case OP_DAT: {
      auto allowed = [](uint8_t mode) { return mode == MODE_IMMEDIATE || mode == MODE_B_PREDEC; };
      if (allowed(a_mode) && allowed(b_mode)) {
        dat_passed = true;
      } else {
        report(MSG_INVALID_88, "DAT [#<] [#<]");
      }
      break;
    }
    case OP_SLT:
      break;
    default:  // MUL, DIV, MOD, SEQ, SNE, NOP, LDP, STP
      report(MSG_BAD_88, name);
      break;
  }
  if (s.opcode == OP_DAT && dat_passed && s.modifier == MODIFIER_NONE) return;
  if (s.modifier != MODIFIER_NONE) report(MSG_BAD_88, ".");
  if (a_mode == MODE_B_POSTINC || b_mode == MODE_B_POSTINC) report(MSG_BAD_88, ">");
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
bool parse_statement(const SourceLine& line, Statement& s) {
  int64_t reported_before = error_count() + warning_count();
  const std::string_view text = line.text;
  size_t start = 0;
  if (line.opcode < OP_COUNT) {
    // Pass 1 wrote the opcode word first: when it stands alone as a token, it
    // is read as the state machine would read it.
    const size_t length = OPCODE_LENGTHS[line.opcode];
    if (!token_chars::has_class(text[length], token_chars::CHAR_NAME_START | token_chars::CHAR_DIGIT)) {
      s.opcode = line.opcode;
      s.state = is_pseudo(s.opcode) ? PARSE_B_EXPRESSION : PARSE_AFTER_OPCODE;
      s.term = false;
      start = length;
    }
  }
  parse_text(s, text, true, start);
  if (s.failed || s.opcode < 0) return false;
  if (is_pseudo(s.opcode)) return true;
  if (!s.term) {
    if (error_count() + warning_count() == reported_before) report(MSG_SYNTAX);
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
        report(MSG_INCOMPLETE, OPCODE_NAMES[s.opcode]);
        return false;
    }
  }
  if (settings.icws88) check_icws88(s);
  uint8_t modifier = s.modifier != MODIFIER_NONE
                         ? static_cast<uint8_t>(s.modifier)
                         : default_modifier(s.opcode, s.cell.a_mode, s.cell.b_mode);
  s.cell.op_mod = op_mod_of(s.opcode, modifier);
  return true;
}

int32_t reduce(int32_t value) {
  int64_t size = settings.core_size;
  int64_t result = value % size;
  if (result < 0) result += size;
  return static_cast<int32_t>(result);
}

// Evaluates an operand text (empty counts as 0), the simple kind without
// reading it again; reports and returns false on failure.
bool evaluate(OperandText& text, int32_t& value, bool& overflow) {
  if (text.simple_value(value)) return true;
  EvalStatus status = eval_expression(text.empty() ? "0" : text.c_str(), &value);
  switch (status) {
    case EVAL_OK:
      return true;
    case EVAL_OVERFLOW:
      overflow = true;
      return true;
    case EVAL_BAD:
      report(MSG_BAD_EXPRESSION);
      return false;
    case EVAL_DIV_ZERO:
      report(MSG_DIV_ZERO);
      return false;
  }
  return false;
}

// ORG, END or PIN of an error-free assembly.
void apply_pseudo(Statement& s, Warrior& warrior) {
  int32_t value = 0;
  bool overflow = false;
  if (!evaluate(s.b_text, value, overflow)) return;
  if (overflow) report(MSG_OVERFLOW);
  if (settings.icws88 && (s.opcode == OP_ORG || s.opcode == OP_PIN)) {
    report(MSG_BAD_88, OPCODE_NAMES[s.opcode]);
  }
  switch (s.opcode) {
    case OP_ORG:
      warrior.start = reduce(value);
      break;
    case OP_PIN:
      warrior.pin = value;
      warrior.pspace_slot = PSPACE_HAS_PIN;
      warrior.has_pin = true;
      break;
    case OP_END:
      if (value == 0) break;
      if (warrior.start != 0) {
        report(MSG_ORG_AND_END);
      } else {
        warrior.start = reduce(value);
      }
      break;
    default:
      break;
  }
}

// Evaluates both operands into the statement's cell; false after an error.
bool evaluate_instruction(Statement& s, uint8_t trace) {
  int32_t a_value = 0;
  int32_t b_value = 0;
  bool overflow = false;
  bool a_ok = evaluate(s.a_text, a_value, overflow);
  bool b_ok = evaluate(s.b_text, b_value, overflow);
  if (!a_ok || !b_ok) return false;
  if (overflow) report(MSG_OVERFLOW);
  s.cell.a_value = reduce(a_value);
  s.cell.b_value = reduce(b_value);
  s.cell.debug_flags = trace;
  if (trace != 0) as.debug_request.trace = true;
  return true;
}

}  // namespace

void run_pass2(Warrior& warrior) {
  as.instruction_counter = 0;
  as.work_left = PASS2_WORK_BUDGET;
  Statement s;
  for (const SourceLine& line : as.expanded_lines) {
    current_line = line.listing;
    s.reset();
    bool parsed = parse_statement(line, s);
    bool instruction = s.opcode >= 0 && !is_pseudo(s.opcode);
    if (parsed && error_count() == 0) {
      if (!instruction) {
        apply_pseudo(s, warrior);
      } else if (evaluate_instruction(s, line.trace)) {
        if (static_cast<size_t>(as.instruction_counter) >= warrior.code.size()) {
          internal_error(__LINE__);
        }
        warrior.code[as.instruction_counter] = s.cell;
      }
    }
    if (instruction) ++as.instruction_counter;
  }
  current_line = nullptr;
}

int encode_into_core(int32_t address) {
  int written = 0;
  as.work_left = PASS2_WORK_BUDGET;
  as.instruction_counter = address;
  Statement s;
  for (const SourceLine& line : as.expanded_lines) {
    current_line = line.listing;
    s.reset();
    bool parsed = parse_statement(line, s);
    bool instruction = s.opcode >= 0 && !is_pseudo(s.opcode);
    if (!instruction) continue;
    uint8_t trace = as.trace_state != TRACE_OFF ? 1 : 0;
    if (parsed && error_count() == 0 && evaluate_instruction(s, trace) && state.core.exists()) {
      int64_t cell = (static_cast<int64_t>(address) + written) % settings.core_size;
      state.core.write(cell, s.cell);
      ++written;
    }
    ++as.instruction_counter;
  }
  current_line = nullptr;
  return written;
}

}  // namespace assembler
