// The core debugger's entry points used by the battle loop.
#pragma once

// Stops the battle in the debugger with message shown first; returns the new
// debug_state.
int cdb_enter(const char* message);

// Tells the debugger that an interrupt request arrived, so that it drops a
// running command chain.
void cdb_note_interrupt();
