// How a core cell is encoded, and the name tables of opcodes, modifiers and
// addressing modes that the assembler, the disassembler and the debugger share.
#pragma once

#include <array>
#include <cstdint>

enum Opcode : uint8_t {
  OP_MOV, OP_ADD, OP_SUB, OP_MUL, OP_DIV, OP_MOD, OP_JMZ, OP_JMN, OP_DJN, OP_CMP, OP_SLT,
  OP_SPL, OP_DAT, OP_JMP, OP_SEQ, OP_SNE, OP_NOP, OP_LDP, OP_STP,
  OP_ORG, OP_END, OP_PIN,  // assembler-only statements, never in core
  OP_COUNT
};
constexpr int OP_EXECUTABLE_COUNT = OP_STP + 1;

enum Modifier : uint8_t {
  MODIFIER_A, MODIFIER_B, MODIFIER_AB, MODIFIER_BA, MODIFIER_F, MODIFIER_X, MODIFIER_I,
  MODIFIER_NONE,  // unused in core (acts as NOP); "no modifier written" while parsing
  MODIFIER_COUNT
};

// Addressing-mode codes as stored in a_mode / b_mode.
enum AddressMode : uint8_t {
  MODE_IMMEDIATE = 0,
  MODE_DIRECT = 1,
  MODE_B_INDIRECT = 2,
  MODE_B_PREDEC = 3,
  MODE_B_POSTINC = 4,
  MODE_A_FIELD = 0x80,  // indirection goes through the A-field of the pointer cell
  MODE_A_INDIRECT = 0x82,
  MODE_A_PREDEC = 0x83,
  MODE_A_POSTINC = 0x84,
};

constexpr uint8_t op_mod_of(int opcode, int modifier) {
  return static_cast<uint8_t>(opcode * 8 + modifier);
}
constexpr int opcode_of(uint8_t op_mod) { return op_mod >> 3; }
constexpr int modifier_of(uint8_t op_mod) { return op_mod & 7; }

// Name tables shared by the assembler, the disassembler and the debugger. Each
// ends with an empty entry so that it doubles as a keyword table.
constexpr std::array<const char*, OP_COUNT + 1> OPCODE_NAMES = {
    "MOV", "ADD", "SUB", "MUL", "DIV", "MOD", "JMZ", "JMN", "DJN", "CMP", "SLT", "SPL",
    "DAT", "JMP", "SEQ", "SNE", "NOP", "LDP", "STP", "ORG", "END", "PIN", ""};
constexpr std::array<const char*, MODIFIER_COUNT> MODIFIER_NAMES = {"A", "B",  "AB", "BA",
                                                                     "F", "X",  "I",  ""};
static_assert(OPCODE_NAMES.size() == OP_COUNT + 1);  // indexed by op_mod >> 3
static_assert(MODIFIER_NAMES.size() == MODIFIER_COUNT);  // indexed by op_mod & 7

// Mode characters in code order: codes 0..4 index directly, A-field codes at (code & 0x7F) + 3.
constexpr const char MODE_CHARS[] = "#$@<>*{}";
constexpr char mode_char(uint8_t mode) {
  return (mode & MODE_A_FIELD) ? MODE_CHARS[((mode & 0x7F) + 3) & 7] : MODE_CHARS[mode & 7];
}

// One core cell, also one assembled instruction. A default-constructed cell is
// the default core cell DAT.F $0, $0. In core and in a warrior's code both
// numbers lie in 0 .. core_size - 1.
struct Instruction {
  int32_t a_value = 0;
  int32_t b_value = 0;
  uint8_t op_mod = op_mod_of(OP_DAT, MODIFIER_F);
  uint8_t a_mode = MODE_DIRECT;
  uint8_t b_mode = MODE_DIRECT;
  uint8_t debug_flags = 0;  // non-zero: trace mark

  bool operator==(const Instruction&) const = default;
};

// A core cell in 8 bytes: the same fields, the numbers in 16 bits. A core of
// at most NARROW_CORE_LIMIT cells keeps its cells so, which makes the core a
// third smaller and an address one scaled index for the engine.
constexpr int32_t NARROW_CORE_LIMIT = 65536;
struct NarrowCell {
  uint16_t a_value = 0;
  uint16_t b_value = 0;
  uint8_t op_mod = op_mod_of(OP_DAT, MODIFIER_F);
  uint8_t a_mode = MODE_DIRECT;
  uint8_t b_mode = MODE_DIRECT;
  uint8_t debug_flags = 0;
};

// Conversions between the layouts; cell's numbers must lie in 0 .. NARROW_CORE_LIMIT - 1.
constexpr NarrowCell narrow_cell(const Instruction& cell) {
  return {static_cast<uint16_t>(cell.a_value), static_cast<uint16_t>(cell.b_value), cell.op_mod,
          cell.a_mode, cell.b_mode, cell.debug_flags};
}
constexpr Instruction wide_cell(const NarrowCell& cell) {
  return {cell.a_value, cell.b_value, cell.op_mod, cell.a_mode, cell.b_mode, cell.debug_flags};
}
