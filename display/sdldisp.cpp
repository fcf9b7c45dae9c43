// The window: opening and closing it, the video mode, caption, icon and
// palette, the surface lock, laying the panels out, and the fatal-error path.
#include "display/sdldisp.h"

#include <SDL/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/exit.h"
#include "core/records.h"
#include "core/status.h"
#include "display/coreview.h"
#include "display/display.h"
#include "display/display_state.h"
#include "display/layout.h"
#include "display/text.h"

SDL_Surface* Screen = nullptr;
uint16_t ScreenWidth = 640;
uint16_t ScreenHeight = 480;
uint32_t PalettePixels[PALETTE_SIZE] = {};

namespace {

constexpr uint16_t DEFAULT_WIDTH = 640;
constexpr uint16_t DEFAULT_HEIGHT = 480;
constexpr int ICON_WIDTH = 48;
constexpr int ICON_HEIGHT = 64;
constexpr int ICON_PITCH = ICON_WIDTH / 8;

// The window icon, one bit per pixel, most significant bit leftmost: a ring
// crossed by a stroke from the lower left to the upper right.
constexpr std::array<uint8_t, ICON_PITCH * ICON_HEIGHT> make_icon() {
  std::array<uint8_t, ICON_PITCH * ICON_HEIGHT> bits{};
  for (int y = 0; y < ICON_HEIGHT; ++y) {
    for (int x = 0; x < ICON_WIDTH; ++x) {
      // Doubled coordinates from the centre, so that the centre lies between pixels.
      const int dx = 2 * x + 1 - ICON_WIDTH;
      const int dy = 2 * y + 1 - ICON_HEIGHT;
      const int distance = dx * dx + dy * dy;
      const bool ring = distance >= 36 * 36 && distance <= 45 * 45;
      const bool stroke = (dx + dy) * (dx + dy) <= 60 && distance <= 58 * 58;
      if (ring || stroke) bits[y * ICON_PITCH + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return bits;
}
constexpr std::array<uint8_t, ICON_PITCH * ICON_HEIGHT> ICON_BITS = make_icon();

// The window's state, from sdl_open_display to shutdown.
uint16_t screen_depth = 0;            // bits per pixel asked for; 0 any
Uint32 video_flags = SDL_RESIZABLE;   // flags of the last mode set
bool closed = false;                  // shut down already; shutdown runs once
bool exit_hook_registered = false;    // the shutdown runs at program exit too
Layout* core_view = nullptr;          // the first layout of the tree

void sdl_fill_for_layout(const LayoutRect& rect, int colour) { sdl_fill_rect(sdl_rect(rect), colour); }

void sdl_update_for_layout(const LayoutRect& rect) { sdl_push_rect(sdl_rect(rect)); }

// Without a window system SDL falls back to drawing off screen, where nobody
// could see the battle or press the key that ends it. Only a user who names
// such a driver in SDL_VIDEODRIVER gets it.
bool window_system_present() {
  char name[32] = {};
  if (SDL_VideoDriverName(name, sizeof name) == nullptr) return false;
  if (std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0) return true;
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return asked != nullptr && asked[0] != '\0';
}

// SDL tries its video back ends in turn, and some of them (Wayland's client
// library) print their own complaints on standard error while they look for
// a window system. Standard error is closed to them during the search: a
// failure is reported once, by sdl_fatal, with SDL's reason.
int init_video_quietly() {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool silenced = saved >= 0 && null >= 0 && dup2(null, STDERR_FILENO) >= 0;
  const int status = SDL_Init(SDL_INIT_VIDEO);
  if (silenced) dup2(saved, STDERR_FILENO);
  if (saved >= 0) close(saved);
  if (null >= 0) close(null);
  return status;
}

void set_icon() {
  SDL_Surface* icon = SDL_CreateRGBSurfaceFrom(const_cast<uint8_t*>(ICON_BITS.data()), ICON_WIDTH,
                                               ICON_HEIGHT, 1, ICON_PITCH, 0, 0, 0, 0);
  // Without a surface the window simply has no icon.
  if (icon == nullptr) return;
  SDL_Color colours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  SDL_SetPalette(icon, SDL_LOGPAL, colours, 0, 2);
  SDL_WM_SetIcon(icon, nullptr);
  SDL_FreeSurface(icon);
}

// Opens the video mode at the settled size with the flags of the last mode set.
void set_video_mode(uint16_t width, uint16_t height) {
  Screen = nullptr;
  ScreenWidth = width;
  ScreenHeight = height;
  Uint32 flags = video_flags;
  if (flags & SDL_FULLSCREEN) {
    const SDL_VideoInfo* info = SDL_GetVideoInfo();
    if (info != nullptr && info->blit_fill) flags |= SDL_HWSURFACE;
    if (flags & SDL_HWSURFACE) {
      const uint64_t bytes = uint64_t{width} * height * screen_depth / 8;
      if (screen_depth != 0 && info != nullptr && bytes < uint64_t{info->video_mem} * 1024) {
        flags = (flags & ~SDL_ANYFORMAT) | SDL_DOUBLEBUF;
      } else {
        flags &= ~SDL_HWSURFACE;
      }
    }
  }
  set_icon();
  Screen = SDL_SetVideoMode(width, height, screen_depth, flags);
  if (Screen == nullptr && flags != video_flags) {
    Screen = SDL_SetVideoMode(width, height, screen_depth, video_flags);
  }
  if (Screen == nullptr) sdl_fatal("Couldn't open display", SDL_GetError());
  video_flags = Screen->flags;
  ScreenWidth = static_cast<uint16_t>(Screen->w);
  ScreenHeight = static_cast<uint16_t>(Screen->h);
  screen_depth = Screen->format->BitsPerPixel;
  SDL_WM_SetCaption("kRAUM", "kRAUM");
  for (int k = 0; k < PALETTE_SIZE; ++k) {
    PalettePixels[k] = SDL_MapRGB(Screen->format, PaletteRGB[k].r, PaletteRGB[k].g, PaletteRGB[k].b);
  }
  sdl_build_fonts();
}

}  // namespace

void sdl_fatal(const char* message, const char* detail) {
  std::fprintf(stderr, "Error: %s", message);
  if (detail != nullptr) std::fprintf(stderr, ": %s", detail);
  std::fputs(".\n", stderr);
  exit_program(STATUS_DISPLAY_ERROR);
}

void sdl_lock_screen() {
  if (Screen == nullptr || !SDL_MUSTLOCK(Screen)) return;
  while (SDL_LockSurface(Screen) != 0) SDL_Delay(50);
}

void sdl_unlock_screen() {
  if (Screen == nullptr || !SDL_MUSTLOCK(Screen)) return;
  SDL_UnlockSurface(Screen);
}

void sdl_fill_rect(const SDL_Rect& rect, int colour) {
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
  if (right > x && bottom > y) SDL_UpdateRect(Screen, x, y, right - x, bottom - y);
}

void sdl_put_pixel(SDL_Surface* surface, int x, int y, uint32_t pixel) {
  const int bytes = surface->format->BytesPerPixel;
  uint8_t* at = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * bytes;
  switch (bytes) {
    case 1:
      *at = static_cast<uint8_t>(pixel);
      break;
    case 2:
      *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(pixel);
      break;
    case 3:
      *reinterpret_cast<uint16_t*>(at) = static_cast<uint16_t>(pixel);
      at[2] = static_cast<uint8_t>(pixel >> 16);
      break;
    case 4:
      *reinterpret_cast<uint32_t*>(at) = pixel;
      break;
  }
}

void sdl_open_display() {
  if (!exit_hook_registered) {
    std::atexit(sdl_shutdown);
    exit_hook_registered = true;
  }
  if (init_video_quietly() != 0) sdl_fatal("Failed to initialise SDL", SDL_GetError());
  if (!window_system_present()) {
    SDL_Quit();
    sdl_fatal("Failed to initialise SDL", "No available video device");
  }
  closed = false;
  Screen = nullptr;
  SDL_EnableKeyRepeat(500, 30);
  SDL_EnableUNICODE(1);
  ScreenWidth = DEFAULT_WIDTH;
  ScreenHeight = DEFAULT_HEIGHT;
  screen_depth = 0;
  video_flags = SDL_RESIZABLE | SDL_ANYFORMAT;  // any depth is welcome

  layout_set_screen(LayoutScreen{sdl_fill_for_layout, sdl_update_for_layout});
  layout_reset();
  sdl_reset_fonts();
  sdl_reset_text();
  sdl_reset_coreview();
  const int32_t count = settings.warrior_count;
  const StartupLayouts tree = layout_build_startup(count);
  core_view = tree.core_view;
  sdl_coreview_attach(tree.core_view, settings.core_size);
  sdl_cycle_bar_attach(tree.cycle_bar);
  if (tree.names != nullptr) sdl_names_attach(tree.names);
  sdl_status_attach(tree.status_bar);
  sdl_open_text_panels(tree.text_panel);
  sdl_assign_warrior_colours(count);
  sdl_relayout(ScreenWidth, ScreenHeight);
}

void sdl_relayout(uint16_t width, uint16_t height) {
  if (core_view == nullptr) return;
  Layout* root = layout_root(core_view);
  sdl_coreview_prepare_layout();
  int settled_width = width;
  int settled_height = height;
  if (layout_window(root, &settled_width, &settled_height) == 0)
    sdl_fatal("Couldn't compute a suitable layout", "BUG");
  if (Screen == nullptr || settled_width != ScreenWidth || settled_height != ScreenHeight) {
    set_video_mode(static_cast<uint16_t>(settled_width), static_cast<uint16_t>(settled_height));
  }
  layout_mode_changed(root);
  layout_refresh(root);
  SDL_Flip(Screen);
}

void sdl_reset_display() {
  if (Screen != nullptr) sdl_relayout(ScreenWidth, ScreenHeight);
}

void display_zoom_changed() {
  if (Screen != nullptr) sdl_relayout(ScreenWidth, ScreenHeight);
}

int display_detail_limit() { return MAX_DISPLAY_LEVEL; }

void sdl_shutdown() {
  if (closed) return;
  closed = true;
  Screen = nullptr;
  SDL_Quit();
}

Layout* sdl_core_view_layout() { return core_view; }

// The cycle bar and the status bar show how the battle goes.
void sdl_show_progress(int64_t, int64_t) {}

void sdl_update(int which) {
  if (Screen == nullptr || core_view == nullptr) return;
  if (which == -1) {
    layout_update(layout_root(core_view));
  } else if (which == 0) {
    layout_update(core_view);
  } else {
    for (int n = 0; n < NTextPanels && n < TEXT_INPUT_POOL; ++n) {
      if (TextPanels[n] != nullptr) layout_update(TextPanels[n]->layout);
    }
  }
}
