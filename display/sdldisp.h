// The window itself: opening it for the attached battle, the video mode,
// caption, icon and palette pixels, laying the panels out, and shutting SDL
// down. It builds the start-up panels and hands them to the text and core
// view modules; the event module above opens and closes it. Nothing outside
// display/ includes this header.
#pragma once

#include "display/layout.h"

// Opens the window for the battle sdl_attach_battle handed over: SDL, the
// start-up panels, the warrior colours and the first layout. SDL failures
// are fatal (sdl_fatal).
void sdl_open_window();

// Lays the panel tree out for a window of width x height (brought within the
// layout's bounds), sets the video mode when the size changed, rebuilds fonts
// and sprites and redraws everything.
void sdl_relayout(int width, int height);

// Shuts SDL down at most once (also registered to run at program exit).
void sdl_shutdown();

// The layout of the core view, the root of the tree after start-up.
Layout* sdl_core_view_layout();
