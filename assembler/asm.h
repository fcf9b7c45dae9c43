// The Redcode assembler: source files into programs, single lines into core.
//
// The assembler reads only what it is given and writes only the program (or
// the core cells) it is given, its diagnostics and the registers of its
// Assembler. Its working state lives in the Assembler the caller makes: one
// Assembler serves one assembly at a time, and assemblies on different
// Assemblers (with different registers) may run on several threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/eval.h"
#include "core/records.h"

namespace assembler {
struct AssemblerState;
}  // namespace assembler

// Where diagnostics go instead of standard error (see set_diagnostics_sink).
using DiagnosticsSink = void (*)(const char* text);

// The working state of assemblies and what they keep between them: the
// symbols single lines define, the ;redcode state of standard input, the
// diagnostics sink and buffers. Operands, FOR counts and ;assert are evaluated
// with the registers given at construction, which must outlive the Assembler;
// a file assembly clears them when it ends. Make one per caller (the command
// line's run keeps one for its files and its debugger) or one per assembly.
class Assembler {
 public:
  explicit Assembler(Registers& registers);
  ~Assembler();
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;
  // A moved-from Assembler may only be assigned or destroyed.
  Assembler(Assembler&&) noexcept;
  Assembler& operator=(Assembler&&) noexcept;

  // The working state, for the assembler's own files.
  assembler::AssemblerState& state() { return *state_; }

 private:
  std::unique_ptr<assembler::AssemblerState> state_;
};

// Assembles the source named file_name (empty: standard input) into program,
// for a battle played with settings: they give the predefined symbols
// (CORESIZE, WARRIORS and the like), the core size operands are reduced to,
// the length limit (-l), the ICWS'88 rules (-8), the charts of verbose
// assembly (-V) and, with brief (-b), no missing-assert warning. program is
// filled afresh, file_name included; after errors it has no code. Returns 0
// (warnings allowed) or 3 after errors.
//
// Diagnostics go to standard error, and too many of them end the program. With
// diagnostics given they are appended there instead, one entry each as it
// would be printed without the final newline and without the end-of-file
// summary, and too many end just this assembly (status 3).
int assemble_file(Assembler& assembler, const char* file_name, const BattleSettings& settings,
                  Program& program, std::vector<std::string>* diagnostics = nullptr);

// Assembles the source held in text as assemble_file assembles a file; name
// stands for the file's name in messages and in program.file_name (empty:
// the messages speak of standard input).
int assemble_text(Assembler& assembler, std::string_view text, const char* name,
                  const BattleSettings& settings, Program& program,
                  std::vector<std::string>* diagnostics = nullptr);

// Assembles a line typed in the debugger into core (of settings.core_size
// cells) from address on, wrapping past the last cell. The text may be cut at
// its first ';'. Returns the number of cells written, or -1 after an error.
// request tells what the line asked of the debugger (a ;debug line, a
// trace-marked cell); the caller applies it with apply_debug_request. A
// ;name, ;author, ;date or ;version line changes named (none: ignored).
//
// Labels and symbols that lines define stay in assembler for later lines, as
// does a ;trace, until it assembles the next file (or is given settings with
// other predefined values).
int assemble_line(Assembler& assembler, char* text, int32_t address, const BattleSettings& settings,
                  const CoreCells& core, Program* named, DebugRequest& request);

// Sends assembler's diagnostics to sink instead of standard error while it is
// set: the debugger hands over its text panel's writer while it runs
// commands, and takes it back (nullptr) when it leaves.
void set_diagnostics_sink(Assembler& assembler, DiagnosticsSink sink);
