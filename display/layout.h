// The window's panel layout: a binary tree of layouts, each a leaf panel that
// draws something or a pair that splits its rectangle between two children.
// The engine measures the tree bottom-up, hands out rectangles top-down, and
// calls each panel through its own callbacks, so it knows nothing of what a
// panel shows and nothing of SDL. Layouts come from a fixed pool of
// LAYOUT_POOL_SIZE; running out, and breaking the tree's invariants, are
// internal errors that end the program.
#pragma once

#include <cstdint>

constexpr int LAYOUT_POOL_SIZE = 40;
constexpr uint16_t LAYOUT_UNBOUNDED = 32767;  // a limit meaning "no limit"
// The largest window laid out: a side the renderer can hold, and an area whose
// frame of 4-byte pixels fits in one 16 MB request to an X server (the most a
// software renderer sends at once) and whose surfaces cost tens of MB, not GB.
// A larger window is brought back to it.
constexpr int LAYOUT_MAX_WINDOW_SIDE = 8192;
constexpr int64_t LAYOUT_MAX_WINDOW_PIXELS = (1 << 22) - 4096;
// The core view asks at most for this height, so that the whole tree fits in
// the largest window; the cells of a core too big for it are not all shown.
constexpr uint16_t LAYOUT_MAX_CORE_VIEW_HEIGHT = LAYOUT_MAX_WINDOW_SIDE - 1024;

// A rectangle in window pixels, laid out like SDL's own.
struct LayoutRect {
  int16_t x = 0;
  int16_t y = 0;
  uint16_t w = 0;
  uint16_t h = 0;
};

// Indexes of Panel::border.
enum BorderSide : int { BORDER_LEFT = 0, BORDER_RIGHT = 1, BORDER_TOP = 2, BORDER_BOTTOM = 3 };

// How a pair divides its rectangle; bit value 2 means side by side.
enum LayoutSplit : uint16_t {
  SPLIT_A_ABOVE = 0,  // a on top, b below
  SPLIT_B_ABOVE = 1,  // b on top, a below
  SPLIT_B_LEFT = 2,   // b left, a right
  SPLIT_A_LEFT = 3,   // a left, b right
};

// The drawable part of a layout.
struct Panel {
  LayoutRect r;       // outer rectangle
  LayoutRect inner;   // r shrunk by the absolute border widths
  // Left, right, top, bottom. A positive width also draws a one-pixel line on
  // that edge; a negative one is blank margin; the absolute value is the margin.
  int16_t border[4] = {0, 0, 0, 0};
  int border_colour = 0;  // palette index of the border lines
};

struct Layout;
// Panel callbacks. A callback left null is skipped; a null on_size or
// on_placed counts as acceptance.
using LayoutSizeFn = int (*)(Layout* layout, int width, int height);  // 0 refuses
using LayoutPlacedFn = int (*)(Layout* layout, void* data);          // 0 refuses
using LayoutDrawFn = void (*)(Layout* layout, void* data);
using LayoutDataFn = void (*)(void* data);

struct Layout {
  Panel p;
  uint16_t minw = 0;                 // limits of the outer rectangle;
  uint16_t maxw = LAYOUT_UNBOUNDED;  // minw <= maxw and minh <= maxh always
  uint16_t minh = 0;
  uint16_t maxh = LAYOUT_UNBOUNDED;
  Layout* parent = nullptr;  // enclosing pair; null for the root
  void* data = nullptr;      // the panel's own state, passed to its callbacks; null for pairs
  // Lets a leaf set its own limits from the size of the area the pass lays out.
  LayoutSizeFn on_size = nullptr;
  // Called once rectangles are assigned; may refuse them.
  LayoutPlacedFn on_placed = nullptr;
  // Draws the panel from scratch, clearing what it showed.
  LayoutDrawFn on_draw = nullptr;
  // Draws the panel again after the screen was lost.
  LayoutDrawFn on_refresh = nullptr;
  // The video mode or the screen surface changed.
  LayoutDataFn on_mode = nullptr;
  // The layout is being freed; releases the panel's own state.
  LayoutDataFn on_destroy = nullptr;
  // Pushes the panel's changed pixels to the screen.
  LayoutDrawFn on_update = nullptr;
  Layout* a = nullptr;  // children of a pair, both null for a leaf; a also links the free pool
  Layout* b = nullptr;
  uint32_t share = 0;   // percentage of the pair's extent along the split that b asks for
  uint16_t split = SPLIT_A_ABOVE;
};

// The screen operations the default callbacks and the border lines use. The
// window installs its SDL versions; tests install recording ones. Until one is
// installed they do nothing.
struct LayoutScreen {
  // Fills rect with palette colour, under the surface lock.
  void (*fill)(const LayoutRect& rect, int colour) = nullptr;
  // Pushes rect to the screen.
  void (*update)(const LayoutRect& rect) = nullptr;
};
void layout_set_screen(const LayoutScreen& screen);

// A fresh layout from the pool: rectangles, borders and colour 0, limits 0 and
// unbounded, no parent, data or children, share 0, split 0, and the default
// callbacks (accepting size and placement, layout_default_draw,
// layout_default_refresh, layout_default_update).
Layout* layout_new();

// Turns leaf a into a pair of a and a new leaf b, which it returns. The pair
// takes a's place in the tree and has no callbacks. b gets border (left,
// right, top, bottom) and border_colour; along the split direction its limits
// are mind and maxd plus its two border widths across that direction (capped
// at LAYOUT_UNBOUNDED); across it b copies a's limits. Splitting a pair, or
// mind > maxd, is an internal error.
Layout* layout_split(Layout* a, uint16_t split, uint32_t share, uint16_t mind, uint16_t maxd,
                     const int16_t border[4], int border_colour);

// Removes a leaf and its enclosing pair; the sibling takes the pair's place.
// The leaf is freed with layout_free. The caller lays the sibling out again in
// the pair's former rectangle.
void layout_remove(Layout* leaf);

// Frees a subtree: children first, each node's on_destroy, then back to the pool.
void layout_free(Layout* layout);

// One complete layout pass over a subtree in the rectangle (x, y, width,
// height): on_size of every node, measuring, placing, on_placed of every node.
// 1 on success; 0 when a panel refuses or the area is below the subtree's
// minimum, leaving rectangles partly assigned.
int layout_run(Layout* layout, int x, int y, int width, int height);

// Tree walks: draw and refresh call parent before children, a before b;
// update and mode_changed call children before parent.
void layout_draw(Layout* layout);
void layout_refresh(Layout* layout);
void layout_update(Layout* layout);
void layout_mode_changed(Layout* layout);

// The root of the tree holding layout.
Layout* layout_root(Layout* layout);

// Lays the whole tree out for a window of *width x *height: the window is at
// least 6 x 2 and at most LAYOUT_MAX_WINDOW_SIDE on a side and
// LAYOUT_MAX_WINDOW_PIXELS in area (a window too large in area is narrowed),
// and the tree gets it less a margin of 3 pixels left and right
// and 1 above and below. A failed pass is retried with the window widened or
// heightened to the tree's measured minimum, at most three passes in all. On
// success returns 1 with the window size to set in *width and *height; returns
// 0 when the third pass fails too (the caller reports the fatal error).
int layout_window(Layout* root, int* width, int* height);

// Draws the one-pixel border lines of a panel in its border colour.
void layout_border_lines(const Layout* layout);

// The default callbacks, for panels that add to them: draw fills the outer
// rectangle with colour 0 and draws the border lines; refresh draws the border
// lines only; update pushes the outer rectangle.
void layout_default_draw(Layout* layout, void* data);
void layout_default_refresh(Layout* layout, void* data);
void layout_default_update(Layout* layout, void* data);

// The panels of the tree built at start-up for a battle of warriors warriors.
struct StartupLayouts {
  Layout* core_view;   // the first layout; borders 2, colour 15
  Layout* cycle_bar;   // above the core view, blank margins of 2
  Layout* names;       // above the cycle bar with one or two warriors, else null
  Layout* status_bar;  // below the core view, one glyph high
  Layout* text_panel;  // text panel 1, below the status bar
};
// Builds the start-up tree from the pool (9 layouts). The panels keep the
// default callbacks; their owners install theirs.
StartupLayouts layout_build_startup(int warriors);

// Layouts left in the pool.
int layout_pool_available();
// Returns every layout to the pool without calling any callback; for a fresh
// start (tests, a new display). Layouts in use become invalid.
void layout_reset();
