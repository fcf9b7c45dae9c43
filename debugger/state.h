// The core debugger's state, written by the debugger. The display sees two
// fields of it, "." and active, through sdl_attach_debugger.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/records.h"

// What an address means in debugger commands.
enum ViewMode : int32_t {
  VIEW_CORE = 0,
  VIEW_PROCESS_QUEUE = 1,
  VIEW_WARRIOR_QUEUE = 2,
  VIEW_PSPACE = 3,
};

// Where the output of the current link goes, from its prefix.
enum OutputMode : int32_t {
  OUTPUT_NORMAL = 0,    // panel and logfile
  OUTPUT_LOG_ONLY = 1,  // "@": logfile only
  OUTPUT_SILENT = 2,    // "&": nothing but errors
};

// One line of a debugger view, written into buffer (at least LINE_BUFFER_SIZE
// characters), newline included; returns buffer.
constexpr int LINE_BUFFER_SIZE = 128;
using ViewLine = char* (*)(int32_t address, char* buffer);

struct DebuggerState {
  ViewMode view = VIEW_CORE;
  int32_t view_size = 0;            // addresses in the view; typed addresses reduce modulo it
  ViewLine view_line = nullptr;     // listing line of the view; the debugger sets core_line
  int32_t dot = 0;                  // the current address "." of the current panel
  int32_t other_dot = 0;            // "." of the other cdb panel
  int32_t range_start = 0;          // range of the latest link that gave a good one
  int32_t range_end = 0;
  bool range_comma = false;         // the latest link's argument held a comma
  OutputMode output_mode = OUTPUT_NORMAL;
  int32_t skip_count = 0;           // entries still to pass silently
  Warrior* viewed_warrior = nullptr;  // whose queue or P-space the view shows
  Warrior* other_warrior = nullptr;   // next of current_warrior at the latest entry
  std::FILE* logfile = nullptr;     // where output is copied, or none
  bool active = false;              // on while the debugger executes commands
};

// The one debugger state of the run, defined in debugger/state.cpp.
extern DebuggerState cdb_state;
