/*
 * Turns the calls a running battle makes into calls on the display functions, keeping no state of
 * its own. Cell and death marks look up the warrior's palette colour first, while the debugger and
 * interrupt calls do nothing beyond returning fixed answers.
 */
#include "display/watcher.h"

#include "display/display.h"

namespace {

// The request flag of a watcher without an interrupt: never set.
volatile std::sig_atomic_t no_request = 0;

}  // namespace

void WindowWatcher::battle_starts(const BattleView& view) {
  // Attaching comes first because the window is opened for the battle handed over here;
  // battle_ends undoes the two steps in reverse.
  sdl_attach_battle(view);
  sdl_open_display();
}

void WindowWatcher::battle_ends() {
  sdl_close_display(1);
  sdl_detach_battle();
}

void WindowWatcher::show_progress(int64_t rounds_done, int64_t rounds) {
  sdl_show_progress(rounds_done, rounds);
}

WatchLevels WindowWatcher::levels() const {
  // Holds addresses of the display's globals, not copies, so a later change to one shows through
  // the pointer.
  WatchLevels kept;
  kept.detail = &DisplayLevel;
  kept.cycles_per_pixel = &CyclesPerPixel;
  kept.event_interval = &EventInterval;
  return kept;
}

int WindowWatcher::process_colour(int warrior) const { return WarriorColour[warrior]; }

void WindowWatcher::mark_cell(int warrior, int32_t address, int aspects) {
  // Palette index 0 is never drawn.
  const int colour = WarriorColour[warrior];
  if (colour != 0) sdl_draw_cell(address, aspects, colour);
}

void WindowWatcher::mark_death(int warrior, int32_t address, int aspects) {
  const int colour = WarriorDeathColour[warrior];
  if (colour != 0) sdl_draw_cell(address, aspects, colour);
}

// Unlike the cell marks, the colour comes from the caller and index 0 is passed on unchecked.
void WindowWatcher::mark_processes(int warrior, int32_t processes, int colour) {
  sdl_process_pixel(warrior, processes, colour);
}

void WindowWatcher::mark_cycle(int64_t cycles_left) { sdl_cycle_pixel(cycles_left); }

void WindowWatcher::poll_events() {
  sdl_poll_event();
  sdl_update_screen();
}

void WindowWatcher::round_loaded() {
  sdl_redraw_core();
  sdl_update_screen();
}

int32_t WindowWatcher::enter_debugger(const char*) { return DEBUG_OFF; }

const volatile std::sig_atomic_t* WindowWatcher::interrupt_flag() const { return &no_request; }

void WindowWatcher::clear_interrupt() {}

void WindowWatcher::interrupt_served() {}
