#include "display/display_state.h"

#include <gtest/gtest.h>

#include "display/display.h"
#include "tests/own_battle.h"

namespace {

class DisplayStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_coreview_mode(0);
    sdl_attach_battle(battle.view());
  }
  void TearDown() override { set_coreview_mode(0); }
  OwnBattle battle;
};

TEST_F(DisplayStateTest, CoreviewModeSplitsIntoSpeedZoomAndDetail) {
  struct Case { int mode; int speed; int zoom; int detail; int interval; };
  const Case cases[] = {
      {103, 1, 0, 3, 15}, {999, 8, 9, 4, 1},  {950, 8, 5, 0, 10000},
      {1, 0, 0, 1, 31},   {42, 0, 4, 2, 31},  {403, 4, 0, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    set_coreview_mode(c.mode);
    EXPECT_EQ(c.speed, SpeedLevel);
    EXPECT_EQ(c.zoom, ZoomLevel);
    EXPECT_EQ(c.detail, DisplayLevel);
    EXPECT_EQ(c.interval, EventInterval);
  }
}

TEST_F(DisplayStateTest, EventIntervalFollowsSpeedDetailAndCycles) {
  sdl_set_detail(3);
  const int intervals[] = {31, 15, 7, 3, 1, 1, 1, 1, 1};
  for (int speed = 0; speed <= 8; ++speed) {
    SCOPED_TRACE(speed);
    sdl_set_speed(speed);
    EXPECT_EQ(intervals[speed], EventInterval);
  }
  sdl_set_speed(20);
  EXPECT_EQ(8, SpeedLevel);
  sdl_set_speed(-1);
  EXPECT_EQ(0, SpeedLevel);
  // Nothing drawn: the keys are looked at every 10000 counts whatever the speed.
  sdl_set_detail(0);
  EXPECT_EQ(10000, EventInterval);
  // A round shorter than the interval still reaches a poll.
  battle.settings.cycles = 5;
  sdl_set_detail(1);
  EXPECT_EQ(4, EventInterval);
  battle.settings.cycles = 1;
  sdl_set_detail(9);
  EXPECT_EQ(4, DisplayLevel);
  EXPECT_EQ(1, EventInterval);
}

// The command line chooses the mode before any battle exists: the interval
// is fitted to the battle's cycles once it is attached.
TEST_F(DisplayStateTest, AttachingFitsTheIntervalToTheBattlesCycles) {
  OwnBattle short_rounds;
  short_rounds.settings.cycles = 3;
  set_coreview_mode(3);
  EXPECT_EQ(31, EventInterval);
  sdl_attach_battle(short_rounds.view());
  EXPECT_EQ(2, EventInterval);
  EXPECT_EQ(3, DisplayLevel);
}

TEST_F(DisplayStateTest, ZoomIsClamped) {
  sdl_set_zoom(-3);
  EXPECT_EQ(0, ZoomLevel);
  sdl_set_zoom(7);
  EXPECT_EQ(7, ZoomLevel);
  sdl_set_zoom(12);
  EXPECT_EQ(9, ZoomLevel);
}

}  // namespace
