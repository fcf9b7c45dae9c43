// The operand-sum shortcut of pass 2 against the expression evaluator it
// stands in for: whenever the shortcut gives a value, the evaluator must give
// the same value and no news on the same text.
#include "assembler/operand_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "assembler/eval.h"

namespace {

using assembler::OperandText;

// A piece appended to an operand as pass 2 appends it: a number's digits, or
// any other term.
struct Piece {
  std::string text;
  bool number = false;
};

// Builds the text from pieces; returns whether the shortcut gave a value.
bool shortcut(const std::vector<Piece>& pieces, OperandText& text, int32_t& value) {
  text.clear();
  for (const Piece& piece : pieces) {
    if (piece.number) {
      text.append_number(piece.text);
    } else {
      text.append_term(piece.text);
    }
  }
  return text.simple_value(value);
}

// Checks the shortcut on pieces against the evaluator; returns whether the
// shortcut applied.
bool agrees(const std::vector<Piece>& pieces) {
  static OperandText text;  // large: one for the run
  int32_t fast = 0;
  const bool simple = shortcut(pieces, text, fast);
  if (!simple) return false;
  const std::string source(text.view());
  Registers registers;
  int32_t slow = 0;
  const EvalStatus status = eval_expression(registers, source.c_str(), &slow);
  EXPECT_EQ(EVAL_OK, status) << "'" << source << "'";
  EXPECT_EQ(slow, fast) << "'" << source << "'";
  return true;
}

Piece num(const char* digits) { return {digits, true}; }
Piece term(const char* text) { return {text, false}; }

TEST(OperandShortcut, GivesTheEvaluatorsValueOrStandsAside) {
  struct Case {
    std::vector<Piece> pieces;
    bool simple;
  };
  const Case cases[] = {
      {{num("12"), term("+"), num("3")}, true},
      {{term("-"), num("5")}, true},
      {{num("3044"), term("*"), num("2")}, true},
      {{term("-"), num("2"), term("*"), num("3"), term("-"), num("4")}, true},
      {{num("5"), term("-"), term("-"), num("3")}, true},
      {{num("7"), term("*"), term("-"), num("3"), term("+"), num("1")}, true},
      {{num("999999999"), term("+"), num("999999999")}, true},
      {{num("46341"), term("*"), num("46341")}, false},       // product past the range
      {{num("2147483647"), term("+"), num("0")}, false},      // ten digits
      {{num("999999999"), term("*"), num("3"), term("+"), num("1")}, false},
      {{term("-"), term("-"), num("5")}, false},
      {{term("*"), num("5")}, false},
      {{num("5"), term("+")}, false},                         // ends in an operator
      {{}, false},
      {{num("1"), term("/"), num("2")}, false},
      {{term("("), num("1"), term(")")}, false},
      {{num("1"), term("+"), term("a")}, false},
      {{num("1"), num("2")}, false},
      {{num("1"), term("<"), num("2")}, false},
  };
  for (const Case& c : cases) {
    OperandText text;
    int32_t value = 0;
    const bool simple = shortcut(c.pieces, text, value);
    SCOPED_TRACE(std::string(text.view()));
    EXPECT_EQ(c.simple, simple);
    agrees(c.pieces);
  }
}

// Operands as labels, EQU constants and arithmetic leave them: mostly sums and
// products of numbers, now and then a term the shortcut does not take.
TEST(OperandShortcut, AgreesWithTheEvaluatorOnGeneratedOperands) {
  std::mt19937 random(18);
  const char* const numbers[] = {"0",     "1",      "7",         "99",        "8000",
                                 "46340", "46341",  "65536",     "999999999", "2147483647",
                                 "4000000000"};
  const char* const others[] = {"/", "%", "(", ")", "a", "<", ">", "==", "!"};
  const auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  int simple = 0;
  const int operands = 200000;
  for (int k = 0; k < operands; ++k) {
    std::vector<Piece> pieces;
    const size_t terms = 1 + pick(6);
    for (size_t t = 0; t < terms; ++t) {
      if (t > 0) pieces.push_back(term(pick(3) == 0 ? "*" : pick(2) == 0 ? "-" : "+"));
      if (pick(6) == 0) pieces.push_back(term("-"));
      if (pick(40) == 0) pieces.push_back(term(others[pick(std::size(others))]));
      if (pick(3) == 0) {
        pieces.push_back(num(numbers[pick(std::size(numbers))]));
      } else {
        pieces.push_back({std::to_string(random() % (pick(2) == 0 ? 100u : 1000000000u)), true});
      }
    }
    if (agrees(pieces)) ++simple;
    if (HasFailure()) break;
  }
  // The generator reaches the shortcut often, and its refusals too.
  EXPECT_GT(simple, operands / 4);
  EXPECT_LT(simple, operands);
}

}  // namespace
