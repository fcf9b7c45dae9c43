#include "debugger/state.h"

DebuggerState cdb_state;
