// The run sequence: command line, assembly and listings, P-space, battle, results.
#pragma once

// Runs the whole program once and returns the exit status (already replaced by
// the -Q query where one is set). Fatal errors end the process through
// exit_program instead of returning.
int run_program(int argc, char** argv);

// Hands out P-space slots to the assembled warriors (sharing between equal
// PINs) and sets every last_result to core_size - 1. Allocates nothing.
void hand_out_pspace();

// Gives every slot in use a zero-filled P-space area, just before a battle;
// areas already there are kept. Untouched cells cost no memory. Ends the program with "Out of memory" and status -2 if one cannot be had.
void allocate_pspace();
