#include "assembler/tokens.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "core/instruction.h"

namespace {

// Character classes of the scanner, as the default ("C") locale has them,
// looked up in one table instead of a library call per character.
enum CharClass : uint8_t {
  CHAR_BLANK = 1,        // isspace: space, \t, \n, \v, \f, \r
  CHAR_DIGIT = 2,
  CHAR_NAME_START = 4,   // isalpha, or '_'
  CHAR_OPERATOR = 8,     // OPERATOR_CHARS
  CHAR_MODE = 16,        // the mode characters
};

constexpr const char MODE_SET[] = "#$@<>*{}";

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[static_cast<uint8_t>(c)] |= CHAR_BLANK;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= CHAR_DIGIT;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= CHAR_NAME_START;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= CHAR_NAME_START;
  classes['_'] |= CHAR_NAME_START;
  for (const char* c = OPERATOR_CHARS; *c != '\0'; ++c) classes[static_cast<uint8_t>(*c)] |= CHAR_OPERATOR;
  for (const char* c = MODE_SET; *c != '\0'; ++c) classes[static_cast<uint8_t>(*c)] |= CHAR_MODE;
  return classes;
}
constexpr std::array<uint8_t, 256> CLASSES = make_classes();

inline bool has_class(char c, uint8_t mask) {
  return (CLASSES[static_cast<unsigned char>(c)] & mask) != 0;
}

// A word of at most four characters as one number; 0 for a longer or empty one.
constexpr uint32_t pack_word(const char* word) {
  uint32_t key = 0;
  for (int n = 0; n < 5; ++n) {
    if (word[n] == '\0') return key;
    if (n == 4) return 0;
    key = key << 8 | static_cast<uint8_t>(word[n]);
  }
  return 0;
}

// The opcode names packed and sorted, for a binary search; made from the one
// name table.
constexpr std::array<std::pair<uint32_t, uint8_t>, OP_COUNT> make_opcode_keys() {
  std::array<std::pair<uint32_t, uint8_t>, OP_COUNT> keys{};
  for (int n = 0; n < OP_COUNT; ++n) keys[n] = {pack_word(OPCODE_NAMES[n]), static_cast<uint8_t>(n)};
  std::sort(keys.begin(), keys.end());
  return keys;
}
constexpr std::array<std::pair<uint32_t, uint8_t>, OP_COUNT> OPCODE_KEYS = make_opcode_keys();

}  // namespace

uint8_t opcode_index(const char* word) {
  const uint32_t key = pack_word(word);
  if (key == 0) return OP_COUNT;
  const auto found = std::lower_bound(OPCODE_KEYS.begin(), OPCODE_KEYS.end(),
                                      std::pair<uint32_t, uint8_t>{key, 0});
  if (found == OPCODE_KEYS.end() || found->first != key) return OP_COUNT;
  return found->second;
}

TokenClass scan_span(const char* text, size_t* position, size_t* start) {
  size_t pos = *position;
  while (has_class(text[pos], CHAR_BLANK)) ++pos;
  *start = pos;

  const char c = text[pos];
  TokenClass token_class = TOKEN_OTHER;
  if (c == '\0') {
    token_class = TOKEN_END;
  } else if (has_class(c, CHAR_DIGIT)) {
    while (has_class(text[pos], CHAR_DIGIT)) ++pos;
    token_class = TOKEN_NUMBER;
  } else if (has_class(c, CHAR_NAME_START)) {
    while (has_class(text[pos], CHAR_NAME_START | CHAR_DIGIT)) ++pos;
    token_class = TOKEN_IDENTIFIER;
  } else {
    ++pos;
    if (has_class(c, CHAR_OPERATOR)) {
      token_class = TOKEN_OPERATOR;
    } else if (has_class(c, CHAR_MODE)) {
      token_class = TOKEN_MODE;
    } else if ((c == '&' || c == '|') && text[pos] == c) {
      ++pos;
      token_class = TOKEN_OPERATOR;
    } else if (c == '&') {
      token_class = TOKEN_CONCAT;
    } else if (c == ',') {
      token_class = TOKEN_COMMA;
    } else if (c == ';') {
      token_class = TOKEN_COMMENT;
    } else if (c == '.') {
      token_class = TOKEN_DOT;
    }
  }
  *position = pos;
  return token_class;
}

TokenClass next_token(const char* text, size_t* position, char* token) {
  size_t start = 0;
  const TokenClass token_class = scan_span(text, position, &start);
  const size_t length = *position - start;
  std::memcpy(token, text + start, length);
  token[length] = '\0';
  return token_class;
}

uint8_t keyword_index(const char* word, const char* const* table) {
  // Keywords are short and mostly differ in their first letter, so that letter
  // decides before a whole comparison.
  size_t index = 0;
  for (; table[index][0] != '\0'; ++index) {
    const char* keyword = table[index];
    if (keyword[0] == word[0] && std::strcmp(keyword + 1, word + 1) == 0) break;
  }
  return static_cast<uint8_t>(index);
}

uint8_t char_index(char c, const char* set) {
  const char* found = c == '\0' ? nullptr : std::strchr(set, c);
  return static_cast<uint8_t>(found != nullptr ? found - set : std::strlen(set));
}
