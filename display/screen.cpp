// The window's surface, palette and drawing primitives, and its fatal-error path.
#include "display/screen.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/exit.h"
#include "core/status.h"
#include "display/display.h"

#ifdef KRAUM_COLOUR_BLIND_PALETTE
// Exactly one of the two branches is compiled, and each defines the same names, so the indexes
// below it are chosen for its own table and must change with it. Entries 0 and 15 are black and
// white in both tables, because the header fixes COLOUR_BACKGROUND and COLOUR_TEXT to those
// indexes for either build.
const SDL_Color PaletteRGB[PALETTE_SIZE] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x72, 0xB2, 0}, {0xE6, 0x9F, 0x00, 0}, {0xF0, 0xE4, 0x42, 0},
    {0xCC, 0x79, 0xA7, 0}, {0xD5, 0x5E, 0x00, 0}, {0x56, 0xB4, 0xE9, 0}, {0x00, 0x9E, 0x73, 0},
    {0x3B, 0xA3, 0xCD, 0}, {0xEF, 0xC1, 0x59, 0}, {0xF5, 0xED, 0x84, 0}, {0xDE, 0xA8, 0xC6, 0},
    {0xE4, 0x96, 0x59, 0}, {0x91, 0xCE, 0xF1, 0}, {0x59, 0xC0, 0xA4, 0}, {0xFF, 0xFF, 0xFF, 0},
};
const int COLOUR_INPUT_TEXT = 15;
const int COLOUR_HIGHLIGHT = 1;
const int COLOUR_GAUGE_HIGH = 2;
const int PAIR_COLOURS[2] = {1, 2};
// Entries 8 and 9 are lighter tints of 1 and 2, so a dying process keeps its warrior's hue.
const int PAIR_DEATH_COLOURS[2] = {8, 9};
#else
const SDL_Color PaletteRGB[PALETTE_SIZE] = {
    {0x00, 0x00, 0x00, 0}, {0x00, 0x00, 0xCD, 0}, {0x00, 0xCD, 0x00, 0}, {0x00, 0xCD, 0xCD, 0},
    {0xCD, 0x00, 0x00, 0}, {0xCD, 0x00, 0xCD, 0}, {0xCD, 0xCD, 0x00, 0}, {0xD3, 0xD3, 0xD3, 0},
    {0xBE, 0xBE, 0xBE, 0}, {0x00, 0x00, 0xFF, 0}, {0x00, 0xFF, 0x00, 0}, {0x00, 0xFF, 0xFF, 0},
    {0xFF, 0x00, 0x00, 0}, {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0xFF, 0},
};
const int COLOUR_INPUT_TEXT = 7;
const int COLOUR_HIGHLIGHT = 4;
const int COLOUR_GAUGE_HIGH = 14;
const int PAIR_COLOURS[2] = {10, 12};
const int PAIR_DEATH_COLOURS[2] = {11, 13};
#endif

SDL_Surface* Screen = nullptr;
uint16_t ScreenWidth = 640;
uint16_t ScreenHeight = 480;
// These values hold only for the pixel format they were mapped to, so they have to be mapped again
// after each mode set and before the next fill.
uint32_t PalettePixels[PALETTE_SIZE] = {};

namespace {

// Set once and never cleared, so a failure after start-up, such as a failed mode set during a
// resize, still prints the results.
bool window_shown = false;  // the window opened; a failure now ends a battle
// Prints what the run has so far when a display failure ends it; set by the driver.
void (*failure_report)() = nullptr;

// Ends the program for a display failure: the message, what the run has so
// far when the window was up, and status 1.
[[noreturn]] void end_with_display_error(const char* message, const char* detail, bool at_once) {
  std::fprintf(stderr, "Error: %s", message);
  if (detail != nullptr) std::fprintf(stderr, ": %s", detail);
  std::fputs(".\n", stderr);
  if (!window_shown) std::fputs("Without a display, kraum-headless plays the same battles.\n", stderr);
  // The report has to run before either exit call, since neither returns; the error message is
  // already out by then.
  if (window_shown && failure_report != nullptr) failure_report();
  if (at_once) exit_program_at_once(STATUS_DISPLAY_ERROR);
  exit_program(STATUS_DISPLAY_ERROR);
}

}  // namespace

void sdl_fatal(const char* message, const char* detail) {
  end_with_display_error(message, detail, false);
}

void sdl_fatal_at_once(const char* message, const char* detail) {
  end_with_display_error(message, detail, true);
}

void sdl_screen_shown() { window_shown = true; }

void sdl_set_failure_report(void (*report)()) { failure_report = report; }

// An ordinary function rather than the assert macro, so the check also runs in builds that define
// NDEBUG.
void sdl_check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "Assertion failed: %s\n", what);
  exit_internal_error(STATUS_DISPLAY_ERROR);
}

void sdl_lock_screen() {
  if (Screen == nullptr || !SDL_MUSTLOCK(Screen)) return;
  while (SDL_LockSurface(Screen) != 0) SDL_Delay(50);
}

// Repeats the test of sdl_lock_screen, so a surface that needed no lock is not unlocked either.
void sdl_unlock_screen() {
  if (Screen == nullptr || !SDL_MUSTLOCK(Screen)) return;
  SDL_UnlockSurface(Screen);
}

void sdl_fill_rect(const SDL_Rect& rect, int colour) {
  // The range test keeps colour from indexing outside PalettePixels.
  if (Screen == nullptr || rect.w == 0 || rect.h == 0 || colour < 0 || colour >= PALETTE_SIZE)
    return;
  SDL_Rect area = rect;  // SDL_FillRect clips it in place
  sdl_lock_screen();
  SDL_FillRect(Screen, &area, PalettePixels[colour]);
  sdl_unlock_screen();
}

void sdl_push_rect(const SDL_Rect& rect) {
  if (Screen == nullptr) return;
  // Clipped to the screen: a panel may reach past it while the window shrinks.
  const int x = std::max<int>(rect.x, 0);
  const int y = std::max<int>(rect.y, 0);
  const int right = std::min<int>(rect.x + rect.w, Screen->w);
  const int bottom = std::min<int>(rect.y + rect.h, Screen->h);
  // An empty intersection must be skipped: SDL_UpdateRect takes four zeros as the whole screen. On
  // a screen 640 wide, a rect with x 600 and w 100 gives right = 640 and pushes 40 columns.
  if (right > x && bottom > y) SDL_UpdateRect(Screen, x, y, right - x, bottom - y);
}

void sdl_put_pixel(SDL_Surface* surface, int x, int y, uint32_t pixel) {
  const int bytes = surface->format->BytesPerPixel;
  // Rows are stepped by pitch, which counts bytes and may include padding beyond width times
  // bytes.
  uint8_t* at = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * bytes;
  switch (bytes) {
    case 1:
      *at = static_cast<uint8_t>(pixel);
      break;
    case 2:
      *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(pixel);
      break;
    // No integer type is three bytes wide, and a 32-bit write would spill into the next pixel. On
    // a little-endian machine 0x112233 is stored as 33 22, then 11.
    case 3:
      *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(pixel);
      at[2] = static_cast<uint8_t>(pixel >> 16);
      break;
    case 4:
      *reinterpret_cast<uint32_t*>(at) = pixel;
      break;
  }
}
