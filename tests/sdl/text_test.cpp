// The text panels on their own, on a screen the test sets up itself with
// SDL's dummy video driver: nothing of the window, the core view or the
// event loop above them is linked.
#include "display/text.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "display/display.h"
#include "display/display_state.h"
#include "display/layout.h"
#include "display/screen.h"
#include "tests/sdl/screen_text.h"

// The display variant's hooks, which the window defines; here there is none.
void display_zoom_changed() {}
int display_detail_limit() { return MAX_DISPLAY_LEVEL; }

namespace {

int relayouts = 0;
void count_relayout() { ++relayouts; }

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
    Screen = SDL_SetVideoMode(320, 200, 32, SDL_SWSURFACE);
    ASSERT_NE(nullptr, Screen);
    for (int k = 0; k < PALETTE_SIZE; ++k)
      PalettePixels[k] = SDL_MapRGB(Screen->format, PaletteRGB[k].r, PaletteRGB[k].g, PaletteRGB[k].b);
    layout_reset();
    root = layout_new();
    sdl_open_text(root, count_relayout);
    sdl_build_fonts();
    relayouts = 0;
  }
  void TearDown() override {
    sdl_free_fonts();
    Screen = nullptr;
    SDL_Quit();
  }
  void place(int width) {
    ASSERT_EQ(1, layout_run(root, 0, 0, width, 100));
    layout_draw(root);
  }
  Layout* root = nullptr;
};

TEST_F(TextTest, LineEditingShowsWhatIsTyped) {
  place(320);
  TextInput* in = sdl_current_input();
  ASSERT_NE(nullptr, in);
  in->reading = 1;
  sdl_input_show(in);
  sdl_input_draw_cursor(in);
  for (char c : {'a', 'b', 'c'}) sdl_input_add(in, c);
  EXPECT_EQ("(cdb) abc_", shown(1, 0));
  sdl_input_backspace(in);
  EXPECT_EQ("(cdb) ab_", shown(1, 0));
  EXPECT_STREQ("ab", in->input);
  // Erased from the screen, kept in the line.
  sdl_input_erase_typed(in);
  EXPECT_EQ("(cdb) _", shown(1, 0));
  EXPECT_STREQ("ab", in->input);
  sdl_input_add(in, '\n');
  EXPECT_EQ("(cdb)", shown(1, 0));
  EXPECT_STREQ("ab\n", in->input);
}

// A panel opened where there is no room for it asks the window to lay
// everything out again; one that fits does not, nor does closing it again.
TEST_F(TextTest, PanelsWithoutRoomAskTheWindowForALayout) {
  struct Case { int width; int relayouts; };
  for (const Case c : {Case{320, 0}, Case{6, 1}}) {
    SCOPED_TRACE(c.width);
    layout_reset();
    root = layout_new();
    sdl_open_text(root, count_relayout);
    relayouts = 0;
    place(c.width);
    sdl_select_panel(2);
    EXPECT_EQ(2, NTextPanels);
    sdl_select_panel(0);
    EXPECT_EQ(1, NTextPanels);
    EXPECT_EQ(c.relayouts, relayouts);
  }
}

// Opening the text of a new display forgets the panels of the one before and
// fills the pools again.
TEST_F(TextTest, OpeningStartsAfresh) {
  for (int display = 0; display < 3; ++display) {
    SCOPED_TRACE(display);
    layout_reset();
    root = layout_new();
    sdl_open_text(root, count_relayout);
    EXPECT_EQ(1, NTextPanels);
    EXPECT_EQ(1, CurrentPanel);
    place(320);
    for (int n = 2; n <= TEXT_INPUT_POOL; ++n) sdl_select_panel(n);
    EXPECT_EQ(TEXT_INPUT_POOL, NTextPanels);
  }
}

}  // namespace
