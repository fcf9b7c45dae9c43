// The operand text pass 2 builds, with the shortcut that gives the value of
// the commonest operands without the expression evaluator. In a header of its
// own so that the shortcut can be checked against the evaluator.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "assembler/asm_internal.h"

namespace assembler {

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

}  // namespace assembler
