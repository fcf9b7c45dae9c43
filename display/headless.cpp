// The display of kraum-headless and the unit tests: no window, text on the
// standard streams.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "display/display.h"

int DisplayLevel = 0;
int EventInterval = 10000;
int64_t CyclesPerPixel = INT64_MAX;
int WarriorColour[MAX_WARRIORS] = {};
int WarriorDeathColour[MAX_WARRIORS] = {};

void set_coreview_mode(int) {}
void sdl_open_display() {}
void sdl_close_display(int) {}
void sdl_poll_event() {}
void sdl_update_screen() {}
void sdl_redraw_core() {}
void sdl_draw_cell(int32_t, int, int) {}
void sdl_process_pixel(int, int32_t, int) {}
void sdl_cycle_pixel(int64_t) {}

void sdl_write_text(const char* text) { std::fputs(text, stdout); }

bool sdl_read_line(char* buffer, int size) {
  if (size <= 0 || std::fgets(buffer, size, stdin) == nullptr) return false;
  buffer[std::strcspn(buffer, "\r\n")] = '\0';
  return true;
}
