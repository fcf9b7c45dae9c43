// The calls the JavaScript side of the WebAssembly build makes (web/kraum.mjs
// wraps them): assembling one source, and looking at the battle the display
// was handed while it waits for the page. A battle itself is a run of the
// command line's program (driver/main.cpp) in an instance of its own.
//
// Texts go out as JSON in one buffer, valid until the next call.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/interrupt.h"
#include "core/records.h"
#include "debugger/disasm.h"
#include "display/display.h"
#include "display/display_state.h"
#include "simulator/match.h"
#include "web/web_display.h"

namespace {

std::string reply;

void append_string(std::string& out, const std::string& text) {
  out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

void append_field(std::string& out, const char* name, const std::string& text) {
  append_string(out, name);
  out += ':';
  append_string(out, text);
  out += ',';
}

void append_field(std::string& out, const char* name, int64_t value) {
  append_string(out, name);
  out += ':';
  out += std::to_string(value);
  out += ',';
}

// Closes an object or array whose last member left a comma.
void close_with(std::string& out, char bracket) {
  if (!out.empty() && out.back() == ',') out.pop_back();
  out += bracket;
}

// A core cell as the debugger's list shows it, without the newline.
std::string cell_line(const BattleView& battle, int32_t address) {
  char text[RENDER_BUFFER_SIZE];
  render_instruction(battle.state->core.read(address), text, *battle.settings, battle.default_cell);
  char line[RENDER_BUFFER_SIZE + 16];
  std::snprintf(line, sizeof line, "%05d   %s", static_cast<int>(address), text);
  return line;
}

bool battle_shown() {
  const BattleView& battle = display_battle();
  return battle.settings != nullptr && battle.state != nullptr && battle.state->core.exists();
}

bool debugger_active() { return DebuggerActive != nullptr && *DebuggerActive; }

// Up to limit core addresses warrior runs next, the next one first: for the
// warrior executing in the debugger its pc, then its queue.
std::vector<int32_t> next_processes(const BattleView& battle, const ProcessQueue& warrior, int limit) {
  std::vector<int32_t> out;
  const BattleState& state = *battle.state;
  if (warrior.processes <= 0 || warrior.head == nullptr) return out;
  const bool executing = debugger_active() && &warrior == state.current_warrior;
  int32_t left = warrior.processes;
  if (executing) {
    out.push_back(state.pc);
    --left;
  }
  const uint32_t* entry = warrior.head;
  for (; left > 0 && static_cast<int>(out.size()) < limit; --left) {
    if (entry >= state.process_buffer_end) entry = state.process_buffer;
    out.push_back(static_cast<int32_t>(*entry++));
  }
  return out;
}

}  // namespace

extern "C" {

// Assembles source for a battle of warrior_count warriors with the other
// settings given (those that give the assembler's predefined constants), as
// kraum-headless assembles a file: status 0 or 3, the program's header and
// listing lines, and each diagnostic as kraum-headless words it.
EMSCRIPTEN_KEEPALIVE const char* kw_assemble(const char* source, int32_t core_size,
                                             int32_t max_length, int32_t max_processes,
                                             int32_t cycles, int32_t warrior_count,
                                             int32_t pspace_size, int32_t min_distance,
                                             int32_t icws88) {
  // The page sends what its fields hold; the command line would refuse
  // settings out of range, the assembler is only kept from dividing by them.
  BattleSettings settings;
  settings.core_size = std::max(core_size, 1);
  settings.max_length = std::max(max_length, 1);
  settings.max_processes = std::max(max_processes, 1);
  settings.cycles = std::max(cycles, 1);
  settings.warrior_count = std::clamp(warrior_count, 1, MAX_WARRIORS);
  settings.pspace_size = std::max(pspace_size, 1);
  settings.min_distance = std::max(min_distance, 0);
  settings.icws88 = icws88 != 0;
  Program program;
  std::vector<std::string> diagnostics;
  const int status = assemble_source(source, settings, &program, &diagnostics);
  reply = "{";
  append_field(reply, "status", status);
  append_field(reply, "name", program.name);
  append_field(reply, "author", program.author);
  append_field(reply, "length", program.length);
  append_field(reply, "start", program.start);
  if (program.has_pin) append_field(reply, "pin", program.pin);
  append_string(reply, "code");
  reply += ":[";
  for (const Instruction& cell : program.code) {
    if (static_cast<int32_t>(&cell - program.code.data()) >= program.length) break;
    char text[RENDER_BUFFER_SIZE];
    // Listings show every cell, DAT 0, 0 too.
    render_instruction(cell, text, settings, nullptr);
    append_string(reply, text);
    reply += ',';
  }
  close_with(reply, ']');
  reply += ',';
  append_string(reply, "diagnostics");
  reply += ":[";
  for (const std::string& text : diagnostics) {
    append_string(reply, text);
    reply += ',';
  }
  close_with(reply, ']');
  reply += '}';
  return reply.c_str();
}

// The battle shown: settings, round, cycles left, whose turn, whether the
// debugger runs, and per warrior its name, processes and next processes
// (at most queue_limit of them). "{}" before the battle opened the display.
EMSCRIPTEN_KEEPALIVE const char* kw_state(int32_t queue_limit) {
  if (!battle_shown()) return "{}";
  const BattleView& battle = display_battle();
  const BattleState& state = *battle.state;
  const BattleSettings& rules = *battle.settings;
  reply = "{";
  append_field(reply, "coreSize", rules.core_size);
  append_field(reply, "rounds", rules.rounds);
  append_field(reply, "cycles", rules.cycles);
  append_field(reply, "maxProcesses", rules.max_processes);
  append_field(reply, "round", state.round);
  append_field(reply, "cyclesLeft", state.cycles_left);
  append_field(reply, "warriorsLeft", state.warriors_left);
  append_field(reply, "current",
               state.current_warrior != nullptr ? state.current_warrior - state.queues : -1);
  append_field(reply, "pc", state.pc);
  append_field(reply, "debugger", debugger_active() ? 1 : 0);
  append_field(reply, "dot", DebuggerDot != nullptr ? *DebuggerDot : 0);
  append_string(reply, "warriors");
  reply += ":[";
  for (int i = 0; i < rules.warrior_count; ++i) {
    const Program& program = *battle.contenders[i].program;
    const ProcessQueue& warrior = state.queues[i];
    reply += '{';
    append_field(reply, "name", program.name);
    append_field(reply, "author", program.author);
    append_field(reply, "processes", warrior.processes);
    append_field(reply, "position", warrior.position);
    append_field(reply, "colour", WarriorColour[i]);
    append_field(reply, "deathColour", WarriorDeathColour[i]);
    append_string(reply, "queue");
    reply += ":[";
    for (const int32_t address : next_processes(battle, warrior, queue_limit)) {
      reply += std::to_string(address);
      reply += ',';
    }
    close_with(reply, ']');
    reply += "},";
  }
  close_with(reply, ']');
  reply += '}';
  return reply.c_str();
}

// Core cells first .. first + count - 1 (modulo the core size) as list shows
// them, each with its owner (-1 none): the clicked cell and the listing around it.
EMSCRIPTEN_KEEPALIVE const char* kw_cells(int32_t first, int32_t count) {
  if (!battle_shown()) return "[]";
  const BattleView& battle = display_battle();
  const int32_t size = battle.settings->core_size;
  const int8_t* owners = web_owners();
  if (count > 1000) count = 1000;
  reply = "[";
  int64_t address = first % size;
  if (address < 0) address += size;
  for (int32_t n = 0; n < count; ++n) {
    const auto cell = static_cast<int32_t>(address);
    reply += '{';
    append_field(reply, "address", cell);
    append_field(reply, "text", cell_line(battle, cell));
    append_field(reply, "owner", owners != nullptr && cell < web_cell_count() ? owners[cell] : -1);
    close_with(reply, '}');
    reply += ',';
    if (++address == size) address = 0;
  }
  close_with(reply, ']');
  return reply.c_str();
}

// The four colours of every cell (web/web_display.h), and the cells changed
// since the last call: their count, with the list at kw_changed_list().
EMSCRIPTEN_KEEPALIVE const uint8_t* kw_quadrants() { return web_quadrants(); }
EMSCRIPTEN_KEEPALIVE int32_t kw_cell_count() { return web_cell_count(); }
namespace {
const int32_t* changed_list = nullptr;
}
EMSCRIPTEN_KEEPALIVE int32_t kw_take_changed() { return web_take_changed(&changed_list); }
EMSCRIPTEN_KEEPALIVE const int32_t* kw_changed_list() { return changed_list; }
// Whether the view went blank (a new round) since the last call.
EMSCRIPTEN_KEEPALIVE int32_t kw_take_cleared() {
  const bool cleared = web_view().cleared;
  web_view().cleared = false;
  return cleared ? 1 : 0;
}

// The latest count (at most the ring's size) cell events, oldest first:
// address, aspect bits and palette colour each.
EMSCRIPTEN_KEEPALIVE const char* kw_events(int32_t count) {
  const WebEvent* ring = nullptr;
  uint32_t total = 0;
  const int32_t size = web_events(&ring, &total);
  if (count < 0) count = 0;
  if (count > size) count = size;
  if (static_cast<int64_t>(count) > total) count = static_cast<int32_t>(total);
  reply = "[";
  for (uint32_t n = total - static_cast<uint32_t>(count); n != total; ++n) {
    const WebEvent& event = ring[n % static_cast<uint32_t>(size)];
    reply += '[' + std::to_string(event.address) + ',' + std::to_string(event.aspects) + ',' +
             std::to_string(event.colour) + "],";
  }
  close_with(reply, ']');
  return reply.c_str();
}

// How often a running battle hands the page a frame: at least every frame_ms
// milliseconds (0 never), and after cycles_per_frame cycles (0 no limit).
EMSCRIPTEN_KEEPALIVE void kw_set_frames(double frame_ms, double cycles_per_frame) {
  web_view().frame_ms = frame_ms;
  web_view().cycles_per_frame = static_cast<int64_t>(cycles_per_frame);
}

// Stops the running battle in the debugger before its next instruction.
EMSCRIPTEN_KEEPALIVE void kw_request_interrupt() { request_interrupt(); }

}  // extern "C"
