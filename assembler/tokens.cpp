#include "assembler/tokens.h"

#include <cstring>

#include "core/instruction.h"

uint8_t opcode_index(const char* word) { return opcode_index_packed(pack_word(word)); }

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
