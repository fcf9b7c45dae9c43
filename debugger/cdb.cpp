#include "debugger/cdb.h"

#include "driver/records.h"

// The interactive debugger is not built yet: a stop simply lets the battle run on.
int cdb_enter(const char*) { return DEBUG_OFF; }

void cdb_note_interrupt() {}
