// Reads text back from the window's screen surface glyph by glyph, for the
// tests of the text panels.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "display/screen.h"
#include "display/text.h"

inline Uint32 screen_pixel(int x, int y) {
  const Uint8* row = static_cast<const Uint8*>(Screen->pixels) + y * Screen->pitch;
  const Uint8* at = row + x * Screen->format->BytesPerPixel;
  switch (Screen->format->BytesPerPixel) {
    case 1: return *at;
    case 2: return *reinterpret_cast<const Uint16*>(at);
    case 3: return at[0] | (at[1] << 8) | (at[2] << 16);
    default: return *reinterpret_cast<const Uint32*>(at);
  }
}

// The character drawn in the 8 x 16 cell at (x, y): the glyph whose lit pixels
// match, ' ' for an empty cell, '?' for anything else. *colour gets the
// palette index of the first lit pixel.
inline char glyph_at(int x, int y, int* colour) {
  uint8_t rows[GLYPH_HEIGHT] = {};
  Uint32 lit = 0;
  for (int row = 0; row < GLYPH_HEIGHT; ++row) {
    for (int column = 0; column < GLYPH_WIDTH; ++column) {
      const Uint32 pixel = screen_pixel(x + column, y + row);
      if (pixel == PalettePixels[0]) continue;
      rows[row] |= static_cast<uint8_t>(0x80 >> column);
      lit = pixel;
    }
  }
  if (colour != nullptr) {
    *colour = 0;
    for (int k = 1; k < 16; ++k) {
      if (lit != 0 && PalettePixels[k] == lit) *colour = k;
    }
  }
  for (int c = 32; c < 127; ++c) {
    if (std::memcmp(rows, &FONT_DATA[c * GLYPH_HEIGHT], GLYPH_HEIGHT) == 0) {
      return static_cast<char>(c);
    }
  }
  return '?';
}

// Text line row of panel n (1-based) as shown, trailing blanks cut.
inline std::string shown(int n, int row) {
  const LayoutRect& inner = TextPanels[n - 1]->layout->p.inner;
  std::string text;
  SDL_LockSurface(Screen);
  for (int x = 0; x + GLYPH_WIDTH <= inner.w; x += GLYPH_WIDTH) {
    text += glyph_at(inner.x + x, inner.y + row * GLYPH_HEIGHT, nullptr);
  }
  SDL_UnlockSurface(Screen);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
