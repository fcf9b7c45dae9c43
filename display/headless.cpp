// The display of kraum-headless and the unit tests: no window; the debugger's
// panels are all the one console, text on standard output and lines from
// standard input.
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "display/display.h"
#include "display/display_state.h"
#include "display/progress.h"

namespace {

// Page length when standard output is no terminal.
constexpr int DEFAULT_ROWS = 24;

bool output_is_terminal() { return isatty(STDOUT_FILENO) != 0; }

// ANSI foreground colours for warriors 1, 2, ... in turn.
constexpr int ANSI_COLOURS[] = {32, 33, 36, 35, 31, 34};

using Clock = std::chrono::steady_clock;
// A battle shorter than this never shows its progress; once shown, the line is
// drawn again at most this often.
constexpr Clock::duration PROGRESS_DELAY = std::chrono::seconds(1);
constexpr Clock::duration PROGRESS_INTERVAL = std::chrono::milliseconds(250);

// The progress line of the battle under way. Written by sdl_show_progress;
// any other output erases the line, and the debugger's line input stops the
// clock until the next report, so that time spent there counts neither as
// elapsed nor in the estimate.
struct ConsoleProgress {
  bool terminal = false;        // standard error is a terminal
  bool shown = false;           // the line stands on the terminal now
  bool paused = false;          // the debugger has read a line since the last report
  Clock::time_point started;    // the battle's start, moved on by the pauses
  Clock::time_point drawn;      // when the line was drawn last
  Clock::time_point paused_at;  // when the debugger read its first line
};
ConsoleProgress progress;

void erase_progress() {
  if (!progress.shown) return;
  std::fputs("\r\033[K", stderr);
  progress.shown = false;
}

// Columns of the terminal on standard error; 80 when it does not say.
int terminal_columns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace

void display_zoom_changed() {}
int display_detail_limit() { return 0; }
void sdl_open_display() {}
// The console has no display to fail.
void sdl_set_failure_report(void (*)()) {}
void sdl_close_display(int) { erase_progress(); }
void sdl_reset_display() {}
void sdl_poll_event() {}
void sdl_update_screen() {}
void sdl_redraw_core() {}
void sdl_redraw() {}
void sdl_update(int) {}
// The debugger comes in: its output must not land behind the progress line.
void sdl_redraw_status() { erase_progress(); }

void sdl_show_progress(int64_t rounds_done, int64_t rounds) {
  if (rounds_done == 0) {
    progress = ConsoleProgress();
    progress.terminal = isatty(STDERR_FILENO) != 0;
    progress.started = progress.drawn = Clock::now();
    return;
  }
  if (!progress.terminal) return;
  const Clock::time_point now = Clock::now();
  if (progress.paused) {
    progress.paused = false;
    progress.started += now - progress.paused_at;
  }
  if (rounds_done >= rounds) {
    erase_progress();  // the results follow at once
    return;
  }
  if (now - progress.started < PROGRESS_DELAY || now - progress.drawn < PROGRESS_INTERVAL) return;
  const int64_t elapsed_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - progress.started).count();
  std::string text = progress_text(rounds_done, rounds, elapsed_ms);
  // One column short of the width, so that the line never wraps.
  const size_t columns = static_cast<size_t>(terminal_columns());
  if (text.size() >= columns) text.resize(columns > 1 ? columns - 1 : 0);
  std::fflush(stdout);  // what the listings left in the buffer goes first
  std::fprintf(stderr, "\r%s\033[K", text.c_str());
  progress.shown = true;
  progress.drawn = now;
}
void sdl_draw_cell(int32_t, int, int) {}
void sdl_process_pixel(int, int32_t, int) {}
void sdl_cycle_pixel(int64_t) {}

void sdl_write_text(const char* text) {
  erase_progress();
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

void sdl_select_panel(int n) { select_counted_panel(n); }

bool sdl_read_line(char* buffer, int size, const char* prompt) {
  erase_progress();
  if (!progress.paused) {
    progress.paused = true;
    progress.paused_at = Clock::now();
  }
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
