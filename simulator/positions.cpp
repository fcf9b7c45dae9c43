#include "simulator/positions.h"

int32_t next_random(int32_t) { return 0; }
int32_t code_checksum() { return 0; }
int place_warriors_random() { return 1; }
void place_warriors_spread() {}
void reset_positions() {}
