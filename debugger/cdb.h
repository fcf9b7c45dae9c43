// The core debugger: entered by the battle loop, it reads command links from
// the chain reader and runs them until a run-control command hands back a
// decision. Output goes to the display's current text panel and the logfile.
#pragma once

#include <cstdint>
#include <cstdio>

// Stops the battle in the debugger with message shown first; returns the new
// debug_state (DEBUG_OFF, DEBUG_TRACE or DEBUG_STEP).
int cdb_enter(const char* message);

// Tells the debugger that an interrupt request arrived, so that the chain
// reader drops a running command chain.
void cdb_note_interrupt();

// The debugger's one output operation: obeys the link's output mode, copies to
// the logfile, and resets OutputWarrior. Errors always reach panel and log.
void cdb_print(const char* text, bool error);

// Whether the argument of the link being run gave a bad range (an expression
// failed); the range in cdb_state is then the one from before.
bool cdb_range_bad();

// Copies text to the logfile when one is open; a failed write shows
// "Write error - disk full?" in the panel.
void cdb_log(const char* text);

// The pager of long listings (help, list, the macro listing). Start a listing
// with cdb_pager_start, then call cdb_pager_line before printing each line;
// it asks " RET for more, q to quit, a for all " through the chain reader when
// a page is full (and may_ask is set). It returns false when the user quit
// (after printing "\n"): print nothing more.
void cdb_pager_start();
bool cdb_pager_line(bool may_ask);

// How the driver hands the debugger the results printer for "progress": the
// results live above the debugger. Called once at start-up.
using ResultsPrinter = void (*)(std::FILE* stream);
void cdb_set_results_printer(ResultsPrinter printer);

// Back to the start-of-run state (view, ranges, skip count, logfile closed,
// chain reader and macro table emptied), for a fresh run and the tests.
void cdb_reset();
