// Text in the window: the 8 x 16 font drawn from one surface per palette
// colour, text outputs (a scrolling text area bound to a panel) and text input
// panels with line editing and history, in which the debugger reads commands.
// Coordinates are window pixels; the screen, the palette and the surface lock
// come from the screen module (display/screen.h). The debugger's line input
// loop, which reads keys into these panels, is the event module's.
#pragma once

#include <SDL/SDL.h>

#include <cstddef>
#include <cstdint>

#include "display/layout.h"

constexpr int GLYPH_WIDTH = 8;
constexpr int GLYPH_HEIGHT = 16;
constexpr int GLYPH_COUNT = 128;           // glyphs drawn; characters from 128 up only advance
constexpr int TEXT_OUTPUT_POOL = 22;
constexpr int TEXT_INPUT_POOL = 10;        // also the most text panels open at a time
constexpr size_t TEXT_LINE_MAX = 7999;     // longest prompt and typed line

// The font: 256 glyphs of 16 rows, one byte per row, the top row first and
// the most significant bit the leftmost pixel.
extern const uint8_t FONT_DATA[256 * GLYPH_HEIGHT];

// Builds the 16 font surfaces for the current screen format; called at every
// video-mode set. SDL failures are fatal (sdl_fatal).
void sdl_build_fonts();
// Frees the font surfaces.
void sdl_free_fonts();
// Draws glyph c at (x, y) in palette colour, clipped to clip; c >= 128 draws nothing.
void sdl_draw_glyph(int x, int y, int c, int colour, const SDL_Rect& clip);

// A text area bound to a panel.
struct TextOutput {
  Layout* layout = nullptr;
  int16_t cursor_x = 0;     // next glyph, relative to the panel's inner rectangle
  int16_t cursor_y = 0;
  LayoutRect pending;       // changed since the last push to the screen
  LayoutRect written;       // holds text since the last clear; what a clear erases
  TextOutput* link = nullptr;  // free-list link
};

// A text output on layout, from the pool of TEXT_OUTPUT_POOL, installing its
// callbacks (placed, draw, refresh, destroy, update) on the layout.
TextOutput* sdl_text_output_new(Layout* layout);
// Writes text with wrapping and scrolling in palette colour; a line never
// starts with a space.
void sdl_put_string(TextOutput* t, const char* text, int colour);
// Writes text at the cursor without wrapping or newlines; what passes the
// right edge is clipped away. For the names panel and the status bar.
void sdl_write_nowrap(TextOutput* t, const char* text, int colour);
// Erases what was written, puts the cursor at 0, 0 and marks the area pending.
void sdl_clear_text(TextOutput* t);
// Pushes the pending area to the screen.
void sdl_push_text(TextOutput* t);

// A text panel in which lines are typed.
struct TextInput {
  TextOutput* text = nullptr;
  Layout* layout = nullptr;
  int reading = 0;     // 1 while a line is read: cursor shown, keys taken
  int current = 0;     // 1 for the current panel
  int reprompt = 0;    // prompt and pending input are printed again at the next read
  char prompt[TEXT_LINE_MAX + 1] = {};
  char input[TEXT_LINE_MAX + 1] = {};
  size_t length = 0;   // characters in input
  int colour = 0;      // palette index of its text
  TextInput* link = nullptr;  // free-list link
};

// Open text panels; entry n - 1 is panel n (NTextPanels, CurrentPanel in display.h).
extern TextInput* TextPanels[TEXT_INPUT_POOL];

// Starts the text of a new display: forgets the font surfaces of any display
// before without freeing them (SDL has shut down since), fills the pools of
// text outputs and panels, and makes layout text panel 1, current, with
// prompt "(cdb) ". relayout lays the whole window out again; panels call it
// when opening or closing one does not fit into the room they had.
void sdl_open_text(Layout* layout, void (*relayout)());

// Line editing in a text panel, for the line input loop.
// The current panel; null before the display opens.
TextInput* sdl_current_input();
// Sets the panel's prompt, cut to TEXT_LINE_MAX characters.
void sdl_input_set_prompt(TextInput* in, const char* prompt);
// Writes the prompt and what is typed so far.
void sdl_input_show(TextInput* in);
// Draw or erase the cursor of the current panel while it reads a line.
void sdl_input_draw_cursor(TextInput* in);
void sdl_input_erase_cursor(TextInput* in);
// Adds a typed character while the panel reads, within TEXT_LINE_MAX; a
// newline ends the line on screen.
void sdl_input_add(TextInput* in, char c);
// Takes the last typed character back, from the screen too.
void sdl_input_backspace(TextInput* in);
// Erases what is typed from the screen; input keeps it.
void sdl_input_erase_typed(TextInput* in);
// Pushes the panel to the screen.
void sdl_input_push(TextInput* in);
