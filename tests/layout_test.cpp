/*
 * Builds small trees of layouts, runs them into given rectangles and compares the results as text.
 * A leaf is split into a pair with two children; a run measures the limits from the children
 * upwards, then places them, and a callback may refuse the result. The layout pool and the screen
 * callbacks are global, so the fixture resets them around each test. Recording callbacks append to
 * one shared log, which lets the tests check the order of drawing, refreshing, updating and
 * destroying as well as the geometry.
 */
#include "display/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int16_t NO_BORDER[4] = {0, 0, 0, 0};

// Every call the tree walks and the default callbacks make, in order.
std::vector<std::string> calls;

// Gives "x,y wxh", the form used for all expected rectangles, so that a mismatch is readable in
// the failure output.
std::string rect_text(const LayoutRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

void record_fill(const LayoutRect& r, int colour) {
  calls.push_back(std::string("fill ") + rect_text(r) + " c" + std::to_string(colour));
}
void record_update(const LayoutRect& r) { calls.push_back(std::string("update ") + rect_text(r)); }

// Null data logs as "pair", so a recording callback that runs on an unnamed layout shows up as an
// unexpected entry.
const char* tag(void* data) { return data == nullptr ? "pair" : static_cast<const char*>(data); }
void note_draw(Layout*, void* data) { calls.push_back(std::string("draw ") + tag(data)); }
void note_refresh(Layout*, void* data) { calls.push_back(std::string("refresh ") + tag(data)); }
void note_update(Layout*, void* data) { calls.push_back(std::string("update ") + tag(data)); }
void note_mode(void* data) { calls.push_back(std::string("mode ") + tag(data)); }
void note_destroy(void* data) { calls.push_back(std::string("destroy ") + tag(data)); }

// Replaces the callbacks with recorders that log the given text. The layout keeps only the
// pointer, so the text must outlive it; the const_cast is needed because data is a void pointer,
// and tag only reads it.
void name(Layout* lay, const char* text) {
  lay->data = const_cast<char*>(text);
  lay->on_draw = note_draw;
  lay->on_refresh = note_refresh;
  lay->on_update = note_update;
  lay->on_mode = note_mode;
  lay->on_destroy = note_destroy;
}

// A core view that, like the real one, gives back height it does not need: it
// lowers its maximum to 222 and refuses the first placement that is taller.
int shrink_to_222(Layout* lay, void*) {
  // The second placement respects the lowered maximum, so it ends here with success.
  if (lay->p.r.h <= 222) return 1;
  lay->maxh = 222;
  // A minimum above the new maximum would leave limits that no height can satisfy.
  if (lay->minh > 222) lay->minh = 222;
  return 0;
}

int refuse(Layout*, void*) { return 0; }
int refuse_size(Layout*, int, int) { return 0; }

// Gives each test a full pool, an empty log and a recording screen.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layout_reset();
    // Clearing after the reset leaves the log empty even if the reset itself were to log
    // something.
    calls.clear();
    layout_set_screen(LayoutScreen{record_fill, record_update});
  }
  // Removes the recorders so that they do not stay installed in the global screen after the test.
  void TearDown() override { layout_set_screen(LayoutScreen{}); }

  // A leaf a split side by side or above one another; returns the pair.
  Layout* pair_of(Layout** a, Layout** b, uint16_t split, uint32_t share) {
    *a = layout_new();
    *b = layout_split(*a, split, share, 0, LAYOUT_UNBOUNDED, NO_BORDER, 0);
    // The split creates the pair above both leaves, so it can be reached from either one. One call
    // therefore takes three layouts from the pool.
    return (*a)->parent;
  }
};

// The share is the percentage that b gets, rounded down: 50 percent of 101 gives b 50 and a 51.
// The result is then held to the limits of both children. With share 0 and a maximum of 10 for a,
// b starts at its minimum of 7, a can take only 10 of the other 33, and b ends with 30.
TEST_F(LayoutTest, PlacesChildrenByLimitsAndShare) {
  struct Case {
    const char* what;
    uint16_t split;
    uint32_t share;
    uint16_t a_max, b_max;  // along the split
    int extent;
    const char* a_rect;
    const char* b_rect;
  };
  // Extents are measured from the origin 10,20. When both maxima are small, 100 each in 300, the
  // last 100 columns belong to neither child.
  const Case cases[] = {
      {"both maxima fit: the rest stays empty", SPLIT_A_LEFT, 50, 100, 100, 300, "10,20 100x40",
       "110,20 100x40"},
      {"share 50 of an odd width", SPLIT_A_LEFT, 50, LAYOUT_UNBOUNDED, LAYOUT_UNBOUNDED, 101,
       "10,20 51x40", "61,20 50x40"},
      {"b left of a", SPLIT_B_LEFT, 50, LAYOUT_UNBOUNDED, LAYOUT_UNBOUNDED, 101, "60,20 51x40",
       "10,20 50x40"},
      {"share 0 gives b its minimum", SPLIT_A_ABOVE, 0, LAYOUT_UNBOUNDED, LAYOUT_UNBOUNDED, 40,
       "10,20 300x33", "10,53 300x7"},
      {"b above a", SPLIT_B_ABOVE, 0, LAYOUT_UNBOUNDED, LAYOUT_UNBOUNDED, 40, "10,27 300x33",
       "10,20 300x7"},
      {"what a cannot take goes back to b", SPLIT_A_ABOVE, 0, 10, LAYOUT_UNBOUNDED, 40,
       "10,20 300x10", "10,30 300x30"},
      {"b asks for more than its maximum", SPLIT_A_LEFT, 90, LAYOUT_UNBOUNDED, 20, 100,
       "10,20 80x40", "90,20 20x40"},
      {"share above 100 is capped by the extent", SPLIT_A_LEFT, 400, LAYOUT_UNBOUNDED,
       LAYOUT_UNBOUNDED, 100, "10,20 0x40", "10,20 100x40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layout_reset();
    Layout* a;
    Layout* b;
    Layout* pair = pair_of(&a, &b, c.split, c.share);
    // The bit of value 2 is set in the side by side splits and clear in the ones above each other,
    // so it tells whether the widths or the heights are under test.
    const bool across = (c.split & 2) != 0;
    if (across) {
      a->maxw = c.a_max;
      b->maxw = c.b_max;
    } else {
      a->maxh = c.a_max;
      b->maxh = c.b_max;
      // With share 0 this minimum is all b gets at first, which is why 40 rows divide into 33 and
      // 7.
      b->minh = 7;
    }
    const int w = across ? c.extent : 300;
    const int h = across ? 40 : c.extent;
    ASSERT_EQ(1, layout_run(pair, 10, 20, w, h));
    EXPECT_EQ(c.a_rect, rect_text(a->p.r));
    EXPECT_EQ(c.b_rect, rect_text(b->p.r));
  }
}

// Along the split the limits of the children add up; across it the pair takes the larger minimum,
// 8 of 5 and 8, and the larger maximum, 50 of 50 and 40.
TEST_F(LayoutTest, MeasuresPairsFromTheirChildren) {
  Layout* a;
  Layout* b;
  Layout* pair = pair_of(&a, &b, SPLIT_A_LEFT, 50);
  a->minw = 30;
  a->maxw = 32000;
  a->minh = 5;
  a->maxh = 50;
  b->minw = 20;
  b->maxw = 1000;
  b->minh = 8;
  b->maxh = 40;
  // The run fails, yet the limits checked next are already filled in, because measuring comes
  // before the size check.
  EXPECT_EQ(0, layout_run(pair, 0, 0, 49, 100));  // narrower than 30 + 20
  EXPECT_EQ(50, pair->minw);
  EXPECT_EQ(LAYOUT_UNBOUNDED, pair->maxw);  // 33000 capped
  EXPECT_EQ(8, pair->minh);
  EXPECT_EQ(50, pair->maxh);
  EXPECT_EQ(0, layout_run(pair, 0, 0, 100, 7));  // lower than the taller minimum
  ASSERT_EQ(1, layout_run(pair, 0, 0, 100, 100));
  // the pair takes at most its maximum height; across the split each child is
  // clamped to its own limits
  EXPECT_EQ("0,0 100x50", rect_text(pair->p.r));
  // Both children are offered the pair's 50 rows. b stops at its maximum of 40, which leaves 10
  // rows below it empty.
  EXPECT_EQ(50, a->p.r.h);
  EXPECT_EQ(40, b->p.r.h);
}

// The sides are ordered left, right, top, bottom, and the sign does not affect the space they
// take: the width is 100 - 2 - 3 = 95 and the height 50 - 1 - 4 = 45.
TEST_F(LayoutTest, InnerRectangleUsesBorderMagnitudes) {
  Layout* lay = layout_new();
  const int16_t border[4] = {2, -3, -1, 4};
  for (int side = 0; side < 4; ++side) lay->p.border[side] = border[side];
  ASSERT_EQ(1, layout_run(lay, 10, 20, 100, 50));
  EXPECT_EQ("12,21 95x45", rect_text(lay->p.inner));
  // The sides need 5 in each direction but only 4x3 is there. The size stops at 0 instead of going
  // negative, while the origin still moves by the left and top sides.
  ASSERT_EQ(1, layout_run(lay, 10, 20, 4, 3));  // the borders take everything
  EXPECT_EQ("12,21 0x0", rect_text(lay->p.inner));
}

// The limits passed to a split are for the content, so the borders along the split are added: 7 +
// 3 + 3 = 13. Across the split the new leaf copies the limits of the old one, with no borders
// added.
TEST_F(LayoutTest, SplitGivesTheNewLeafLimitsWithItsBorders) {
  Layout* a = layout_new();
  a->minw = 204;
  a->maxw = 900;
  a->minh = 4;
  const int16_t margins[4] = {-2, -2, -3, -3};
  Layout* b = layout_split(a, SPLIT_B_ABOVE, 0, 7, 7, margins, 15);
  EXPECT_EQ(13, b->minh);
  EXPECT_EQ(13, b->maxh);
  EXPECT_EQ(204, b->minw);  // copied across the split
  EXPECT_EQ(900, b->maxw);
  EXPECT_EQ(15, b->p.border_colour);
  EXPECT_EQ(-3, b->p.border[BORDER_TOP]);

  Layout* c = layout_split(b, SPLIT_A_LEFT, 0, 32767, 32767, margins, 0);
  EXPECT_EQ(LAYOUT_UNBOUNDED, c->minw);  // 32767 + 4 capped
  EXPECT_EQ(LAYOUT_UNBOUNDED, c->maxw);
  EXPECT_EQ(13, c->minh);

  // Splitting b put a new pair above it, so its parent is no longer the pair it shared with a.
  Layout* pair = b->parent;
  EXPECT_EQ(b, pair->a);
  EXPECT_EQ(c, pair->b);
  EXPECT_EQ(a->parent, pair->parent);
  EXPECT_EQ(pair, a->parent->b);  // took b's place in the old parent
  // A pair has no drawing or updating callback of its own; that work is left to its leaves.
  EXPECT_EQ(nullptr, pair->on_draw);
  EXPECT_EQ(nullptr, pair->on_update);
}

TEST_F(LayoutTest, SplittingAPairIsAnInternalError) {
  Layout* a;
  Layout* b;
  Layout* pair = pair_of(&a, &b, SPLIT_A_LEFT, 50);
  // The statement runs in a child process, so its exit does not end the test program. The last
  // argument is a pattern matched against what the child writes to stderr.
  EXPECT_EXIT(layout_split(pair, SPLIT_A_LEFT, 50, 0, 10, NO_BORDER, 0),
              ::testing::ExitedWithCode(1), "Can't split a pair layout.");
}

TEST_F(LayoutTest, PoolRunsOutAfterFortyAndTakesFreedLayoutsBack) {
  EXPECT_EQ(LAYOUT_POOL_SIZE, layout_pool_available());
  Layout* a;
  Layout* b;
  Layout* pair = pair_of(&a, &b, SPLIT_A_LEFT, 50);
  EXPECT_EQ(LAYOUT_POOL_SIZE - 3, layout_pool_available());
  // Freeing a pair frees its whole subtree, so all three layouts return to the pool.
  layout_free(pair);
  EXPECT_EQ(LAYOUT_POOL_SIZE, layout_pool_available());
  for (int i = 0; i < LAYOUT_POOL_SIZE; ++i) ASSERT_NE(nullptr, layout_new());
  // An empty pool ends the program instead of giving a null pointer, so callers of layout_new get
  // no chance to recover.
  EXPECT_EXIT(layout_new(), ::testing::ExitedWithCode(1), "Ran out of layouts");
}

TEST_F(LayoutTest, RemovingALeafGivesItsSiblingThePairsPlace) {
  // Two side-by-side text panels below a status bar, as the debugger opens them.
  Layout* status = layout_new();
  // With equal limits the bar stays at 16 rows, and the panels below get the other 84 of 100
  // although the share is 0.
  status->minh = status->maxh = 16;
  Layout* text1 = layout_split(status, SPLIT_A_ABOVE, 0, 32, LAYOUT_UNBOUNDED, NO_BORDER, 0);
  Layout* text2 = layout_split(text1, SPLIT_A_LEFT, 50, 0, LAYOUT_UNBOUNDED, NO_BORDER, 0);
  name(text1, "text1");
  name(text2, "text2");
  Layout* root = status->parent;
  ASSERT_EQ(1, layout_run(root, 0, 0, 200, 100));
  EXPECT_EQ("0,16 100x84", rect_text(text1->p.r));
  EXPECT_EQ("100,16 100x84", rect_text(text2->p.r));
  // Copied before the removal, because the pair goes back to the pool with the leaf and its
  // rectangle can't be relied on afterwards.
  const LayoutRect pair_rect = text1->parent->p.r;
  const int available = layout_pool_available();

  layout_remove(text1);
  EXPECT_EQ(std::vector<std::string>{"destroy text1"}, calls);
  // Two layouts come back, the leaf and the pair that held it. Only the leaf logs a destroy call.
  EXPECT_EQ(available + 2, layout_pool_available());
  EXPECT_EQ(root, text2->parent);
  EXPECT_EQ(text2, root->b);
  // Running just the sibling in the pair's old rectangle is enough to fill the gap; the status bar
  // needs no new run.
  ASSERT_EQ(1, layout_run(text2, pair_rect.x, pair_rect.y, pair_rect.w, pair_rect.h));
  EXPECT_EQ("0,16 200x84", rect_text(text2->p.r));
}

// The walks go depth first, a before b. The tree is top beside a pair of right above bottom, and
// neither pair adds an entry to the log.
TEST_F(LayoutTest, WalksCallInTheirOrder) {
  Layout* top = layout_new();
  Layout* right = layout_split(top, SPLIT_A_LEFT, 50, 0, LAYOUT_UNBOUNDED, NO_BORDER, 0);
  Layout* bottom = layout_split(right, SPLIT_A_ABOVE, 50, 0, LAYOUT_UNBOUNDED, NO_BORDER, 0);
  name(top, "top");
  name(right, "right");
  name(bottom, "bottom");
  // Climbs from the deepest leaf through the inner pair to the outer one, which is the parent of
  // top.
  Layout* root = layout_root(bottom);
  EXPECT_EQ(top->parent, root);

  layout_draw(root);
  layout_refresh(root);
  EXPECT_EQ((std::vector<std::string>{"draw top", "draw right", "draw bottom", "refresh top",
                                      "refresh right", "refresh bottom"}),
            calls);
  calls.clear();
  layout_update(root);
  layout_mode_changed(root);
  EXPECT_EQ((std::vector<std::string>{"update top", "update right", "update bottom",
                                      "mode top", "mode right", "mode bottom"}),
            calls);
  calls.clear();
  layout_free(root);
  EXPECT_EQ((std::vector<std::string>{"destroy top", "destroy right", "destroy bottom"}), calls);
}

// A zero from either callback of either child makes the whole run fail. The failure leaves nothing
// behind: once the callbacks are cleared, the same tree runs successfully, and a null callback
// counts as acceptance.
TEST_F(LayoutTest, RefusalsEndThePass) {
  Layout* a;
  Layout* b;
  Layout* pair = pair_of(&a, &b, SPLIT_A_LEFT, 50);
  b->on_size = refuse_size;
  EXPECT_EQ(0, layout_run(pair, 0, 0, 100, 100));
  b->on_size = nullptr;
  a->on_placed = refuse;
  EXPECT_EQ(0, layout_run(pair, 0, 0, 100, 100));
  a->on_placed = nullptr;
  EXPECT_EQ(1, layout_run(pair, 0, 0, 100, 100));
}

TEST_F(LayoutTest, DefaultCallbacksDrawBordersAndPushTheRectangle) {
  Layout* lay = layout_new();
  // Positive sides get a line and negative ones are blank margin, so the right side is reserved
  // but not drawn. A line is one pixel thick even where the side is 2 or 3 wide.
  const int16_t border[4] = {2, -2, 1, 3};
  for (int side = 0; side < 4; ++side) lay->p.border[side] = border[side];
  lay->p.border_colour = 15;
  ASSERT_EQ(1, layout_run(lay, 5, 6, 20, 10));
  layout_draw(lay);
  // The background fill has to come first, or it would cover the lines. The bottom line lies on
  // the last row, 6 + 10 - 1 = 15.
  EXPECT_EQ((std::vector<std::string>{"fill 5,6 20x10 c0", "fill 5,6 1x10 c15",
                                      "fill 5,6 20x1 c15", "fill 5,15 20x1 c15"}),
            calls);
  calls.clear();
  // A refresh repeats the lines without clearing the background, and an update pushes the whole
  // rectangle to the screen.
  layout_refresh(lay);
  layout_update(lay);
  EXPECT_EQ((std::vector<std::string>{"fill 5,6 1x10 c15", "fill 5,6 20x1 c15",
                                      "fill 5,15 20x1 c15", "update 5,6 20x10"}),
            calls);

  calls.clear();
  // Now all four sides ask for a line. At height 0 the left and right lines would have no length
  // and the bottom one would fall on row 5, above the rectangle.
  lay->p.border[BORDER_RIGHT] = 1;
  ASSERT_EQ(1, layout_run(lay, 5, 6, 20, 0));  // no height: only the top line
  layout_border_lines(lay);
  EXPECT_EQ(std::vector<std::string>{"fill 5,6 20x1 c15"}, calls);
}

TEST_F(LayoutTest, StartupTreeStacksThePanels) {
  struct Case {
    int warriors;
    int layouts;
    const char* names;
    const char* cycle_bar;
    const char* core_view;
    const char* core_inner;
  };
  // Each split adds a leaf and a pair, so five panels take 9 layouts and four take 7. The window
  // margins are 3 at the sides and 1 at top and bottom, which leaves 634x478. With two warriors
  // the rows add up as 16 + 11 + 403 + 16 + 32 = 478. The core view's borders take 2 on each side.
  const Case cases[] = {
      {2, 9, "3,1 634x16", "3,17 634x11", "3,28 634x403", "5,30 630x399"},
      {3, 7, "", "3,1 634x13", "3,14 634x417", "5,16 630x413"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warriors);
    layout_reset();
    StartupLayouts tree = layout_build_startup(c.warriors);
    EXPECT_EQ(LAYOUT_POOL_SIZE - c.layouts, layout_pool_available());
    int w = 640, h = 480;
    ASSERT_EQ(1, layout_window(layout_root(tree.core_view), &w, &h));
    // The sizes are passed by pointer because the call may enlarge them; a window that is big
    // enough must come back unchanged.
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
    // The names bar is missing with three warriors, so the pointer must be checked before use.
    EXPECT_EQ(c.names, tree.names == nullptr ? "" : rect_text(tree.names->p.r));
    EXPECT_EQ(c.cycle_bar, rect_text(tree.cycle_bar->p.r));
    EXPECT_EQ(c.core_view, rect_text(tree.core_view->p.r));
    EXPECT_EQ("3,431 634x16", rect_text(tree.status_bar->p.r));
    EXPECT_EQ("3,447 634x32", rect_text(tree.text_panel->p.r));
    EXPECT_EQ(c.core_inner, rect_text(tree.core_view->p.inner));
  }
}

TEST_F(LayoutTest, WindowLayoutRetriesWhenTheCoreViewGivesHeightBack) {
  StartupLayouts tree = layout_build_startup(2);
  // The first pass offers 403 rows and is refused, and the next one places the core view at 222.
  // The 181 rows given back go to the text panel, which grows from 32 to 213, while the window
  // keeps its height.
  tree.core_view->on_placed = shrink_to_222;
  int w = 640, h = 480;
  ASSERT_EQ(1, layout_window(layout_root(tree.core_view), &w, &h));
  EXPECT_EQ(480, h);
  EXPECT_EQ("3,28 634x222", rect_text(tree.core_view->p.r));
  EXPECT_EQ("3,250 634x16", rect_text(tree.status_bar->p.r));
  EXPECT_EQ("3,266 634x213", rect_text(tree.text_panel->p.r));
}

TEST_F(LayoutTest, WindowLayoutGrowsASmallWindowToTheMinimum) {
  StartupLayouts tree = layout_build_startup(1);
  struct Case { int w, h, want_w, want_h; };
  // minimum: width 204, height 16 + (5 + 4) + 4 + 16 + 32 = 77, plus the margins
  const Case cases[] = {{100, 50, 210, 79}, {-5, 0, 210, 79}, {210, 79, 210, 79},
                        {700, 30, 700, 79}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    int w = c.w, h = c.h;
    ASSERT_EQ(1, layout_window(layout_root(tree.core_view), &w, &h));
    EXPECT_EQ(c.want_w, w);
    EXPECT_EQ(c.want_h, h);
    // The panel spans the window less 3 columns on each side, so 210 leaves 204. All cases reuse
    // one tree, so an earlier run must not affect a later one.
    EXPECT_EQ(c.want_w - 6, tree.text_panel->p.r.w);
  }
}

TEST_F(LayoutTest, WindowLayoutGivesUpAfterThreePasses) {
  StartupLayouts tree = layout_build_startup(2);
  // This panel never accepts, unlike the shrinking core view, so the result of 0 shows that the
  // retries are limited.
  tree.text_panel->on_placed = refuse;
  int w = 640, h = 480;
  EXPECT_EQ(0, layout_window(layout_root(tree.core_view), &w, &h));
}

}  // namespace
