// The display of kraum-headless and the unit tests: no window; the debugger's
// panels are all the one console, text on standard output and lines from
// standard input.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "display/display.h"
#include "display/display_state.h"

namespace {

// Most panels the window can hold; the console counts them the same way.
constexpr int MAX_TEXT_PANELS = 10;
// Page length when standard output is no terminal.
constexpr int DEFAULT_ROWS = 24;

bool output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

// ANSI foreground colours for warriors 1, 2, ... in turn.
constexpr int ANSI_COLOURS[] = {32, 33, 36, 35, 31, 34};

}  // namespace

void display_zoom_changed() {}
int display_detail_limit() { return 0; }
void sdl_open_display() {}
// The console has no display to fail.
void sdl_set_failure_report(void (*)()) {}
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

void sdl_write_text(const char* text) {
  if (OutputWarrior <= 0 || !output_is_terminal()) {
    std::fputs(text, stdout);
    return;
  }
  // The colour ends before the line's newline, so a prompt after it is plain.
  const size_t length = std::strlen(text);
  const size_t body = length > 0 && text[length - 1] == '\n' ? length - 1 : length;
  const int colour = ANSI_COLOURS[(OutputWarrior - 1) % std::size(ANSI_COLOURS)];
  std::printf("\033[%dm%.*s\033[0m%s", colour, static_cast<int>(body), text, text + body);
}

int sdl_text_rows() {
  winsize size{};
  if (output_is_terminal() && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0)
    return size.ws_row;
  return DEFAULT_ROWS;
}

// Nothing to clear on a console.
void sdl_clear_panel() {}

void sdl_select_panel(int n) {
  if (n >= 1) {
    if (n <= NTextPanels) {
      CurrentPanel = n;
    } else if (NTextPanels < MAX_TEXT_PANELS) {
      CurrentPanel = ++NTextPanels;
    }
    return;
  }
  if (NTextPanels < 2) return;
  --NTextPanels;
  if (CurrentPanel > NTextPanels) CurrentPanel = NTextPanels;
}

bool sdl_read_line(char* buffer, int size, const char* prompt) {
  std::fputs(prompt, stdout);
  std::fflush(stdout);
  int length = 0;
  int c = 0;
  bool any = false;
  // What does not fit is dropped with the rest of its line.
  while ((c = std::getchar()) != EOF) {
    any = true;
    if (c == '\n') break;
    if (length < size - 1) buffer[length++] = static_cast<char>(c);
  }
  if (size > 0) buffer[length] = '\0';
  return any;
}
