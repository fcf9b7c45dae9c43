// Line input and text output of the window's text panels, in process, with
// SDL's dummy video driver: key presses and clicks are pushed into the event
// queue before a line is read, and what the panels show is read back from the
// screen surface glyph by glyph.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debugger/state.h"
#include "display/coreview.h"
#include "display/display.h"
#include "display/display_state.h"
#include "display/keys.h"
#include "display/screen.h"
#include "display/text.h"
#include "tests/sdl/screen_text.h"
#include "tests/own_battle.h"

namespace {

// Set when an event did not fit into the queue: reading would then wait forever.
bool push_failed = false;

SDL_Event key_event(int sym, int mod, int unicode) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = static_cast<SDLKey>(sym);
  event.key.keysym.mod = static_cast<SDLMod>(mod);
  event.key.keysym.unicode = static_cast<Uint16>(unicode);
  return event;
}

void push_key(int sym, int mod = 0, int unicode = 0) {
  SDL_Event event = key_event(sym, mod, unicode);
  if (SDL_PushEvent(&event) != 0) push_failed = true;
  ASSERT_FALSE(push_failed) << "event queue full";
}

// Feeds more keys than the queue holds from SDL's timer thread, as fast as
// the line input takes them: count presses of character c, then Return.
struct KeyFeeder {
  int count = 0;
  int fed = 0;
  char c = 'x';
};

Uint32 feed_keys(Uint32 interval, void* param) {
  KeyFeeder* feeder = static_cast<KeyFeeder*>(param);
  while (feeder->fed <= feeder->count) {
    SDL_Event event = feeder->fed < feeder->count ? key_event(feeder->c, 0, feeder->c)
                                                  : key_event(KEYSYM_RETURN, 0, '\r');
    if (SDL_PushEvent(&event) != 0) break;
    ++feeder->fed;
  }
  return interval;
}

// Types text as key presses; '\n' is Return.
void type(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (c == '\n') {
      push_key(KEYSYM_RETURN, 0, '\r');
    } else if (std::isupper(c)) {
      push_key(std::tolower(c), KEYMOD_LSHIFT, c);
    } else {
      push_key(c, 0, c);
    }
  }
}

void push_click(int button, int x, int y) {
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = static_cast<Uint8>(button);
  event.button.state = SDL_PRESSED;
  event.button.x = static_cast<Uint16>(x);
  event.button.y = static_cast<Uint16>(y);
  if (SDL_PushEvent(&event) != 0) push_failed = true;
  ASSERT_FALSE(push_failed) << "event queue full";
}

std::string read_line(int size = 256, const char* prompt = "(cdb) ") {
  std::string buffer(static_cast<size_t>(std::max(size, 1)), '#');
  if (push_failed) return "(not read: the keys did not fit into the queue)";
  EXPECT_TRUE(sdl_read_line(buffer.data(), size, prompt));
  return size > 0 ? std::string(buffer.c_str()) : buffer;
}

class TextInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);  // a timeout's signal must end the test
    push_failed = false;
    set_coreview_mode(0);
    battle.settings.warrior_count = 2;
    cdb_state = DebuggerState{};
    sdl_attach_debugger(&cdb_state.dot, &cdb_state.active);
    sdl_attach_battle(battle.view());
    sdl_open_display();
    ASSERT_NE(nullptr, Screen);
  }
  void TearDown() override { sdl_close_display(0); }
  OwnBattle battle;
};

TEST_F(TextInputTest, TypedLineIsReturnedAndEchoed) {
  type("step 3\n");
  EXPECT_EQ("step 3", read_line());
  EXPECT_EQ("(cdb) step 3", shown(1, 0));
  type("Go\n");
  EXPECT_EQ("Go", read_line(256, "(other) "));
  EXPECT_EQ("(other) Go", shown(1, 1));
  EXPECT_EQ("", shown(1, 2));  // no cursor left behind
}

TEST_F(TextInputTest, BackspaceAndDeleteRemoveTypedCharacters) {
  push_key(KEYSYM_BACKSPACE, 0, 8);  // nothing typed: nothing changes
  type("abx");
  push_key(KEYSYM_BACKSPACE, 0, 8);
  type("cy");
  push_key(KEYSYM_DELETE, 0, 127);
  type("\n");
  EXPECT_EQ("abc", read_line());
  EXPECT_EQ("(cdb) abc", shown(1, 0));
}

TEST_F(TextInputTest, BackspaceAtTheLineStartReturnsToTheLineAbove) {
  const int columns = TextPanels[0]->layout->p.inner.w / GLYPH_WIDTH;
  // prompt and input fill the first line exactly and one character wraps
  const std::string input(static_cast<size_t>(columns - 6 + 1), 'w');
  type(input.c_str());
  push_key(KEYSYM_BACKSPACE, 0, 8);
  push_key(KEYSYM_BACKSPACE, 0, 8);
  type("\n");
  EXPECT_EQ(input.substr(0, input.size() - 2), read_line(9000));
  EXPECT_EQ(std::string("(cdb) ") + input.substr(0, input.size() - 2), shown(1, 0));
  EXPECT_EQ("", shown(1, 1));
}

TEST_F(TextInputTest, ShiftArrowsBrowseTheHistory) {
  push_key(KEYSYM_UP, KEYMOD_LSHIFT);  // empty history: the empty sentinel line
  type("\n");
  EXPECT_EQ("", read_line());
  type("one\n");
  EXPECT_EQ("one", read_line());
  type("two\n");
  EXPECT_EQ("two", read_line());
  type("   \n");  // white space only: returned, not remembered
  EXPECT_EQ("   ", read_line());

  type("x");
  push_key(KEYSYM_UP, KEYMOD_LSHIFT);
  push_key(KEYSYM_UP, KEYMOD_RSHIFT);
  type("\n");
  EXPECT_EQ("one", read_line());
  EXPECT_EQ("(cdb) one", shown(1, 4));

  push_key(KEYSYM_UP, KEYMOD_LSHIFT);    // one (newest now)
  push_key(KEYSYM_UP, KEYMOD_LSHIFT);    // two
  push_key(KEYSYM_UP, KEYMOD_LSHIFT);    // one
  push_key(KEYSYM_UP, KEYMOD_LSHIFT);    // sentinel
  push_key(KEYSYM_DOWN, KEYMOD_LSHIFT);  // one: round the circle
  type("\n");
  EXPECT_EQ("one", read_line());
}

TEST_F(TextInputTest, LinesAreCutToTheBufferAndTheInputLimit) {
  type("hello\n");
  EXPECT_EQ("hell", read_line(5));
  type("hello\n");
  EXPECT_EQ("", read_line(1));
  type("hello\n");
  EXPECT_EQ("#", read_line(0));  // a buffer of size 0 receives nothing

  push_key(KEYSYM_UP, KEYMOD_LSHIFT);  // the history keeps what the buffer got
  type("\n");
  EXPECT_EQ("hell", read_line());
}

TEST_F(TextInputTest, InputBeyondTheLimitIsNotTaken) {
  ASSERT_EQ(0, SDL_InitSubSystem(SDL_INIT_TIMER));
  KeyFeeder feeder;
  feeder.count = static_cast<int>(TEXT_LINE_MAX) + 5;
  SDL_TimerID timer = SDL_AddTimer(1, feed_keys, &feeder);
  ASSERT_NE(nullptr, timer);
  const std::string line = read_line(9000);
  SDL_RemoveTimer(timer);
  EXPECT_EQ(std::string(TEXT_LINE_MAX, 'x'), line);
  type("ok\n");  // the panel reads on after a full line
  EXPECT_EQ("ok", read_line());
}

TEST_F(TextInputTest, TabMakesTheNextPanelCurrent) {
  type("a");
  push_key(KEYSYM_TAB, 0, 9);  // one panel: it stays current
  type("b\n");
  EXPECT_EQ("ab", read_line());
  EXPECT_EQ(1, CurrentPanel);

  sdl_select_panel(2);
  sdl_select_panel(1);
  ASSERT_EQ(2, NTextPanels);
  type("c");
  push_key(KEYSYM_TAB, 0, 9);
  type("d\n");
  EXPECT_EQ("d", read_line());
  EXPECT_EQ(2, CurrentPanel);
  EXPECT_EQ("(cdb) d", shown(2, 0));
  EXPECT_EQ("(cdb) c", shown(1, 1));  // its typed c waits there

  push_key(KEYSYM_TAB, 0, 9);
  type("e\n");
  EXPECT_EQ("ce", read_line());
  EXPECT_EQ(1, CurrentPanel);
}

TEST_F(TextInputTest, SpecialKeyFinishesTheLineAsAMacroCall) {
  type("abc");
  push_key(KEYSYM_F1);
  EXPECT_EQ(" m f1", read_line());
  EXPECT_EQ("(cdb)  m f1", shown(1, 0));
  type("\n");
  EXPECT_EQ("abc", read_line());  // the typed text comes back with the prompt
  EXPECT_EQ("(cdb) abc", shown(1, 1));

  struct Case { int sym, mod, unicode; const char* line; };
  const Case cases[] = {
      {'a', KEYMOD_LCTRL, 1, " m ctrl-a"},
      {KEYSYM_UP, 0, 0, " m up"},
      {KEYSYM_KP0 + 8, 0, 0, " m up"},
      {KEYSYM_PAGEDOWN, KEYMOD_LALT, 0, " m alt-pgdn"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    push_key(c.sym, c.mod, c.unicode);
    EXPECT_EQ(c.line, read_line());
  }
  push_key(KEYSYM_KP0 + 8, KEYMOD_NUM, '8');  // with Num Lock it types
  push_key(KEYSYM_ESCAPE, 0, 27);             // and Escape does nothing
  type("\n");
  EXPECT_EQ("8", read_line());
}

TEST_F(TextInputTest, ClickOnACellSetsTheCurrentAddress) {
  int x = 0, y = 0;
  ASSERT_TRUE(sdl_cell_position(123, &x, &y));
  push_click(1, x, y);
  EXPECT_EQ(" m mousel", read_line());
  EXPECT_EQ(123, cdb_state.dot);

  push_click(4, x, y);  // wheel: ignored
  const LayoutRect& text = TextPanels[0]->layout->p.r;
  push_click(3, text.x + 10, text.y + 10);  // past the core: ignored
  push_click(2, 0, 0);                      // left of and above the grid
  EXPECT_EQ(" m mousem", read_line());
  EXPECT_EQ(123, cdb_state.dot);
}

TEST_F(TextInputTest, WrittenTextWrapsAndScrolls) {
  sdl_write_text("ab\n  cd");
  EXPECT_EQ("ab", shown(1, 0));
  EXPECT_EQ("cd", shown(1, 1));

  // a newline after a full line moves down once: wrapping waits for a character
  sdl_clear_panel();
  const int columns = TextPanels[0]->layout->p.inner.w / GLYPH_WIDTH;
  const std::string full(static_cast<size_t>(columns), 'f');
  sdl_write_text((full + "\nz" + full).c_str());
  EXPECT_EQ(full, shown(1, 0));
  EXPECT_EQ(std::string("z") + full.substr(1), shown(1, 1));
  EXPECT_EQ("f", shown(1, 2));

  sdl_clear_panel();
  const int rows = sdl_text_rows();
  ASSERT_GE(rows, 2);
  std::string text;
  for (int i = 0; i < rows + 1; ++i) text += std::string("line") + std::to_string(i) + "\n";
  sdl_write_text(text.c_str());
  EXPECT_EQ("line2", shown(1, 0));  // two lines scrolled away: the last newline too
  EXPECT_EQ(std::string("line") + std::to_string(rows), shown(1, rows - 2));

  OutputWarrior = 2;
  sdl_clear_panel();
  sdl_write_text("W");
  OutputWarrior = 0;
  int colour = -1;
  const LayoutRect& inner = TextPanels[0]->layout->p.inner;
  SDL_LockSurface(Screen);
  EXPECT_EQ('W', glyph_at(inner.x, inner.y, &colour));
  SDL_UnlockSurface(Screen);
  EXPECT_EQ(WarriorColour[1], colour);
}

TEST_F(TextInputTest, PanelsOpenToTheRightAndClose) {
  const LayoutRect whole = TextPanels[0]->layout->p.r;
  sdl_select_panel(5);
  ASSERT_EQ(2, NTextPanels);
  EXPECT_EQ(2, CurrentPanel);
  const LayoutRect left = TextPanels[0]->layout->p.r;
  const LayoutRect right = TextPanels[1]->layout->p.r;
  EXPECT_EQ(whole.x, left.x);
  EXPECT_EQ(left.x + left.w, right.x);
  EXPECT_EQ(whole.w, left.w + right.w);

  for (int n = 3; n <= 12; ++n) sdl_select_panel(n);  // no more than ten
  EXPECT_EQ(TEXT_INPUT_POOL, NTextPanels);
  EXPECT_EQ(TEXT_INPUT_POOL, CurrentPanel);
  while (NTextPanels > 1) sdl_select_panel(0);
  EXPECT_EQ(1, CurrentPanel);
  EXPECT_EQ(whole.w, TextPanels[0]->layout->p.r.w);
  sdl_select_panel(0);  // the last panel stays
  EXPECT_EQ(1, NTextPanels);

  type("still here\n");
  EXPECT_EQ("still here", read_line());

  // Closing the left panel moves the right one over; it prompts anew.
  sdl_select_panel(2);
  const TextInput* right_panel = TextPanels[1];
  sdl_select_panel(1);
  sdl_select_panel(0);
  ASSERT_EQ(1, NTextPanels);
  EXPECT_EQ(right_panel, TextPanels[0]);
  EXPECT_EQ(whole.x, TextPanels[0]->layout->p.r.x);
  EXPECT_EQ(whole.w, TextPanels[0]->layout->p.r.w);
  type("moved\n");
  EXPECT_EQ("moved", read_line());
  EXPECT_EQ("(cdb) moved", shown(1, 0));
}

}  // namespace
