// The commands that look at and change the battle: list, search, edit, fill,
// the views (pqueue, wqueue, pspace), trace, untrace, moveable, registers,
// display, switch, close, clear. Each takes the link's argument text as typed
// (the range of the link has already been parsed into cdb_state).
#pragma once

void cdb_list(const char* argument);
void cdb_search(const char* argument);
void cdb_edit(const char* argument);
void cdb_fill(const char* argument);
void cdb_pqueue(const char* argument);
void cdb_wqueue(const char* argument);
void cdb_pspace(const char* argument);
void cdb_trace(const char* argument);
void cdb_untrace(const char* argument);
void cdb_moveable(const char* argument);
void cdb_registers(const char* argument);
void cdb_display(const char* argument);
void cdb_switch(const char* argument);
void cdb_close(const char* argument);
void cdb_clear(const char* argument);

// Brings the view up to date with the battle at an entry of the debugger, and
// lists the line at "." as list does (the entry's steps 4 and 6).
void cdb_update_view();
void cdb_list_dot();
