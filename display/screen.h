// The bottom of the window: the SDL video surface and its size, the palette
// of this build and its pixel values on the surface, the surface lock, fills,
// pushes and single pixels, and the fatal-error path every window module ends
// through. The text panels, the core view and the window itself draw through
// these; nothing outside display/ includes this header.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>

#include "display/layout.h"

constexpr int PALETTE_SIZE = 16;

// The palette of this build (classic, or colour-blind-safe when
// KRAUM_COLOUR_BLIND_PALETTE is defined), as red, green, blue bytes.
extern const SDL_Color PaletteRGB[PALETTE_SIZE];

// Palette indexes of this build's fixed uses.
extern const int COLOUR_INPUT_TEXT;   // text of text input panels
extern const int COLOUR_HIGHLIGHT;    // first gauge group, chosen level, "[D]ebug"
extern const int COLOUR_GAUGE_HIGH;   // second gauge group
constexpr int COLOUR_TEXT = 15;       // other status text, borders, cycle line
constexpr int COLOUR_BACKGROUND = 0;
// The two warriors of a battle of one or two, and their dying processes.
extern const int PAIR_COLOURS[2];
extern const int PAIR_DEATH_COLOURS[2];

// The video surface; null while the display is closed. Written by the window
// module at each video-mode set and when the window closes.
extern SDL_Surface* Screen;
// Window size in pixels, requested and then actual; 640 x 480 by default.
extern uint16_t ScreenWidth;
extern uint16_t ScreenHeight;
// The palette colours mapped to the screen's pixel format at each video-mode set.
extern uint32_t PalettePixels[PALETTE_SIZE];

// Reports a display failure on standard error as "Error: message: detail.\n"
// (": detail" only when detail is not null), runs the failure report once the
// window was shown, and ends the program with status 1.
[[noreturn]] void sdl_fatal(const char* message, const char* detail);
// The same, ending at once without the exit handlers: for a window system
// that went away, on which SDL's shutdown would wait forever.
[[noreturn]] void sdl_fatal_at_once(const char* message, const char* detail);
// The window is up: from now on a display failure first prints the results so far.
void sdl_screen_shown();
// An internal consistency check of the window; no input can make one fail.
void sdl_check(bool ok, const char* what);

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

// Conversions between the layout engine's rectangles and SDL's.
inline SDL_Rect sdl_rect(const LayoutRect& r) { return SDL_Rect{r.x, r.y, r.w, r.h}; }
