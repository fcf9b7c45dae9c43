#include "assembler/tokens.h"

#include <array>
#include <cstring>

#include "core/instruction.h"

namespace {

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
constexpr uint32_t OPCODE_MULTIPLIER = find_opcode_multiplier();

constexpr std::array<OpcodeSlot, 1 << OPCODE_SLOT_BITS> make_opcode_slots() {
  std::array<OpcodeSlot, 1 << OPCODE_SLOT_BITS> slots{};
  for (int n = 0; n < OP_COUNT; ++n) {
    const uint32_t key = pack_word(OPCODE_NAMES[n]);
    slots[opcode_slot(key, OPCODE_MULTIPLIER)] = {key, static_cast<uint8_t>(n)};
  }
  return slots;
}
constexpr std::array<OpcodeSlot, 1 << OPCODE_SLOT_BITS> OPCODE_SLOTS = make_opcode_slots();

}  // namespace

uint8_t opcode_index_packed(uint32_t key) {
  const OpcodeSlot& slot = OPCODE_SLOTS[opcode_slot(key, OPCODE_MULTIPLIER)];
  // An empty slot holds key 0 and OP_COUNT, which is also the answer for the
  // key 0 of an empty or too long word.
  return slot.key == key ? slot.opcode : static_cast<uint8_t>(OP_COUNT);
}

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

uint8_t char_index(char c, const char* set) {
  const char* found = c == '\0' ? nullptr : std::strchr(set, c);
  return static_cast<uint8_t>(found != nullptr ? found - set : std::strlen(set));
}
