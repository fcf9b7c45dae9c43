// What the page's display keeps for the JavaScript side: the colours of the
// core view, the owner of each cell, the cells changed since the last frame
// and a ring of the latest cell events. web/wasm_api.cpp hands them out.
#pragma once

#include <cstdint>

// How often the running battle hands the page a frame.
struct WebView {
  double frame_ms = 0;           // a frame at least this often; 0: never (node, benchmarks)
  int64_t cycles_per_frame = 0;  // also after this many cycles; 0: no limit (full speed)
  bool cleared = false;          // the view went blank since the page last looked
  int64_t prompts = 0;           // lines the debugger has asked for
};
WebView& web_view();

// One cell event as the engine reported it: the cell, the aspect bits (the
// window's four boxes) and the palette colour.
struct WebEvent {
  int32_t address;
  int16_t aspects;
  int16_t colour;
};
constexpr int WEB_EVENT_RING = 256;

// Four palette colours per cell (top left, top right, bottom left, bottom
// right; 0 blank), and per cell the warrior that loaded it or left the latest
// event there (-1 none). Null before a battle opened the display.
const uint8_t* web_quadrants();
const int8_t* web_owners();
int32_t web_cell_count();
// The cells whose colours changed since the last call, each once.
int32_t web_take_changed(const int32_t** cells);
// The event ring: entry total % WEB_EVENT_RING is the next to be written.
int32_t web_events(const WebEvent** ring, uint32_t* total);
