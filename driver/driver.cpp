#include "driver/driver.h"

#include "driver/clparse.h"

int run_program(int argc, char** argv) { return parse_command_line(argc, argv); }

void hand_out_pspace() {}
