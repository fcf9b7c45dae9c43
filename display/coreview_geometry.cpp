/*
 * Works out how large core cells are drawn, how their grid sits in its panel, and the scales of
 * the bar lines. Sizing gives the panel a minimum height for its width; placing then shrinks the
 * geometry until the cells fit and may lower the panel's height limits to what the grid needs. The
 * requested geometry stays unchanged, so each placing starts again from it.
 */
#include "display/coreview_geometry.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace {

// Box size, interbox space and intercell space of each zoom level.
constexpr std::array<CellGeometry, 10> ZOOM_TABLE = {{
    {1, 0, 2}, {1, 0, 2}, {1, 0, 3}, {2, 0, 2}, {3, 0, 1},
    {3, 1, 1}, {4, 0, 1}, {5, 2, 3}, {10, 5, 8}, {20, 10, 16},
}};

int vertical_borders(const Panel& panel) {
  return std::abs(panel.border[BORDER_TOP]) + std::abs(panel.border[BORDER_BOTTOM]);
}

int horizontal_borders(const Panel& panel) {
  return std::abs(panel.border[BORDER_LEFT]) + std::abs(panel.border[BORDER_RIGHT]);
}

}  // namespace

CellGeometry zoom_geometry(int zoom_level) {
  return ZOOM_TABLE[std::clamp<int>(zoom_level, 0, ZOOM_TABLE.size() - 1)];
}

// Takes one step towards smaller cells, giving up spacing before box size; false means box 1 with
// no spacing is reached. For example {5, 2, 3} goes through {5, 1, 3}, {5, 1, 2}, {5, 1, 1}, {5,
// 0, 1} and {5, 0, 0} to {4, 0, 1}.
bool shrink_geometry(CellGeometry* g) {
  if (g->interbox_space > 1) {
    --g->interbox_space;
  } else if (g->intercell_space > 1) {
    --g->intercell_space;
  } else if (g->interbox_space == 1) {
    g->interbox_space = 0;
  } else if (g->intercell_space == 1) {
    g->intercell_space = 0;
  } else if (g->box_size >= 2) {
    --g->box_size;
    g->intercell_space = 1;
  } else {
    return false;
  }
  return true;
}

CellGrid fit_cell_grid(const CellGeometry& requested, int64_t cell_count, const Panel& panel) {
  const int width = panel.inner.w;
  const int height = panel.inner.h;
  CellGrid grid;
  grid.geometry = requested;
  int64_t rows = 0;
  for (;;) {
    const int pitch = cell_pitch(grid.geometry);
    const int columns = width / pitch;
    // A panel narrower than one cell holds no column at all.
    if (columns > 0) {
      // Rounds up so that a part-filled last row counts: 8000 cells in 300 columns need 27 rows.
      rows = (cell_count + columns - 1) / columns;
      if (int64_t{pitch} * rows <= height) {
        grid.fitted = true;
        break;
      }
    }
    if (!shrink_geometry(&grid.geometry)) break;
  }
  grid.pitch = cell_pitch(grid.geometry);
  grid.columns = width / grid.pitch;
  if (grid.columns > 0) rows = (cell_count + grid.columns - 1) / grid.columns;
  grid.rows = static_cast<int>(std::min<int64_t>(rows, INT32_MAX));
  const int spacing = grid.geometry.intercell_space;
  grid.x0 = panel.inner.x + (spacing + width % grid.pitch) / 2;
  // A grid taller than the panel starts at its top.
  const int64_t spare = std::max<int64_t>(0, height - int64_t{grid.pitch} * grid.rows);
  grid.y0 = panel.inner.y + static_cast<int>((spacing + spare) / 2);
  return grid;
}

uint16_t coreview_min_height(const Layout& layout, int area_width, int64_t cell_count) {
  const int usable = std::max(area_width, int{layout.minw}) - horizontal_borders(layout.p);
  // Reckons with two pixels per cell each way, so 600 usable pixels hold 300 cells a row.
  const int64_t per_row = std::max(1, usable / 2);
  const int64_t height =
      vertical_borders(layout.p) + 2 * (cell_count + per_row - 1) / per_row;
  return static_cast<uint16_t>(std::min<int64_t>(height, LAYOUT_MAX_CORE_VIEW_HEIGHT));
}

int64_t coreview_needed_height(const Panel& panel, const CellGrid& grid) {
  return vertical_borders(panel) + int64_t{grid.pitch} * grid.rows +
         grid.geometry.intercell_space;
}

int coreview_settle(Layout* layout, const CellGrid& grid) {
  const int64_t needed = coreview_needed_height(layout->p, grid);
  // needed includes the borders, so a panel laid out again at that height has no more inner height
  // than needed and is accepted with 1.
  if (!grid.fitted || needed >= layout->p.inner.h) return 1;
  const uint16_t height = static_cast<uint16_t>(needed);
  layout->maxh = height;
  // Keeps minh from exceeding the maxh just lowered.
  if (layout->minh > height) layout->minh = height;
  return 0;
}

int64_t processes_per_pixel(int inner_width, int32_t max_processes) {
  // At least 2, so that width - 1 cannot be a zero divisor.
  const int64_t width = std::max(inner_width, 2);
  return std::max<int64_t>(1, (int64_t{max_processes} + width - 2) / (width - 1));
}

int64_t cycles_per_pixel(int inner_width, int32_t warriors, int32_t cycles) {
  const int64_t width = std::max(inner_width, 2);
  // The doubled total makes a full cycle line take at most about half the width: 2 warriors of
  // 80000 cycles in 600 pixels give 535 cycles per pixel, a line of some 300 pixels.
  return std::max<int64_t>(1, (width - 2 + 2 * int64_t{warriors} * cycles) / (width - 1));
}

int size_core_grid(Layout* layout, int area_width, int64_t cell_count) {
  layout->minh = coreview_min_height(*layout, area_width, cell_count);
  if (layout->maxh < layout->minh) layout->maxh = layout->minh;
  return 1;
}

int place_core_grid(Layout* layout, CoreGridState* state) {
  state->grid = fit_cell_grid(state->requested, state->cell_count, layout->p);
  const CellGrid& grid = state->grid;
  // Rows past the panel's bottom (a core too big for any window) are not drawn.
  const int64_t bottom = int64_t{layout->p.inner.y} + layout->p.inner.h;
  const int64_t visible_rows = grid.pitch > 0 ? (bottom - grid.y0) / grid.pitch : 0;
  // Counts whole rows only; the upper clamp leaves out the empty places of a part-filled last row.
  state->visible_cells = std::clamp<int64_t>(visible_rows * grid.columns, 0, state->cell_count);
  return coreview_settle(layout, grid);
}
