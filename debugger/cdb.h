// The core debugger: entered by the battle loop, it reads command links from
// the chain reader and runs them until a run-control command hands back a
// decision. Output goes to the display's current text panel and the logfile
// (debugger/output.h). A command is one row of the interpreter's table (name,
// shortest abbreviation, help lines, handler) and its handler.
#pragma once

#include <cstdint>
#include <cstdio>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "core/records.h"
#include "debugger/output.h"
#include "debugger/pager.h"

// Hands the debugger the battle it watches, before the battle's first step;
// commands look at and change that battle only, through battle, which must
// stay valid until the battle ends. The view goes back to the battle's core.
void cdb_attach(const BattleView& battle);
// Forgets the battle watched, once it has ended.
void cdb_detach();

// Stops the battle in the debugger with message shown first; returns the new
// debug_state (DEBUG_OFF, DEBUG_TRACE or DEBUG_STEP).
int cdb_enter(const char* message);

// Tells the debugger that an interrupt request arrived, so that the chain
// reader drops a running command chain.
void cdb_note_interrupt();

// Whether the argument of the link being run gave a bad range (an expression
// failed); the range in cdb_state is then the one from before.
bool cdb_range_bad();

// How the driver hands the debugger the results printer for "progress": the
// results live above the debugger. Called once at start-up.
using ResultsPrinter = void (*)(std::FILE* stream);
void cdb_set_results_printer(ResultsPrinter printer);

// Hands the debugger the registers its expressions use and the assembler its
// edit and fill commands use, before a battle is attached: the command line's
// run shares both with its score formula and its warriors' assembly. Both
// must outlive the debugger's use of them.
void cdb_set_evaluator(Registers& registers, Assembler& assembler);

// Back to the start-of-run state, for the tests and the fuzzer, which play
// many runs in one process: no battle attached, the interpreter's state as at
// start, the logfile closed, chain reader and macro table emptied. The
// registers and assembler from cdb_set_evaluator stay.
void cdb_reset();
