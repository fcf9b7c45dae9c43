// Shared internals of the assembler: the per-file working state, the symbol
// table, the two passes and the diagnostic reporter. Only the assembler's
// own files (and the tests of its parts) include this; everyone else uses
// assembler/asm.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "assembler/tokens.h"
#include "core/records.h"

namespace assembler {

// A logical line holds at most this many characters (the line buffer has one more).
constexpr size_t MAX_LINE = 7999;
// Most instructions a source may generate before code generation is refused.
constexpr int32_t MAX_GENERATED = 1000;
// Most labels declared together.
constexpr size_t MAX_PENDING_LABELS = 7;
// Most distinct diagnostics with a line before the run is aborted.
constexpr size_t MAX_RECORDS = 8;
// Nesting depth of symbol substitutions, and substitutions within one
// statement, beyond which the statement counts as too complex.
constexpr int MAX_SUBSTITUTION_DEPTH = 500;
constexpr int64_t MAX_STATEMENT_SUBSTITUTIONS = 100000;
// Most FOR blocks repeating inside one another.
constexpr int MAX_FOR_DEPTH = 500;
// Work the passes may do for one file, in units of about one character
// scanned or kept: each line or symbol text processed costs its length plus
// WORK_PER_TEXT, each symbol group kept costs its names plus WORK_PER_SYMBOL.
// Pass 1 gets PASS1_WORK_BUDGET beyond one look at every source line and stops
// with the generation limit error when it runs out; pass 2 gets
// PASS2_WORK_BUDGET for substituting symbol texts and calls a statement that
// runs it out too complex. So any source is assembled or refused within about
// a second and a few tens of MB, however its FOR blocks and EQU texts nest.
constexpr int64_t PASS1_WORK_BUDGET = 24000000;
constexpr int64_t PASS2_WORK_BUDGET = 24000000;
constexpr int64_t WORK_PER_TEXT = 16;
constexpr int64_t WORK_PER_SYMBOL = 256;
// Source text kept while reading, in the same units (each kept line costs its
// length plus WORK_PER_TEXT). A source that never ends, such as an endless
// pipe, is read only this far and then refused with the generation limit
// error, so reading costs bounded time and memory.
constexpr int64_t READ_WORK_BUDGET = 8000000;

// Texts of the working state, kept in large blocks that never move so that
// views of them stay valid until the arena is emptied. A NUL follows every
// text, as the scanner needs. A file's texts usually fit in the first block,
// which is kept for the next file: no allocation per line.
class TextArena {
 public:
  // Where the arena stands; rewind goes back there.
  struct Mark {
    size_t block = 0;
    size_t used = 0;
  };

  // Copies text (and a NUL) into the arena and returns the copy.
  std::string_view add(std::string_view text) {
    if (text.size() >= room_) make_room(text.size() + 1);
    char* copy = next_;
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    next_ += text.size() + 1;
    room_ -= text.size() + 1;
    return {copy, text.size()};
  }
  Mark mark() const { return {current_, current_ < blocks_.size() ? sizes_[current_] - room_ : 0}; }
  // Forgets the texts added since mark was taken, and gives back the blocks
  // after the mark's.
  void rewind(Mark mark);
  // Forgets every text, keeping the first block.
  void clear();
  // Gives back all memory.
  void release();

 private:
  static constexpr size_t BLOCK_SIZE = 32768;
  // Moves on to a block with need characters free, taking a new one if none.
  void make_room(size_t need);
  // Goes to block, of which used characters are taken (none when there is no block).
  void go_to(size_t block, size_t used);
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<size_t> sizes_;
  size_t current_ = 0;      // the block being filled (blocks_.size() when none yet)
  char* next_ = nullptr;    // where its next text goes
  size_t room_ = 0;         // characters free in it
};

// Symbols every source starts with (CORESIZE and the like).
constexpr size_t PREDEFINED_COUNT = 9;

// What an assembly reads of the settings it was given, copied at its start.
struct AssemblyRules {
  int32_t core_size = 8000;  // operands are reduced modulo this
  int32_t max_length = 100;  // most instructions a program may have
  bool icws88 = false;       // enforce the ICWS'88 rules
  bool verbose = false;      // print the pass and symbol charts
  bool brief = false;        // no missing-assert warning
  // Values of the predefined symbols, in the order of their names.
  std::array<int32_t, PREDEFINED_COUNT> predefined{};
};

// The rules of an assembly for a battle played with settings.
AssemblyRules rules_of(const BattleSettings& settings);

// Copies the n characters at from to out. Most texts appended are tokens of a
// few characters: those are copied by a jump into a run of single-character
// copies, which beats both a call to memcpy and a loop that must reload its
// own pointers after every character it stores.
inline void copy_text(char* out, const char* from, size_t n) {
  switch (n) {
    default:
      std::memcpy(out, from, n);
      return;
    case 8: out[7] = from[7]; [[fallthrough]];
    case 7: out[6] = from[6]; [[fallthrough]];
    case 6: out[5] = from[5]; [[fallthrough]];
    case 5: out[4] = from[4]; [[fallthrough]];
    case 4: out[3] = from[3]; [[fallthrough]];
    case 3: out[2] = from[2]; [[fallthrough]];
    case 2: out[1] = from[1]; [[fallthrough]];
    case 1: out[0] = from[0]; [[fallthrough]];
    case 0: return;
  }
}

// The expansion text of one statement: at most MAX_LINE characters (the
// callers check) in a buffer that holds the longest, so the many short
// appends need no allocation or capacity checks. A move takes the buffer.
class ExpansionText {
 public:
  ExpansionText() : chars_(new char[MAX_LINE + 1]) {}
  // Moves trade buffers, so that every text always has one and an append
  // need not check: a move-constructed text starts with a fresh buffer.
  ExpansionText(ExpansionText&& other) : ExpansionText() { *this = std::move(other); }
  ExpansionText& operator=(ExpansionText&& other) noexcept {
    chars_.swap(other.chars_);
    size_ = other.size_;
    opcode_ = other.opcode_;
    other.size_ = 0;
    other.opcode_ = OP_COUNT;
    return *this;
  }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() {
    size_ = 0;
    opcode_ = OP_COUNT;
  }
  // The opcode of the statement word in the text; OP_COUNT when there is
  // none. Only blanks can come before that word (an EQU symbol in the label
  // position leaves one), so it is the text's first word. Set by whoever
  // appends the word.
  int opcode() const { return opcode_; }
  void set_opcode(int opcode) { opcode_ = opcode; }
  void append(std::string_view text) {
    copy_text(chars_.get() + size_, text.data(), text.size());
    size_ += text.size();
  }
  void push_back(char c) { chars_[size_++] = c; }
  std::string_view view() const { return {chars_.get(), size_}; }

 private:
  std::unique_ptr<char[]> chars_;
  size_t size_ = 0;
  int opcode_ = OP_COUNT;
};

// One kept source line, used to name the line in messages.
struct ListingLine {
  std::string_view text;  // as kept: comment cut off, continuation lines joined
  int32_t number = 0;     // logical line number from 1 (an address in single-line assembly)
};

// An element of the line lists and of an EQU symbol's text: a view into one
// of the arenas, followed by a NUL.
struct SourceLine {
  std::string_view text;
  uint8_t trace = 0;  // 1: marked for tracing
  const ListingLine* listing = nullptr;  // the line it came from (none for predefined symbols)
  // In expanded_lines: the opcode of the statement word the text starts with
  // after any blanks (as pass 1 wrote it, in upper case); OP_COUNT when it
  // starts otherwise. Pass 2 takes the opcode from here, not from the text.
  uint8_t opcode = OP_COUNT;
};

// Whether an expanded line is an instruction. Pass 1 counts these lines and
// numbers labels by them, the code array holds one cell for each, and pass 2
// fills the cells in their order: one test, so the counts cannot part.
inline bool is_instruction(const SourceLine& line) { return line.opcode < OP_ORG; }

// One name of a group, and the declaration of the same name it hides. The
// name views the text it was read from (in listing_text, which lives as long
// as the symbols) or a string literal.
struct SymbolName {
  std::string_view name;
  int32_t group = 0;
  int32_t older = -1;  // the next older declaration of this name, or -1
  uint32_t hash = 0;   // of name, so that a probe compares texts only on a match
};

// A label read but not yet given to a statement, with the hash it is kept
// under. The name views a text of listing_text, as a SymbolName does.
struct PendingLabel {
  std::string_view name;
  uint32_t hash = 0;
};

enum SymbolKind : int32_t { SYM_TEXT = 0, SYM_COUNTER = 1, SYM_LABEL = 2 };

// One declaration: the names declared together and what they stand for.
struct SymbolGroup {
  int32_t first_name = 0;          // its names: symbol_names[first_name ..], newest first
  int32_t name_count = 0;
  std::vector<SourceLine> lines;   // EQU text lines
  int32_t value = 0;               // label offset or FOR counter value
  bool in_use = false;             // being expanded (or an active FOR counter)
  SymbolKind kind = SYM_TEXT;
  bool removed = false;  // a finished FOR counter, no longer visible
};

enum TraceState : int {
  TRACE_OFF = 0,
  TRACE_ON = 1,
  TRACE_BREAK_PENDING = 2,
  TRACE_BREAK_TAKEN = 3
};

// Where the line processor stands in a statement: at its start, after labels,
// in an instruction's operands, or in the operand of ORG, END or PIN.
enum Context : int { CTX_START, CTX_LABELS, CTX_OPERANDS, CTX_PSEUDO };

enum MessageKind : uint16_t {
  MSG_OPEN_FAILED,
  MSG_READ_FAILED,
  MSG_DISCARD_LABELS,
  MSG_MISSING_ASSERT,
  MSG_TOO_MANY_LINES,
  MSG_TOO_MANY_INSTRUCTIONS,
  MSG_NO_INSTRUCTIONS,
  MSG_START_OUTSIDE,
  MSG_ASSERT_FAILS,
  MSG_ASSERT_INVALID,
  MSG_EXTRA_TOKENS,
  MSG_UNOPENED_FOR,
  MSG_UNCLOSED_ROF,
  MSG_IMPROPER_PLACEMENT,
  MSG_CURLINE_RESERVED,
  MSG_APPEND_UNDEFINED,
  MSG_REDEFINITION,
  MSG_RECURSIVE,
  MSG_TOO_MANY_LABELS,
  MSG_UNRECOGNIZED_TOKEN,
  MSG_BUFFER_OVERFLOW,
  MSG_CANNOT_CONCAT,
  MSG_MISSING,
  MSG_SYNTAX,
  MSG_INCOMPLETE,
  MSG_UNDEFINED,
  MSG_BAD_88,
  MSG_INVALID_88,
  MSG_ORG_AND_END,
  MSG_BAD_EXPRESSION,
  MSG_DIV_ZERO,
  MSG_OVERFLOW,
  MSG_LINE_TOO_LONG,
  MSG_COUNT
};

// One distinct diagnostic with a line, and how often it was met.
struct DiagnosticRecord {
  MessageKind kind;
  int32_t line;
  int64_t repeats;
};

// The working state of one Assembler, written only by the assembly running on
// it; every function of the assembler's files takes it as its first
// parameter. Between file assemblies it keeps what assemble_line builds up
// for the debugger line by line: the predefined symbols, the symbols its lines
// define and the ;trace state. A file assembly starts it afresh.
struct AssemblerState {
  // --- kept for the Assembler's life ---
  Registers* registers = nullptr;  // the Assembler's: operands are evaluated with them
  // Where diagnostics go instead of standard error: set by the debugger while
  // it runs commands, so that they land in its panel.
  DiagnosticsSink sink = nullptr;
  // ;redcode state of standard input (1: a ;redcode marker was met, and the
  // next one ends the warrior), kept so that several warriors can be read one
  // after the other from it.
  int stdin_redcode_state = 0;

  // --- the assembly's ---
  AssemblyRules rules;  // of the assembly running (or the latest one)
  // An assembly has started and not finished: one that an exception or a
  // test's exit hook cut short leaves this set, and the next starts from a
  // fresh state.
  bool running = false;
  // Buffers taken at the first file and kept: the logical line being read
  // (MAX_LINE + 1 characters) and a block of the source file.
  std::unique_ptr<char[]> line_buffer;
  std::unique_ptr<char[]> read_block;
  // Every kept source line, named by the line lists and by EQU texts, so it
  // lives as long as the symbols; deque keeps references stable.
  std::deque<ListingLine> listing;
  TextArena listing_text;    // the texts of listing and of the predefined symbols
  TextArena expanded_text;   // the texts of expanded_lines
  std::vector<SourceLine> raw_lines;       // pass 0: kept source lines
  std::vector<SourceLine> expanded_lines;  // pass 1: one statement each
  std::vector<SymbolGroup> symbols;        // oldest first
  std::vector<SymbolName> symbol_names;    // the names of every group, group by group
  // Open hash of the names declared: each slot holds the newest declaration
  // (an index into symbol_names) of one name, or -1; never more than a quarter
  // full, so that probes for names not declared end soon.
  std::vector<int32_t> name_slots;
  size_t distinct_names = 0;  // name -> groups, oldest first
  // A table that is not empty starts with the predefined symbols, made with
  // these values; their texts end at predefined_text_end of listing_text.
  std::array<int32_t, PREDEFINED_COUNT> predefined_values{};
  TextArena::Mark predefined_text_end;
  std::vector<PendingLabel> pending_labels;  // oldest first
  // In pass 1, the instruction lines emitted so far (after the start address
  // in single-line assembly): the index of the statement being read. In pass
  // 2, the index of the line being encoded.
  int32_t instruction_counter = 0;
  int skip_depth = 0;
  bool pass_active = false;
  ExpansionText expansion;  // output text of the statement being processed
  size_t raw_cursor = 0;  // next raw line pass 1 takes
  int trace_state = TRACE_OFF;
  bool debug_enabled = true;
  bool assert_missing = true;
  DebugRequest debug_request;  // what the source asked of the debugger so far
  int64_t generated = 0;       // instruction lines pass 1 emitted
  const ListingLine* current_listing = nullptr;  // current_line in pass 1
  int64_t work_left = 0;              // the running pass's budget (see PASS1_WORK_BUDGET)
  bool generation_limit_hit = false;  // pass 1 stopped early: too much generated
  bool source_cut = false;            // reading stopped at READ_WORK_BUDGET
  int substitution_depth = 0;
  int for_depth = 0;  // FOR blocks repeating now
  int64_t statement_substitutions = 0;

  // --- the reporter's, set by start_reporter ---
  // The line diagnostics name; none outside a statement.
  const ListingLine* current_line = nullptr;
  int64_t errors = 0;    // every error reported, repeats included
  int64_t warnings = 0;  // every warning reported, repeats included
  std::vector<DiagnosticRecord> records;
  // Diagnostics are collected here instead of printed (the caller's list).
  std::vector<std::string>* captured = nullptr;
};

// --- reporter (asm_report.cpp) ---

// Reports one message of the table with arg in place of its %s. May end the
// program when a file has too many distinct diagnostics (or, while they are
// collected, throw AssemblyAborted).
void report(AssemblerState& as, MessageKind kind, std::string_view arg = {});
// Starts the reporter afresh for a new file or line: no counts, no records,
// diagnostics collected in captured (nullptr: printed).
void start_reporter(AssemblerState& as, std::vector<std::string>* captured);
// Lets go of the list diagnostics were collected in, at an assembly's end.
void end_reporter(AssemblerState& as);
// Thrown by report when too many diagnostics end an assembly whose
// diagnostics are collected; the assembly then fails with status 3.
struct AssemblyAborted {};
inline int64_t error_count(const AssemblerState& as) { return as.errors; }
inline int64_t warning_count(const AssemblerState& as) { return as.warnings; }
// Prints text on the diagnostic stream (standard error, or the debugger's panel).
void diag_print(const AssemblerState& as, std::string_view text);
void print_summary(const AssemblerState& as, const char* file_name, const Program& program);
void print_pass_chart(const AssemblerState& as, int pass, const std::vector<SourceLine>& lines);
void print_symbol_chart(const AssemblerState& as);
// Frees the working state, prints "MALLOC() fails" and ends with status -2.
[[noreturn]] void fatal_out_of_memory(AssemblerState& as);
// A state the assembler never produces: "Error in asm. Line: %d" and status 3.
[[noreturn]] void internal_error(int line);

// --- symbols and pass 1 (asm_pass1.cpp) ---

// Names of up to eight characters, most of them, are packed into one number
// with a jump into a run of byte moves and mixed by one multiplication;
// longer ones take FNV-1a. This is the hash a symbol name is kept under.
inline uint32_t hash_name(std::string_view name) {
  const auto byte = [&name](size_t k) { return static_cast<uint64_t>(static_cast<uint8_t>(name[k])); };
  uint64_t packed = name.size();
  switch (name.size()) {
    default: {
      uint32_t hash = 2166136261u;
      for (char c : name) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
      return hash;
    }
    case 8: packed = packed << 8 | byte(7); [[fallthrough]];
    case 7: packed = packed << 8 | byte(6); [[fallthrough]];
    case 6: packed = packed << 8 | byte(5); [[fallthrough]];
    case 5: packed = packed << 8 | byte(4); [[fallthrough]];
    case 4: packed = packed << 8 | byte(3); [[fallthrough]];
    case 3: packed = packed << 8 | byte(2); [[fallthrough]];
    case 2: packed = packed << 8 | byte(1); [[fallthrough]];
    case 1: packed = packed << 8 | byte(0); [[fallthrough]];
    case 0: return static_cast<uint32_t>((packed * 0x9E3779B97F4A7C15u) >> 32);
  }
}

// Index of the visible group that declares name, or -1; hash is hash_name(name).
int find_symbol(const AssemblerState& as, std::string_view name, uint32_t hash);
inline int find_symbol(const AssemblerState& as, std::string_view name) {
  return find_symbol(as, name, hash_name(name));
}
// Pushes a group without names and returns its index.
int push_symbol(AssemblerState& as, SymbolKind kind, int32_t value);
// Gives the newest group one more name (a group's names go newest first);
// hash is hash_name(name).
void add_symbol_name(AssemblerState& as, std::string_view name, uint32_t hash);
// Hides a group (a finished FOR counter).
void remove_symbol(AssemblerState& as, int index);
// Drops every symbol.
void clear_symbols(AssemblerState& as);
// Adds the predefined symbols, with the values of as.rules, to an empty table.
void create_predefined_symbols(AssemblerState& as);
// Whether the table starts with the predefined symbols of as.rules.
bool predefined_symbols_current(const AssemblerState& as);
// Leaves just the predefined symbols, with the values of as.rules, and no
// listing: as clear_symbols and create_predefined_symbols, but predefined
// symbols made with the same values are kept and only what follows them goes.
void reset_symbols(AssemblerState& as);
// Runs pass 1 over as.raw_lines into as.expanded_lines.
void run_pass1(AssemblerState& as);

// --- pass 2 (asm_pass2.cpp) ---

// Encodes as.expanded_lines into the program's code, which it sizes: one cell
// for each instruction line.
void run_pass2(AssemblerState& as, Program& program);
// Encodes as.expanded_lines into core (of as.rules.core_size cells, or none)
// from address on; returns cells written.
int encode_into_core(AssemblerState& as, const CoreCells& core, int32_t address);

// --- shared helpers ---

// toupper of the default locale, which changes only a to z.
inline char upper_char(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Scans one token of text from pos; token views its characters in text, which
// must be followed by a NUL (a std::string, or a view of one's end).
inline TokenClass scan_token(std::string_view text, size_t& pos, std::string_view& token) {
  size_t start = 0;
  const TokenClass token_class = scan_span(text.data(), &pos, &start);
  token = std::string_view(text.data() + start, pos - start);
  return token_class;
}

// A copy of word in upper case.
inline std::string upper(std::string_view word) {
  std::string result(word);
  for (char& c : result) c = upper_char(c);
  return result;
}

// Whether word, upper-cased, is keyword (which is in upper case).
inline bool is_keyword(std::string_view word, std::string_view keyword) {
  if (word.size() != keyword.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (upper_char(word[k]) != keyword[k]) return false;
  }
  return true;
}

// A word of one to four characters, upper-cased and packed big-endian into one
// number (as opcode_index_packed takes it); 0 for an empty or longer word.
inline uint32_t word_key(std::string_view word) {
  if (word.size() - 1 >= 4) return 0;  // empty (the size wraps) or longer
  // Byte by byte without a loop: most identifiers are this short.
  const auto byte = [&word](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(word[k])); };
  uint32_t key = byte(0);
  if (word.size() > 1) key = key << 8 | byte(1);
  if (word.size() > 2) key = key << 8 | byte(2);
  if (word.size() > 3) key = key << 8 | byte(3);
  // Upper-cases the four bytes at once: a byte below 0x80 has its top bit set
  // by adding 0x1F from 'a' on and by adding 0x05 from '{' on.
  const uint32_t low = key & 0x7F7F7F7Fu;
  const uint32_t lower = ((low + 0x1F1F1F1Fu) ^ (low + 0x05050505u)) & ~key & 0x80808080u;
  return key - (lower >> 2);
}
constexpr uint32_t KEY_ROF = pack_word("ROF");
constexpr uint32_t KEY_FOR = pack_word("FOR");
constexpr uint32_t KEY_EQU = pack_word("EQU");

// The opcode table index of word in any letter case; OP_COUNT when none.
inline int opcode_of(std::string_view word) { return opcode_index_packed(word_key(word)); }
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace assembler
