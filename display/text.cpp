/*
 * Draws text into panel rectangles one glyph cell at a time and runs the panels in which lines are
 * typed. Characters go through a cursor that wraps and scrolls, and each drawn cell grows two
 * rectangles: one waiting to be pushed to the window and one to be erased by the next clear.
 * Panels and their text areas come from fixed pools chained into free lists, which must be filled
 * before a panel is made. The font surfaces are rebuilt at each video-mode set, and until then
 * glyphs draw nothing. Characters are not stored apart from the prompt and the line being typed,
 * so a redraw brings back only those.
 */
#include "display/text.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "display/screen.h"

// Open panels stay packed in entries 0 to NTextPanels - 1, the rest being null; closing one moves
// the later ones down, so a panel's number can change.
TextInput* TextPanels[TEXT_INPUT_POOL] = {};

namespace {

// The module's state, set up by sdl_open_text for the display's life; the
// font surfaces from one video-mode set to the next.
SDL_Surface* font_surfaces[16] = {};
// Each text input panel also takes one of these outputs, so ten open panels use ten of the 22.
TextOutput output_pool[TEXT_OUTPUT_POOL];
TextOutput* free_outputs = nullptr;
TextInput input_pool[TEXT_INPUT_POOL];
TextInput* free_inputs = nullptr;
// Lays the whole window out again when a panel's own pass fails; the window's.
void (*relayout_window)() = nullptr;

const char* const PANEL_PROMPT = "(cdb) ";

bool is_empty(const LayoutRect& r) { return r.w == 0 || r.h == 0; }

LayoutRect empty_at(const LayoutRect& corner) { return LayoutRect{corner.x, corner.y, 0, 0}; }

// The smallest rectangle holding both; an empty one is replaced.
void add_rect(LayoutRect* into, const LayoutRect& r) {
  if (is_empty(r)) return;
  if (is_empty(*into)) {
    *into = r;
    return;
  }
  // The result also covers the gap between the two: (8, 0, 8, 16) joined with (24, 16, 8, 16)
  // gives (8, 0, 24, 32).
  const int left = std::min(into->x, r.x);
  const int top = std::min(into->y, r.y);
  const int right = std::max(into->x + into->w, r.x + r.w);
  const int bottom = std::max(into->y + into->h, r.y + r.h);
  *into = LayoutRect{static_cast<int16_t>(left), static_cast<int16_t>(top),
                     static_cast<uint16_t>(right - left), static_cast<uint16_t>(bottom - top)};
}

// (x, y, w, h) cut to the rectangle within; a negative extent becomes 0.
LayoutRect intersect(int x, int y, int w, int h, const LayoutRect& within) {
  // With within 100 wide at x 0, a cell 8 wide at x 96 is cut to width 4. At x 104 the right edge
  // (100) lies left of the left one, and the width becomes 0 instead of wrapping round as an
  // unsigned value.
  const int left = std::max(x, static_cast<int>(within.x));
  const int top = std::max(y, static_cast<int>(within.y));
  const int right = std::min(x + w, within.x + within.w);
  const int bottom = std::min(y + h, within.y + within.h);
  return LayoutRect{static_cast<int16_t>(left), static_cast<int16_t>(top),
                    static_cast<uint16_t>(std::max(0, right - left)),
                    static_cast<uint16_t>(std::max(0, bottom - top))};
}

void push_rect(const LayoutRect& r) { sdl_push_rect(sdl_rect(r)); }

void fill(const LayoutRect& r, int colour) {
  if (!is_empty(r)) sdl_fill_rect(sdl_rect(r), colour);
}

const LayoutRect& inner_of(const TextOutput* t) { return t->layout->p.inner; }

// The glyph cell at the cursor, cut to the inner rectangle.
LayoutRect glyph_cell(const TextOutput* t) {
  const LayoutRect& inner = inner_of(t);
  return intersect(inner.x + t->cursor_x, inner.y + t->cursor_y, GLYPH_WIDTH, GLYPH_HEIGHT,
                   inner);
}

// A cell wholly outside the panel is empty: nothing is drawn and add_rect ignores it. Both
// rectangles must grow together, or the glyph would not be pushed or would survive the next clear.
void draw_in_cell(TextOutput* t, int c, int colour) {
  const LayoutRect cell = glyph_cell(t);
  if (!is_empty(cell)) sdl_draw_glyph(cell.x, cell.y, c, colour, sdl_rect(cell));
  add_rect(&t->pending, cell);
  add_rect(&t->written, cell);
}

void advance(TextOutput* t) {
  // without wrapping the cursor may run past the edge; keep it in range
  if (t->cursor_x <= INT16_MAX - GLYPH_WIDTH) t->cursor_x += GLYPH_WIDTH;
}

// Stops at the left edge and does not return to the line above; backspace_on_screen does that.
void back_one(TextOutput* t) {
  t->cursor_x = static_cast<int16_t>(std::max(0, t->cursor_x - GLYPH_WIDTH));
}

// Clears the line from the cursor to its end and pushes it at once.
void clear_line(TextOutput* t) {
  const LayoutRect& inner = inner_of(t);
  const LayoutRect line =
      intersect(inner.x + t->cursor_x, inner.y + t->cursor_y, inner.w, GLYPH_HEIGHT, inner);
  // The strip is pushed right here, so it is not added to pending.
  fill(line, 0);
  push_rect(line);
}

void newline(TextOutput* t) {
  const LayoutRect& inner = inner_of(t);
  t->cursor_x = 0;
  // The next line must fit whole. With an inner height of 40, cursor_y goes from 0 to 16 (32 <=
  // 40), but from 16 the test is 48 <= 40, so the text scrolls and the cursor stays at 16.
  if (t->cursor_y + 2 * GLYPH_HEIGHT <= inner.h) {
    t->cursor_y += GLYPH_HEIGHT;
    clear_line(t);
    return;
  }
  // Scroll what was written below the first line up by one line.
  const LayoutRect& w = t->written;
  // The source is the written area without the first line, which is scrolled away. w refers to
  // t->written itself, so its edges are taken into locals before add_rect changes it below. In a
  // panel one line high nothing is left to move, and clear_line alone empties it.
  const int left = std::max(inner.x, w.x);
  const int top = std::max(inner.y + GLYPH_HEIGHT, static_cast<int>(w.y));
  const int right = std::min(w.x + w.w, inner.x + inner.w);
  const int bottom = std::min(w.y + w.h, inner.y + inner.h);
  if (Screen != nullptr && right > left && bottom > top) {
    SDL_Rect from{static_cast<Sint16>(left), static_cast<Sint16>(top),
                  static_cast<Uint16>(right - left), static_cast<Uint16>(bottom - top)};
    SDL_Rect to{static_cast<Sint16>(left), static_cast<Sint16>(top - GLYPH_HEIGHT), 0, 0};
    SDL_UpperBlit(Screen, &from, Screen, &to);
    const LayoutRect moved{static_cast<int16_t>(left), static_cast<int16_t>(top - GLYPH_HEIGHT),
                           static_cast<uint16_t>(right - left),
                           static_cast<uint16_t>(bottom - top)};
    // The moved text must be pushed later, while the bottom line is cleared and pushed by
    // clear_line below.
    add_rect(&t->pending, moved);
    add_rect(&t->written, moved);
  }
  clear_line(t);
}

void put_char(TextOutput* t, int c, int colour) {
  if (c == '\n') {
    newline(t);
    return;
  }
  // Wrapping waits for the glyph that does not fit. In a panel 80 wide the tenth glyph fills the
  // line (72 + 8 = 80) without a scroll; only the eleventh starts a new line.
  if (t->cursor_x + GLYPH_WIDTH > inner_of(t).w) newline(t);
  draw_in_cell(t, c, colour);
  advance(t);
}

// The text output's callbacks; data is the TextOutput.
int output_placed(Layout* layout, void* data) {
  TextOutput* t = static_cast<TextOutput*>(data);
  t->pending = empty_at(layout->p.r);
  // Nothing is written yet, but taking the whole rectangle makes the clear in the next draw erase
  // whatever stood there before.
  t->written = layout->p.r;
  return 1;
}

// The output keeps no copy of its characters, so drawing it can only blank it; its owner has to
// write the text again.
void output_draw(Layout*, void* data) { sdl_clear_text(static_cast<TextOutput*>(data)); }

void output_destroy(void* data) {
  TextOutput* t = static_cast<TextOutput*>(data);
  t->layout = nullptr;
  t->link = free_outputs;
  free_outputs = t;
}

void output_update(Layout*, void* data) { sdl_push_text(static_cast<TextOutput*>(data)); }

// The text input panel's cursor and line editing.
bool shows_cursor(const TextInput* in) { return in->current && in->reading; }

}  // namespace

// Stepping back leaves the position on the '_' cell, so the next typed glyph replaces it. On a
// full line the '_' itself wraps, and may scroll, before it is drawn.
void sdl_input_draw_cursor(TextInput* in) {
  if (!shows_cursor(in)) return;
  put_char(in->text, '_', in->colour);
  back_one(in->text);
}

// The space overwrites the whole cell because glyphs are opaque. Call this before clearing current
// or reading: afterwards it does nothing and the '_' stays on screen.
void sdl_input_erase_cursor(TextInput* in) {
  if (!shows_cursor(in)) return;
  put_char(in->text, ' ', in->colour);
  back_one(in->text);
}

namespace {

void backspace_on_screen(TextInput* in) {
  TextOutput* t = in->text;
  if (t->cursor_x >= GLYPH_WIDTH) {
    t->cursor_x -= GLYPH_WIDTH;
  } else {
    t->cursor_x = 0;
    if (t->cursor_y >= GLYPH_HEIGHT) {
      t->cursor_y -= GLYPH_HEIGHT;
      // The line above is taken to have wrapped when full, so the cursor goes to its last whole
      // column: width 84 gives 10 columns and x 72. At least one column is assumed, which keeps x
      // from going negative in a panel narrower than a glyph.
      const int columns = std::max(1, inner_of(t).w / GLYPH_WIDTH);
      t->cursor_x = static_cast<int16_t>(GLYPH_WIDTH * (columns - 1));
    }
  }
  put_char(t, ' ', 0);
  back_one(t);
}

}  // namespace

void sdl_input_add(TextInput* in, char c) {
  // The last character accepted brings length to 7999, leaving input[7999] for the terminator. A
  // newline is stored and counted like any other character.
  if (!in->reading || in->length + 1 > TEXT_LINE_MAX) return;
  in->input[in->length++] = c;
  in->input[in->length] = '\0';
  // A newline draws no glyph, so the '_' has to be erased explicitly, and no cursor is drawn on
  // the new line. Otherwise the new glyph covers the '_'.
  if (c == '\n') {
    sdl_input_erase_cursor(in);
    put_char(in->text, '\n', in->colour);
  } else {
    put_char(in->text, static_cast<unsigned char>(c), in->colour);
    sdl_input_draw_cursor(in);
  }
}

void sdl_input_show(TextInput* in) {
  sdl_put_string(in->text, in->prompt, in->colour);
  sdl_put_string(in->text, in->input, in->colour);
}

void sdl_input_push(TextInput* in) { in->layout->on_update(in->layout, in); }

void sdl_input_backspace(TextInput* in) {
  if (in->length == 0) return;
  in->input[--in->length] = '\0';
  // The cursor has to go first, while the position is still on its cell; after the step back the
  // '_' would be left behind.
  sdl_input_erase_cursor(in);
  backspace_on_screen(in);
  sdl_input_draw_cursor(in);
}

void sdl_input_erase_typed(TextInput* in) {
  sdl_input_erase_cursor(in);
  // Each typed character took one cell, so length steps lead back to the end of the prompt, or
  // stop at the top left corner if the start has scrolled away.
  for (size_t i = 0; i < in->length; ++i) backspace_on_screen(in);
  sdl_input_draw_cursor(in);
}

namespace {

// The text input panel's callbacks; data is the TextInput.
int input_placed(Layout* layout, void* data) {
  return output_placed(layout, static_cast<TextInput*>(data)->text);
}

// Serves both draw and refresh. A panel that is not reading stays blank; one that is reading gets
// its prompt, typed text and cursor back.
void input_draw(Layout*, void* data) {
  TextInput* in = static_cast<TextInput*>(data);
  sdl_clear_text(in->text);
  if (!in->reading) return;
  sdl_input_show(in);
  sdl_input_draw_cursor(in);
}

void input_destroy(void* data) {
  TextInput* in = static_cast<TextInput*>(data);
  // The panel owns its text output, so both go back to their pools together.
  output_destroy(in->text);
  in->text = nullptr;
  in->layout = nullptr;
  in->link = free_inputs;
  free_inputs = in;
}

void input_update(Layout*, void* data) { sdl_push_text(static_cast<TextInput*>(data)->text); }

TextInput* new_input(Layout* layout) {
  TextInput* in = free_inputs;
  sdl_check(in != nullptr, "t && \"Ran out of text input panels\"");
  free_inputs = in->link;
  // The link was read just above, since this wipes it along with the old prompt and typed line.
  std::memset(static_cast<void*>(in), 0, sizeof *in);
  // This installs the plain output's callbacks and data on the layout, so it has to come before
  // the assignments below, which replace them. In the other order the input callbacks would
  // receive a TextOutput.
  in->text = sdl_text_output_new(layout);
  in->layout = layout;
  in->colour = COLOUR_INPUT_TEXT;
  in->reprompt = 1;
  layout->data = in;
  layout->on_placed = input_placed;
  layout->on_draw = input_draw;
  layout->on_refresh = input_draw;
  layout->on_destroy = input_destroy;
  layout->on_update = input_update;
  return in;
}

// OutputWarrior counts from 1; a value outside 1 to MAX_WARRIORS means the text belongs to no
// warrior and takes the panel's own colour.
int text_colour(const TextInput* in) {
  if (OutputWarrior >= 1 && OutputWarrior <= MAX_WARRIORS) return WarriorColour[OutputWarrior - 1];
  return in->colour;
}


void open_panel() {
  const int n = NTextPanels;
  sdl_check(1 <= n && n <= NTextPanels, "1 <= panel && panel <= NTextPanels");
  sdl_check(TextPanels[n - 1] != nullptr, "TextPanels[panel-1]");
  // With the pool used up nothing is opened; sdl_select_panel notices that NTextPanels has not
  // changed.
  if (n == TEXT_INPUT_POOL) return;
  Layout* last = TextPanels[n - 1]->layout;
  // Copied before the split, so that the pair can be laid out in exactly the room the last panel
  // had, without touching the rest of the window.
  const LayoutRect area = last->p.r;
  const int16_t no_border[4] = {0, 0, 0, 0};
  Layout* layout = layout_split(last, SPLIT_A_LEFT, 50, 0, LAYOUT_UNBOUNDED, no_border, 0);
  layout->minw = GLYPH_WIDTH;
  layout->minh = GLYPH_HEIGHT;
  TextInput* in = new_input(layout);
  sdl_input_set_prompt(in, PANEL_PROMPT);
  TextPanels[n] = in;
  NTextPanels = n + 1;
  if (layout_run(layout->parent, area.x, area.y, area.w, area.h)) {
    layout->on_refresh(layout, in);
    sdl_input_push(in);
  } else {
    relayout_window();
  }
}

void close_current_panel() {
  TextInput* closing = sdl_current_input();
  // The last remaining panel cannot be closed, so the code below can count on a sibling and on a
  // panel to make current.
  if (NTextPanels < 2 || closing == nullptr) return;
  Layout* layout = closing->layout;
  Layout* pair = layout->parent;
  Layout* sibling = pair->a == layout ? pair->b : pair->a;
  const LayoutRect area = pair->p.r;
  // A sibling that keeps its top left corner merely grows and its text can stay; otherwise the
  // text would be in the wrong place and has to be redrawn.
  const bool moves = sibling->p.r.x != area.x || sibling->p.r.y != area.y;
  layout->on_draw(layout, closing);
  sdl_input_push(closing);
  layout_remove(layout);
  // Closing panel 2 of 4 copies entry 2 to 1 and entry 3 to 2, after which entry 3 is set to null.
  for (int i = CurrentPanel; i < NTextPanels; ++i) TextPanels[i - 1] = TextPanels[i];
  TextPanels[NTextPanels - 1] = nullptr;
  --NTextPanels;
  if (!layout_run(sibling, area.x, area.y, area.w, area.h)) {
    relayout_window();
  } else if (moves) {
    for (int i = 0; i < NTextPanels; ++i) {
      // Climbs from each panel towards the root to see whether it lies under the sibling. The
      // redraw below blanks those panels, so they must print their prompt again at the next read.
      Layout* node = TextPanels[i]->layout;
      while (node != nullptr && node != sibling) node = node->parent;
      if (node == sibling) TextPanels[i]->reprompt = 1;
    }
    layout_draw(sibling);
    layout_update(sibling);
  }
  // The number stays, so the panel that moved into the gap becomes current: closing 1 of 3 selects
  // the former panel 2. Closing 3 of 3 selects panel 2.
  CurrentPanel = std::min(CurrentPanel, NTextPanels);
  TextInput* in = sdl_current_input();
  in->current = 1;
  sdl_input_draw_cursor(in);
}

}  // namespace

void sdl_free_fonts() {
  for (SDL_Surface*& surface : font_surfaces) {
    if (surface != nullptr) SDL_FreeSurface(surface);
    surface = nullptr;
  }
}

// Needs a non-null Screen, whose pixel format the surfaces follow; set_video_mode calls it once
// the mode is set.
void sdl_build_fonts() {
  sdl_free_fonts();
  const SDL_PixelFormat* format = Screen->format;
  for (int colour = 0; colour < 16; ++colour) {
    // All glyphs lie side by side in one strip of 128 * 8 = 1024 by 16 pixels, glyph c starting at
    // x = 8 * c; sdl_draw_glyph relies on this layout.
    SDL_Surface* made =
        SDL_CreateRGBSurface(SDL_SWSURFACE, GLYPH_COUNT * GLYPH_WIDTH, GLYPH_HEIGHT,
                             format->BitsPerPixel, format->Rmask, format->Gmask, format->Bmask,
                             format->Amask);
    if (made == nullptr) sdl_fatal("Couldn't create surface for sprite", SDL_GetError());
    // no colour key: a glyph paints its whole cell
    if (SDL_SetColorKey(made, SDL_RLEACCEL, 0) != 0) {
      sdl_fatal("Couldn't set colorkey for sprite", SDL_GetError());
    }
    if (SDL_FillRect(made, nullptr, SDL_MapRGB(made->format, 0, 0, 0)) != 0) {
      sdl_fatal("Failed to fill sprite", SDL_GetError());
    }
    const SDL_Color& rgb = PaletteRGB[colour];
    const uint32_t pixel = SDL_MapRGB(made->format, rgb.r, rgb.g, rgb.b);
    if (SDL_MUSTLOCK(made)) {
      while (SDL_LockSurface(made) != 0) SDL_Delay(50);
    }
    for (int c = 0; c < GLYPH_COUNT; ++c) {
      for (int row = 0; row < GLYPH_HEIGHT; ++row) {
        const uint8_t bits = FONT_DATA[c * GLYPH_HEIGHT + row];
        for (int column = 0; column < GLYPH_WIDTH; ++column) {
          // Bit 7 is column 0, so a row byte of 0x18 sets columns 3 and 4.
          if ((bits & (0x80 >> column)) != 0) {
            sdl_put_pixel(made, c * GLYPH_WIDTH + column, row, pixel);
          }
        }
      }
    }
    if (SDL_MUSTLOCK(made)) SDL_UnlockSurface(made);
    // SDL_DisplayFormat makes a converted copy that blits to the screen quickly, so the surface
    // drawn into is freed whether or not the conversion worked.
    font_surfaces[colour] = SDL_DisplayFormat(made);
    SDL_FreeSurface(made);
    if (font_surfaces[colour] == nullptr) {
      sdl_fatal("Couldn't convert sprite to display format", SDL_GetError());
    }
  }
}

void sdl_draw_glyph(int x, int y, int c, int colour, const SDL_Rect& clip) {
  if (c < 0 || c >= GLYPH_COUNT || colour < 0 || colour >= 16) return;
  if (Screen == nullptr || font_surfaces[colour] == nullptr) return;
  SDL_Rect saved;
  // The clip rectangle belongs to the shared screen surface; unless it is restored, later drawing
  // elsewhere would be cut to this cell.
  SDL_GetClipRect(Screen, &saved);
  SDL_Rect cut = clip;
  SDL_SetClipRect(Screen, &cut);
  SDL_Rect from{static_cast<Sint16>(c * GLYPH_WIDTH), 0, GLYPH_WIDTH, GLYPH_HEIGHT};
  SDL_Rect to{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
  SDL_UpperBlit(font_surfaces[colour], &from, Screen, &to);
  SDL_SetClipRect(Screen, &saved);
}

TextOutput* sdl_text_output_new(Layout* layout) {
  TextOutput* t = free_outputs;
  sdl_check(t != nullptr, "t && \"Ran out of text outputs\"");
  // The link has to be read before the reset below clears it.
  free_outputs = t->link;
  *t = TextOutput{};
  t->layout = layout;
  t->pending = empty_at(layout->p.r);
  t->written = empty_at(layout->p.r);
  layout->data = t;
  layout->on_placed = output_placed;
  layout->on_draw = output_draw;
  layout->on_refresh = output_draw;
  layout->on_destroy = output_destroy;
  layout->on_update = output_update;
  return t;
}

void sdl_put_string(TextOutput* t, const char* text, int colour) {
  for (const char* p = text; *p != '\0'; ++p) {
    // A space at column 0 moves the cursor to 8 and is then taken back to 0, so the next character
    // overwrites it. This also drops the space on which a line wraps.
    put_char(t, static_cast<unsigned char>(*p), colour);
    // a line never starts with a space
    if (*p == ' ' && t->cursor_x <= GLYPH_WIDTH) back_one(t);
  }
}

void sdl_write_nowrap(TextOutput* t, const char* text, int colour) {
  for (const char* p = text; *p != '\0'; ++p) {
    draw_in_cell(t, static_cast<unsigned char>(*p), colour);
    advance(t);
  }
}

void sdl_clear_text(TextOutput* t) {
  fill(t->written, 0);
  // The blanked area becomes pending so that the next push shows the erasure; written is emptied
  // only after both uses.
  t->pending = t->written;
  t->cursor_x = 0;
  t->cursor_y = 0;
  t->written = empty_at(t->layout->p.r);
}

void sdl_push_text(TextOutput* t) {
  if (!is_empty(t->pending)) push_rect(t->pending);
  t->pending = empty_at(t->layout->p.r);
}

void sdl_open_text(Layout* layout, void (*relayout)()) {
  // The surfaces of a display before belong to an SDL that has shut down.
  for (SDL_Surface*& surface : font_surfaces) surface = nullptr;
  free_outputs = nullptr;
  // Filled from the end, so that entry 0 is handed out first. Rebuilding the lists takes back
  // every entry, including those a previous display still held.
  for (int i = TEXT_OUTPUT_POOL - 1; i >= 0; --i) {
    output_pool[i].link = free_outputs;
    free_outputs = &output_pool[i];
  }
  free_inputs = nullptr;
  for (int i = TEXT_INPUT_POOL - 1; i >= 0; --i) {
    input_pool[i].link = free_inputs;
    free_inputs = &input_pool[i];
  }
  for (TextInput*& panel : TextPanels) panel = nullptr;
  relayout_window = relayout;
  // Takes from both pools, so the free lists above must be complete by now.
  TextInput* in = new_input(layout);
  sdl_input_set_prompt(in, PANEL_PROMPT);
  in->current = 1;
  TextPanels[0] = in;
  NTextPanels = 1;
  CurrentPanel = 1;
}

void sdl_input_set_prompt(TextInput* in, const char* prompt) {
  const size_t length = std::min(std::strlen(prompt), TEXT_LINE_MAX);
  std::memcpy(in->prompt, prompt, length);
  in->prompt[length] = '\0';
}

TextInput* sdl_current_input() {
  if (CurrentPanel < 1 || CurrentPanel > TEXT_INPUT_POOL) return nullptr;
  return TextPanels[CurrentPanel - 1];
}

// Without a window or panel the text goes to standard output. Otherwise it is only drawn on the
// surface and shows once the panel is pushed.
void sdl_write_text(const char* text) {
  TextInput* in = sdl_current_input();
  if (Screen == nullptr || in == nullptr) {
    std::fputs(text, stdout);
    return;
  }
  sdl_put_string(in->text, text, text_colour(in));
}

int sdl_text_rows() {
  TextInput* in = sdl_current_input();
  if (in == nullptr) return 24;
  return in->layout->p.inner.h / GLYPH_HEIGHT;
}

void sdl_clear_panel() {
  TextInput* in = sdl_current_input();
  if (in == nullptr) return;
  // Goes through the draw callback instead of sdl_clear_text, so a panel that is reading gets its
  // prompt and typed text back.
  in->layout->on_draw(in->layout, in);
}

// Panel 0 means closing the current one, and negative numbers are ignored. A number beyond the
// open panels opens just one more: 7 with two open creates and selects panel 3.
void sdl_select_panel(int n) {
  if (TextPanels[0] == nullptr) return;
  if (n == 0) {
    close_current_panel();
    return;
  }
  if (n < 0) return;
  if (CurrentPanel < 1) CurrentPanel = 1;
  sdl_check(TextPanels[0] != nullptr, "TextPanels[0]!=NULL");
  TextInput* previous = sdl_current_input();
  // Must precede clearing current, which would turn the erase into a no-op.
  sdl_input_erase_cursor(previous);
  previous->current = 0;
  if (n > NTextPanels || TextPanels[n - 1] == nullptr) {
    const int before = NTextPanels;
    open_panel();
    // If no panel could be opened, the previous one is selected again and gets its cursor back
    // below.
    n = NTextPanels == before ? CurrentPanel : NTextPanels;
  }
  CurrentPanel = n;
  TextInput* in = sdl_current_input();
  in->current = 1;
  sdl_input_draw_cursor(in);
}

