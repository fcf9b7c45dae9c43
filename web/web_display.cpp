// The display of the WebAssembly build: the page's core view is drawn by
// JavaScript from the cell colours kept here, and the debugger's panels are the
// page's console. Two calls wait for the page (Asyncify unwinds the stack and
// resumes it later): the debugger's line input, and now and then a frame
// hand-over that lets the page send its requests while a battle runs.
#include "web/web_display.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "core/exit.h"
#include "display/display.h"
#include "display/display_state.h"

#ifdef KRAUM_WEB_UNWATCHED
// The build for unwatched battles (no Asyncify, so nothing can wait): no
// frames, and the debugger's line input is at its end, as with a console
// whose input is closed.
int web_page_read_line(char*, int, const char*) { return 0; }
void web_page_frame() {}
#else
// The page's side of the two waits and of the console text; see web/kraum.mjs.
EM_ASYNC_JS(int, web_page_read_line, (char* buffer, int size, const char* prompt), {
  const line = await Module.kraumReadLine(UTF8ToString(prompt));
  if (line === null || line === undefined) return 0;
  stringToUTF8(line, buffer, size);
  return 1;
});
EM_ASYNC_JS(void, web_page_frame, (), { await Module.kraumFrame(); });
#endif
EM_JS(void, web_page_show, (), { if (Module.kraumShow) Module.kraumShow(); });
EM_JS(void, web_page_write, (const char* text, int warrior), {
  if (Module.kraumWrite) Module.kraumWrite(UTF8ToString(text), warrior);
});

namespace {

// Colours of the window's classic palette that the pair of warriors and their
// dying processes get; a melee takes palette index i % 15 + 1 for warrior i.
constexpr int PAIR_COLOURS[2] = {10, 12};
constexpr int PAIR_DEATH_COLOURS[2] = {11, 13};
// Rows of the page's console, the debugger's page length.
constexpr int CONSOLE_ROWS = 24;

WebView view;

// The colour of each quadrant of each cell (4 per cell, 0 blank), the
// warrior that last left an event on each cell (-1 none), and the cells
// changed since the page last took them, each listed once.
uint8_t* quadrants = nullptr;
int8_t* owners = nullptr;
uint8_t* listed = nullptr;
int32_t* changed = nullptr;
int32_t changed_count = 0;
int32_t cell_count = 0;

// The last cell events, oldest overwritten first.
WebEvent events[WEB_EVENT_RING];
uint32_t event_total = 0;

// A frame is shown without waiting (the page's side posts it at once); only
// now and then, or when the page limits the cycles per frame, does the battle
// wait for the page, whose requests (pause, speed) then come in.
constexpr double WAIT_INTERVAL_MS = 100;
double last_frame_ms = 0;
double last_wait_ms = 0;
int64_t cycles_since_frame = 0;

// Shows a frame, and waits for the page when it is time to.
void hand_over_frame(bool wait) {
  const double now = emscripten_get_now();
  if (wait || now - last_wait_ms >= WAIT_INTERVAL_MS) {
    web_page_frame();
    last_wait_ms = emscripten_get_now();
  } else {
    web_page_show();
  }
  last_frame_ms = emscripten_get_now();
  cycles_since_frame = 0;
}

// The warrior whose event colour is colour, or -1.
int owner_of(int colour) {
  for (int i = 0; i < MAX_WARRIORS; ++i)
    if (WarriorColour[i] == colour || WarriorDeathColour[i] == colour) return i;
  return -1;
}

void note_changed(int32_t address) {
  if (listed[address] != 0) return;
  listed[address] = 1;
  changed[changed_count++] = address;
}

void free_cells() {
  delete[] quadrants;
  delete[] owners;
  delete[] listed;
  delete[] changed;
  quadrants = nullptr;
  owners = nullptr;
  listed = nullptr;
  changed = nullptr;
  changed_count = cell_count = 0;
}

}  // namespace

WebView& web_view() { return view; }

const uint8_t* web_quadrants() { return quadrants; }
const int8_t* web_owners() { return owners; }
int32_t web_cell_count() { return cell_count; }

int32_t web_take_changed(const int32_t** cells) {
  *cells = changed;
  const int32_t count = changed_count;
  for (int32_t n = 0; n < count; ++n) listed[changed[n]] = 0;
  changed_count = 0;
  return count;
}

int32_t web_events(const WebEvent** ring, uint32_t* total) {
  *ring = events;
  *total = event_total;
  return WEB_EVENT_RING;
}

void display_zoom_changed() {}
// Nothing is drawn while no page takes frames (node, the benchmarks), as on
// the console.
int display_detail_limit() { return view.frame_ms > 0 ? MAX_DISPLAY_LEVEL : 0; }

void sdl_open_display() {
  const BattleView& battle = display_battle();
  free_cells();
  const int32_t size = std::max<int32_t>(battle.settings->core_size, 1);
  quadrants = new (std::nothrow) uint8_t[static_cast<size_t>(size) * 4]();
  owners = new (std::nothrow) int8_t[static_cast<size_t>(size)];
  listed = new (std::nothrow) uint8_t[static_cast<size_t>(size)]();
  changed = new (std::nothrow) int32_t[static_cast<size_t>(size)];
  if (quadrants == nullptr || owners == nullptr || listed == nullptr || changed == nullptr)
    exit_out_of_memory();
  std::memset(owners, -1, static_cast<size_t>(size));
  cell_count = size;
  event_total = 0;
  const int32_t count = battle.settings->warrior_count;
  for (int i = 0; i < MAX_WARRIORS; ++i) {
    if (count <= 2 && i < 2) {
      WarriorColour[i] = PAIR_COLOURS[i];
      WarriorDeathColour[i] = PAIR_DEATH_COLOURS[i];
    } else {
      WarriorColour[i] = WarriorDeathColour[i] = i % 15 + 1;
    }
  }
  last_frame_ms = last_wait_ms = emscripten_get_now();
  cycles_since_frame = 0;
}

void sdl_set_failure_report(void (*)()) {}
void sdl_close_display(int) {}
void sdl_reset_display() {}
void sdl_poll_event() {}

// Every EventInterval cycles: hands the page a frame once the frame time is
// up, or once the cycles the page allows per frame have run.
void sdl_update_screen() {
  cycles_since_frame += EventInterval;
  if (view.frame_ms <= 0) return;
  const bool budget_spent = view.cycles_per_frame > 0 && cycles_since_frame >= view.cycles_per_frame;
  if (!budget_spent && emscripten_get_now() - last_frame_ms < view.frame_ms) return;
  hand_over_frame(budget_spent);
}

// A new round: the view starts blank; the loaded code belongs to its warriors.
void sdl_redraw_core() {
  if (quadrants == nullptr) return;
  std::memset(quadrants, 0, static_cast<size_t>(cell_count) * 4);
  std::memset(owners, -1, static_cast<size_t>(cell_count));
  std::memset(listed, 0, static_cast<size_t>(cell_count));
  changed_count = 0;
  view.cleared = true;
  const BattleView& battle = display_battle();
  for (int i = 0; i < battle.settings->warrior_count; ++i) {
    const int32_t position = battle.state->queues[i].position;
    for (int32_t n = 0; n < battle.contenders[i].program->length; ++n) {
      const int64_t address = (int64_t{position} + n) % cell_count;
      owners[address] = static_cast<int8_t>(i);
    }
  }
}

void sdl_redraw() {
  if (quadrants == nullptr) return;
  std::memset(quadrants, 0, static_cast<size_t>(cell_count) * 4);
  std::memset(listed, 0, static_cast<size_t>(cell_count));
  changed_count = 0;
  view.cleared = true;
}

void sdl_update(int) {}
void sdl_redraw_status() {}

// Between rounds while nobody debugs: a battle of short rounds shows its
// progress too.
void sdl_show_progress(int64_t, int64_t) {
  if (view.frame_ms > 0 && emscripten_get_now() - last_frame_ms >= view.frame_ms) hand_over_frame(false);
}

void sdl_draw_cell(int32_t address, int aspects, int colour) {
  if (quadrants == nullptr || address < 0 || address >= cell_count || colour <= 0 || colour > 15)
    return;
  WebEvent& event = events[event_total % WEB_EVENT_RING];
  event = WebEvent{address, static_cast<int16_t>(aspects), static_cast<int16_t>(colour)};
  ++event_total;
  uint8_t* memory = quadrants + 4 * static_cast<int64_t>(address);
  bool any = false;
  for (int j = 0; j < 4; ++j) {
    if ((aspects & (1 << j)) == 0 || memory[j] == colour) continue;
    memory[j] = static_cast<uint8_t>(colour);
    any = true;
  }
  const int owner = owner_of(colour);
  if (owner >= 0) owners[address] = static_cast<int8_t>(owner);
  if (any) note_changed(address);
}

// The page draws the process bars from the counts; nothing to keep.
void sdl_process_pixel(int, int32_t, int) {}
void sdl_cycle_pixel(int64_t) {}

void sdl_write_text(const char* text) { web_page_write(text, OutputWarrior); }

int sdl_text_rows() { return CONSOLE_ROWS; }
void sdl_clear_panel() { web_page_write("\f", 0); }

void sdl_select_panel(int n) { select_counted_panel(n); }

bool sdl_read_line(char* buffer, int size, const char* prompt) {
  if (size <= 0) return false;
  buffer[0] = '\0';
  // What the program wrote so far goes to the page before it waits.
  std::fflush(stdout);
  ++view.prompts;
  const bool any = web_page_read_line(buffer, size, prompt) != 0;
  last_frame_ms = last_wait_ms = emscripten_get_now();
  cycles_since_frame = 0;
  return any;
}
