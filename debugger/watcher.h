// The debugger as a battle's watcher, with the display beside it: the
// command line's battle is watched by this one. It arms the console's
// interrupt while the battle runs, lets the debugger in when the battle asks,
// and hands the battle's view to the debugger and the display.
#pragma once

#include <csignal>
#include <cstdint>

#include "display/watcher.h"

class DebuggerWatcher final : public WindowWatcher {
 public:
  void battle_starts(const BattleView& view) override;
  void battle_ends() override;
  int32_t enter_debugger(const char* message) override;
  const volatile std::sig_atomic_t* interrupt_flag() const override;
  void clear_interrupt() override;
  void interrupt_served() override;
};
