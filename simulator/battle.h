// Plays all rounds of a battle between the assembled warriors.
#pragma once

// Allocates core and process queues, seeds the positions, plays
// settings.rounds rounds into the warriors' results, then frees what it
// allocated. An allocation failure ends the program with status -2.
void run_battle();

// Installs the console interrupt handler: Ctrl-C during a battle asks for the
// debugger before the next instruction.
void arm_interrupt();
