/*
 * Keeps a binary tree of panels in a fixed array and turns a window size into one rectangle per
 * node. A pass runs in a strict order: the panels set their limits, measure adds those limits up
 * from the leaves, place divides the area from the root down, and the panels then accept or refuse
 * the result. place relies on the measured limits, and layout_window reads the same limits after a
 * failed pass to see how far the window must grow. Splitting and removing relink nodes and move
 * them between the tree and a free list, which the module shares with the installed screen
 * operations as its state.
 */
#include "display/layout.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/exit.h"

namespace {

// The module's whole state: the pool (set up on first use, lives for the run)
// and the screen operations the default callbacks draw with.
Layout pool[LAYOUT_POOL_SIZE];
// Unused layouts, chained through their a member. Null before set-up and when all are in use,
// which is why pool_ready is kept apart.
Layout* free_list = nullptr;
bool pool_ready = false;
LayoutScreen screen;

// An internal consistency check; no input of the program can make one fail.
void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "Assertion failed: %s\n", what);
  exit_internal_error(STATUS_DISPLAY_ERROR);
}

// Adds in 32 bits before capping, so that "no limit" survives addition: 32767 + 32767 = 65534
// comes back as 32767.
uint16_t capped_sum(uint32_t a, uint32_t b) {
  return static_cast<uint16_t>(std::min<uint32_t>(a + b, LAYOUT_UNBOUNDED));
}

uint16_t magnitude(int16_t width) { return static_cast<uint16_t>(width < 0 ? -width : width); }

void fill(const LayoutRect& rect, int colour) {
  if (screen.fill != nullptr) screen.fill(rect, colour);
}

// Must follow each change of p.r. A panel thinner than its borders gets an empty inner extent
// instead of a wrapped one: width 3 with borders 2 and 2 gives max(0, -1) = 0.
void set_inner(Panel& p) {
  const int left = magnitude(p.border[BORDER_LEFT]);
  const int right = magnitude(p.border[BORDER_RIGHT]);
  const int top = magnitude(p.border[BORDER_TOP]);
  const int bottom = magnitude(p.border[BORDER_BOTTOM]);
  p.inner.x = static_cast<int16_t>(p.r.x + left);
  p.inner.y = static_cast<int16_t>(p.r.y + top);
  p.inner.w = static_cast<uint16_t>(std::max(0, p.r.w - left - right));
  p.inner.h = static_cast<uint16_t>(std::max(0, p.r.h - top - bottom));
}

bool side_by_side(const Layout* pair) { return (pair->split & 2) != 0; }

void set_up_pool() {
  free_list = nullptr;
  // Runs downwards so that the list starts at pool[0].
  for (int i = LAYOUT_POOL_SIZE - 1; i >= 0; --i) {
    pool[i] = Layout{};
    pool[i].a = free_list;
    free_list = &pool[i];
  }
  pool_ready = true;
}

// Children come before their pair, and the first refusal ends the walk, so later panels may keep
// limits from an earlier pass. Every node is given the size of the whole area, not its own part.
int size_all(Layout* lay, int width, int height) {
  if (lay->a != nullptr && !size_all(lay->a, width, height)) return 0;
  if (lay->b != nullptr && !size_all(lay->b, width, height)) return 0;
  return lay->on_size == nullptr || lay->on_size(lay, width, height) != 0;
}

int placed_all(Layout* lay) {
  if (lay->a != nullptr && !placed_all(lay->a)) return 0;
  if (lay->b != nullptr && !placed_all(lay->b)) return 0;
  return lay->on_placed == nullptr || lay->on_placed(lay, lay->data) != 0;
}

// Replaces a pair's limits with those of its children, and leaves a leaf's alone. Along the split
// the children share the extent, so limits add; across it both span the same extent, so the larger
// counts. Stacked panels with minimum heights 16 and 32 need 48, but with minimum widths 204 and 2
// just 204.
void measure(Layout* pair) {
  if (pair->a == nullptr && pair->b == nullptr) return;
  check(pair->a != nullptr && pair->b != nullptr, "pair->a && pair->b");
  Layout* a = pair->a;
  Layout* b = pair->b;
  measure(a);
  measure(b);
  if (side_by_side(pair)) {
    pair->minw = capped_sum(a->minw, b->minw);
    pair->maxw = capped_sum(a->maxw, b->maxw);
    pair->minh = std::max(a->minh, b->minh);
    pair->maxh = std::max(a->maxh, b->maxh);
  } else {
    pair->minw = std::max(a->minw, b->minw);
    pair->maxw = std::max(a->maxw, b->maxw);
    pair->minh = capped_sum(a->minh, b->minh);
    pair->maxh = capped_sum(a->maxh, b->maxh);
  }
  // Holds whenever it holds for both children, since capped sums and maxima keep the order.
  check(pair->minw <= pair->maxw, "pair->minw <= pair->maxw");
  check(pair->minh <= pair->maxh, "pair->minh <= pair->maxh");
}

// Needs low <= high, as std::clamp is undefined otherwise.
uint16_t clamp_to(uint32_t extent, uint16_t low, uint16_t high) {
  return static_cast<uint16_t>(std::clamp<uint32_t>(extent, low, high));
}

// Places the subtree at (x, y, w, h); the second child of each pair is taken
// by the loop rather than by recursion.
void place(Layout* pair, int x, int y, uint32_t w, uint32_t h) {
  for (;;) {
    check(w >= pair->minw, "w >= pair->minw");
    check(h >= pair->minh, "h >= pair->minh");
    // Space beyond the subtree's maximum is left uncovered at the right or bottom.
    w = std::min<uint32_t>(w, pair->maxw);
    h = std::min<uint32_t>(h, pair->maxh);
    pair->p.r = LayoutRect{static_cast<int16_t>(x), static_cast<int16_t>(y),
                           static_cast<uint16_t>(w), static_cast<uint16_t>(h)};
    set_inner(pair->p);
    Layout* a = pair->a;
    Layout* b = pair->b;
    if (a == nullptr || b == nullptr) return;

    // From here the split direction is abstracted away: extent and the four limits are widths for
    // a side-by-side pair and heights for a stacked one.
    const bool across = side_by_side(pair);
    const uint32_t extent = across ? w : h;
    const uint32_t a_min = across ? a->minw : a->minh;
    const uint32_t a_max = across ? a->maxw : a->maxh;
    const uint32_t b_min = across ? b->minw : b->minh;
    const uint32_t b_max = across ? b->maxw : b->maxh;
    uint32_t a_gets = 0;
    uint32_t b_gets = 0;
    if (a_max + b_max < extent) {
      a_gets = a_max;
      b_gets = b_max;
    } else {
      // 64-bit product: a share above 100 must not wrap
      const uint32_t want =
          static_cast<uint32_t>(std::min<uint64_t>(uint64_t{extent} * pair->share / 100, b_max));
      // b's claim is its share or its minimum, whichever is larger, and a takes what is left up to
      // its own maximum. With extent 200, share 30 and b_min 10, b claims 60 and a may have 140;
      // if a_max is 100, a stops there and b ends up with 100.
      const uint32_t rest = std::min(extent - std::min(extent, std::max(b_min, want)), a_max);
      // a's minimum outranks b's share. b still keeps its own minimum, because the extent is at
      // least the sum of both.
      a_gets = std::max(a_min, rest);
      b_gets = extent - std::min(extent, a_gets);
    }
    if (across) {
      a->p.r.w = static_cast<uint16_t>(a_gets);
      b->p.r.w = static_cast<uint16_t>(b_gets);
      // In the other direction each child is fitted by itself, so a child with a small maximum
      // leaves a gap beside its sibling.
      a->p.r.h = clamp_to(h, a->minh, a->maxh);
      b->p.r.h = clamp_to(h, b->minh, b->maxh);
    } else {
      a->p.r.h = static_cast<uint16_t>(a_gets);
      b->p.r.h = static_cast<uint16_t>(b_gets);
      a->p.r.w = clamp_to(w, a->minw, a->maxw);
      b->p.r.w = clamp_to(w, b->minw, b->maxw);
    }
    check(a->p.r.w >= a->minw, "a->p.r.w >= a->minw");
    check(a->p.r.w <= a->maxw, "a->p.r.w <= a->maxw");
    check(b->p.r.w >= b->minw, "b->p.r.w >= b->minw");
    check(b->p.r.w <= b->maxw, "b->p.r.w <= b->maxw");
    check(a->p.r.h >= a->minh, "a->p.r.h >= a->minh");
    check(a->p.r.h <= a->maxh, "a->p.r.h <= a->maxh");
    check(b->p.r.h >= b->minh, "b->p.r.h >= b->minh");
    check(b->p.r.h <= b->maxh, "b->p.r.h <= b->maxh");
    check(a->p.r.w <= w, "a->p.r.w <= w");
    check(b->p.r.w <= w, "b->p.r.w <= w");
    check(a->p.r.h <= h, "a->p.r.h <= h");
    check(b->p.r.h <= h, "b->p.r.h <= h");
    if (across) {
      check(a->p.r.w + b->p.r.w <= w, "a->p.r.w + b->p.r.w <= w");
    } else {
      check(a->p.r.h + b->p.r.h <= h, "a->p.r.h + b->p.r.h <= h");
    }

    // Both children start at the pair's corner, and the one that comes second is moved by the size
    // its sibling was given.
    int ax = x, ay = y, bx = x, by = y;
    switch (pair->split & 3) {
      case SPLIT_A_ABOVE: by = y + a->p.r.h; break;
      case SPLIT_B_ABOVE: ay = y + b->p.r.h; break;
      case SPLIT_B_LEFT: ax = x + b->p.r.w; break;
      case SPLIT_A_LEFT: bx = x + a->p.r.w; break;
    }
    a->p.r.x = static_cast<int16_t>(ax);
    a->p.r.y = static_cast<int16_t>(ay);
    b->p.r.x = static_cast<int16_t>(bx);
    b->p.r.y = static_cast<int16_t>(by);
    set_inner(a->p);
    set_inner(b->p);
    place(a, ax, ay, a->p.r.w, a->p.r.h);
    pair = b;
    x = bx;
    y = by;
    w = b->p.r.w;
    h = b->p.r.h;
  }
}

}  // namespace

void layout_set_screen(const LayoutScreen& ops) { screen = ops; }

Layout* layout_new() {
  if (!pool_ready) set_up_pool();
  Layout* lay = free_list;
  // An empty pool ends the program here, so callers need no null test.
  check(lay != nullptr, "lay && \"Ran out of layouts.\"");
  // The link has to be read before the reset below clears it.
  free_list = lay->a;
  *lay = Layout{};
  lay->on_draw = layout_default_draw;
  lay->on_refresh = layout_default_refresh;
  lay->on_update = layout_default_update;
  return lay;
}

// Uses two layouts, one for b and one for the pair. a keeps its address, so pointers to it stay
// good, but splitting the root puts a new root above it; layout_root finds that one.
Layout* layout_split(Layout* a, uint16_t split, uint32_t share, uint16_t mind, uint16_t maxd,
                     const int16_t border[4], int border_colour) {
  check(!a->a && !a->b, "!a->a && !a->b && \"Can't split a pair layout.\"");
  check(mind <= maxd, "mind <= maxd");
  check(a->minw <= a->maxw, "a->minw <= a->maxw");
  check(a->minh <= a->maxh, "a->minh <= a->maxh");
  Layout* b = layout_new();
  Layout* pair = layout_new();
  // With the default callbacks a pair would clear and push its whole rectangle on top of what its
  // children do.
  pair->on_draw = nullptr;
  pair->on_refresh = nullptr;
  pair->on_update = nullptr;
  for (int side = 0; side < 4; ++side) b->p.border[side] = border[side];
  b->p.border_colour = border_colour;

  // Read before a->parent is redirected to the pair. Null means that the pair becomes the root.
  Layout* parent = a->parent;
  pair->a = a;
  pair->b = b;
  a->parent = pair;
  b->parent = pair;
  pair->parent = parent;
  if (parent != nullptr) {
    if (parent->a == a) {
      parent->a = pair;
    } else {
      check(parent->b == a, "parent->b == a");
      parent->b = pair;
    }
  }
  pair->split = split;
  pair->share = share;

  // Border signs don't matter here: mind 5 with margins of -2 and -2 gives a minimum of 9. The
  // limits copied from a are those of this moment; later changes to a don't reach b.
  if ((split & 2) != 0) {
    const uint32_t borders = magnitude(border[BORDER_LEFT]) + magnitude(border[BORDER_RIGHT]);
    b->minw = capped_sum(mind, borders);
    b->maxw = capped_sum(maxd, borders);
    b->minh = a->minh;
    b->maxh = a->maxh;
  } else {
    const uint32_t borders = magnitude(border[BORDER_TOP]) + magnitude(border[BORDER_BOTTOM]);
    b->minh = capped_sum(mind, borders);
    b->maxh = capped_sum(maxd, borders);
    b->minw = a->minw;
    b->maxw = a->maxw;
  }
  return b;
}

// The root can't be removed this way, since a leaf without an enclosing pair fails the check.
void layout_remove(Layout* leaf) {
  Layout* pair = leaf->parent;
  check(pair != nullptr, "leaf->parent");
  Layout* sibling = pair->a == leaf ? pair->b : pair->a;
  Layout* grandparent = pair->parent;
  sibling->parent = grandparent;
  if (grandparent != nullptr) {
    if (grandparent->a == pair) {
      grandparent->a = sibling;
    } else {
      check(grandparent->b == pair, "grandparent->b == parent");
      grandparent->b = sibling;
    }
  }
  // The pair is returned by hand because layout_free would descend into the sibling, which stays
  // in use. Its other members keep their old values until layout_new resets them.
  if (pair->on_destroy != nullptr) pair->on_destroy(pair->data);
  pair->a = free_list;
  pair->b = nullptr;
  free_list = pair;
  leaf->parent = nullptr;
  layout_free(leaf);
}

// Takes a root or a detached subtree: the parent's link to lay isn't cleared. lay must be in use,
// because in a free layout a is the pool link and the walk would follow it.
void layout_free(Layout* lay) {
  if (lay == nullptr) return;
  layout_free(lay->a);
  layout_free(lay->b);
  if (lay->on_destroy != nullptr) lay->on_destroy(lay->data);
  *lay = Layout{};
  lay->a = free_list;
  free_list = lay;
}

// on_size may change limits, so it runs before measure. When the area is too small the measured
// minimum stays in lay for the caller to read.
int layout_run(Layout* lay, int x, int y, int width, int height) {
  if (!size_all(lay, width, height)) return 0;
  measure(lay);
  if (width < 0 || height < 0 || width < lay->minw || height < lay->minh) return 0;
  place(lay, x, y, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
  return placed_all(lay);
}

// Parents go first because a panel's draw may clear its whole rectangle, which would wipe children
// already drawn.
void layout_draw(Layout* lay) {
  if (lay == nullptr) return;
  if (lay->on_draw != nullptr) lay->on_draw(lay, lay->data);
  layout_draw(lay->a);
  layout_draw(lay->b);
}

void layout_refresh(Layout* lay) {
  if (lay == nullptr) return;
  if (lay->on_refresh != nullptr) lay->on_refresh(lay, lay->data);
  layout_refresh(lay->a);
  layout_refresh(lay->b);
}

void layout_update(Layout* lay) {
  if (lay == nullptr) return;
  layout_update(lay->a);
  layout_update(lay->b);
  if (lay->on_update != nullptr) lay->on_update(lay, lay->data);
}

void layout_mode_changed(Layout* lay) {
  if (lay == nullptr) return;
  layout_mode_changed(lay->a);
  layout_mode_changed(lay->b);
  if (lay->on_mode != nullptr) lay->on_mode(lay->data);
}

Layout* layout_root(Layout* lay) {
  while (lay->parent != nullptr) lay = lay->parent;
  return lay;
}

int layout_window(Layout* root, int* width, int* height) {
  // The widest window of a height that keeps within the area bound.
  const auto widest = [](int window_h) {
    return static_cast<int>(
        std::min<int64_t>(LAYOUT_MAX_WINDOW_SIDE, LAYOUT_MAX_WINDOW_PIXELS / window_h));
  };
  // Height is settled first, as it bounds the width: 1024 high allows 4190208 / 1024 = 4092 wide.
  // The lower limit of 2 also keeps the division away from zero.
  int window_h = std::clamp(*height, 2, LAYOUT_MAX_WINDOW_SIDE);
  int window_w = std::clamp(*width, 6, widest(window_h));
  int area_w = window_w - 6;
  int area_h = window_h - 2;
  // More than one retry is useful because on_size sees the new size and may answer with different
  // minimums.
  for (int pass = 0; pass < 3; ++pass) {
    if (pass > 0) {
      // Grow the window to the tree's measured minimum where it falls short.
      if (window_w <= root->minw + 6) {
        area_w = root->minw;
        window_w = root->minw + 6;
      }
      if (window_h <= root->minh + 2) {
        area_h = root->minh;
        // For example, a 2000 x 1000 window whose tree needs 2998 rows becomes 3000 high, and the
        // area bound then narrows it to 1396.
        window_h = root->minh + 2;
        // Taller, it may pass the area bound: narrow it, not below the minimum.
        const int narrowed = std::max(widest(window_h), root->minw + 6);
        if (window_w > narrowed) {
          window_w = narrowed;
          area_w = window_w - 6;
        }
      }
    }
    if (layout_run(root, 3, 1, area_w, area_h)) {
      *width = window_w;
      *height = window_h;
      return 1;
    }
  }
  return 0;
}

void layout_border_lines(const Layout* lay) {
  const LayoutRect& r = lay->p.r;
  const int16_t* border = lay->p.border;
  const int colour = lay->p.border_colour;
  if (border[BORDER_LEFT] > 0 && r.h != 0) fill(LayoutRect{r.x, r.y, 1, r.h}, colour);
  // Width 0 must be skipped, or the line would land one pixel left of the panel; the bottom line
  // has the same condition for height.
  if (border[BORDER_RIGHT] > 0 && r.w != 0 && r.h != 0) {
    fill(LayoutRect{static_cast<int16_t>(r.x + r.w - 1), r.y, 1, r.h}, colour);
  }
  if (border[BORDER_TOP] > 0 && r.w != 0) fill(LayoutRect{r.x, r.y, r.w, 1}, colour);
  if (border[BORDER_BOTTOM] > 0 && r.w != 0 && r.h != 0) {
    fill(LayoutRect{r.x, static_cast<int16_t>(r.y + r.h - 1), r.w, 1}, colour);
  }
}

void layout_default_draw(Layout* lay, void*) {
  fill(lay->p.r, 0);
  layout_border_lines(lay);
}

void layout_default_refresh(Layout* lay, void*) { layout_border_lines(lay); }

void layout_default_update(Layout* lay, void*) {
  if (screen.update != nullptr) screen.update(lay->p.r);
}

// The order of splits fixes the order on screen, from the top: names, cycle bar, core view, status
// bar, text panel.
StartupLayouts layout_build_startup(int warriors) {
  const int16_t framed[4] = {2, 2, 2, 2};
  const int16_t margins[4] = {-2, -2, -2, -2};
  const int16_t none[4] = {0, 0, 0, 0};
  // Two warriors give 7 rows, and the margins make the bar 11 high. The clamp keeps the result
  // within 16 bits.
  const uint16_t bars = static_cast<uint16_t>(2 * std::clamp(warriors, 0, 1000) + 3);
  StartupLayouts tree{};
  tree.core_view = layout_new();
  for (int side = 0; side < 4; ++side) tree.core_view->p.border[side] = framed[side];
  tree.core_view->p.border_colour = 15;
  // Set before the first split, which copies the width limits. It leaves 200 columns inside the
  // borders, while a height of 4 is borders alone.
  tree.core_view->minw = 204;
  tree.core_view->minh = 4;
  tree.cycle_bar = layout_split(tree.core_view, SPLIT_B_ABOVE, 0, bars, bars, margins, 15);
  // Replaces the 204 copied from the core view; names, split off next, copies this 2.
  tree.cycle_bar->minw = 2;
  tree.names = nullptr;
  if (warriors < 3) {
    tree.names = layout_split(tree.cycle_bar, SPLIT_B_ABOVE, 0, 16, 16, none, 0);
  }
  tree.status_bar = layout_split(tree.core_view, SPLIT_A_ABOVE, 0, 16, 16, none, 0);
  // With every share 0, spare height goes to the core view. For two warriors and an area 478 high:
  // names 16, cycle bar 11, core view 403, status bar 16, text panel 32.
  tree.text_panel = layout_split(tree.status_bar, SPLIT_A_ABOVE, 0, 32, LAYOUT_UNBOUNDED, none, 0);
  return tree;
}

int layout_pool_available() {
  if (!pool_ready) set_up_pool();
  int count = 0;
  for (const Layout* lay = free_list; lay != nullptr; lay = lay->a) ++count;
  return count;
}

// The installed screen operations are kept.
void layout_reset() { set_up_pool(); }
