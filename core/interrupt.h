// Requests for the debugger that may arrive at any moment: the console's
// interrupt signal (Ctrl-C) and the display's keys without a battle meaning.
// They only set a flag; the battle loop carries the request out before its
// next instruction, and long debugger commands look at it to stop early.
#pragma once

#include <csignal>

// Non-zero while a request waits to be served. Lives for the run.
extern volatile std::sig_atomic_t interrupt_request;

// Installs the console interrupt handler, which sets interrupt_request. The
// handler disarms itself; serving a request arms it again.
void arm_interrupt();

// Asks for the debugger as Ctrl-C does. Safe at any moment.
void request_interrupt();
