// The run sequence: command line, assembly and listings, P-space, battle, results.
#pragma once

// Runs the whole program once and returns the exit status (already replaced by
// the -Q query where one is set). Fatal errors end the process through
// exit_program instead of returning.
int run_program(int argc, char** argv);

// Hands out P-space slots to the assembled warriors (sharing between equal
// PINs), sets every last_result to core_size - 1 and allocates the areas.
// Ends the program with "Out of memory" and status -2 if an area cannot be had.
void hand_out_pspace();
