// The token scanner and the table lookups of the assembler.
#pragma once

#include <cstddef>
#include <cstdint>

enum TokenClass : int {
  TOKEN_END = 0,         // end of text after blanks
  TOKEN_MODE = 1,        // one of # $ @ < > * { }
  TOKEN_COMMA = 2,
  TOKEN_COMMENT = 3,     // ;
  TOKEN_DOT = 4,
  TOKEN_OPERATOR = 5,    // ( ) / + - % ! = and the pairs && ||
  TOKEN_IDENTIFIER = 7,
  TOKEN_NUMBER = 8,
  TOKEN_CONCAT = 9,      // a lone &
  TOKEN_OTHER = 10,
};

constexpr const char OPERATOR_CHARS[] = "()/+-%!=";

// Scans one token of text starting at *position, writes it NUL-terminated into
// token (which must hold as many characters as text) and moves *position past
// it. For TOKEN_END the position stays on the NUL.
TokenClass next_token(const char* text, size_t* position, char* token);
// The same scan without a copy: the token is text[*start .. *position).
TokenClass scan_span(const char* text, size_t* position, size_t* start);

// Index of the first entry of table equal to word; the index of the
// terminating empty entry when none is.
uint8_t keyword_index(const char* word, const char* const* table);
// keyword_index over OPCODE_NAMES (OP_COUNT when no name matches), by a
// binary search: every identifier of a source is looked up there.
uint8_t opcode_index(const char* word);
// Position of c in set, or the length of set when it is not there.
uint8_t char_index(char c, const char* set);
