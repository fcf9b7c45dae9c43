// The display of kraum-headless and the unit tests: no window, text on the
// standard streams.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "display/display.h"
#include "display/display_state.h"

void display_zoom_changed() {}
void sdl_open_display() {}
void sdl_close_display(int) {}
void sdl_reset_display() {}
void sdl_poll_event() {}
void sdl_update_screen() {}
void sdl_redraw_core() {}
void sdl_redraw() {}
void sdl_update(int) {}
void sdl_redraw_status() {}
void sdl_draw_cell(int32_t, int, int) {}
void sdl_process_pixel(int, int32_t, int) {}
void sdl_cycle_pixel(int64_t) {}

void sdl_write_text(const char* text) { std::fputs(text, stdout); }

int sdl_text_rows() { return 24; }
void sdl_clear_panel() {}
void sdl_select_panel(int) {}

bool sdl_read_line(char* buffer, int size, const char* prompt) {
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  if (size <= 0 || std::fgets(buffer, size, stdin) == nullptr) return false;
  buffer[std::strcspn(buffer, "\r\n")] = '\0';
  return true;
}
