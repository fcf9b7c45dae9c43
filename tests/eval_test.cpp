/*
 * Feeds expression texts to eval_expression and compares the returned status and value with
 * worked-out answers. Most tests pass rows to check(), while reg() looks at a register afterwards
 * by evaluating its letter. The fixture owns one set of registers per test, so an assignment in
 * one row is visible to the rows after it, and their order matters wherever registers are used.
 */
#include "assembler/eval.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* text;
  EvalStatus status;
  int32_t value;  // checked when status is not negative
};

class EvalTest : public ::testing::Test {
 protected:
  // The current value of register letter, read the way callers read it.
  int32_t reg(const char* letter) {
    int32_t value = -7;
    EXPECT_EQ(EVAL_OK, eval_expression(registers, letter, &value));
    return value;
  }

  void check(const Case& c) {
    SCOPED_TRACE(c.text);
    // A start value that no row expects, so a successful evaluation that stores nothing fails the
    // comparison.
    int32_t value = -12345;
    EXPECT_EQ(c.status, eval_expression(registers, c.text, &value));
    if (c.status >= 0) {
      EXPECT_EQ(c.value, value);
    }
  }

  Registers registers;  // all 0 at the start of each test
};

}  // namespace

TEST_F(EvalTest, PrecedenceAndLeftToRightGrouping) {
  // In the second row 2 + 3 * 4 gives 14, 1 < 14 gives 1, and 1 < 5 gives 1. Division truncates
  // toward zero and a remainder takes the sign of its left operand, hence -7/2 = -3 and 7%-3 = 1.
  const Case cases[] = {
      {"1+2*3==7", EVAL_OK, 1},
      {"1 < 2 + 3 * 4 < 5", EVAL_OK, 1},
      {"10-4-3", EVAL_OK, 3},
      {"100/10/5", EVAL_OK, 2},
      {"7%-3", EVAL_OK, 1},
      {"-7/2", EVAL_OK, -3},
      {"-7%2", EVAL_OK, -1},
      {"-2*3", EVAL_OK, -6},
      {"!0+1", EVAL_OK, 2},
      {"(2+3)*4", EVAL_OK, 20},
      {"3>2==1", EVAL_OK, 1},      // comparisons share one level, grouped from the left
      {"2<=2 >= 1", EVAL_OK, 1},
      {"5!=5", EVAL_OK, 0},
      {"1||0&&0", EVAL_OK, 1},     // && binds tighter than ||
      {"0&&1||1", EVAL_OK, 1},
      {"2&&3", EVAL_OK, 1},
      {"1==1&&2<1", EVAL_OK, 0},
      {"+ + 5", EVAL_OK, 5},
      {"--5", EVAL_OK, 5},
      {"!!7", EVAL_OK, 1},
      {" \t( 8 / ( 3 - 1 ) ) \n", EVAL_OK, 4},
      {"007", EVAL_OK, 7},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(EvalTest, MalformedTextIsBad) {
  const char* texts[] = {"",     " ",   "1 2",   "1 = 2", "1 & 2", "1 | 2", "(1+2", "1)",
                         "1 ! 2", "1 << 2", "AB",  "a b",   "1+",    "*3",    "= = 1", "1 = = 1",
                         "1$",   "()",  "3 +* 4", "1 a"};
  for (const char* text : texts) check({text, EVAL_BAD, 0});
}

TEST_F(EvalTest, LastErrorWinsAndOverflowOnlyWhenNothingElseWentWrong) {
  // The last row wraps twice: 2147483647+1 gives INT32_MIN, adding 2147483647 gives -1, and adding
  // 1 gives 0.
  const Case cases[] = {
      {"5/0", EVAL_DIV_ZERO, 0},
      {"5%0", EVAL_DIV_ZERO, 0},
      {"5/0 + 1/0", EVAL_DIV_ZERO, 0},
      {"(5/0) + x y", EVAL_BAD, 0},
      {"(1 2) + 5/0", EVAL_BAD, 0},         // the parse ends at the missing ')'
      {"1 + *2 + 5/0", EVAL_DIV_ZERO, 0},   // evaluation runs on after a bad operand
      {"2147483647+1 + 1/0", EVAL_DIV_ZERO, 0},
      {"1/0 + 2147483647+1", EVAL_DIV_ZERO, 0},  // an overflow never hides an error
      {"2147483647+1 + 2147483647+1", EVAL_OVERFLOW, 0},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(EvalTest, DivisionByZeroYieldsZeroAndContinues) {
  // The first division yields 0, so A receives 0+3. The status is an error and check() skips the
  // value, so the result has to be read back from the register.
  check({"(A=5/0+3) + 1/0", EVAL_DIV_ZERO, 0});
  EXPECT_EQ(3, reg("A"));
}

TEST_F(EvalTest, OverflowWrapsAndIsReportedForArithmeticOnly) {
  // Expected values are the true results modulo 2^32: 46341*46341 is 2147488281, and subtracting
  // 4294967296 leaves -2147479015.
  const Case cases[] = {
      {"2147483647+1", EVAL_OVERFLOW, INT32_MIN},
      {"-2147483647-2", EVAL_OVERFLOW, INT32_MAX},
      {"65536*65536", EVAL_OVERFLOW, 0},
      {"-2147483647-1", EVAL_OK, INT32_MIN},
      {"0-(-2147483647-1)", EVAL_OK, INT32_MIN},  // exempt subtraction from 0
      {"1-(-2147483647-1)", EVAL_OVERFLOW, INT32_MIN + 1},
      {"-1*(-2147483647-1)", EVAL_OK, INT32_MIN},  // a factor of -1 is never reported
      {"(-2147483647-1)*-1", EVAL_OK, INT32_MIN},
      {"2*(-2147483647-1)", EVAL_OVERFLOW, 0},
      {"-(-2147483647-1)", EVAL_OK, INT32_MIN},    // negation wraps silently
      {"46341*46341", EVAL_OVERFLOW, -2147479015},
      {"46340*46340", EVAL_OK, 2147395600},
      {"2147483647+1 > 0", EVAL_OVERFLOW, 0},
      {"99999999999", EVAL_OK, INT32_MAX},          // numbers saturate without a report
      {"99999999999999999999", EVAL_OK, INT32_MAX},  // 20 digits, the most allowed
      {"99999999999999999999+1", EVAL_OVERFLOW, INT32_MIN},
      {"-99999999999", EVAL_OK, -INT32_MAX},
  };
  for (const Case& c : cases) check(c);
  check({"123456789012345678901", EVAL_BAD, 0});
}

// The quotient of the smallest value by -1 does not fit: it wraps and counts
// as an overflow; the remainder is exactly 0.
TEST_F(EvalTest, SmallestValueByMinusOneDoesNotTrap) {
  check({"(-2147483647-1)/-1", EVAL_OVERFLOW, INT32_MIN});
  check({"(-2147483647-1)%-1", EVAL_OK, 0});
  check({"5/0 + (-2147483647-1)/-1", EVAL_DIV_ZERO, 0});
}

TEST_F(EvalTest, RegistersAssignAndKeepValues) {
  // An assignment takes the whole expression to its right, so 2*B=3+1 stores 4 in B and yields 2*4
  // = 8. Operands run from left to right: the G row computes 2*3*3 = 18. Letter case does not
  // matter, and a==3 relies on the first row.
  const Case cases[] = {
      {"A=1+2", EVAL_OK, 3},
      {"2*B=3+1", EVAL_OK, 8},
      {"(C=5)+C", EVAL_OK, 10},
      {"a==3", EVAL_OK, 1},
      {"d = 2 == 2", EVAL_OK, 1},
      {"E=F=6", EVAL_OK, 6},
      {"(G=2)*(G=G+1)*G", EVAL_OK, 18},
  };
  for (const Case& c : cases) check(c);
  EXPECT_EQ(3, reg("A"));
  EXPECT_EQ(4, reg("b"));
  EXPECT_EQ(1, reg("D"));
  EXPECT_EQ(6, reg("E"));
  EXPECT_EQ(6, reg("F"));
  EXPECT_EQ(3, reg("G"));
}

TEST_F(EvalTest, BothOperandsOfLogicalOperatorsAreEvaluated) {
  check({"0 && (B=4)", EVAL_OK, 0});
  check({"1 || (C=5)", EVAL_OK, 1});
  EXPECT_EQ(4, reg("B"));
  EXPECT_EQ(5, reg("C"));
  // The right operand cannot change the result of this ||, yet its error is still reported.
  check({"1 || 1/0", EVAL_DIV_ZERO, 0});
}

TEST_F(EvalTest, AssignmentsHappenEvenWhenTheTextIsBad) {
  check({"(A=9) x", EVAL_BAD, 0});
  EXPECT_EQ(9, reg("A"));
}

TEST_F(EvalTest, SetAndClearRegisters) {
  set_register(registers, 'W', 3);
  set_register(registers, 'Z', -1);
  set_register(registers, 'w', 99);  // only upper-case letters name registers here
  set_register(registers, '[', 99);
  EXPECT_EQ(3, reg("W"));
  EXPECT_EQ(-1, reg("z"));
  // S is still 0 here, so the division fails. Once S is 2, the same text gives (3*3-1)/2 = 4.
  check({"(W*W-1)/S", EVAL_DIV_ZERO, 0});
  set_register(registers, 'S', 2);
  check({"(W*W-1)/S", EVAL_OK, 4});
  clear_registers(registers);
  EXPECT_EQ(0, reg("W"));
  EXPECT_EQ(0, reg("Z"));
}

TEST_F(EvalTest, DeepNestingIsRejectedWithoutExhaustingTheStack) {
  const std::string hostile[] = {
      std::string(100000, '('),
      std::string(100000, '(') + "1" + std::string(100000, ')'),
      std::string(100000, '-') + "1",
      std::string(100000, '!') + "0",
  };
  for (const std::string& text : hostile) check({text.c_str(), EVAL_BAD, 0});
  std::string chain;
  // Each repetition opens one more parenthesis inside pending operators of several levels, so
  // nesting grows through the binary operators too, not just through a run of one character.
  for (int i = 0; i < 50000; ++i) chain += "1||1&&1==1+1*(A=";
  check({chain.c_str(), EVAL_BAD, 0});

  // Ordinary nesting is well within the limit.
  check({(std::string(200, '(') + "6" + std::string(200, ')')).c_str(), EVAL_OK, 6});
  // An odd number of minus signs leaves the value negative. The temporary string lives until the
  // full statement ends, so the pointer in the Case stays valid during check().
  check({(std::string(201, '-') + "6").c_str(), EVAL_OK, -6});
}
