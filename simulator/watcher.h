// What a battle tells whoever watches it, and what it asks of them: the
// window's cell marks, process lines, cycle bar and events, the progress
// line, the debugger's entry, and the console's interrupt requests. A battle
// with no watcher (Battle::watcher nullptr) calls none of this: its rounds
// run on the engine's unwatched path, which makes no call at all.
#pragma once

#include <csignal>
#include <cstdint>

#include "core/records.h"

// Where a watcher keeps what the battle reads at every step: its drawing
// detail (0 .. 4; 0 draws no cells), the cycles between two losses of a
// cycle-bar pixel, and between two looks at the event queue. The places stay
// for the battle's length; the values change only during the watcher's own
// calls (the debugger's commands, the window's keys).
struct WatchLevels {
  const int* detail = nullptr;
  const int64_t* cycles_per_pixel = nullptr;
  const int* event_interval = nullptr;
};

class BattleWatcher {
 public:
  virtual ~BattleWatcher() = default;

  // The battle begins: view stays valid until battle_ends. The watcher arms
  // the console's interrupt, hands the view to the debugger and the display,
  // and opens the display.
  virtual void battle_starts(const BattleView& view) = 0;
  // The battle is over: the display closes (after its key wait) and forgets
  // the battle, and so does the debugger.
  virtual void battle_ends() = 0;
  // rounds_done of rounds are counted; called between rounds while nobody
  // debugs, with 0 at the start.
  virtual void show_progress(int64_t rounds_done, int64_t rounds) = 0;

  // Where the levels are kept; asked once per round.
  virtual WatchLevels levels() const = 0;
  // Palette index of warrior's process line; 0 draws none.
  virtual int process_colour(int warrior) const = 0;
  // Marks a core cell with aspect bits in warrior's colour (its death colour
  // for a dying process); a warrior whose colour is 0 is not drawn.
  virtual void mark_cell(int warrior, int32_t address, int aspects) = 0;
  virtual void mark_death(int warrior, int32_t address, int aspects) = 0;
  // Sets the pixel of warrior's process line standing for processes, in colour (0 erases).
  virtual void mark_processes(int warrior, int32_t processes, int colour) = 0;
  // The cycle bar loses the pixel of cycles_left.
  virtual void mark_cycle(int64_t cycles_left) = 0;
  // Handles waiting events and pushes the changes to the screen.
  virtual void poll_events() = 0;
  // A round was loaded: the whole core is drawn again.
  virtual void round_loaded() = 0;

  // Stops the battle in the debugger with message shown first; returns the
  // new debug state (a DebugState value).
  virtual int32_t enter_debugger(const char* message) = 0;

  // The console's interrupt request, non-zero while one waits: read by the
  // battle before each watched step and every few hundred unwatched turns.
  virtual const volatile std::sig_atomic_t* interrupt_flag() const = 0;
  // Forgets a waiting request.
  virtual void clear_interrupt() = 0;
  // The battle has served a request (it stops at the next step): the
  // debugger drops its command chain and the interrupt is armed again.
  virtual void interrupt_served() = 0;
};
