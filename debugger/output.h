// The debugger's output services: every command prints through cdb_print,
// which obeys the link's output mode and copies to the logfile.
#pragma once

// The debugger's one output operation: obeys the link's output mode, copies to
// the logfile, and resets OutputWarrior. Errors always reach panel and log.
void cdb_print(const char* text, bool error);

// printf-style cdb_print.
[[gnu::format(printf, 2, 3)]] void cdb_printf(bool error, const char* format, ...);

// Copies text to the logfile when one is open; a failed write shows
// "Write error - disk full?" in the panel.
void cdb_log(const char* text);
