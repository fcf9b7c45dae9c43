// The core view, bars and status bar of the window and the keys of a running
// battle, in process with SDL's dummy video driver: cells are drawn through
// the display interface and read back from the screen surface.
#include "display/coreview.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "debugger/state.h"
#include "core/interrupt.h"
#include "display/display.h"
#include "display/display_state.h"
#include "display/keys.h"
#include "display/screen.h"
#include "display/sdldisp.h"
#include "tests/own_battle.h"

namespace {

uint32_t pixel(int x, int y) {
  SDL_LockSurface(Screen);
  const uint8_t* row = static_cast<const uint8_t*>(Screen->pixels) + y * Screen->pitch;
  uint32_t value = 0;
  switch (Screen->format->BytesPerPixel) {
    case 1: value = row[x]; break;
    case 2: value = reinterpret_cast<const uint16_t*>(row)[x]; break;
    case 4: value = reinterpret_cast<const uint32_t*>(row)[x]; break;
    default: value = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16; break;
  }
  SDL_UnlockSurface(Screen);
  return value;
}

int count_colour(int colour) {
  int n = 0;
  for (int y = 0; y < Screen->h; ++y)
    for (int x = 0; x < Screen->w; ++x) n += pixel(x, y) == PalettePixels[colour];
  return n;
}

void push_key(int sym, int unicode) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = static_cast<SDLKey>(sym);
  event.key.keysym.unicode = static_cast<Uint16>(unicode);
  ASSERT_EQ(0, SDL_PushEvent(&event));
}

class CoreViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    set_coreview_mode(0);
    cdb_state = DebuggerState{};
    sdl_attach_debugger(&cdb_state.dot, &cdb_state.active);
    interrupt_request = 0;
  }
  void TearDown() override {
    sdl_close_display(0);
    interrupt_request = 0;
  }
  // Opens the window for warriors warriors in a core of cells cells at zoom 8
  // (boxes of 10 pixels, 5 apart).
  void open(int warriors, int cells) {
    battle.settings.warrior_count = warriors;
    battle.settings.core_size = cells;
    sdl_attach_battle(battle.view());
    set_coreview_mode(183);
    sdl_open_display();
    ASSERT_NE(nullptr, Screen);
  }
  OwnBattle battle;
  // Colour of each box of a cell: top left, top right, bottom left, bottom right.
  void expect_boxes(int32_t address, int tl, int tr, int bl, int br) {
    int x = 0;
    int y = 0;
    ASSERT_TRUE(sdl_cell_position(address, &x, &y));
    const int far = 10 + 5 + 4;
    EXPECT_EQ(PalettePixels[tl], pixel(x + 4, y + 4));
    EXPECT_EQ(PalettePixels[tr], pixel(x + far, y + 4));
    EXPECT_EQ(PalettePixels[bl], pixel(x + 4, y + far));
    EXPECT_EQ(PalettePixels[br], pixel(x + far, y + far));
  }
};

TEST_F(CoreViewTest, WriteAfterExecutionChangesOnlyItsTwoBoxes) {
  open(2, 40);
  sdl_draw_cell(7, 15, WarriorColour[0]);
  expect_boxes(7, 10, 10, 10, 10);
  sdl_draw_cell(7, 6, WarriorColour[1]);
  expect_boxes(7, 10, 12, 12, 10);
  sdl_draw_cell(7, 3, WarriorColour[1]);
  expect_boxes(7, 12, 12, 12, 10);
  expect_boxes(8, 0, 0, 0, 0);
}

TEST_F(CoreViewTest, SameEventTwiceIsDrawnOnce) {
  open(2, 40);
  int x = 0;
  int y = 0;
  ASSERT_TRUE(sdl_cell_position(3, &x, &y));
  sdl_draw_cell(3, 15, 10);
  // Paint over the box behind the view's back: a second identical event
  // must not blit again, a new colour must.
  SDL_Rect box{static_cast<Sint16>(x), static_cast<Sint16>(y), 10, 10};
  SDL_FillRect(Screen, &box, PalettePixels[0]);
  sdl_draw_cell(3, 15, 10);
  expect_boxes(3, 0, 10, 10, 10);
  sdl_draw_cell(3, 1, 12);
  expect_boxes(3, 12, 10, 10, 10);
}

TEST_F(CoreViewTest, ClearingForgetsAndResizingRepaints) {
  open(2, 40);
  sdl_draw_cell(30, 15, 10);
  sdl_relayout(800, 600);
  EXPECT_EQ(800, Screen->w);
  expect_boxes(30, 10, 10, 10, 10);
  sdl_redraw();
  expect_boxes(30, 0, 0, 0, 0);
  sdl_draw_cell(30, 15, 10);
  expect_boxes(30, 10, 10, 10, 10);
}

TEST_F(CoreViewTest, RelayoutAtTheSameSizeKeepsTheVideoMode) {
  open(2, 8000);
  SDL_Surface* before = Screen;
  sdl_reset_display();
  EXPECT_EQ(before, Screen);
  // Far too small: the window keeps the least size the panels need.
  sdl_relayout(5, 5);
  EXPECT_GE(Screen->w, 204 + 6);
  EXPECT_GE(Screen->h, 60);
}

TEST_F(CoreViewTest, SpeedGaugeShowsTheLevel) {
  open(2, 8000);
  for (int speed : {0, 1, 8}) {
    SCOPED_TRACE(speed);
    sdl_set_speed(speed);
    sdl_redraw_status();
    EXPECT_EQ(128 * speed, count_colour(COLOUR_GAUGE_HIGH));
  }
}

TEST_F(CoreViewTest, BattleKeysChangeSettingsOrAskForTheDebugger) {
  open(2, 8000);
  struct Case { int sym; int unicode; int speed; int detail; bool interrupt; };
  const Case cases[] = {
      {SDLK_COMMA, '<', 2, 3, false}, {SDLK_PERIOD, '>', 1, 3, false},
      {SDLK_4, '4', 1, 4, false},     {SDLK_F5, 0, 1, 4, false},
      {SDLK_d, 'd', 1, 4, true},      {SDLK_1, '1', 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unicode);
    interrupt_request = 0;
    push_key(c.sym, c.unicode);
    sdl_poll_event();
    EXPECT_EQ(c.speed, SpeedLevel);
    EXPECT_EQ(c.detail, DisplayLevel);
    EXPECT_EQ(c.interrupt, interrupt_request != 0);
  }
  EXPECT_EQ(15, EventInterval);
}

TEST_F(CoreViewTest, WarriorColoursByNumberOfWarriors) {
  open(2, 8000);
  EXPECT_EQ(10, WarriorColour[0]);
  EXPECT_EQ(13, WarriorDeathColour[1]);
  sdl_close_display(0);
  open(36, 8000);
  EXPECT_EQ(3, WarriorColour[2]);
  EXPECT_EQ(3, WarriorDeathColour[2]);
  EXPECT_EQ(1, WarriorColour[15]);
  EXPECT_EQ(6, WarriorColour[35]);
}

}  // namespace
