// The core view and the panels around it: the grid of core cells with their
// four aspects, the cycle bar with the process and cycle lines, the names
// panel and the status bar. The window module hands these panels over from
// the start-up tree; they draw the battle attached to the display.
#pragma once

#include <cstdint>

#include "core/records.h"
#include "display/coreview_geometry.h"
#include "display/layout.h"

// Makes the start-up tree's core view, cycle bar, names panel (when there is
// one) and status bar this module's, for battle: cell memory for its core,
// callbacks, and the warriors' colours (WarriorColour, WarriorDeathColour).
// Forgets the panels of any display before. Allocation failures are fatal.
void sdl_open_core_panels(const StartupLayouts& tree, const BattleView& battle);
// Loads the core view's requested geometry from ZoomLevel and lets it grow
// again; called before every window layout.
void sdl_coreview_prepare_layout();
// Pushes the core view and the cycle bar to the screen when they changed.
void sdl_flush_screen();

// The top-left corner of core cell address in window pixels; false when the
// core view is not placed or the address lies outside the visible grid.
bool sdl_cell_position(int32_t address, int* x, int* y);
// What a click at (x, y) hits: CELL_HIT with *address set, CELL_BEYOND right of
// the last column or at or past the last cell shown (the core size, unless the
// core is too big for the window), CELL_OUTSIDE left of or above the grid.
enum CellHit : int { CELL_HIT = 0, CELL_BEYOND = 1, CELL_OUTSIDE = 2 };
CellHit sdl_cell_at(int x, int y, int32_t* address);
