/*
 * Passes the status from run_program straight to exit_program, which never returns.
 */
#include "driver/driver.h"
#include "core/exit.h"

int main(int argc, char** argv) { exit_program(run_program(argc, argv)); }
