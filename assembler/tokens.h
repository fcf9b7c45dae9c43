// The token scanner and the table lookups of the assembler.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/instruction.h"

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

namespace token_chars {

// Character classes of the scanner, as the default ("C") locale has them,
// looked up in one table instead of a library call per character.
enum CharClass : uint8_t {
  CHAR_BLANK = 1,        // isspace: space, \t, \n, \v, \f, \r
  CHAR_DIGIT = 2,
  CHAR_NAME_START = 4,   // isalpha, or '_'
  CHAR_OPERATOR = 8,     // OPERATOR_CHARS
  CHAR_MODE = 16,        // the mode characters
};

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> classes{};
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[static_cast<uint8_t>(c)] |= CHAR_BLANK;
  for (int c = '0'; c <= '9'; ++c) classes[c] |= CHAR_DIGIT;
  for (int c = 'A'; c <= 'Z'; ++c) classes[c] |= CHAR_NAME_START;
  for (int c = 'a'; c <= 'z'; ++c) classes[c] |= CHAR_NAME_START;
  classes['_'] |= CHAR_NAME_START;
  for (const char* c = OPERATOR_CHARS; *c != '\0'; ++c) classes[static_cast<uint8_t>(*c)] |= CHAR_OPERATOR;
  for (const char* c = MODE_CHARS; *c != '\0'; ++c) classes[static_cast<uint8_t>(*c)] |= CHAR_MODE;
  return classes;
}
inline constexpr std::array<uint8_t, 256> CLASSES = make_classes();

inline bool has_class(char c, uint8_t mask) {
  return (CLASSES[static_cast<unsigned char>(c)] & mask) != 0;
}

// What each character starts: the class of its token, or SCAN_BLANK for a
// blank to skip. SCAN_PAIR marks '&' and '|', which doubled make one operator.
constexpr uint8_t SCAN_BLANK = 0x80;
constexpr uint8_t SCAN_PAIR = 0x40;

constexpr std::array<uint8_t, 256> make_starts() {
  std::array<uint8_t, 256> starts{};
  for (int c = 0; c < 256; ++c) {
    const uint8_t k = CLASSES[c];
    starts[c] = TOKEN_OTHER;
    if ((k & CHAR_MODE) != 0) starts[c] = TOKEN_MODE;
    if ((k & CHAR_OPERATOR) != 0) starts[c] = TOKEN_OPERATOR;
    if ((k & CHAR_NAME_START) != 0) starts[c] = TOKEN_IDENTIFIER;
    if ((k & CHAR_DIGIT) != 0) starts[c] = TOKEN_NUMBER;
    if ((k & CHAR_BLANK) != 0) starts[c] = SCAN_BLANK;
  }
  starts[0] = TOKEN_END;
  starts[','] = TOKEN_COMMA;
  starts[';'] = TOKEN_COMMENT;
  starts['.'] = TOKEN_DOT;
  starts['&'] = TOKEN_CONCAT | SCAN_PAIR;
  starts['|'] = TOKEN_OTHER | SCAN_PAIR;
  return starts;
}
inline constexpr std::array<uint8_t, 256> STARTS = make_starts();

}  // namespace token_chars

// The same scan as next_token without a copy: the token is
// text[*start .. *position). Inline: every character of a source passes here,
// some more than once.
inline TokenClass scan_span(const char* text, size_t* position, size_t* start) {
  using namespace token_chars;
  size_t pos = *position;
  uint8_t starts = STARTS[static_cast<unsigned char>(text[pos])];
  while (starts == SCAN_BLANK) starts = STARTS[static_cast<unsigned char>(text[++pos])];
  *start = pos;

  TokenClass token_class = static_cast<TokenClass>(starts & ~SCAN_PAIR);
  if (token_class == TOKEN_IDENTIFIER) {
    do ++pos;
    while (has_class(text[pos], CHAR_NAME_START | CHAR_DIGIT));
  } else if (token_class == TOKEN_NUMBER) {
    do ++pos;
    while (has_class(text[pos], CHAR_DIGIT));
  } else if (token_class != TOKEN_END) {
    ++pos;
    if ((starts & SCAN_PAIR) != 0 && text[pos] == text[pos - 1]) {
      ++pos;
      token_class = TOKEN_OPERATOR;
    }
  }
  *position = pos;
  return token_class;
}

// Scans one token of text starting at *position, writes it NUL-terminated into
// token (which must hold as many characters as text) and moves *position past
// it. For TOKEN_END the position stays on the NUL.
TokenClass next_token(const char* text, size_t* position, char* token);

// Index of the first entry of table equal to word; the index of the
// terminating empty entry when none is.
uint8_t keyword_index(const char* word, const char* const* table);
// A word of at most four characters as one number, big-endian; 0 for a longer
// or empty one.
constexpr uint32_t pack_word(const char* word) {
  uint32_t key = 0;
  for (int n = 0; n < 5; ++n) {
    if (word[n] == '\0') return key;
    if (n == 4) return 0;
    key = key << 8 | static_cast<uint8_t>(word[n]);
  }
  return 0;
}
namespace opcode_table {

// The opcode names in an open hash of 64 slots, indexed by the top six bits
// of the packed name times a multiplier that gives every name a slot of its
// own (found when the table is made), so a lookup is one probe.
struct OpcodeSlot {
  uint32_t key = 0;
  uint8_t opcode = OP_COUNT;
};
constexpr int OPCODE_SLOT_BITS = 6;

constexpr uint32_t opcode_slot(uint32_t key, uint32_t multiplier) {
  return (key * multiplier) >> (32 - OPCODE_SLOT_BITS);
}

constexpr uint32_t find_opcode_multiplier() {
  for (uint32_t multiplier = 0x9E3779B1u;; multiplier += 2) {
    std::array<bool, 1 << OPCODE_SLOT_BITS> taken{};
    bool clash = false;
    for (int n = 0; n < OP_COUNT && !clash; ++n) {
      const uint32_t slot = opcode_slot(pack_word(OPCODE_NAMES[n]), multiplier);
      clash = taken[slot];
      taken[slot] = true;
    }
    if (!clash) return multiplier;
  }
}
inline constexpr uint32_t OPCODE_MULTIPLIER = find_opcode_multiplier();

constexpr std::array<OpcodeSlot, 1 << OPCODE_SLOT_BITS> make_opcode_slots() {
  std::array<OpcodeSlot, 1 << OPCODE_SLOT_BITS> slots{};
  for (int n = 0; n < OP_COUNT; ++n) {
    const uint32_t key = pack_word(OPCODE_NAMES[n]);
    slots[opcode_slot(key, OPCODE_MULTIPLIER)] = {key, static_cast<uint8_t>(n)};
  }
  return slots;
}
inline constexpr std::array<OpcodeSlot, 1 << OPCODE_SLOT_BITS> OPCODE_SLOTS = make_opcode_slots();

}  // namespace opcode_table

// keyword_index over OPCODE_NAMES (OP_COUNT when no name matches), by one
// probe of a small hash table: every identifier of a source is looked up there.
uint8_t opcode_index(const char* word);
// The same lookup for a word packed by pack_word; 0 finds nothing.
inline uint8_t opcode_index_packed(uint32_t key) {
  using namespace opcode_table;
  const OpcodeSlot& slot = OPCODE_SLOTS[opcode_slot(key, OPCODE_MULTIPLIER)];
  // An empty slot holds key 0 and OP_COUNT, which is also the answer for the
  // key 0 of an empty or too long word.
  return slot.key == key ? slot.opcode : static_cast<uint8_t>(OP_COUNT);
}
