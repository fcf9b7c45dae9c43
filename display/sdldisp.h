// The window itself: the SDL screen, the palette mapped to it, the surface
// lock, the fatal-error path and laying the window out. The other window
// modules (text panels, core view, events) draw through these; nothing outside
// display/ includes this header.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

#include "display/layout.h"

constexpr int PALETTE_SIZE = 16;

// The video surface; null while the display is closed.
extern SDL_Surface* Screen;
// Window size in pixels, requested and then actual; 640 x 480 by default.
extern uint16_t ScreenWidth;
extern uint16_t ScreenHeight;
// The 16 palette colours mapped to the screen's pixel format at each video-mode set.
extern uint32_t PalettePixels[PALETTE_SIZE];

// Reports a display failure on standard error as "Error: message: detail.\n"
// (": detail" only when detail is not null) and ends the program with status 1.
[[noreturn]] void sdl_fatal(const char* message, const char* detail);

// Lock the screen for direct pixel writes and fills when it needs locking; a
// failed lock is retried every 50 ms until it succeeds. Calls must pair.
void sdl_lock_screen();
void sdl_unlock_screen();

// Fills rect of the screen with palette colour under the lock; nothing while closed.
void sdl_fill_rect(const SDL_Rect& rect, int colour);

// Pushes rect of the screen to the window, clipped to the screen.
void sdl_push_rect(const SDL_Rect& rect);

// Writes one pixel value at (x, y) of surface in the surface's own depth. The
// caller holds the lock and keeps (x, y) inside the surface.
void sdl_put_pixel(SDL_Surface* surface, int x, int y, uint32_t pixel);

// Lays the panel tree out for a window of width x height (brought within the
// layout's bounds), sets the video mode when the size changed, rebuilds fonts
// and sprites and redraws everything.
void sdl_relayout(int width, int height);

// Shuts SDL down at most once (also registered to run at program exit).
void sdl_shutdown();

// The layout of the core view, the root of the tree after start-up.
Layout* sdl_core_view_layout();

// Conversions between the layout engine's rectangles and SDL's.
inline SDL_Rect sdl_rect(const LayoutRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }

// Window and quit events: resize, expose, quit; other events are ignored.
void sdl_handle_event(const SDL_Event& event);
// Global hot keys: ctrl-c or ctrl-Break quits after the key wait (status 4),
// alt-Return toggles full screen. 1 when the key was one of them and is handled.
int sdl_hotkey(const SDL_keysym& key);
