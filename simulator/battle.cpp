#include "simulator/battle.h"

void run_battle() {}
void arm_interrupt() {}
