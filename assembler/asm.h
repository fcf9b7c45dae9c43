// The Redcode assembler: source files into warriors, single lines into core.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"

// Assembles the source named file_name (empty: standard input) into
// warriors[warrior_index], with what it asks of the debugger in debug_request
// (the assembler never changes the battle state). Returns 0 (warnings allowed)
// or 3 after errors, and leaves the same value in assembly_status. Diagnostics
// go to standard error.
int assemble_file(const char* file_name, int warrior_index);

// Assembles the source held in text as assemble_file assembles a file; name
// stands for the file's name in messages.
int assemble_text(std::string_view text, const char* name, int warrior_index);

// Assembles a line typed in the debugger into core cells from address on
// (wrapping past the last cell). The text may be cut at its first ';'.
// Returns the number of cells written, or -1 after an error. request tells
// what the line asked of the debugger (a ;debug line, a trace-marked cell);
// the caller applies it with apply_debug_request.
int assemble_line(char* text, int32_t address, DebugRequest& request);

// Sends diagnostics to the debugger's text panel (sdl_write_text) instead of
// standard error, while the debugger runs commands in an open display.
void set_diagnostics_to_display(bool on);

// Collects diagnostics in messages instead of printing them, while messages
// is set (nullptr prints again): one entry per diagnostic, as it would be
// printed, without the final newline. The end-of-file summary is left out, and
// too many diagnostics end the assembly by throwing AssemblyAborted (after
// its message is collected) instead of ending the program.
void set_diagnostics_capture(std::vector<std::string>* messages);
struct AssemblyAborted {};

// Forgets the assembler's run-long state (symbols kept between files, the
// standard-input ;redcode state), for a fresh start in tests.
void reset_assembler();
