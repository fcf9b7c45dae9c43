/*
 * Routes command text to the logfile first and then to the panel, with formatted text built in
 * full before it takes the same path.
 */
#include "debugger/output.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "core/debugger_state.h"
#include "display/display.h"

void cdb_log(const char* text) {
  std::FILE* log = cdb_state.logfile;
  if (log == nullptr || *text == '\0') return;
  // Flushed at once, so that a full disk shows with the text that hit it.
  if (std::fputs(text, log) < 0 || std::fflush(log) != 0) {
    std::clearerr(log);
    sdl_write_text("Write error - disk full?\n");
  }
}

void cdb_print(const char* text, bool error) {
  const OutputMode mode = cdb_state.output_mode;
  if (mode != OUTPUT_SILENT || error) {
    cdb_log(text);
    if (error || mode == OUTPUT_NORMAL) sdl_write_text(text);
  }
  // Reset on each call, even when the mode kept the text out of both places.
  OutputWarrior = 0;
}

void cdb_printf(bool error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  // Measuring the length uses up args, so the second pass that writes the text needs its own copy.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  cdb_print(text.c_str(), error);
}
