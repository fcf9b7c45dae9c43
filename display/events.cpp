// Input during a battle and at its end: the window's own events, the global
// hot keys, the keys of a running battle, and the final key wait.
#include <SDL/SDL.h>

#include "core/exit.h"
#include "core/interrupt.h"
#include "core/status.h"
#include "display/coreview.h"
#include "display/display.h"
#include "display/keys.h"
#include "display/sdldisp.h"

namespace {

// Expose events seen; the first one comes with the window and needs nothing.
int expose_count = 0;
// The final key wait is running; a quit request then ends the program after
// the wait instead of starting another one.
bool waiting_for_key = false;
bool quit_after_wait = false;
// While nothing is drawn in core the queue is looked at no more often than
// this: a look costs as much as thousands of turns.
constexpr Uint32 UNWATCHED_POLL_MS = 20;
Uint32 last_poll_ticks = 0;  // SDL_GetTicks of the latest look during a battle

void show_key_prompt() {
  sdl_write_text("Press any key ..");
  sdl_update(1);
}

// Ends the program as a quit from the display: the key wait, then status 4.
[[noreturn]] void quit_program() {
  sdl_close_display(1);
  exit_program(STATUS_QUIT);
}

// A quit request: during the key wait the prompt shows again and the program
// ends once a key arrives; otherwise the key wait starts now.
void request_quit() {
  if (waiting_for_key) {
    show_key_prompt();
    quit_after_wait = true;
    return;
  }
  quit_program();
}

}  // namespace

void sdl_handle_event(const SDL_Event& event) {
  switch (event.type) {
    case SDL_VIDEORESIZE:
      sdl_relayout(event.resize.w, event.resize.h);
      if (Screen != nullptr) SDL_Flip(Screen);
      break;
    case SDL_VIDEOEXPOSE:
      if (++expose_count == 1 || Screen == nullptr) break;
      layout_refresh(layout_root(sdl_core_view_layout()));
      SDL_Flip(Screen);
      break;
    case SDL_QUIT:
      request_quit();
      break;
    default:
      break;
  }
}

int sdl_hotkey(const SDL_keysym& key) {
  if ((key.mod & KMOD_CTRL) != 0 && (key.sym == SDLK_c || key.sym == SDLK_BREAK)) {
    request_quit();
    return 1;
  }
  if ((key.mod & (KMOD_ALT | KMOD_MODE)) != 0 && key.sym == SDLK_RETURN) {
    if (Screen != nullptr) SDL_WM_ToggleFullScreen(Screen);
    return 1;
  }
  return 0;
}

void sdl_poll_event() {
  if (Screen == nullptr) return;
  if (DisplayLevel == 0) {
    const Uint32 now = SDL_GetTicks();
    if (now - last_poll_ticks < UNWATCHED_POLL_MS) return;
    last_poll_ticks = now;
  }
  SDL_Event event;
  if (SDL_PollEvent(&event) == 0) return;
  if (event.type != SDL_KEYDOWN) {
    sdl_handle_event(event);
    return;
  }
  const SDL_keysym& key = event.key.keysym;
  if (sdl_hotkey(key) == 0) {
    const int c = sdl_key_char(key.sym, key.mod, key.unicode);
    if (c == 0) return;
    switch (c) {
      case ' ':
      case 'C':
      case 'c':
      case 'R':
      case 'r':
        sdl_redraw();
        break;
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
        DisplayLevel = c - '0';
        sdl_set_speed(SpeedLevel);
        break;
      case '<':
        sdl_set_speed(SpeedLevel + 1);
        break;
      case '>':
        sdl_set_speed(SpeedLevel - 1);
        break;
      case 'Q':
      case 'q':
      case 27:
        request_quit();
        break;
      default:
        // Any other key stops the battle in the debugger, as Ctrl-C does.
        request_interrupt();
        break;
    }
  }
  sdl_redraw_status();
}

void sdl_close_display(int wait_for_key) {
  if (Screen == nullptr) {
    sdl_shutdown();
    return;
  }
  if (wait_for_key != 0 && !waiting_for_key) {
    sdl_flush_screen();
    show_key_prompt();
    waiting_for_key = true;
    SDL_Event event;
    for (;;) {
      if (SDL_WaitEvent(&event) == 0) break;  // no more events can come
      if (event.type == SDL_KEYDOWN) {
        if (sdl_hotkey(event.key.keysym) != 0) continue;
        break;
      }
      sdl_handle_event(event);
    }
    waiting_for_key = false;
  }
  sdl_shutdown();
  if (quit_after_wait) exit_program(STATUS_QUIT);
}
