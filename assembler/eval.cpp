#include "assembler/eval.h"

#include <cstdint>

namespace {

constexpr int MAX_NUMBER_DIGITS = 20;

// Operand nesting (parentheses, unary operators, assignments) deeper than this
// is rejected, so hostile text cannot exhaust the stack.
constexpr int MAX_EVAL_DEPTH = 1000;

enum BinaryOperator {
  BINARY_NONE, BINARY_MUL, BINARY_DIV, BINARY_MOD, BINARY_ADD, BINARY_SUB,
  BINARY_EQ, BINARY_NE, BINARY_LT, BINARY_GT, BINARY_LE, BINARY_GE, BINARY_AND, BINARY_OR
};

int32_t wrap(int64_t exact) { return static_cast<int32_t>(static_cast<uint32_t>(exact)); }
bool out_of_range(int64_t exact) { return exact < INT32_MIN || exact > INT32_MAX; }

int register_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

int level_of(BinaryOperator op) {
  switch (op) {
    case BINARY_NONE: return 0;
    case BINARY_MUL: case BINARY_DIV: case BINARY_MOD: return 5;
    case BINARY_ADD: case BINARY_SUB: return 4;
    case BINARY_EQ: case BINARY_NE: case BINARY_LT: case BINARY_GT: case BINARY_LE:
    case BINARY_GE: return 3;
    case BINARY_AND: return 2;
    case BINARY_OR: return 1;
  }
  return 0;
}

// One evaluation of a text: the registers, the cursor and what went wrong so far.
struct Parser {
  Registers& registers;          // read and assigned by the text
  const char* cursor;            // next character to read
  EvalStatus status = EVAL_OK;   // worst news so far: the last error, else an overflow
  bool abandoned = false;        // the parse stopped early (missing ')' or nesting too deep)
  int depth = 0;                 // operands currently open

  void record_error(EvalStatus error) { status = error; }
  void record_overflow() {
    if (status == EVAL_OK) status = EVAL_OVERFLOW;
  }

  void pass_blanks() {
    // isspace of the default locale: space, \t, \n, \v, \f, \r.
    while (*cursor == ' ' || (*cursor >= '\t' && *cursor <= '\r')) ++cursor;
  }

  // Reads the operator at the cursor, after blanks; leaves the cursor on it and
  // returns its length through *length. BINARY_NONE when there is none.
  BinaryOperator peek_operator(int* length) {
    pass_blanks();
    char c = cursor[0];
    if (c == '\0') return BINARY_NONE;
    char next = cursor[1];
    *length = 1;
    switch (c) {
      case '*': return BINARY_MUL;
      case '/': return BINARY_DIV;
      case '%': return BINARY_MOD;
      case '+': return BINARY_ADD;
      case '-': return BINARY_SUB;
      case '<':
        if (next == '=') { *length = 2; return BINARY_LE; }
        return BINARY_LT;
      case '>':
        if (next == '=') { *length = 2; return BINARY_GE; }
        return BINARY_GT;
      case '=':
        *length = 2;
        return next == '=' ? BINARY_EQ : BINARY_NONE;
      case '!':
        *length = 2;
        return next == '=' ? BINARY_NE : BINARY_NONE;
      case '&':
        *length = 2;
        return next == '&' ? BINARY_AND : BINARY_NONE;
      case '|':
        *length = 2;
        return next == '|' ? BINARY_OR : BINARY_NONE;
      default: return BINARY_NONE;
    }
  }

  int32_t apply(BinaryOperator op, int32_t left, int32_t right) {
    int64_t l = left;
    int64_t r = right;
    switch (op) {
      case BINARY_NONE: return 0;
      case BINARY_MUL:
        if (left != -1 && left != 0 && left != 1 && right != -1 && right != 0 && right != 1 &&
            out_of_range(l * r))
          record_overflow();
        return wrap(l * r);
      case BINARY_DIV:
      case BINARY_MOD:
        if (right == 0) {
          record_error(EVAL_DIV_ZERO);
          return 0;
        }
        // The one quotient outside the range: it wraps and counts as an overflow;
        // its remainder, 0, is exact.
        if (left == INT32_MIN && right == -1) {
          if (op == BINARY_MOD) return 0;
          record_overflow();
          return INT32_MIN;
        }
        return op == BINARY_DIV ? left / right : left % right;
      case BINARY_ADD:
        if (out_of_range(l + r)) record_overflow();
        return wrap(l + r);
      case BINARY_SUB:
        // 0 - (-2147483648) is how a negative limit is written; it is not reported.
        if (out_of_range(l - r) && !(left == 0 && right == INT32_MIN)) record_overflow();
        return wrap(l - r);
      case BINARY_EQ: return left == right;
      case BINARY_NE: return left != right;
      case BINARY_LT: return left < right;
      case BINARY_GT: return left > right;
      case BINARY_LE: return left <= right;
      case BINARY_GE: return left >= right;
      case BINARY_AND: return left != 0 && right != 0;
      case BINARY_OR: return left != 0 || right != 0;
    }
    return 0;
  }

  int32_t parse_number() {
    int64_t value = 0;
    int digits = 0;
    while (digits < MAX_NUMBER_DIGITS && *cursor >= '0' && *cursor <= '9') {
      // Saturates: beyond the largest value the digits no longer matter.
      if (value <= INT32_MAX) value = value * 10 + (*cursor - '0');
      ++cursor;
      ++digits;
    }
    if (*cursor >= '0' && *cursor <= '9') record_error(EVAL_BAD);
    return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
  }

  int32_t parse_register() {
    int index = register_of(*cursor);
    ++cursor;
    const char* after_letter = cursor;
    pass_blanks();
    if (cursor[0] == '=' && cursor[1] != '=') {
      ++cursor;
      registers.values[index] = parse_expression(1);
      return registers.values[index];
    }
    cursor = after_letter;
    return registers.values[index];
  }

  int32_t parse_operand_body() {
    pass_blanks();
    char c = *cursor;
    if (c == '+') {
      ++cursor;
      return parse_operand();
    }
    if (c == '-') {
      ++cursor;
      return wrap(-static_cast<int64_t>(parse_operand()));
    }
    if (c == '!') {
      ++cursor;
      return parse_operand() == 0;
    }
    if (c == '(') {
      ++cursor;
      int32_t value = parse_expression(1);
      if (abandoned) return value;
      pass_blanks();
      if (*cursor != ')') {
        record_error(EVAL_BAD);
        abandoned = true;
        return value;
      }
      ++cursor;
      return value;
    }
    if (register_of(c) >= 0) return parse_register();
    if (c >= '0' && c <= '9') return parse_number();
    record_error(EVAL_BAD);
    return 0;
  }

  int32_t parse_operand() {
    if (abandoned) return 0;
    if (depth >= MAX_EVAL_DEPTH) {
      record_error(EVAL_BAD);
      abandoned = true;
      return 0;
    }
    ++depth;
    int32_t value = parse_operand_body();
    --depth;
    return value;
  }

  // Operands joined by operators of level min_level or higher, grouped from the
  // left. Both sides are always evaluated: there is no short-circuit.
  int32_t parse_expression(int min_level) {
    int32_t left = parse_operand();
    while (!abandoned) {
      int length = 0;
      BinaryOperator op = peek_operator(&length);
      int level = level_of(op);
      if (op == BINARY_NONE || level < min_level) break;
      cursor += length;
      int32_t right = parse_expression(level + 1);
      left = apply(op, left, right);
    }
    return left;
  }
};

}  // namespace

EvalStatus eval_expression(Registers& registers, const char* text, int32_t* value) {
  Parser parser{registers, text};
  *value = parser.parse_expression(1);
  if (!parser.abandoned) {
    parser.pass_blanks();
    if (*parser.cursor != '\0') parser.record_error(EVAL_BAD);
  }
  return parser.status;
}

void set_register(Registers& registers, char letter, int32_t value) {
  if (letter >= 'A' && letter <= 'Z') registers.values[letter - 'A'] = value;
}

void clear_registers(Registers& registers) { registers.values.fill(0); }
