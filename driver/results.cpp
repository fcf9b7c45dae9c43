#include "driver/results.h"

int32_t warrior_score(int) { return 0; }
int32_t warrior_losses(int) { return 0; }
void sort_by_score(int*, const int32_t*) {}
void print_results(std::FILE*) {}
void print_koth_results() {}
