#include "display/coreview_geometry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A core view panel with the start-up borders (2 on every side) and the given
// inner rectangle at (10, 20).
Panel panel_with_inner(int width, int height) {
  Panel panel;
  for (int16_t& border : panel.border) border = 2;
  panel.r = LayoutRect{8, 18, static_cast<uint16_t>(width + 4), static_cast<uint16_t>(height + 4)};
  panel.inner = LayoutRect{10, 20, static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
  return panel;
}

std::string text(const CellGeometry& g) {
  return std::to_string(g.box_size) + "/" + std::to_string(g.interbox_space) + "/" +
         std::to_string(g.intercell_space);
}

TEST(CoreViewGeometry, EightThousandCellsAtZoomZeroIn600Pixels) {
  const Panel panel = panel_with_inner(600, 300);
  const CellGrid grid = fit_cell_grid(zoom_geometry(0), 8000, panel);
  EXPECT_TRUE(grid.fitted);
  EXPECT_EQ(4, grid.pitch);
  EXPECT_EQ(150, grid.columns);
  EXPECT_EQ(54, grid.rows);
  EXPECT_EQ(222, coreview_needed_height(panel, grid));
  // Centred: half of the intercell space plus the spare width and height.
  EXPECT_EQ(10 + 1, grid.x0);
  EXPECT_EQ(20 + (2 + 300 - 216) / 2, grid.y0);
}

TEST(CoreViewGeometry, ShrinksSpacesBeforeTheBox) {
  struct Case { CellGeometry from; CellGeometry to; };
  const Case cases[] = {
      {{5, 2, 3}, {5, 1, 3}},  // interbox space first, down to 1
      {{5, 1, 3}, {5, 1, 2}},  // then intercell space down to 1
      {{5, 1, 1}, {5, 0, 1}},  // then interbox to 0
      {{5, 0, 1}, {5, 0, 0}},  // then intercell to 0
      {{5, 0, 0}, {4, 0, 1}},  // then a smaller box, intercell back at 1
      {{2, 0, 0}, {1, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(text(c.from));
    CellGeometry g = c.from;
    ASSERT_TRUE(shrink_geometry(&g));
    EXPECT_EQ(text(c.to), text(g));
  }
  CellGeometry smallest{1, 0, 0};
  EXPECT_FALSE(shrink_geometry(&smallest));
  EXPECT_EQ("1/0/0", text(smallest));
}

TEST(CoreViewGeometry, FitsTheLargestGeometryThatFits) {
  struct Case { int zoom; int width; int height; const char* geometry; };
  const Case cases[] = {
      {5, 600, 300, "2/0/0"},    // 3/1/1 .. 2/0/1 are too tall; pitch 4 needs 216
      {5, 600, 1000, "3/1/1"},   // fits as asked: 107 rows of 8
      {9, 600, 300, "2/0/0"},    // from 20/10/16 all the way down
      {0, 600, 100, "1/0/0"},    // pitch 2: 27 rows of 300 cells in 54 pixels
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.zoom) + " " + std::to_string(c.height));
    const CellGrid grid = fit_cell_grid(zoom_geometry(c.zoom), 8000, panel_with_inner(c.width, c.height));
    EXPECT_TRUE(grid.fitted);
    EXPECT_EQ(c.geometry, text(grid.geometry));
  }
}

TEST(CoreViewGeometry, PanelTooSmallForAnyGeometryDoesNotFit) {
  for (const Panel& panel : {panel_with_inner(600, 20), panel_with_inner(1, 500)}) {
    const CellGrid grid = fit_cell_grid(zoom_geometry(3), 8000, panel);
    EXPECT_FALSE(grid.fitted);
    EXPECT_EQ("1/0/0", text(grid.geometry));
  }
}

TEST(CoreViewGeometry, MinimumHeightIsWhatPitchTwoNeeds) {
  Layout layout;
  for (int16_t& border : layout.p.border) border = 2;
  layout.minw = 204;
  // 634 wide: 315 cells per row of pitch 2, 26 rows.
  EXPECT_EQ(4 + 52, coreview_min_height(layout, 634, 8000));
  // Narrower than its own minimum: the minimum width counts.
  EXPECT_EQ(4 + 2 * (8000 + 99) / 100, coreview_min_height(layout, 50, 8000));
  // A core no window can show asks for what the largest window leaves it.
  EXPECT_EQ(LAYOUT_MAX_CORE_VIEW_HEIGHT, coreview_min_height(layout, 634, 1073741824));
}

TEST(CoreViewGeometry, SpareHeightIsGivenBackOnce) {
  Layout layout;
  layout.p = panel_with_inner(600, 300);
  layout.minh = 250;
  CoreGridState state;
  state.requested = zoom_geometry(0);
  state.cell_count = 8000;
  EXPECT_EQ(0, place_core_grid(&layout, &state));
  EXPECT_EQ(222, layout.maxh);
  EXPECT_EQ(222, layout.minh);
  // Placed again at the height it asked for, it accepts.
  layout.p = panel_with_inner(600, 218);
  EXPECT_EQ(1, place_core_grid(&layout, &state));
  EXPECT_EQ(8000, state.visible_cells);
}

TEST(CoreViewGeometry, HugeCoreShowsTheRowsThatFit) {
  Layout layout;
  layout.p = panel_with_inner(100, 40);
  CoreGridState state;
  state.cell_count = 1000000;
  EXPECT_EQ(1, place_core_grid(&layout, &state));
  EXPECT_FALSE(state.grid.fitted);
  EXPECT_EQ(50 * 20, state.visible_cells);
}

TEST(CoreViewGeometry, WithTheLayoutEngineTheTextPanelGetsTheSpareHeight) {
  layout_reset();
  CoreGridState state;
  state.requested = zoom_geometry(0);
  state.cell_count = 8000;
  const StartupLayouts tree = layout_build_startup(2);
  tree.core_view->data = &state;
  tree.core_view->on_size = [](Layout* layout, int width, int) {
    return size_core_grid(layout, width, 8000);
  };
  tree.core_view->on_placed = [](Layout* layout, void* data) {
    return place_core_grid(layout, static_cast<CoreGridState*>(data));
  };
  int width = 640;
  int height = 480;
  ASSERT_EQ(1, layout_window(layout_root(tree.core_view), &width, &height));
  EXPECT_EQ(640, width);
  EXPECT_EQ(480, height);
  // 634 - 4 inner pixels hold 157 cells of pitch 4 in 51 rows.
  EXPECT_EQ(4 + 51 * 4 + 2, tree.core_view->p.r.h);
  EXPECT_EQ(tree.core_view->p.r.y + tree.core_view->p.r.h, tree.status_bar->p.r.y);
  EXPECT_EQ(480 - 1, tree.text_panel->p.r.y + tree.text_panel->p.r.h);
  layout_reset();
}

TEST(CoreViewGeometry, AHugeCoreOrWindowStaysWithinTheLargestWindow) {
  struct Case { int64_t cells; int width, height, want_width, want_height; };
  // The most the core view asks for, plus the panels of two warriors (names,
  // bars, status bar, text panel) and the window's margins.
  const int tallest = LAYOUT_MAX_CORE_VIEW_HEIGHT + 16 + 11 + 16 + 32 + 2;
  const Case cases[] = {
      {1073741824, 640, 480, 578, tallest},  // narrowed to 4190208 pixels
      {8000, 16384, 480, 8192, 480},
      {8000, 65535, 65535, 511, 8192},
      {8000, 30000, 1000, 4190, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.cells << " cells, " << c.width << "x" << c.height);
    layout_reset();
    CoreGridState state;
    state.requested = zoom_geometry(0);
    state.cell_count = c.cells;
    const StartupLayouts tree = layout_build_startup(2);
    tree.core_view->data = &state;
    tree.core_view->on_size = [](Layout* layout, int width, int) {
      return size_core_grid(layout, width, static_cast<CoreGridState*>(layout->data)->cell_count);
    };
    tree.core_view->on_placed = [](Layout* layout, void* data) {
      return place_core_grid(layout, static_cast<CoreGridState*>(data));
    };
    int width = c.width;
    int height = c.height;
    ASSERT_EQ(1, layout_window(layout_root(tree.core_view), &width, &height));
    EXPECT_EQ(c.want_width, width);
    EXPECT_EQ(c.want_height, height);
    // Every panel lies inside the window.
    EXPECT_LE(tree.text_panel->p.r.y + tree.text_panel->p.r.h, height);
  }
  layout_reset();
}

TEST(CycleBarScale, LinesSpanTheBarAsDesigned) {
  const int width = 630;
  const int64_t per_process = processes_per_pixel(width, 8000);
  const int64_t per_cycle = cycles_per_pixel(width, 2, 80000);
  // A full process line reaches nearly across; the cycle line starts near the middle.
  EXPECT_LE(8000 / per_process, width - 1);
  EXPECT_GE(8000 / per_process, width - 20);
  EXPECT_NEAR(width / 2, static_cast<double>(2 * 80000 / per_cycle), 2);
  // Tiny bars and tiny settings still give divisors of at least 1.
  EXPECT_EQ(1, processes_per_pixel(2, 1));
  EXPECT_EQ(1, cycles_per_pixel(630, 1, 1));
  EXPECT_GE(processes_per_pixel(0, 2147483647), 1);
}

}  // namespace
