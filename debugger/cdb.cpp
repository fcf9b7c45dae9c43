#include "debugger/cdb.h"

#include "core/exit.h"
#include "core/records.h"

namespace {
// An interrupt asked for the debugger; lives until the run ends.
bool interrupted = false;
}  // namespace

// The interactive debugger is not built yet: a stop lets the battle run on,
// and an interrupt (Ctrl-C), having no debugger to reach, ends the run as a
// quit from the debugger would.
int cdb_enter(const char*) {
  if (interrupted) exit_program(STATUS_QUIT);
  return DEBUG_OFF;
}

void cdb_note_interrupt() { interrupted = true; }
