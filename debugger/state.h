// The core debugger's state, written by the debugger; battle and the view's
// fields are set by cdb_attach when a watched battle starts. The display sees
// two fields of it, "." and active, through sdl_attach_debugger.
#pragma once

#include <cstdint>
#include <cstdio>

#include "assembler/asm.h"
#include "assembler/eval.h"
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

// No warrior, where DebuggerState names one by its index.
constexpr int32_t NO_WARRIOR = -1;

struct DebuggerState {
  // The battle watched, from cdb_attach until the battle ends: commands read
  // and change the battle through it only. Fields below that name a warrior
  // hold its index in battle.contenders (and state->queues), so that nothing
  // outlives the battle.
  BattleView battle;
  ViewMode view = VIEW_CORE;
  int32_t view_size = 0;            // addresses in the view; typed addresses reduce modulo it
  ViewLine view_line = nullptr;     // listing line of the view; core_line from cdb_attach on
  int32_t dot = 0;                  // the current address "." of the current panel
  int32_t other_dot = 0;            // "." of the other cdb panel
  int32_t range_start = 0;          // range of the latest link that gave a good one
  int32_t range_end = 0;
  bool range_comma = false;         // the latest link's argument held a comma
  OutputMode output_mode = OUTPUT_NORMAL;
  int32_t skip_count = 0;           // entries still to pass silently
  int32_t viewed_warrior = NO_WARRIOR;  // whose queue or P-space the view shows
  int32_t other_warrior = NO_WARRIOR;   // next of current_warrior at the latest entry
  std::FILE* logfile = nullptr;     // where output is copied, or none
  bool active = false;              // on while the debugger executes commands
  // What commands evaluate and assemble with, from cdb_set_evaluator (kept by
  // cdb_reset): the run's registers, whose C to Z are the debugger's
  // variables, and the run's assembler, whose symbols edit and fill lines keep.
  Registers* registers = nullptr;
  Assembler* assembler = nullptr;
};

// The one debugger state of the run, defined in debugger/state.cpp.
extern DebuggerState cdb_state;

// The attached battle's settings and state; a battle must be attached.
inline const BattleSettings& watched_settings() { return *cdb_state.battle.settings; }
inline BattleState& watched_state() { return *cdb_state.battle.state; }
// The queue of the attached battle's warrior index, or nullptr for NO_WARRIOR
// or any index outside its contenders. A warrior is named by its queue.
ProcessQueue* watched_warrior(int32_t index);
// The index of a warrior of the attached battle, given its queue; 0 for none.
int32_t warrior_number(const ProcessQueue* queue);
// The attached battle's contender (program, P-space cells) whose queue is given.
Contender& watched_contender(const ProcessQueue& queue);
