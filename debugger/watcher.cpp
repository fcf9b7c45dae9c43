/*
 * Connects a running battle to the debugger and the window display, passing on its start, end and
 * interrupts.
 */
#include "debugger/watcher.h"

#include "core/interrupt.h"
#include "debugger/cdb.h"

void DebuggerWatcher::battle_starts(const BattleView& view) {
  arm_interrupt();
  cdb_attach(view);
  WindowWatcher::battle_starts(view);
}

void DebuggerWatcher::battle_ends() {
  // Reverse order of battle_starts: the base class finishes before the debugger detaches.
  WindowWatcher::battle_ends();
  cdb_detach();
}

int32_t DebuggerWatcher::enter_debugger(const char* message) { return cdb_enter(message); }

const volatile std::sig_atomic_t* DebuggerWatcher::interrupt_flag() const { return &interrupt_request; }

void DebuggerWatcher::clear_interrupt() { interrupt_request = 0; }

void DebuggerWatcher::interrupt_served() {
  cdb_note_interrupt();
  arm_interrupt();
}
