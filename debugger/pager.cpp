/*
 * Counts the lines of one listing in file-wide state, so a listing must begin with the reset, and
 * stops at a full page for an answer from the chain.
 */
#include "debugger/pager.h"

#include <cctype>

#include "core/debugger_state.h"
#include "debugger/chain.h"
#include "debugger/output.h"
#include "display/display.h"

namespace {

// Lines printed since the page began, and whether the user asked for all.
int pager_count = 0;
bool pager_all = false;

}  // namespace

void cdb_pager_start() {
  pager_count = 0;
  pager_all = false;
}

bool cdb_pager_line(bool may_ask) {
  if (pager_all || cdb_state.output_mode != OUTPUT_NORMAL) return true;
  ++pager_count;
  // With 25 rows the 24th call asks, before its line is printed; lines that may not ask still
  // count.
  if (!may_ask || pager_count < sdl_text_rows() - 1) return true;
  const char* answer = next_link(PAGER_PROMPT);
  while (std::isspace(static_cast<unsigned char>(*answer)) != 0) ++answer;
  if (*answer == 'q' || *answer == 'Q') {
    cdb_print("\n", false);
    return false;
  }
  if (*answer == 'a' || *answer == 'A') {
    pager_all = true;
  } else {
    pager_count = 0;
  }
  return true;
}
