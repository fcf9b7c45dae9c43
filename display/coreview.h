// The core view and the panels around it: the grid of core cells with their
// four aspects, the cycle bar with the process and cycle lines, the names
// panel and the status bar; and the two palettes. The window module builds
// these panels on the start-up tree and calls them through their callbacks.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

#include "display/coreview_geometry.h"
#include "display/layout.h"

// The palette of this build (classic, or colour-blind-safe when
// KRAUM_COLOUR_BLIND_PALETTE is defined), as red, green, blue bytes.
extern const SDL_Color PaletteRGB[16];

// Palette indexes of this build's fixed uses.
extern const int COLOUR_INPUT_TEXT;   // text of text input panels
extern const int COLOUR_HIGHLIGHT;    // first gauge group, chosen level, "[D]ebug"
extern const int COLOUR_GAUGE_HIGH;   // second gauge group
constexpr int COLOUR_TEXT = 15;       // other status text, borders, cycle line
constexpr int COLOUR_BACKGROUND = 0;

// Fills WarriorColour and WarriorDeathColour for a battle of count warriors.
void sdl_assign_warrior_colours(int count);

// Makes layout the core view of a core of cell_count cells (cell memory,
// callbacks). Allocation failures are fatal.
void sdl_coreview_attach(Layout* layout, int32_t cell_count);
// Loads the core view's requested geometry from ZoomLevel and lets it grow
// again; called before every window layout.
void sdl_coreview_prepare_layout();
// Makes layout the cycle bar, names panel or status bar.
void sdl_cycle_bar_attach(Layout* layout);
void sdl_names_attach(Layout* layout);
void sdl_status_attach(Layout* layout);
// Pushes the core view and the cycle bar to the screen when they changed.
void sdl_flush_screen();
// Forgets every panel of this module (a fresh start); frees nothing SDL owns.
void sdl_reset_coreview();

// The top-left corner of core cell address in window pixels; false when the
// core view is not placed or the address lies outside the visible grid.
bool sdl_cell_position(int32_t address, int* x, int* y);
// What a click at (x, y) hits: CELL_HIT with *address set, CELL_BEYOND right of
// the last column or at or past the core size, CELL_OUTSIDE left of or above
// the grid.
enum CellHit : int { CELL_HIT = 0, CELL_BEYOND = 1, CELL_OUTSIDE = 2 };
CellHit sdl_cell_at(int x, int y, int32_t* address);
