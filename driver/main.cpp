#include "driver/driver.h"
#include "driver/exit.h"

int main(int argc, char** argv) { exit_program(run_program(argc, argv)); }
