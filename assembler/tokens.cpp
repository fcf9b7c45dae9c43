#include "assembler/tokens.h"

#include <cctype>
#include <cstring>

namespace {

constexpr const char MODE_SET[] = "#$@<>*{}";

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}
bool is_identifier_char(char c) { return is_identifier_start(c) || is_digit(c); }

// The NUL would match strchr's terminator, so it is never a member.
bool in_set(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

}  // namespace

TokenClass next_token(const char* text, size_t* position, char* token) {
  size_t pos = *position;
  while (is_blank(text[pos])) ++pos;

  char c = text[pos];
  size_t length = 0;
  TokenClass token_class = TOKEN_OTHER;
  if (c == '\0') {
    token_class = TOKEN_END;
  } else if (is_digit(c)) {
    while (is_digit(text[pos])) token[length++] = text[pos++];
    token_class = TOKEN_NUMBER;
  } else if (is_identifier_start(c)) {
    while (is_identifier_char(text[pos])) token[length++] = text[pos++];
    token_class = TOKEN_IDENTIFIER;
  } else {
    token[length++] = text[pos++];
    if (in_set(c, OPERATOR_CHARS)) {
      token_class = TOKEN_OPERATOR;
    } else if (in_set(c, MODE_SET)) {
      token_class = TOKEN_MODE;
    } else if ((c == '&' || c == '|') && text[pos] == c) {
      token[length++] = text[pos++];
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
  token[length] = '\0';
  *position = pos;
  return token_class;
}

uint8_t keyword_index(const char* word, const char* const* table) {
  size_t index = 0;
  while (table[index][0] != '\0' && std::strcmp(table[index], word) != 0) ++index;
  return static_cast<uint8_t>(index);
}

uint8_t char_index(char c, const char* set) {
  const char* found = c == '\0' ? nullptr : std::strchr(set, c);
  return static_cast<uint8_t>(found != nullptr ? found - set : std::strlen(set));
}
