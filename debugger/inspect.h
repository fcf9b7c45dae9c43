// The commands that look at and change the battle: list, search, edit, fill,
// the views (pqueue, wqueue, pspace), trace, untrace, moveable, registers,
// display, switch, close, clear. Each takes the link's argument text as typed
// and whether parse_range found it bad (the range of the link has already been
// parsed into cdb_state). They need an attached battle and print through
// cdb_print; edit and fill read their answers through next_link.
#pragma once

// The shape of every command here, for the interpreter's table.
using InspectCommand = void (*)(const char* argument, bool bad_range);

void cdb_list(const char* argument, bool bad_range);
void cdb_search(const char* argument, bool bad_range);
void cdb_edit(const char* argument, bool bad_range);
void cdb_fill(const char* argument, bool bad_range);
void cdb_pqueue(const char* argument, bool bad_range);
void cdb_wqueue(const char* argument, bool bad_range);
void cdb_pspace(const char* argument, bool bad_range);
void cdb_trace(const char* argument, bool bad_range);
void cdb_untrace(const char* argument, bool bad_range);
void cdb_moveable(const char* argument, bool bad_range);
void cdb_registers(const char* argument, bool bad_range);
void cdb_display(const char* argument, bool bad_range);
void cdb_switch(const char* argument, bool bad_range);
void cdb_close(const char* argument, bool bad_range);
void cdb_clear(const char* argument, bool bad_range);

// Brings the view up to date with the battle at an entry of the debugger
// (process-queue view: the current warrior's queue from 0; warrior queue: "."
// on the current warrior; P-space: the current warrior's; core: "." at pc),
// and lists the line at "." as list does (the entry's last look).
void cdb_update_view();
void cdb_list_dot();

// True, once, when edit or fill has assembled a cell with a trace mark since
// the last call: the battle must then go on in trace mode to stop at it.
bool cdb_take_assembled_marks();
