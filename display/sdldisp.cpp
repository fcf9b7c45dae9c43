// The window: opening it, the video mode, caption, icon and palette pixels,
// laying the panels out, and shutting SDL down.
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

#include "core/records.h"
#include "display/coreview.h"
#include "display/display.h"
#include "display/display_state.h"
#include "display/layout.h"
#include "display/screen.h"
#include "display/text.h"
#include "display/x_connection.h"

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

// The X server went away: SDL can no longer be shut down, so the program ends
// without its exit handlers.
void on_display_lost() {
  closed = true;
  Screen = nullptr;
  sdl_fatal_at_once("Lost the connection to the display", nullptr);
}

// Lays the window out again at its size: a text panel opened or closed where
// there was no room.
void relayout_at_size() { sdl_relayout(ScreenWidth, ScreenHeight); }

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

void sdl_open_window() {
  if (!exit_hook_registered) {
    std::atexit(sdl_shutdown);
    exit_hook_registered = true;
  }
  // SDL would turn SIGINT and SIGTERM into quit events, which nobody serves
  // once the display is gone; the signals keep their own meaning instead.
  setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
  sdl_watch_x_connection(on_display_lost);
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
  const BattleView& battle = display_battle();
  sdl_check(battle.settings != nullptr, "a battle attached before the display opens");
  const StartupLayouts tree = layout_build_startup(battle.settings->warrior_count);
  core_view = tree.core_view;
  sdl_open_text(tree.text_panel, relayout_at_size);
  sdl_open_core_panels(tree, battle);
  sdl_relayout(ScreenWidth, ScreenHeight);
  sdl_screen_shown();
}

void sdl_relayout(int width, int height) {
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
