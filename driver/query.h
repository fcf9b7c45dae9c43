// The -Q exit-status query: one number about the run in place of the status.
#pragma once

#include <cstdint>

// The number selected by settings.query, read from the results as they stand:
// a score or a warrior number by place, a fixed code, or the count of warriors
// sharing P-space; -1 for a query without meaning. Sets register W.
int32_t query_status();

// Makes exit_program replace its status by query_status() whenever
// settings.query is set. Called once at start-up.
void install_exit_query();
