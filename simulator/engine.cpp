#include "simulator/engine.h"

void execute_step() {}
