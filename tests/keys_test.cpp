/*
 * Runs tables of key presses through the functions that turn them into typed characters, macro
 * lines, history steps and adjusted keys, and checks the macro lines of mouse buttons. A press is
 * a symbol, a modifier mask and a character code, and the two main translations complement each
 * other: plain x types and makes no macro line, while x with left Alt makes a line and types
 * nothing. Keypad presses go through sdl_adjust_input_key first, and its result is what the other
 * two functions then receive. No state is shared between the tests.
 */
#include "display/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Labels a table row in failure output, since the loops would otherwise report the same source
// line for each row.
std::string key_text(int sym, int mod, int unicode) {
  return std::string("sym ") + std::to_string(sym) + " mod " + std::to_string(mod) + " char " +
         std::to_string(unicode);
}

// A result of 0 means that the press types nothing. Control, left Alt and Meta suppress the
// character, even for Return. Tab gives 9 although its character code is 0, so the symbol decides
// there, and Delete gives the same 8 as Backspace.
TEST(KeyChar, TranslatesKeysToCharacters) {
  struct Case { int sym, mod, unicode, want; };
  const Case cases[] = {
      {'a', 0, 'a', 'a'},
      {'a', KEYMOD_LSHIFT, 'A', 'A'},
      {'a', KEYMOD_LCTRL, 1, 0},
      {'a', KEYMOD_RCTRL, 1, 0},
      {'a', KEYMOD_LALT, 'a', 0},
      {'a', KEYMOD_LMETA, 'a', 0},
      {'a', KEYMOD_RMETA, 'a', 0},
      {'q', KEYMOD_RALT, '@', '@'},  // AltGr still types
      {'e', 0, 0xE9, 0},             // beyond ASCII
      {KEYSYM_ESCAPE, 0, 27, 27},
      {KEYSYM_TAB, 0, 0, 9},
      {KEYSYM_RETURN, 0, 13, 10},
      {KEYSYM_KP_ENTER, 0, 13, 10},
      {KEYSYM_BACKSPACE, 0, 8, 8},
      {KEYSYM_DELETE, 0, 127, 8},
      {KEYSYM_UP, 0, 0, 0},
      {KEYSYM_F1, 0, 0, 0},
      {KEYSYM_RETURN, KEYMOD_LALT, 13, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(key_text(c.sym, c.mod, c.unicode));
    EXPECT_EQ(c.want, sdl_key_char(c.sym, c.mod, static_cast<uint16_t>(c.unicode)));
  }
}

// Prefixes come in the fixed order ctrl, alt, meta, whichever keys are held. Function keys are
// numbered from KEYSYM_F1, so KEYSYM_F1 + 2 with Control becomes ctrl-f3. A null line marks a
// press that must make no macro.
TEST(KeyMacro, NamesSpecialKeysWithTheirPrefixes) {
  struct Case { int sym, mod, unicode; const char* line; };
  const Case cases[] = {
      {KEYSYM_UP, 0, 0, " m up\n"},
      {KEYSYM_DOWN, KEYMOD_LSHIFT, 0, " m down\n"},  // shift gives no prefix
      {KEYSYM_RIGHT, 0, 0, " m right\n"},
      {KEYSYM_LEFT, 0, 0, " m left\n"},
      {KEYSYM_INSERT, 0, 0, " m ins\n"},
      {KEYSYM_HOME, 0, 0, " m home\n"},
      {KEYSYM_END, 0, 0, " m end\n"},
      {KEYSYM_PAGEUP, 0, 0, " m pgup\n"},
      {KEYSYM_PAGEDOWN, 0, 0, " m pgdn\n"},
      {KEYSYM_F1, 0, 0, " m f1\n"},
      {KEYSYM_F15, 0, 0, " m f15\n"},
      {KEYSYM_HELP, 0, 0, " m help\n"},
      {KEYSYM_F1 + 2, KEYMOD_LCTRL, 0, " m ctrl-f3\n"},
      {'x', KEYMOD_LALT, 'x', " m alt-x\n"},
      {'a', KEYMOD_RCTRL, 1, " m ctrl-a\n"},  // control character: the symbol names it
      {'x', KEYMOD_RMETA, 'x', " m meta-x\n"},
      {KEYSYM_HOME, KEYMOD_LCTRL | KEYMOD_LALT | KEYMOD_LMETA, 0, " m ctrl-alt-meta-home\n"},
      {'x', KEYMOD_RALT, 'x', nullptr},     // AltGr gives no prefix
      {'x', 0, 'x', nullptr},               // plain characters type
      {' ', KEYMOD_LCTRL, ' ', nullptr},    // space has no name
      {KEYSYM_KP0, KEYMOD_LCTRL, 0, nullptr},
      {KEYSYM_RETURN, 0, 13, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(key_text(c.sym, c.mod, c.unicode));
    // The initial text reveals a write to the buffer by a call that makes no line.
    char buffer[64] = "untouched";
    const int made = sdl_key_macro(KeyPress{c.sym, c.mod, static_cast<uint16_t>(c.unicode)},
                                   buffer, sizeof buffer);
    // The bool converts to 0 or 1, so the result must be exactly 1 for a made line, not just
    // nonzero.
    EXPECT_EQ(c.line != nullptr, made);
    EXPECT_STREQ(c.line != nullptr ? c.line : "untouched", buffer);
  }
}

// The size counts the terminator: 5 leaves room for four characters of the f12 line, and 1 leaves
// room for the terminator alone. The result stays 1 even when the line is cut.
TEST(KeyMacro, CutsTheLineToTheBuffer) {
  const KeyPress f12{KEYSYM_F1 + 11, 0, 0};
  char buffer[6] = "xxxxx";
  EXPECT_EQ(1, sdl_key_macro(f12, buffer, 5));
  EXPECT_STREQ(" m f", buffer);
  EXPECT_EQ(1, sdl_key_macro(f12, buffer, 1));
  EXPECT_STREQ("", buffer);
  // With size 0 there is no room even for a terminator, so the marker must survive.
  buffer[0] = 'z';
  EXPECT_EQ(1, sdl_key_macro(f12, buffer, 0));
  EXPECT_EQ('z', buffer[0]);
}

// With Num Lock a keypad key becomes its digit, and the character is filled in even when it
// arrives as 0. Without Num Lock it becomes a navigation key, except 5, which stays as it is.
// Right Alt drops the Control and Num Lock bits that come with it, so that '@' is still typed;
// without right Alt those bits stay.
TEST(KeyAdjust, KeypadAndAltGr) {
  struct Case { int sym, mod, unicode; int want_sym, want_mod, want_unicode; };
  const Case cases[] = {
      {KEYSYM_KP0 + 8, KEYMOD_NUM, '8', '8', KEYMOD_NUM, '8'},
      {KEYSYM_KP0, KEYMOD_NUM, 0, '0', KEYMOD_NUM, '0'},
      {KEYSYM_KP0 + 8, 0, 0, KEYSYM_UP, 0, 0},
      {KEYSYM_KP0, 0, 0, KEYSYM_INSERT, 0, 0},
      {KEYSYM_KP0 + 1, 0, 0, KEYSYM_END, 0, 0},
      {KEYSYM_KP0 + 3, 0, 0, KEYSYM_PAGEDOWN, 0, 0},
      {KEYSYM_KP0 + 5, 0, 0, KEYSYM_KP0 + 5, 0, 0},
      {KEYSYM_KP9, 0, 0, KEYSYM_PAGEUP, 0, 0},
      {'q', KEYMOD_RALT | KEYMOD_LCTRL | KEYMOD_NUM, '@', 'q', KEYMOD_RALT, '@'},
      {'q', KEYMOD_LCTRL | KEYMOD_NUM, 17, 'q', KEYMOD_LCTRL | KEYMOD_NUM, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(key_text(c.sym, c.mod, c.unicode));
    const KeyPress key =
        sdl_adjust_input_key(KeyPress{c.sym, c.mod, static_cast<uint16_t>(c.unicode)});
    EXPECT_EQ(c.want_sym, key.sym);
    EXPECT_EQ(c.want_mod, key.mod);
    EXPECT_EQ(c.want_unicode, key.unicode);
  }
  // keypad 8 without Num Lock is the up key; with it, a typed 8
  char buffer[16];
  EXPECT_EQ(1, sdl_key_macro(sdl_adjust_input_key(KeyPress{KEYSYM_KP0 + 8, 0, 0}), buffer, 16));
  EXPECT_STREQ(" m up\n", buffer);
  const KeyPress eight = sdl_adjust_input_key(KeyPress{KEYSYM_KP0 + 8, KEYMOD_NUM, '8'});
  EXPECT_EQ(0, sdl_key_macro(eight, buffer, 16));
  EXPECT_EQ('8', sdl_key_char(eight.sym, eight.mod, eight.unicode));
}

// The result is a direction, -1 for up and 1 for down, and 0 means the press does not browse.
// Either Shift key works.
TEST(KeyHistory, ShiftWithUpOrDownBrowses) {
  EXPECT_EQ(-1, sdl_history_key(KeyPress{KEYSYM_UP, KEYMOD_LSHIFT, 0}));
  EXPECT_EQ(1, sdl_history_key(KeyPress{KEYSYM_DOWN, KEYMOD_RSHIFT, 0}));
  EXPECT_EQ(0, sdl_history_key(KeyPress{KEYSYM_UP, 0, 0}));
  EXPECT_EQ(0, sdl_history_key(KeyPress{KEYSYM_LEFT, KEYMOD_LSHIFT, 0}));
}

// Buttons count from 1, and a number outside 1 to 3 gives a null pointer that callers must check
// for.
TEST(MouseMacro, ThreeButtonsHaveLines) {
  EXPECT_STREQ(" m mousel\n", sdl_mouse_macro(1));
  EXPECT_STREQ(" m mousem\n", sdl_mouse_macro(2));
  EXPECT_STREQ(" m mouser\n", sdl_mouse_macro(3));
  EXPECT_EQ(nullptr, sdl_mouse_macro(4));
  EXPECT_EQ(nullptr, sdl_mouse_macro(0));
}

}  // namespace
