// The display as a battle's watcher: cell marks, process lines, the cycle
// bar, the event queue and the progress line go to the display in use (the
// window or the headless console). It has no debugger of its own: entering
// it keeps the battle running, and it has no interrupt.
#pragma once

#include <csignal>
#include <cstdint>

#include "simulator/watcher.h"

class WindowWatcher : public BattleWatcher {
 public:
  void battle_starts(const BattleView& view) override;
  void battle_ends() override;
  void show_progress(int64_t rounds_done, int64_t rounds) override;
  WatchLevels levels() const override;
  int process_colour(int warrior) const override;
  void mark_cell(int warrior, int32_t address, int aspects) override;
  void mark_death(int warrior, int32_t address, int aspects) override;
  void mark_processes(int warrior, int32_t processes, int colour) override;
  void mark_cycle(int64_t cycles_left) override;
  void poll_events() override;
  void round_loaded() override;
  int32_t enter_debugger(const char* message) override;
  const volatile std::sig_atomic_t* interrupt_flag() const override;
  void clear_interrupt() override;
  void interrupt_served() override;
};
