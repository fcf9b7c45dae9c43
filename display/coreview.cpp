#include "display/coreview.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/records.h"
#include "display/display.h"
#include "display/display_state.h"
#include "display/screen.h"
#include "display/text.h"

namespace {

constexpr int ASPECT_SETS = 16;  // every combination of the four boxes

// What the panels show of the battle attached to the display.
const BattleSettings& rules() { return *display_battle().settings; }
const ProcessQueue& queue_of(int i) { return display_battle().state->queues[i]; }
const Program& program_of(int i) { return *display_battle().contenders[i].program; }

// The core view's state: from start-up to the end of the display. The cell
// memory survives relayouts so that a resize repaints the picture.
struct CoreView {
  Layout* layout = nullptr;
  uint8_t* cells = nullptr;        // 4 bytes per cell: colour last drawn in each aspect, 0 none
  CoreGridState fit;               // requested and used geometry, set when placed
  SDL_Surface* sprites[PALETTE_SIZE][ASPECT_SETS] = {};  // per colour, per aspect set
  bool dirty = false;              // drawn since the last push to the screen
  bool blank = false;              // nothing drawn since the last clear
};
CoreView view;

// The cycle bar's rows and scales, set when it is placed.
struct CycleBar {
  Layout* layout = nullptr;
  int left = 0;                    // x of each line's left end
  int first_row = 0;               // row of warrior 0's process line; warrior i is 2i below
  int cycle_row = 0;
  int width = 0;                   // inner width
  int64_t processes_per_pixel = 1;
  int64_t cycles_per_pixel = 1;
  bool dirty = false;              // drawn since the last push to the screen
};
CycleBar bar;

// While nothing is drawn in core, the bars alone change; they reach the
// screen at most this often, since a push costs far more than the turns
// between two event polls.
constexpr Uint32 UNWATCHED_PUSH_MS = 40;
Uint32 last_push_ticks = 0;  // SDL_GetTicks of the latest push by sdl_update_screen

// Text outputs of the names panel (null with three or more warriors) and the status bar.
TextOutput* names_text = nullptr;
TextOutput* status_text = nullptr;

SDL_Rect intersect(const SDL_Rect& a, const SDL_Rect& b) {
  const int x = std::max<int>(a.x, b.x);
  const int y = std::max<int>(a.y, b.y);
  const int right = std::min<int>(a.x + a.w, b.x + b.w);
  const int bottom = std::min<int>(a.y + a.h, b.y + b.h);
  return SDL_Rect{static_cast<Sint16>(x), static_cast<Sint16>(y),
                  static_cast<Uint16>(std::max(0, right - x)),
                  static_cast<Uint16>(std::max(0, bottom - y))};
}

// Sets one screen pixel under the lock; points off the screen are dropped.
void put_screen_pixel(int x, int y, int colour) {
  if (Screen == nullptr || x < 0 || y < 0 || x >= Screen->w || y >= Screen->h) return;
  bar.dirty = true;
  sdl_lock_screen();
  sdl_put_pixel(Screen, x, y, PalettePixels[colour]);
  sdl_unlock_screen();
}

void push_rect(const LayoutRect& r) { sdl_push_rect(sdl_rect(r)); }

// --- core view ---

void free_sprites() {
  for (auto& colour : view.sprites) {
    for (SDL_Surface*& sprite : colour) {
      if (sprite != nullptr) SDL_FreeSurface(sprite);
      sprite = nullptr;
    }
  }
}

// The 16 sprites of colour k: one per aspect set, black where no box is.
void make_sprites(int k) {
  const int pitch = view.fit.grid.pitch;
  const int box = view.fit.grid.geometry.box_size;
  const int offset = box + view.fit.grid.geometry.interbox_space;
  const SDL_PixelFormat* format = Screen->format;
  for (int set = 0; set < ASPECT_SETS; ++set) {
    SDL_Surface* made = SDL_CreateRGBSurface(SDL_SWSURFACE, pitch, pitch, format->BitsPerPixel,
                                             format->Rmask, format->Gmask, format->Bmask,
                                             format->Amask);
    if (made == nullptr) sdl_fatal("Couldn't create surface for sprite", SDL_GetError());
    const Uint32 black = SDL_MapRGB(made->format, 0, 0, 0);
    if (SDL_SetColorKey(made, SDL_SRCCOLORKEY | SDL_RLEACCEL, black) != 0)
      sdl_fatal("Couldn't set colorkey for sprite", SDL_GetError());
    if (SDL_FillRect(made, nullptr, black) != 0) sdl_fatal("Failed to fill sprite", SDL_GetError());
    const Uint32 pixel = SDL_MapRGB(made->format, PaletteRGB[k].r, PaletteRGB[k].g, PaletteRGB[k].b);
    for (int bit = 0; bit < 4; ++bit) {
      if ((set & (1 << bit)) == 0) continue;
      SDL_Rect box_rect{static_cast<Sint16>((bit & 1) ? offset : 0),
                        static_cast<Sint16>((bit & 2) ? offset : 0), static_cast<Uint16>(box),
                        static_cast<Uint16>(box)};
      if (SDL_FillRect(made, &box_rect, pixel) != 0)
        sdl_fatal("Failed to fill sprite", SDL_GetError());
    }
    SDL_Surface* converted = SDL_DisplayFormat(made);
    SDL_FreeSurface(made);
    if (converted == nullptr)
      sdl_fatal("Couldn't convert sprite to display format", SDL_GetError());
    view.sprites[k][set] = converted;
  }
}

void coreview_mode(void*) {
  free_sprites();
  if (Screen == nullptr || view.fit.grid.pitch <= 0) return;
  for (int i = 0; i < rules().warrior_count && i < MAX_WARRIORS; ++i) {
    for (int k : {WarriorColour[i], WarriorDeathColour[i]}) {
      if (k > 0 && k < PALETTE_SIZE && view.sprites[k][0] == nullptr) make_sprites(k);
    }
  }
}

int coreview_size(Layout* layout, int width, int) {
  return size_core_grid(layout, width, view.fit.cell_count);
}

int coreview_placed(Layout* layout, void*) { return place_core_grid(layout, &view.fit); }

void fill_outer(const Layout* layout) {
  sdl_fill_rect(sdl_rect(layout->p.r), COLOUR_BACKGROUND);
  layout_border_lines(layout);
}

void coreview_draw(Layout* layout, void*) {
  // A view that shows nothing since its last clear is clear already; a battle
  // of many short rounds clears it at every round.
  if (!view.blank) {
    fill_outer(layout);
    view.dirty = true;
    view.blank = true;
  }
  if (view.cells != nullptr)
    std::memset(view.cells, 0, static_cast<size_t>(view.fit.cell_count) * 4);
}

void coreview_refresh(Layout* layout, void*) {
  fill_outer(layout);
  view.dirty = true;
  view.blank = true;  // until a cell is drawn again below
  if (view.cells == nullptr) return;
  for (int64_t a = 0; a < view.fit.visible_cells; ++a) {
    uint8_t* memory = view.cells + 4 * a;
    for (int j = 0; j < 4; ++j) {
      const int colour = memory[j];
      if (colour == 0) continue;
      memory[j] = 0;
      sdl_draw_cell(static_cast<int32_t>(a), 1 << j, colour);
    }
  }
}

void coreview_destroy(void*) {
  free_sprites();
  delete[] view.cells;
  view.cells = nullptr;
  view.layout = nullptr;
}

void push_layout(Layout* layout, void*) { push_rect(layout->p.r); }

// --- cycle bar ---

int cycle_bar_placed(Layout* layout, void*) {
  const LayoutRect& inner = layout->p.inner;
  const BattleSettings& battle = rules();
  const int32_t count = battle.warrior_count;
  bar.left = inner.x;
  bar.first_row = inner.y;
  bar.cycle_row = inner.y + 2 * count + 2;
  bar.width = inner.w;
  bar.processes_per_pixel = processes_per_pixel(inner.w, battle.max_processes);
  bar.cycles_per_pixel = cycles_per_pixel(inner.w, count, battle.cycles);
  CyclesPerPixel = bar.cycles_per_pixel;
  return 1;
}

// A line for value of maximum at row: its end mark, then the line itself.
void draw_bar_line(int64_t value, int64_t maximum, int64_t divisor, int row, int colour) {
  const int64_t end = bar.left + maximum / divisor + 1;
  if (end <= INT16_MAX) put_screen_pixel(static_cast<int>(end), row, colour);
  const int64_t length = std::clamp<int64_t>(value / divisor + 1, 0, UINT16_MAX);
  sdl_fill_rect(SDL_Rect{static_cast<Sint16>(bar.left), static_cast<Sint16>(row),
                         static_cast<Uint16>(length), 1},
                colour);
}

void cycle_bar_draw(Layout* layout, void*) {
  sdl_fill_rect(sdl_rect(layout->p.r), COLOUR_BACKGROUND);
  bar.dirty = true;
  layout_border_lines(layout);
  const BattleSettings& battle = rules();
  const int32_t count = battle.warrior_count;
  for (int i = 0; i < count && i < MAX_WARRIORS; ++i) {
    if (WarriorColour[i] == 0) continue;
    draw_bar_line(queue_of(i).processes, battle.max_processes, bar.processes_per_pixel,
                  bar.first_row + 2 * i, WarriorColour[i]);
  }
  draw_bar_line(std::max<int64_t>(0, display_battle().state->cycles_left),
                int64_t{count} * battle.cycles, bar.cycles_per_pixel, bar.cycle_row, COLOUR_TEXT);
}

// --- names panel and status bar ---

void names_draw(Layout* layout, void*) {
  if (names_text == nullptr) return;
  sdl_clear_text(names_text);
  const int32_t count = rules().warrior_count;
  for (int i = 0; i < count && i < MAX_WARRIORS; ++i) {
    names_text->cursor_x = static_cast<int16_t>(layout->p.inner.w * i / count);
    names_text->cursor_y = 0;
    sdl_write_nowrap(names_text, program_of(i).name.c_str(), WarriorColour[i]);
  }
}

// One box of the speed gauge at the status cursor, clipped to clip.
void gauge_box(int dx, int colour, const SDL_Rect& clip) {
  const LayoutRect& inner = status_text->layout->p.inner;
  const SDL_Rect box{static_cast<Sint16>(inner.x + status_text->cursor_x + dx),
                     static_cast<Sint16>(inner.y + status_text->cursor_y), GLYPH_WIDTH,
                     GLYPH_HEIGHT};
  const SDL_Rect clipped = intersect(box, clip);
  if (clipped.w != 0 && clipped.h != 0) sdl_fill_rect(clipped, colour);
  status_text->cursor_x = static_cast<int16_t>(status_text->cursor_x + GLYPH_WIDTH + 1);
}

void status_draw(Layout* layout, void*) {
  if (status_text == nullptr || Screen == nullptr) return;
  sdl_fill_rect(sdl_rect(layout->p.r), COLOUR_BACKGROUND);
  sdl_clear_text(status_text);
  const int width = layout->p.inner.w;
  sdl_write_nowrap(status_text, "<", COLOUR_TEXT);
  const SDL_Rect inner = sdl_rect(layout->p.inner);
  const SDL_Rect screen{0, 0, static_cast<Uint16>(Screen->w), static_cast<Uint16>(Screen->h)};
  for (int n = 0; n < 9 - SpeedLevel; ++n) {
    if (status_text->cursor_x + GLYPH_WIDTH >= width) break;
    gauge_box(0, COLOUR_HIGHLIGHT, inner);
  }
  for (int n = 0; n < SpeedLevel; ++n) {
    if (status_text->cursor_x + GLYPH_WIDTH > width) break;
    gauge_box(1, COLOUR_GAUGE_HIGH, screen);
  }
  sdl_write_nowrap(status_text, ">    ", COLOUR_TEXT);
  for (int d = 0; d <= 4; ++d) {
    const char digit[3] = {static_cast<char>('0' + d), ' ', '\0'};
    sdl_write_nowrap(status_text, digit, d == DisplayLevel ? COLOUR_HIGHLIGHT : COLOUR_TEXT);
  }
  sdl_write_nowrap(status_text, "    ", COLOUR_TEXT);
  if (DebuggerActive != nullptr && *DebuggerActive) {
    sdl_write_nowrap(status_text, "[D]ebug", COLOUR_HIGHLIGHT);
  } else {
    sdl_write_nowrap(status_text, "[D]ebug [C]lear [Q]uit", COLOUR_TEXT);
  }
}

void assign_warrior_colours(int count) {
  for (int i = 0; i < MAX_WARRIORS; ++i) {
    if (count <= 2 && i < 2) {
      WarriorColour[i] = PAIR_COLOURS[i];
      WarriorDeathColour[i] = PAIR_DEATH_COLOURS[i];
    } else {
      WarriorColour[i] = WarriorDeathColour[i] = i % 15 + 1;
    }
  }
}

void attach_core_view(Layout* layout, int32_t cell_count) {
  view.layout = layout;
  view.fit.cell_count = std::max<int32_t>(cell_count, 1);
  view.cells = new (std::nothrow) uint8_t[static_cast<size_t>(view.fit.cell_count) * 4]();
  if (view.cells == nullptr) sdl_fatal("Out of memory\n", nullptr);
  layout->data = &view;
  layout->on_size = coreview_size;
  layout->on_placed = coreview_placed;
  layout->on_draw = coreview_draw;
  layout->on_refresh = coreview_refresh;
  layout->on_mode = coreview_mode;
  layout->on_destroy = coreview_destroy;
  layout->on_update = push_layout;
}

void attach_cycle_bar(Layout* layout) {
  bar.layout = layout;
  layout->on_placed = cycle_bar_placed;
  layout->on_draw = cycle_bar_draw;
  layout->on_refresh = cycle_bar_draw;
  layout->on_update = push_layout;
}

void attach_names(Layout* layout) {
  names_text = sdl_text_output_new(layout);
  layout->on_draw = names_draw;
  layout->on_refresh = names_draw;
}

void attach_status(Layout* layout) {
  status_text = sdl_text_output_new(layout);
  layout->on_draw = status_draw;
  layout->on_refresh = status_draw;
  // The gauge boxes are no glyphs, so the whole bar is pushed.
  layout->on_update = push_layout;
}

}  // namespace

void sdl_open_core_panels(const StartupLayouts& tree, const BattleView& battle) {
  // A fresh start: what a display before left belongs to an SDL that has
  // shut down, so its sprites are forgotten, not freed.
  delete[] view.cells;
  view.cells = nullptr;
  view.fit = CoreGridState();
  view.dirty = view.blank = false;
  for (auto& colour : view.sprites) std::fill(std::begin(colour), std::end(colour), nullptr);
  last_push_ticks = 0;
  bar = CycleBar();
  names_text = nullptr;
  const int32_t count = battle.settings->warrior_count;
  attach_core_view(tree.core_view, battle.settings->core_size);
  attach_cycle_bar(tree.cycle_bar);
  if (tree.names != nullptr) attach_names(tree.names);
  attach_status(tree.status_bar);
  assign_warrior_colours(count);
}

void sdl_coreview_prepare_layout() {
  if (view.layout == nullptr) return;
  view.layout->maxh = LAYOUT_UNBOUNDED;
  view.fit.requested = zoom_geometry(ZoomLevel);
}

bool sdl_cell_position(int32_t address, int* x, int* y) {
  if (view.layout == nullptr || view.fit.grid.columns <= 0 || address < 0 ||
      address >= view.fit.visible_cells)
    return false;
  *x = view.fit.grid.x0 + view.fit.grid.pitch * (address % view.fit.grid.columns);
  *y = view.fit.grid.y0 + view.fit.grid.pitch * (address / view.fit.grid.columns);
  return true;
}

CellHit sdl_cell_at(int x, int y, int32_t* address) {
  if (view.layout == nullptr || view.fit.grid.columns <= 0) return CELL_OUTSIDE;
  if (x < view.fit.grid.x0 || y < view.fit.grid.y0) return CELL_OUTSIDE;
  const int column = (x - view.fit.grid.x0) / view.fit.grid.pitch;
  const int64_t row = (y - view.fit.grid.y0) / view.fit.grid.pitch;
  if (column >= view.fit.grid.columns) return CELL_BEYOND;
  const int64_t cell = row * view.fit.grid.columns + column;
  // Rows past the view's bottom (a core too big for the window) are not
  // shown: a click there, on the panels below, hits no cell.
  if (cell >= view.fit.visible_cells) return CELL_BEYOND;
  *address = static_cast<int32_t>(cell);
  return CELL_HIT;
}

// --- what the battle loop calls ---

void sdl_draw_cell(int32_t address, int aspects, int colour) {
  if (Screen == nullptr || address < 0 || address >= view.fit.visible_cells || colour <= 0 ||
      colour >= PALETTE_SIZE)
    return;
  uint8_t* memory = view.cells + 4 * static_cast<int64_t>(address);
  int changed = 0;
  for (int j = 0; j < 4; ++j) {
    if ((aspects & (1 << j)) == 0 || memory[j] == colour) continue;
    memory[j] = static_cast<uint8_t>(colour);
    changed |= 1 << j;
  }
  if (changed == 0) return;
  SDL_Surface* sprite = view.sprites[colour][changed];
  if (sprite == nullptr) return;
  const CellGrid& grid = view.fit.grid;
  SDL_Rect at{static_cast<Sint16>(grid.x0 + grid.pitch * (address % grid.columns)),
              static_cast<Sint16>(grid.y0 + grid.pitch * (address / grid.columns)), 0, 0};
  SDL_UpperBlit(sprite, nullptr, Screen, &at);
  view.dirty = true;
  view.blank = false;
}

void sdl_process_pixel(int warrior, int32_t processes, int colour) {
  if (Screen == nullptr || bar.layout == nullptr || warrior < 0 || warrior >= MAX_WARRIORS) return;
  const int64_t x = bar.left + processes / bar.processes_per_pixel;
  if (x > INT16_MAX) return;
  put_screen_pixel(static_cast<int>(x), bar.first_row + 2 * warrior, colour);
}

void sdl_cycle_pixel(int64_t cycles_left) {
  if (Screen == nullptr || bar.layout == nullptr || cycles_left < 0) return;
  const int64_t x = bar.left + cycles_left / bar.cycles_per_pixel;
  if (x > INT16_MAX) return;
  put_screen_pixel(static_cast<int>(x), bar.cycle_row, COLOUR_BACKGROUND);
}

void sdl_redraw() {
  if (Screen == nullptr || view.layout == nullptr) return;
  coreview_draw(view.layout, &view);
  push_layout(view.layout, &view);
}

void sdl_redraw_core() {
  if (Screen == nullptr || view.layout == nullptr) return;
  coreview_draw(view.layout, &view);
  if (bar.layout != nullptr) cycle_bar_draw(bar.layout, nullptr);
}

void sdl_update_screen() {
  if (Screen == nullptr) return;
  if (DisplayLevel == 0) {
    const Uint32 now = SDL_GetTicks();
    if (now - last_push_ticks < UNWATCHED_PUSH_MS) return;
    last_push_ticks = now;
  }
  sdl_flush_screen();
}

void sdl_flush_screen() {
  if (Screen == nullptr) return;
  // Only what changed goes out: pushing the core view costs milliseconds.
  if (view.layout != nullptr && view.dirty) {
    push_layout(view.layout, &view);
    view.dirty = false;
  }
  if (bar.layout != nullptr && bar.dirty) {
    push_layout(bar.layout, nullptr);
    bar.dirty = false;
  }
}

void sdl_redraw_status() {
  if (Screen == nullptr || status_text == nullptr) return;
  Layout* layout = status_text->layout;
  if (layout->on_refresh != nullptr) layout->on_refresh(layout, layout->data);
  if (layout->on_update != nullptr) layout->on_update(layout, layout->data);
}
