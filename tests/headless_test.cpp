// The console display of kraum-headless: text, line input and panel numbers.
#include <gtest/gtest.h>

#include <string>

#include "display/display.h"
#include "display/display_state.h"
#include "tests/capture.h"
#include "tests/own_battle.h"

namespace {

// Attaching a battle starts the panels and the output colour afresh.
void reset_panels() {
  static OwnBattle battle;
  sdl_attach_battle(battle.view());
}

}  // namespace

TEST(HeadlessDisplay, PanelNumbersFollowTheWindowsRules) {
  reset_panels();
  sdl_select_panel(2);  // opens panel 2
  EXPECT_EQ(NTextPanels, 2);
  EXPECT_EQ(CurrentPanel, 2);
  sdl_select_panel(1);
  EXPECT_EQ(CurrentPanel, 1);
  sdl_select_panel(7);  // a panel that does not exist opens the next one
  EXPECT_EQ(NTextPanels, 3);
  EXPECT_EQ(CurrentPanel, 3);
  sdl_select_panel(0);  // closing the last one makes the one before current
  EXPECT_EQ(NTextPanels, 2);
  EXPECT_EQ(CurrentPanel, 2);
  sdl_select_panel(0);
  sdl_select_panel(0);  // the last panel stays open
  EXPECT_EQ(NTextPanels, 1);
  EXPECT_EQ(CurrentPanel, 1);
  for (int n = 0; n < 12; ++n) sdl_select_panel(NTextPanels + 1);
  EXPECT_EQ(NTextPanels, 10);
  reset_panels();
}

// Nothing is drawn without a window, so no coreview mode or debugger command
// may make the battle take its watched, drawing path.
TEST(HeadlessDisplay, DrawsNoDetailWhateverTheMode) {
  for (const int mode : {103, 4, 994}) {
    SCOPED_TRACE(mode);
    set_coreview_mode(mode);
    EXPECT_EQ(0, DisplayLevel);
  }
  sdl_set_detail(3);
  EXPECT_EQ(0, DisplayLevel);
  EXPECT_EQ(10000, EventInterval);
  set_coreview_mode(0);
}

TEST(HeadlessDisplay, PlainTextAndTwentyFourRowsWithoutATerminal) {
  reset_panels();
  OutputWarrior = 1;
  EXPECT_EQ(capture_fd(1, [] { sdl_write_text("00000   line\n"); }), "00000   line\n");
  EXPECT_EQ(sdl_text_rows(), 24);
  reset_panels();
}

TEST(HeadlessDisplay, ReadsLinesAfterFlushingThePrompt) {
  struct Row {
    const char* name;
    std::string input;
    int size;
    std::string line;
    bool read;
  };
  const Row rows[] = {
      {"a line", "abc\n", 100, "abc", true},
      {"the last line without newline", "abc", 100, "abc", true},
      {"an empty line", "\n", 100, "", true},
      {"the end of input", "", 100, "", false},
      {"a line cut to the buffer", "abcdef\n", 4, "abc", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    char buffer[100] = "unchanged";
    bool read = false;
    std::string shown;
    with_stdin(row.input, [&] {
      shown = capture_fd(1, [&] { read = sdl_read_line(buffer, row.size, "(cdb) "); });
    });
    EXPECT_EQ(shown, "(cdb) ");
    EXPECT_EQ(read, row.read);
    if (row.read) {
      EXPECT_EQ(std::string(buffer), row.line);
    }
  }
}
