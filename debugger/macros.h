// Macros: named command chains, defined in macro files or typed in, called
// with the macro command. Calling one splices its chain into the running
// chain. The display turns special keys and mouse buttons into macro calls,
// so a macro file also binds those.
#pragma once

// Slots in the macro table; a filled slot stays filled for the run.
constexpr int MAX_MACROS = 2000;
// Characters in one definition line, joined lines included.
constexpr int MACRO_LINE_SIZE = 8000;
// The macro file read when none is named and the table is empty.
inline constexpr const char* DEFAULT_MACRO_FILE = "kraum.mac";

// The macro command: "[name][,file]". Loads file (or the default file when the
// table is empty and no file is named), then calls name or lists the table.
void cdb_macro(const char* argument);

// Reads definitions from file_name ("" the default file, "user" the keyboard),
// also looked for in the directory named by KRAUMHOME. Failures are printed.
void load_macros(const char* file_name);

// Splices macro name (any case) into the chain, or prints "Unknown macro".
void call_macro(const char* name);

// Prints every definition through the pager.
void list_macros();

// Empties the table, for a fresh run and the tests.
void clear_macros();
