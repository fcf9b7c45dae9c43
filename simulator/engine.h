// Executes one instruction of the current warrior.
#pragma once

// One step for state.current_warrior: takes its oldest process, runs the
// instruction at that address and queues the successor(s). When the process
// dies the warrior's processes count drops by one; the battle loop handles a
// count of 0. Needs state.core and the warriors' queues set up.
void execute_step();
