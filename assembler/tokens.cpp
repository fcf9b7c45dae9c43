#include "assembler/tokens.h"

TokenClass next_token(const char*, size_t*, char* token) {
  token[0] = '\0';
  return TOKEN_END;
}
char* duplicate_string(const char*) { return nullptr; }
char* append_string(char* dest, const char*) { return dest; }
void to_upper_in_place(char*) {}
uint8_t keyword_index(const char*, const char* const*) { return 0; }
uint8_t char_index(char, const char*) { return 0; }
