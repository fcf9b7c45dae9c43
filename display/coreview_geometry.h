// The arithmetic of the core view and the cycle bar, apart from any drawing:
// the cell geometry of each zoom level, how the cells are fitted into the
// panel, and the pixel scales of the bars. No SDL here, so it is tested directly.
#pragma once

#include <cstdint>

#include "display/layout.h"

// One cell is four boxes of box_size, interbox_space apart, with
// intercell_space left empty to its right and below.
struct CellGeometry {
  int box_size = 1;
  int interbox_space = 0;
  int intercell_space = 0;
};

// Width and height of one cell including its spacing.
inline int cell_pitch(const CellGeometry& g) {
  return 2 * g.box_size + g.interbox_space + g.intercell_space;
}

// The geometry asked for by a zoom level; levels outside 0..9 are clamped.
CellGeometry zoom_geometry(int zoom_level);

// Shrinks g by one step: interbox space above 1, then intercell space above 1,
// then interbox 1 to 0, intercell 1 to 0, then a smaller box with intercell 1.
// Returns false, leaving g alone, when it is already box 1 without spaces.
bool shrink_geometry(CellGeometry* g);

// Where the cells of a core lie in a panel.
struct CellGrid {
  CellGeometry geometry;  // in use
  int pitch = 0;
  int columns = 0;        // cells per row
  int rows = 0;           // rows the core needs
  int x0 = 0;             // top-left corner of cell 0 in window pixels
  int y0 = 0;
  bool fitted = false;    // false when even the smallest geometry is too big
};

// Fits cell_count cells into the inner rectangle of panel, starting from
// requested and shrinking until the rows fit; centres the grid.
CellGrid fit_cell_grid(const CellGeometry& requested, int64_t cell_count, const Panel& panel);

// The least height of a core view panel whose layout area is area_width wide:
// the rows the smallest geometry (pitch 2) needs plus the top and bottom
// borders. Capped at LAYOUT_MAX_CORE_VIEW_HEIGHT.
uint16_t coreview_min_height(const Layout& layout, int area_width, int64_t cell_count);

// Height the core view needs for grid: borders, rows and the trailing
// intercell space.
int64_t coreview_needed_height(const Panel& panel, const CellGrid& grid);

// What the core view knows of its cells between placements.
struct CoreGridState {
  CellGeometry requested;      // asked for by ZoomLevel
  int64_t cell_count = 1;      // the core size
  CellGrid grid;               // in use since the last placement
  int64_t visible_cells = 0;   // cells inside the panel: all, unless the core is too big
};

// The core view's on_size: its least height for a pass over an area
// area_width wide; its maximum grows to at least that. Always accepts.
int size_core_grid(Layout* layout, int area_width, int64_t cell_count);

// The core view's on_placed: fits the cells into the placed panel, then
// settles as coreview_settle does.
int place_core_grid(Layout* layout, CoreGridState* state);

// How one placement of the core view ends. It accepts a grid that fills the
// panel (or one that cannot fit at all: cores too big for any window show
// their first rows only). A grid leaving spare height lowers the panel's
// maximum to what it needs and refuses, so that the next pass gives the spare
// height to the panels below.
int coreview_settle(Layout* layout, const CellGrid& grid);

// The pixel scales of the cycle bar for an inner width (at least 2) and a
// battle of warriors warriors.
int64_t processes_per_pixel(int inner_width, int32_t max_processes);
int64_t cycles_per_pixel(int inner_width, int32_t warriors, int32_t cycles);
