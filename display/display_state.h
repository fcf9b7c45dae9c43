// The display's own view of the shared settings: their limits, and the one
// place where a variant learns that a setting needs a new layout. Only the
// display variants include this.
#pragma once

#include <cstdint>

#include "core/records.h"

constexpr int MAX_DISPLAY_LEVEL = 4;
constexpr int MAX_SPEED_LEVEL = 8;
constexpr int MAX_ZOOM_LEVEL = 9;
// Most panels the window can hold; the console and the page count them the same way.
constexpr int MAX_TEXT_PANELS = 10;

// Called by sdl_set_zoom after ZoomLevel changed. The window variant lays the
// window out again while it is open; the headless one does nothing.
void display_zoom_changed();

// The most detail the variant draws: MAX_DISPLAY_LEVEL with a window, 0 for
// the headless one, which draws nothing and so never slows a battle down.
int display_detail_limit();

// sdl_select_panel for a variant without panels of its own (the console, the
// web page): n >= 1 selects panel n, or opens one more while fewer than
// MAX_TEXT_PANELS are open; n < 1 closes the last one, keeping at least one.
void select_counted_panel(int n);

// The battle sdl_attach_battle handed over, which the display reads and
// never writes; every pointer is null before the first one.
const BattleView& display_battle();

// The debugger's "." and whether it runs commands, as sdl_attach_debugger
// handed them over; null before.
extern int32_t* DebuggerDot;
extern const bool* DebuggerActive;
