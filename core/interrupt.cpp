/*
 * Ctrl-C and program-made requests set one shared flag, so repeats before serving merge.
 */
#include "core/interrupt.h"

volatile std::sig_atomic_t interrupt_request = 0;

namespace {
extern "C" void on_interrupt(int) { interrupt_request = 1; }
}  // namespace

void arm_interrupt() { std::signal(SIGINT, on_interrupt); }

void request_interrupt() { interrupt_request = 1; }
