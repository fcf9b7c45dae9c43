// Key translation of the window: a key press (SDL 1.2 key symbol, modifier
// bits and Unicode character, passed as plain numbers) becomes one typed
// character or a debugger macro-call line. No SDL include: the numbers below
// are SDL 1.2's own.
#pragma once

#include <cstddef>
#include <cstdint>

// Modifier bits.
constexpr int KEYMOD_LSHIFT = 0x0001;
constexpr int KEYMOD_RSHIFT = 0x0002;
constexpr int KEYMOD_LCTRL = 0x0040;
constexpr int KEYMOD_RCTRL = 0x0080;
constexpr int KEYMOD_LALT = 0x0100;
constexpr int KEYMOD_RALT = 0x0200;  // often AltGr
constexpr int KEYMOD_LMETA = 0x0400;
constexpr int KEYMOD_RMETA = 0x0800;
constexpr int KEYMOD_NUM = 0x1000;
constexpr int KEYMOD_MODE = 0x4000;
constexpr int KEYMOD_SHIFT = KEYMOD_LSHIFT | KEYMOD_RSHIFT;
constexpr int KEYMOD_CTRL = KEYMOD_LCTRL | KEYMOD_RCTRL;

// Key symbols.
constexpr int KEYSYM_BACKSPACE = 8;
constexpr int KEYSYM_TAB = 9;
constexpr int KEYSYM_RETURN = 13;
constexpr int KEYSYM_ESCAPE = 27;
constexpr int KEYSYM_DELETE = 127;
constexpr int KEYSYM_KP0 = 256;  // .. KEYSYM_KP9 = 265
constexpr int KEYSYM_KP9 = 265;
constexpr int KEYSYM_KP_ENTER = 271;
constexpr int KEYSYM_UP = 273;
constexpr int KEYSYM_DOWN = 274;
constexpr int KEYSYM_RIGHT = 275;
constexpr int KEYSYM_LEFT = 276;
constexpr int KEYSYM_INSERT = 277;
constexpr int KEYSYM_HOME = 278;
constexpr int KEYSYM_END = 279;
constexpr int KEYSYM_PAGEUP = 280;
constexpr int KEYSYM_PAGEDOWN = 281;
constexpr int KEYSYM_F1 = 282;  // .. KEYSYM_F15 = 296
constexpr int KEYSYM_F15 = 296;
constexpr int KEYSYM_HELP = 315;
constexpr int KEYSYM_BREAK = 318;

// Longest macro line a key makes, without the terminating zero.
constexpr size_t KEY_MACRO_MAX = 7999;

// One key press.
struct KeyPress {
  int sym = 0;           // key symbol
  int mod = 0;           // modifier bits
  uint16_t unicode = 0;  // character SDL translated it to, 0 for none
};

// The character a key types: 0 for none (a character above 127, or ctrl, left
// alt or meta held), 27 for Escape, 9 for Tab, 10 for Return and keypad Enter,
// 8 for Backspace and Delete, else the key's character.
int sdl_key_char(int sym, int mod, uint16_t unicode);

// When the key is a special key, writes its macro line " m <prefixes><name>\n"
// into buffer (at most size - 1 characters and a terminating zero; nothing
// with size 0) and returns 1; else returns 0. Prefixes are "ctrl-", "alt-"
// (left alt only) and "meta-"; names are up, down, right, left, ins, home,
// end, pgup, pgdn, f1 .. f15 and help, and, with a prefix only, the key's
// printable character.
int sdl_key_macro(const KeyPress& key, char* buffer, size_t size);

// The line input's adjustments before translation: right alt (AltGr) drops
// every other modifier, and keypad digits become digits with Num Lock or
// navigation keys without it.
KeyPress sdl_adjust_input_key(KeyPress key);

// The history step of a key in the line input: -1 for shift-up (older), +1 for
// shift-down (newer), 0 for any other key.
int sdl_history_key(const KeyPress& key);

// The macro line of a mouse button press in the line input: " m mousel\n",
// " m mousem\n", " m mouser\n" for buttons 1, 2, 3; null for any other.
const char* sdl_mouse_macro(int button);
