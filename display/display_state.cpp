// The display settings every display variant shares, and the arithmetic that
// turns them into the battle loop's event interval.
#include "display/display_state.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/records.h"
#include "display/display.h"

int DisplayLevel = 0;
int SpeedLevel = 0;
int ZoomLevel = 0;
int EventInterval = 10000;
int64_t CyclesPerPixel = INT64_MAX;
int WarriorColour[MAX_WARRIORS] = {};
int WarriorDeathColour[MAX_WARRIORS] = {};
int OutputWarrior = 0;
int NTextPanels = 1;
int CurrentPanel = 1;
int32_t* DebuggerDot = nullptr;
const bool* DebuggerActive = nullptr;

namespace {

// The battle the display shows, as sdl_attach_battle handed it over; empty before.
BattleView attached_battle;

// Counts between two event polls, by speed level.
constexpr std::array<int, 9> SPEED_INTERVALS = {31, 15, 7, 3, 1, 1, 1, 1, 1};
static_assert(SPEED_INTERVALS.size() == MAX_SPEED_LEVEL + 1);

// With nothing drawn the loop still looks at the keys now and then.
constexpr int UNWATCHED_INTERVAL = 10000;

// The interval for the current levels; a round shorter than the interval
// would never reach a poll, so the interval stays below the cycle budget of
// the attached battle (and is computed again when one is attached).
int compute_event_interval() {
  if (DisplayLevel == 0) return UNWATCHED_INTERVAL;
  const int interval = SPEED_INTERVALS[SpeedLevel];
  if (attached_battle.settings == nullptr) return interval;
  const int32_t cycles = std::max<int32_t>(attached_battle.settings->cycles, 2);
  return static_cast<int>(std::min<int32_t>(interval, cycles - 1));
}

}  // namespace

void set_coreview_mode(int mode) {
  const int zoom = mode / 10 % 10;
  const int detail = mode % 10;
  ZoomLevel = zoom;
  DisplayLevel = std::clamp(detail, 0, display_detail_limit());
  SpeedLevel = std::min(mode / 100, MAX_SPEED_LEVEL);
  EventInterval = SPEED_INTERVALS[std::clamp(SpeedLevel, 0, MAX_SPEED_LEVEL)];
  sdl_set_detail(detail);
  sdl_set_speed(SpeedLevel);
  sdl_set_zoom(zoom);
}

void sdl_set_zoom(int level) {
  level = std::clamp(level, 0, MAX_ZOOM_LEVEL);
  if (level == ZoomLevel) return;
  ZoomLevel = level;
  display_zoom_changed();
}

void sdl_set_speed(int level) {
  SpeedLevel = std::clamp(level, 0, MAX_SPEED_LEVEL);
  EventInterval = compute_event_interval();
}

void sdl_set_detail(int level) {
  DisplayLevel = std::clamp(level, 0, display_detail_limit());
  SpeedLevel = std::clamp(SpeedLevel, 0, MAX_SPEED_LEVEL);
  EventInterval = compute_event_interval();
}

void sdl_attach_debugger(int32_t* dot, const bool* active) {
  DebuggerDot = dot;
  DebuggerActive = active;
}

void sdl_attach_battle(const BattleView& battle) {
  attached_battle = battle;
  // What the display knows of a battle starts afresh with each; the levels
  // chosen by the user stay.
  EventInterval = compute_event_interval();
  CyclesPerPixel = INT64_MAX;
  std::fill(std::begin(WarriorColour), std::end(WarriorColour), 0);
  std::fill(std::begin(WarriorDeathColour), std::end(WarriorDeathColour), 0);
  OutputWarrior = 0;
  NTextPanels = 1;
  CurrentPanel = 1;
}

void sdl_detach_battle() { attached_battle = BattleView(); }

const BattleView& display_battle() { return attached_battle; }

void select_counted_panel(int n) {
  if (n >= 1) {
    if (n <= NTextPanels) {
      CurrentPanel = n;
    } else if (NTextPanels < MAX_TEXT_PANELS) {
      CurrentPanel = ++NTextPanels;
    }
    return;
  }
  if (NTextPanels < 2) return;
  --NTextPanels;
  if (CurrentPanel > NTextPanels) CurrentPanel = NTextPanels;
}
