// Shared internals of the assembler: the per-file working state, the symbol
// table, the two passes and the diagnostic reporter. Only assembler/asm*.cpp
// include this; everyone else uses assembler/asm.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// One kept source line, used to name the line in messages.
struct ListingLine {
  std::string text;    // as kept: comment cut off, continuation lines joined
  int32_t number = 0;  // logical line number from 1 (an address in single-line assembly)
};

// An element of the line lists and of an EQU symbol's text.
struct SourceLine {
  std::string text;
  uint8_t trace = 0;  // 1: marked for tracing
  std::shared_ptr<const ListingLine>
      listing;  // the line it came from (none for predefined symbols)
};

enum SymbolKind : int32_t { SYM_TEXT = 0, SYM_COUNTER = 1, SYM_LABEL = 2 };

// One declaration: the names declared together and what they stand for.
struct SymbolGroup {
  std::vector<std::string> names;  // newest first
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

// The assembler's working state for one file (or one single-line assembly).
struct AssemblerState {
  std::vector<SourceLine> raw_lines;       // pass 0: kept source lines
  std::vector<SourceLine> expanded_lines;  // pass 1: one statement each
  std::deque<SymbolGroup> symbols;         // oldest first; deque keeps references stable
  std::unordered_map<std::string, std::vector<int>> symbol_index;  // name -> groups, oldest first
  std::vector<std::string> pending_labels;                         // oldest first
  int32_t instruction_counter = 0;
  int skip_depth = 0;
  bool pass_active = false;
  std::string expansion;  // output text of the statement being processed
  size_t raw_cursor = 0;  // next raw line pass 1 takes
  int trace_state = TRACE_OFF;
  bool debug_enabled = true;
  bool assert_missing = true;
  DebugRequest debug_request;  // what the source asked of the debugger so far
  Warrior* warrior = nullptr;  // the record being filled (none in single-line assembly)
  int64_t generated = 0;       // instruction lines pass 1 emitted
  std::shared_ptr<const ListingLine> current_listing;  // owner of current_line in pass 1
  int64_t work_left = 0;              // the running pass's budget (see PASS1_WORK_BUDGET)
  bool generation_limit_hit = false;  // pass 1 stopped early: too much generated
  int substitution_depth = 0;
  int for_depth = 0;  // FOR blocks repeating now
  int64_t statement_substitutions = 0;
};

extern AssemblerState as;

// --- reporter (asm_report.cpp) ---

// The line diagnostics name; none outside a statement.
extern const ListingLine* current_line;
// Reports one message of the table with arg in place of its %s. May end the
// program when a file has too many distinct diagnostics.
void report(MessageKind kind, std::string_view arg = {});
// Forgets counts and records for a new file or line.
void reset_reporter();
int64_t error_count();
int64_t warning_count();
// Prints text on the diagnostic stream (standard error, or the debugger's panel).
void diag_print(std::string_view text);
void print_summary(const char* file_name, const Warrior& warrior);
void print_pass_chart(int pass, const std::vector<SourceLine>& lines);
void print_symbol_chart();
// Frees the working state, prints "MALLOC() fails" and ends with status -2.
[[noreturn]] void fatal_out_of_memory();
// A state the assembler never produces: "Error in asm. Line: %d" and status 3.
[[noreturn]] void internal_error(int line);

// --- symbols and pass 1 (asm_pass1.cpp) ---

// Index of the visible group that declares name, or -1.
int find_symbol(const std::string& name);
// Pushes a group with the given names (newest first) and returns its index.
int push_symbol(SymbolKind kind, std::vector<std::string> names, int32_t value);
// Hides a group (a finished FOR counter).
void remove_symbol(int index);
// Drops every symbol.
void clear_symbols();
void create_predefined_symbols();
// Runs pass 1 over as.raw_lines into as.expanded_lines.
void run_pass1();

// --- pass 2 (asm_pass2.cpp) ---

// Encodes as.expanded_lines into code (which holds one cell per instruction).
void run_pass2(Warrior& warrior);
// Encodes as.expanded_lines into core from address on; returns cells written.
int encode_into_core(int32_t address);

// --- shared helpers ---

// Scans one token of text from pos; the token text goes to token.
TokenClass scan_token(const std::string& text, size_t& pos, std::string& token);
// A copy of word in upper case.
std::string upper(const std::string& word);
inline bool is_blank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace assembler
