// Input, at the top of the window's modules: opening and closing the
// display, the window's own events, the global hot keys, the keys of a
// running battle, the debugger's line input with its history, and the final
// key wait.
#include <SDL/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/exit.h"
#include "core/interrupt.h"
#include "core/status.h"
#include "display/coreview.h"
#include "display/display.h"
#include "display/display_state.h"
#include "display/keys.h"
#include "display/screen.h"
#include "display/sdldisp.h"
#include "display/text.h"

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

// One entered line; the list is circular around a sentinel with empty text.
struct HistoryEntry {
  char* text = nullptr;
  HistoryEntry* older = nullptr;
  HistoryEntry* newer = nullptr;
};
// The lines entered since the display opened.
HistoryEntry history{nullptr, &history, &history};  // the sentinel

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

// Window and quit events: resize, expose, quit; other events are ignored.
void handle_window_event(const SDL_Event& event) {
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

// Global hot keys: ctrl-c or ctrl-Break quits after the key wait (status 4),
// alt-Return toggles full screen. 1 when the key was one of them and is handled.
int hot_key(const SDL_keysym& key) {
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

// Copies text into buffer of size bytes, cut to size - 1 characters.
void copy_to_buffer(char* buffer, int size, const char* text) {
  if (size <= 0) return;
  const size_t length = std::min(std::strlen(text), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

void forget_history() {
  HistoryEntry* entry = history.older;
  while (entry != &history) {
    HistoryEntry* next = entry->older;
    delete[] entry->text;
    delete entry;
    entry = next;
  }
  history.older = history.newer = &history;
}

// The newest entry goes right after the sentinel.
void remember(const char* line) {
  const size_t length = std::strcspn(line, "\n");
  HistoryEntry* entry = new (std::nothrow) HistoryEntry;
  char* text = new (std::nothrow) char[length + 1];
  if (entry == nullptr || text == nullptr) sdl_fatal("Out of memory\n", nullptr);
  std::memcpy(text, line, length);
  text[length] = '\0';
  entry->text = text;
  entry->older = history.older;
  entry->newer = &history;
  history.older->newer = entry;
  history.older = entry;
}

void replace_typed(TextInput* in, const char* text) {
  sdl_input_erase_typed(in);
  in->length = 0;
  in->input[0] = '\0';
  for (const char* p = text; *p != '\0'; ++p) sdl_input_add(in, *p);
}

bool only_white_space(const char* text) {
  for (; *text != '\0'; ++text) {
    if (!std::isspace(static_cast<unsigned char>(*text))) return false;
  }
  return true;
}

void finish_typed(TextInput* in, char* buffer, int size) {
  if (in->length + 1 <= TEXT_LINE_MAX) {
    sdl_input_add(in, '\n');
  } else {
    // a full line still ends on screen
    sdl_input_erase_cursor(in);
    sdl_put_string(in->text, "\n", in->colour);
  }
  copy_to_buffer(buffer, size, in->input);
  sdl_input_erase_cursor(in);
  in->reading = 0;
  in->reprompt = 1;
  in->input[0] = '\0';
  in->length = 0;
  if (size > 0 && !only_white_space(buffer)) remember(buffer);
}

void finish_macro(TextInput* in, const char* buffer) {
  in->reprompt = 1;
  if (in->reading) sdl_input_erase_typed(in);
  sdl_put_string(in->text, buffer, in->colour);
}

void switch_to_next_panel() {
  TextInput* in = sdl_current_input();
  sdl_input_erase_cursor(in);
  in->current = 0;
  sdl_input_push(in);
  CurrentPanel = CurrentPanel % NTextPanels + 1;
  in = sdl_current_input();
  in->current = 1;
  sdl_input_draw_cursor(in);
  sdl_input_push(in);
}

// Without a window the text goes to the standard streams, as in the headless program.
bool read_line_from_stdin(char* buffer, int size, const char* prompt) {
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  if (size <= 0 || std::fgets(buffer, size, stdin) == nullptr) return false;
  buffer[std::strcspn(buffer, "\r\n")] = '\0';
  return true;
}

}  // namespace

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
    handle_window_event(event);
    return;
  }
  const SDL_keysym& key = event.key.keysym;
  if (hot_key(key) == 0) {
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

void sdl_open_display() {
  expose_count = 0;
  waiting_for_key = quit_after_wait = false;
  last_poll_ticks = 0;
  forget_history();
  sdl_open_window();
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
        if (hot_key(event.key.keysym) != 0) continue;
        break;
      }
      handle_window_event(event);
    }
    waiting_for_key = false;
  }
  sdl_shutdown();
  if (quit_after_wait) exit_program(STATUS_QUIT);
}

bool sdl_read_line(char* buffer, int size, const char* prompt) {
  sdl_check(prompt != nullptr, "prompt");
  TextInput* in = sdl_current_input();
  if (Screen == nullptr || in == nullptr) return read_line_from_stdin(buffer, size, prompt);
  sdl_input_set_prompt(in, prompt);
  for (int i = 0; i < NTextPanels; ++i) {
    TextInput* panel = TextPanels[i];
    if (panel->reprompt) sdl_input_show(panel);
    panel->reading = 1;
    panel->reprompt = 0;
    if (panel == in) sdl_input_draw_cursor(panel);
    sdl_input_push(panel);
  }
  int x = 0, y = 0;
  if (DebuggerDot != nullptr && sdl_cell_position(*DebuggerDot, &x, &y)) {
    SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
  }

  const HistoryEntry* position = &history;
  bool finished = false;
  while (!finished) {
    SDL_Event event;
    if (SDL_WaitEvent(&event) == 0) {
      SDL_Delay(10);  // no busy loop should the queue fail
      continue;
    }
    in = sdl_current_input();
    if (event.type == SDL_MOUSEBUTTONDOWN) {
      const char* line = sdl_mouse_macro(event.button.button);
      if (line == nullptr) continue;
      copy_to_buffer(buffer, size, line);
      int32_t address = 0;
      const CellHit hit = sdl_cell_at(event.button.x, event.button.y, &address);
      if (hit == CELL_BEYOND) {
        copy_to_buffer(buffer, size, "");
        continue;
      }
      if (hit == CELL_HIT && DebuggerDot != nullptr) *DebuggerDot = address;
      finish_macro(in, buffer);
      finished = true;
      continue;
    }
    if (event.type != SDL_KEYDOWN) {
      handle_window_event(event);
      continue;
    }
    if (hot_key(event.key.keysym)) continue;
    const KeyPress raw{event.key.keysym.sym, event.key.keysym.mod, event.key.keysym.unicode};
    if (const int step = sdl_history_key(raw); step != 0) {
      position = step < 0 ? position->older : position->newer;
      if (in->reading) replace_typed(in, position->text != nullptr ? position->text : "");
      sdl_input_push(in);
      continue;
    }
    const KeyPress key = sdl_adjust_input_key(raw);
    if (sdl_key_macro(key, buffer, size > 0 ? static_cast<size_t>(size) : 0)) {
      finish_macro(in, size > 0 ? buffer : "");
      finished = true;
      continue;
    }
    const int c = sdl_key_char(key.sym, key.mod, key.unicode);
    if (c == 8) {
      sdl_input_backspace(in);
    } else if (c == 9) {
      switch_to_next_panel();
      in = sdl_current_input();
    } else if (c == 10) {
      finish_typed(in, buffer, size);
      finished = true;
    } else if (c > 0 && c < 128 && (std::isprint(c) || std::isspace(c))) {
      sdl_input_add(in, static_cast<char>(c));
    }
    sdl_input_push(in);
  }
  for (int i = 0; i < NTextPanels; ++i) {
    TextPanels[i]->reading = 0;
    sdl_input_push(TextPanels[i]);
  }
  if (size > 0) buffer[std::strcspn(buffer, "\n")] = '\0';
  return true;
}
