// One round of a battle: loaded into a seat, played to its end, and its
// outcome handed back. A round never counts itself: the battle does, from the
// outcome (and, in its own seat, from each death as it is reported).
#pragma once

#include <cstdint>
#include <string>

#include "core/records.h"
#include "simulator/battle_state.h"
#include "simulator/engine.h"

// What the battle's own seat reports to the battle while its round runs.
class RoundEvents {
 public:
  // number died while alive warriors were alive (before the debugger may come in).
  virtual void death(int number, int32_t alive) = 0;
  // The console's interrupt request is waiting: the battle serves it.
  virtual void interrupt() = 0;

 protected:
  ~RoundEvents() = default;
};

// "Warrior N: name terminated", as the debugger shows a death.
std::string death_message(const Battle& battle, int warrior);

// Loads a round in seat: the turn ring from first_mover on, the round's budget
// and live count, core cleared to the default cell and each program loaded at
// its contender's position with one process, its queue window k places from
// the end of the buffer for the k-th in turn order. A watched seat also draws
// the loaded core. outcome starts afresh.
void load_round(const Battle& battle, const Seat& seat, int first_mover, RoundOutcome* outcome);

// Plays the round loaded in seat to its end: turns and deaths (the survivors
// keep the turns they had left), each noted in outcome and reported to events
// when given. A watched seat does the display's work, lets events serve the
// console's interrupt and lets the debugger in (which may enter at a death
// with tracing on). Returns false when stop.halt or stop.cancel (in an
// unwatched seat also stop.interrupt) ended the round first (outcome is then
// not done).
bool play_loaded_round(const Battle& battle, const Seat& seat, RoundOutcome* outcome,
                       StopFlags stop, RoundEvents* events);

// Takes seat's current warrior, which has no process left, out of the turn
// order and notes its death in outcome and with events; with tracing on the
// debugger comes in. Returns whether the round is over.
bool bury_current_warrior(const Battle& battle, const Seat& seat, RoundOutcome* outcome,
                          RoundEvents* events);

// Notes in outcome who is still alive at the round's end.
void close_round(const Seat& seat, int32_t warrior_count, RoundOutcome* outcome);
