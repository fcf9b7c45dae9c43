// The Redcode assembler: source files into programs, single lines into core.
//
// The assembler reads only what it is given and writes only the program (or
// the core cells) it is given and its diagnostics. Its working state is its
// own and serves one assembly at a time: callers on several threads hold a
// lock around it (simulator/match.h does).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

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
int assemble_file(const char* file_name, const BattleSettings& settings, Program& program,
                  std::vector<std::string>* diagnostics = nullptr);

// Assembles the source held in text as assemble_file assembles a file; name
// stands for the file's name in messages and in program.file_name (empty:
// the messages speak of standard input).
int assemble_text(std::string_view text, const char* name, const BattleSettings& settings,
                  Program& program, std::vector<std::string>* diagnostics = nullptr);

// Assembles a line typed in the debugger into core (of settings.core_size
// cells) from address on, wrapping past the last cell. The text may be cut at
// its first ';'. Returns the number of cells written, or -1 after an error.
// request tells what the line asked of the debugger (a ;debug line, a
// trace-marked cell); the caller applies it with apply_debug_request. A
// ;name, ;author, ;date or ;version line changes named (none: ignored).
//
// Labels and symbols that lines define stay for later lines, as does a
// ;trace, until the next file is assembled (or settings with other
// predefined values are given).
int assemble_line(char* text, int32_t address, const BattleSettings& settings,
                  const CoreCells& core, Program* named, DebugRequest& request);

// Sends diagnostics to sink instead of standard error while it is set: the
// debugger hands over its text panel's writer while it runs commands, and
// takes it back (nullptr) when it leaves.
using DiagnosticsSink = void (*)(const char* text);
void set_diagnostics_sink(DiagnosticsSink sink);
