// The core view, cycle bar and status panels on their own, on a screen the
// test sets up itself with SDL's dummy video driver and a start-up tree it
// lays out itself: nothing of the window or the event loop above them is
// linked. Cells and bar pixels are drawn through the display interface and
// read back from the screen surface.
#include "display/coreview.h"

#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "display/coreview_geometry.h"
#include "display/display.h"
#include "display/display_state.h"
#include "display/layout.h"
#include "display/screen.h"
#include "display/text.h"
#include "tests/own_battle.h"
#include "tests/sdl/screen_text.h"

// The display variant's hooks, which the window defines; here there is none.
void display_zoom_changed() {}
int display_detail_limit() { return MAX_DISPLAY_LEVEL; }

namespace {

// Palette index of the screen pixel at (x, y); -1 for a colour outside the palette.
int colour_at(int x, int y) {
  SDL_LockSurface(Screen);
  const Uint32 pixel = screen_pixel(x, y);
  SDL_UnlockSurface(Screen);
  for (int k = 0; k < PALETTE_SIZE; ++k) {
    if (PalettePixels[k] == pixel) return k;
  }
  return -1;
}

std::vector<Uint8> snapshot() {
  SDL_LockSurface(Screen);
  const auto* bytes = static_cast<const Uint8*>(Screen->pixels);
  std::vector<Uint8> copy(bytes, bytes + Screen->h * Screen->pitch);
  SDL_UnlockSurface(Screen);
  return copy;
}

// Whether the pixel at (x, y) differs between two snapshots.
bool changed(const std::vector<Uint8>& before, const std::vector<Uint8>& after, int x, int y) {
  const int bytes = Screen->format->BytesPerPixel;
  const size_t at = static_cast<size_t>(y) * Screen->pitch + static_cast<size_t>(x) * bytes;
  return std::memcmp(&before[at], &after[at], bytes) != 0;
}

void no_relayout() {}

class CoreViewPanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    start_video();
    layout_set_screen(LayoutScreen{
        [](const LayoutRect& r, int colour) { sdl_fill_rect(sdl_rect(r), colour); },
        [](const LayoutRect& r) { sdl_push_rect(sdl_rect(r)); }});
  }
  void TearDown() override {
    if (tree.core_view != nullptr) layout_free(layout_root(tree.core_view));
    sdl_free_fonts();
    sdl_detach_battle();
    Screen = nullptr;
    SDL_Quit();
  }
  void start_video() {
    ASSERT_EQ(0, SDL_Init(SDL_INIT_VIDEO));
    set_mode(640, 480);
  }
  void set_mode(int width, int height) {
    Screen = SDL_SetVideoMode(width, height, 32, SDL_SWSURFACE);
    ASSERT_NE(nullptr, Screen);
    ScreenWidth = static_cast<uint16_t>(Screen->w);
    ScreenHeight = static_cast<uint16_t>(Screen->h);
    for (int k = 0; k < PALETTE_SIZE; ++k)
      PalettePixels[k] = SDL_MapRGB(Screen->format, PaletteRGB[k].r, PaletteRGB[k].g, PaletteRGB[k].b);
    sdl_build_fonts();
  }
  // Attaches the test's battle of warriors warriors in a core of cells cells
  // and hands the core panels a fresh start-up tree, as the window does.
  void attach(int warriors, int32_t cells, int zoom) {
    battle.settings.warrior_count = warriors;
    battle.settings.core_size = cells;
    sdl_attach_battle(battle.view());
    sdl_set_zoom(zoom);
    layout_reset();
    tree = layout_build_startup(warriors);
    sdl_open_text(tree.text_panel, no_relayout);
    sdl_open_core_panels(tree, battle.view());
  }
  // Lays the tree out for the screen, as the window does, and draws it.
  void place() {
    Layout* root = layout_root(tree.core_view);
    sdl_coreview_prepare_layout();
    int width = Screen->w;
    int height = Screen->h;
    ASSERT_EQ(1, layout_window(root, &width, &height));
    if (width != Screen->w || height != Screen->h) set_mode(width, height);
    layout_mode_changed(root);
    layout_draw(root);
  }
  void open(int warriors, int32_t cells, int zoom) {
    attach(warriors, cells, zoom);
    place();
  }
  // The rightmost x of the run of colour starting at the cycle bar's left
  // end in row y; one left of it when the run is empty.
  int run_end(int y, int colour) const {
    int x = tree.cycle_bar->p.inner.x;
    while (x < Screen->w && colour_at(x, y) == colour) ++x;
    return x - 1;
  }

  OwnBattle battle;
  StartupLayouts tree{};
};

// Each drawn cell changes only the pixels of its own square at the position
// the view gives for it, and each of its four boxes shows the colour of its
// aspect bit; draws outside the core or the palette change nothing.
TEST_F(CoreViewPanelsTest, CellsLandAtTheirPositionInTheirColour) {
  // Zoom 8 fits 19 cells of pitch 33 into the inner width 630: three rows,
  // the last one of two cells.
  open(2, 40, 8);
  const CellGeometry g = zoom_geometry(8);
  const int pitch = cell_pitch(g);
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_TRUE(sdl_cell_position(0, &x0, &y0));
  ASSERT_TRUE(sdl_cell_position(20, &x1, &y1));
  ASSERT_EQ(pitch, x1 - x0);
  ASSERT_EQ(pitch, y1 - y0);  // the requested geometry, not a shrunk one
  const int alive = WarriorColour[0];
  const int dying = WarriorDeathColour[1];
  struct Case { int32_t address; int aspects; int colour; bool drawn; };
  const Case cases[] = {
      {0, 15, alive, true},     {18, 1 | 8, dying, true},  // first row, both ends
      {19, 2 | 4, alive, true}, {39, 15, dying, true},     // row wrap, last cell
      {18, 2, alive, true},     // a box added to a drawn cell
      {40, 15, alive, false},   {-1, 15, alive, false},    // outside the core
      {5, 15, 0, false},        {5, 15, PALETTE_SIZE, false},
  };
  // What each cell shows so far, box by box.
  std::vector<std::array<int, 4>> shows(40, {0, 0, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.address << " aspects " << c.aspects << " colour "
                                    << c.colour);
    const std::vector<Uint8> before = snapshot();
    sdl_draw_cell(c.address, c.aspects, c.colour);
    const std::vector<Uint8> after = snapshot();
    int x = -1, y = -1;
    if (c.drawn) {
      ASSERT_TRUE(sdl_cell_position(c.address, &x, &y));
      for (int j = 0; j < 4; ++j) {
        if (c.aspects & (1 << j)) shows[c.address][j] = c.colour;
      }
    }
    int outside_changes = 0;
    for (int py = 0; py < Screen->h; ++py) {
      for (int px = 0; px < Screen->w; ++px) {
        const bool own = px >= x && px < x + pitch && py >= y && py < y + pitch;
        if (!own && changed(before, after, px, py)) ++outside_changes;
      }
    }
    EXPECT_EQ(0, outside_changes);
    if (!c.drawn) {
      EXPECT_EQ(before, after);
      continue;
    }
    const int offset = g.box_size + g.interbox_space;
    for (int j = 0; j < 4; ++j) {
      const int bx = x + ((j & 1) ? offset : 0);
      const int by = y + ((j & 2) ? offset : 0);
      SCOPED_TRACE(j);
      // Both corners of the box, and the space after it.
      EXPECT_EQ(shows[c.address][j], colour_at(bx, by));
      EXPECT_EQ(shows[c.address][j], colour_at(bx + g.box_size - 1, by + g.box_size - 1));
      EXPECT_EQ(COLOUR_BACKGROUND, colour_at(bx + g.box_size, by + g.box_size));
    }
  }
}

// A click maps back to the cell whose square holds it, for every cell and
// both corners of its square; clicks right of the grid, past the last cell
// or below the last row are beyond it, clicks left of it or above are outside.
TEST_F(CoreViewPanelsTest, ClicksMapBackToTheCellsAtTheirPositions) {
  open(2, 40, 8);
  const int pitch = cell_pitch(zoom_geometry(8));
  for (int32_t a = 0; a < 40; ++a) {
    SCOPED_TRACE(a);
    int x = 0, y = 0;
    ASSERT_TRUE(sdl_cell_position(a, &x, &y));
    for (const int d : {0, pitch - 1}) {
      int32_t address = -1;
      ASSERT_EQ(CELL_HIT, sdl_cell_at(x + d, y + d, &address));
      EXPECT_EQ(a, address);
    }
  }
  int x0 = 0, y0 = 0, last_x = 0, last_y = 0;
  ASSERT_TRUE(sdl_cell_position(0, &x0, &y0));
  ASSERT_TRUE(sdl_cell_position(39, &last_x, &last_y));
  EXPECT_FALSE(sdl_cell_position(40, &last_x, &last_y));
  const int columns = 19;
  struct Case { const char* where; int x; int y; CellHit hit; };
  const Case cases[] = {
      {"right of the last column", x0 + columns * pitch, y0, CELL_BEYOND},
      {"after the last cell", last_x + pitch, last_y, CELL_BEYOND},
      {"below the last row", x0, last_y + pitch, CELL_BEYOND},
      {"in the status bar", x0, tree.status_bar->p.inner.y, CELL_BEYOND},
      {"left of the grid", x0 - 1, y0, CELL_OUTSIDE},
      {"above the grid", x0, y0 - 1, CELL_OUTSIDE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    int32_t address = -7;
    EXPECT_EQ(c.hit, sdl_cell_at(c.x, c.y, &address));
    EXPECT_EQ(-7, address);
  }
}

// A core too big for the window shows its first rows only; a click below the
// view, where the cells past them would lie, hits none of them.
TEST_F(CoreViewPanelsTest, ClicksBelowAViewTooSmallForTheCoreHitNoCell) {
  open(2, 3'000'000, 0);
  int x = 0, y = 0;
  ASSERT_FALSE(sdl_cell_position(2'999'999, &x, &y));
  const LayoutRect& inner = tree.core_view->p.inner;
  const LayoutRect& below = tree.status_bar->p.r;
  ASSERT_GE(below.y, inner.y + inner.h);
  int32_t address = -7;
  EXPECT_EQ(CELL_BEYOND, sdl_cell_at(inner.x + 1, below.y + 1, &address));
  EXPECT_EQ(-7, address);
  // The last row that is shown still maps back.
  ASSERT_EQ(CELL_HIT, sdl_cell_at(inner.x + 1, inner.y + inner.h - 3, &address));
  ASSERT_TRUE(sdl_cell_position(address, &x, &y));
}

// The process lines and the cycle line start at the battle's counts, and
// their ends follow the pixels the battle loop sets and erases as processes
// come and go and cycles pass.
TEST_F(CoreViewPanelsTest, BarPixelsFollowTheCounts) {
  battle.settings.max_processes = 8000;
  battle.settings.cycles = 80000;
  attach(2, 8000, 0);
  place();
  const LayoutRect& inner = tree.cycle_bar->p.inner;
  const int64_t per_process = processes_per_pixel(inner.w, 8000);
  const int64_t per_cycle = cycles_per_pixel(inner.w, 2, 80000);
  EXPECT_EQ(per_cycle, CyclesPerPixel);
  // Counts whose pixels lie 10 and 3 pixels right of the left end.
  battle.state.queues[0].processes = static_cast<int32_t>(10 * per_process);
  battle.state.queues[1].processes = static_cast<int32_t>(3 * per_process);
  battle.state.cycles_left = 2 * 80000;
  layout_draw(layout_root(tree.core_view));
  const int left = inner.x;
  const int rows[2] = {inner.y, inner.y + 2};
  const int cycle_row = inner.y + 2 * 2 + 2;
  const int cycle_end = left + static_cast<int>(160000 / per_cycle);
  EXPECT_EQ(left + 10, run_end(rows[0], WarriorColour[0]));
  EXPECT_EQ(left + 3, run_end(rows[1], WarriorColour[1]));
  // The end mark of the cycle line sits right after the line at the start.
  EXPECT_EQ(cycle_end + 1, run_end(cycle_row, COLOUR_TEXT));

  struct Step { const char* what; int warrior; int64_t count; int colour; int ends[2]; int cycle; };
  const Step steps[] = {
      {"warrior 1 gains", 1, 4 * per_process, WarriorColour[1], {10, 4}, 1},
      {"warrior 0 loses", 0, 10 * per_process, 0, {9, 4}, 1},
      {"a process within a pixel", 1, 4 * per_process + 1, WarriorColour[1], {9, 4}, 1},
      {"cycles pass", -1, (160000 / per_cycle) * per_cycle, 0, {9, 4}, -1},
      {"more cycles pass", -1, (160000 / per_cycle - 1) * per_cycle, 0, {9, 4}, -2},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.warrior < 0) {
      sdl_cycle_pixel(s.count);
    } else {
      sdl_process_pixel(s.warrior, static_cast<int32_t>(s.count), s.colour);
    }
    for (int i = 0; i < 2; ++i) EXPECT_EQ(left + s.ends[i], run_end(rows[i], WarriorColour[i]));
    if (s.cycle < 0) {
      EXPECT_EQ(cycle_end + s.cycle, run_end(cycle_row, COLOUR_TEXT));
      EXPECT_EQ(COLOUR_TEXT, colour_at(cycle_end + 1, cycle_row));  // the end mark stays
    } else {
      EXPECT_EQ(cycle_end + s.cycle, run_end(cycle_row, COLOUR_TEXT));
    }
  }
}

// A second battle with another core size and another number of warriors
// starts from nothing: no cells, grid or colours of the first one survive,
// and the view covers the new core in full.
TEST_F(CoreViewPanelsTest, ASecondBattleStartsAfresh) {
  open(2, 40, 8);
  for (int32_t a = 0; a < 40; ++a) sdl_draw_cell(a, 15, WarriorColour[0]);
  // The window closes and opens again for the next battle: SDL shuts down
  // in between, and the layouts of the first tree are simply forgotten.
  sdl_free_fonts();
  Screen = nullptr;
  SDL_Quit();
  start_video();
  battle.state.cycles_left = 3 * int64_t{battle.settings.cycles};
  attach(3, 1000, 3);
  int x = 0, y = 0;
  int32_t address = -7;
  EXPECT_FALSE(sdl_cell_position(0, &x, &y));
  EXPECT_EQ(CELL_OUTSIDE, sdl_cell_at(100, 100, &address));
  EXPECT_EQ((std::array<int, 3>{1, 2, 3}),
            (std::array<int, 3>{WarriorColour[0], WarriorColour[1], WarriorColour[2]}));
  place();
  // A refresh repaints the cells remembered: none yet.
  layout_refresh(layout_root(tree.core_view));
  const LayoutRect& view = tree.core_view->p.inner;
  int painted = 0;
  for (int py = view.y; py < view.y + view.h; ++py) {
    for (int px = view.x; px < view.x + view.w; ++px) painted += colour_at(px, py) != 0;
  }
  EXPECT_EQ(0, painted);
  // The last cell of the new core is drawn, remembered and maps back.
  sdl_draw_cell(999, 15, WarriorColour[2]);
  layout_refresh(layout_root(tree.core_view));
  ASSERT_TRUE(sdl_cell_position(999, &x, &y));
  EXPECT_EQ(WarriorColour[2], colour_at(x, y));
  ASSERT_EQ(CELL_HIT, sdl_cell_at(x, y, &address));
  EXPECT_EQ(999, address);
  EXPECT_EQ(CELL_BEYOND, sdl_cell_at(x + cell_pitch(zoom_geometry(3)), y, &address));
  // The cycle line sits below three process lines now.
  EXPECT_GT(run_end(tree.cycle_bar->p.inner.y + 2 * 3 + 2, COLOUR_TEXT),
            tree.cycle_bar->p.inner.x);
}

}  // namespace
