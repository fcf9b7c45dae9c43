/*
 * Turns key presses and mouse buttons into a character, a history step or a macro-call line. The
 * line input tests the raw key for a history step first, then adjusts it, then looks for a macro,
 * and takes a character only when there is none. Battle polling asks for the character alone, from
 * the unadjusted key. No state is kept between calls.
 */
#include "display/keys.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct KeyName {
  int sym;
  const char* name;
};
constexpr KeyName KEY_NAMES[] = {
    {KEYSYM_UP, "up"},         {KEYSYM_DOWN, "down"},     {KEYSYM_RIGHT, "right"},
    {KEYSYM_LEFT, "left"},     {KEYSYM_INSERT, "ins"},    {KEYSYM_HOME, "home"},
    {KEYSYM_END, "end"},       {KEYSYM_PAGEUP, "pgup"},   {KEYSYM_PAGEDOWN, "pgdn"},
    {KEYSYM_HELP, "help"},
};

// Keypad digits 0 .. 9 without Num Lock; 5 stays itself.
constexpr int KEYPAD_NAVIGATION[10] = {
    KEYSYM_INSERT, KEYSYM_END,   KEYSYM_DOWN, KEYSYM_PAGEDOWN, KEYSYM_LEFT,
    KEYSYM_KP0 + 5, KEYSYM_RIGHT, KEYSYM_HOME, KEYSYM_UP,       KEYSYM_PAGEUP,
};

// Writes the name of a special key into name (at least 4 bytes); false when
// the key has none.
bool key_name(const KeyPress& key, bool prefixed, char* name) {
  for (const KeyName& entry : KEY_NAMES) {
    if (entry.sym == key.sym) {
      std::strcpy(name, entry.name);
      return true;
    }
  }
  if (key.sym >= KEYSYM_F1 && key.sym <= KEYSYM_F15) {
    std::snprintf(name, 4, "f%d", key.sym - KEYSYM_F1 + 1);
    return true;
  }
  // An unmodified key without a special name is ordinary typing, so it gives no macro and the
  // caller goes on to sdl_key_char.
  if (!prefixed) return false;
  // With Ctrl held unicode is usually a control code, so the key symbol names the key: Ctrl-A
  // arrives as 1 and gives "a".
  if (key.unicode > ' ' && key.unicode < 127) {
    name[0] = static_cast<char>(key.unicode);
  } else if (key.sym >= 33 && key.sym <= 127) {
    name[0] = static_cast<char>(key.sym);
  } else {
    return false;
  }
  name[1] = '\0';
  return true;
}

}  // namespace

// Returns 0 when the key types nothing. Editing keys are decided by symbol before unicode counts,
// so Delete erases like Backspace.
int sdl_key_char(int sym, int mod, uint16_t unicode) {
  if (unicode > 127) return 0;
  // right alt is often AltGr, which types characters
  if ((mod & (KEYMOD_CTRL | KEYMOD_LALT | KEYMOD_LMETA | KEYMOD_RMETA)) != 0) return 0;
  switch (sym) {
    case KEYSYM_ESCAPE: return 27;
    case KEYSYM_TAB: return 9;
    case KEYSYM_RETURN:
    case KEYSYM_KP_ENTER: return 10;
    case KEYSYM_BACKSPACE:
    case KEYSYM_DELETE: return 8;
    default: return unicode;
  }
}

int sdl_key_macro(const KeyPress& key, char* buffer, size_t size) {
  const char* ctrl = (key.mod & KEYMOD_CTRL) != 0 ? "ctrl-" : "";
  const char* alt = (key.mod & KEYMOD_LALT) != 0 ? "alt-" : "";
  const char* meta = (key.mod & (KEYMOD_LMETA | KEYMOD_RMETA)) != 0 ? "meta-" : "";
  char name[8];
  if (!key_name(key, *ctrl != '\0' || *alt != '\0' || *meta != '\0', name)) return 0;
  // the longest line, " m ctrl-alt-meta-right\n", is far below KEY_MACRO_MAX
  char line[32];
  const int length = std::snprintf(line, sizeof line, " m %s%s%s%s\n", ctrl, alt, meta, name);
  // Size 0 writes nothing, yet the key still counts as a macro.
  if (size > 0) {
    const size_t copied = std::min(static_cast<size_t>(length), size - 1);
    std::memcpy(buffer, line, copied);
    buffer[copied] = '\0';
  }
  return 1;
}

KeyPress sdl_adjust_input_key(KeyPress key) {
  // Dropping the other modifiers lets AltGr characters through even when Ctrl is reported with
  // them.
  if ((key.mod & KEYMOD_RALT) != 0) key.mod = KEYMOD_RALT;
  if (key.sym >= KEYSYM_KP0 && key.sym <= KEYSYM_KP9) {
    const int digit = key.sym - KEYSYM_KP0;
    if ((key.mod & KEYMOD_NUM) != 0) {
      key.sym = '0' + digit;
      key.unicode = static_cast<uint16_t>('0' + digit);
    } else {
      key.sym = KEYPAD_NAVIGATION[digit];
    }
  }
  return key;
}

// Steps are -1 for older and 1 for newer.
int sdl_history_key(const KeyPress& key) {
  if ((key.mod & KEYMOD_SHIFT) == 0) return 0;
  if (key.sym == KEYSYM_UP) return -1;
  if (key.sym == KEYSYM_DOWN) return 1;
  return 0;
}

const char* sdl_mouse_macro(int button) {
  switch (button) {
    case 1: return " m mousel\n";
    case 2: return " m mousem\n";
    case 3: return " m mouser\n";
    default: return nullptr;
  }
}
