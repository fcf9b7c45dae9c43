#include "debugger/inspect.h"

#include <cctype>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "debugger/state.h"
#include "core/interrupt.h"
#include "core/records.h"
#include "debugger/output.h"
#include "debugger/pager.h"
#include "debugger/chain.h"
#include "debugger/disasm.h"
#include "debugger/range.h"
#include "display/display.h"

namespace {

// Edit or fill wrote a cell with a trace mark since the interpreter last asked.
bool assembled_marks = false;

// printf into a string of any length.
[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...) {
  va_list args;
  va_start(args, pattern);
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, pattern, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, args);
  va_end(args);
  return text;
}

void print(const std::string& text) { cdb_print(text.c_str(), false); }
void print_error(const char* text) { cdb_print(text, true); }

// The first letters of an argument, case ignored: "OFF" starts with "of".
bool starts_with(const char* argument, const char* letters) {
  for (; *letters != '\0'; ++letters, ++argument) {
    if (std::tolower(static_cast<unsigned char>(*argument)) != *letters) return false;
  }
  return true;
}

// The entry at a warrior's head, or 0 before queues exist.
int32_t head_entry(const ProcessQueue& warrior) {
  return warrior.head != nullptr ? static_cast<int32_t>(*warrior.head) : 0;
}

// The queue entry steps places from entry (negative: before it), wrapping
// around process_buffer.
int32_t queue_entry(const uint32_t* entry, int64_t steps) {
  const BattleState& st = watched_state();
  if (entry == nullptr || st.process_buffer == nullptr) return 0;
  int64_t size = st.process_buffer_end - st.process_buffer;
  if (size <= 0) return 0;
  int64_t index = ((entry - st.process_buffer + steps) % size + size) % size;
  return static_cast<int32_t>(st.process_buffer[index]);
}

int32_t view_size() { return cdb_state.view_size > 0 ? cdb_state.view_size : 1; }

ViewLine view_line() { return cdb_state.view_line != nullptr ? cdb_state.view_line : core_line; }

// Shows warrior's queue and P-space in the views and their listing lines.
void set_viewed(const ProcessQueue* warrior) {
  cdb_state.viewed_warrior = warrior != nullptr ? warrior_number(warrior) : NO_WARRIOR;
}

ProcessQueue* viewed() { return watched_warrior(cdb_state.viewed_warrior); }

// The warrior a pqueue or pspace argument names (n counts from 1), else the
// current one.
const ProcessQueue* chosen_warrior(const char* argument, bool bad_range) {
  int32_t n = cdb_state.range_start;
  if (argument[0] != '\0' && !bad_range && n == cdb_state.range_end && n >= 1 &&
      n <= watched_settings().warrior_count && n <= MAX_WARRIORS) {
    return watched_warrior(n - 1);
  }
  return watched_state().current_warrior;
}

// 1 + the number of the warrior whose colour line x of the view is drawn in, or 0.
int line_colour(int32_t x) {
  switch (cdb_state.view) {
    case VIEW_CORE:
      for (int32_t n = 0; n < watched_settings().warrior_count && n < MAX_WARRIORS; ++n) {
        const ProcessQueue& warrior = *watched_warrior(n);
        if (warrior.processes > 0 && next_address(warrior) == x) return n + 1;
      }
      return 0;
    case VIEW_PROCESS_QUEUE:
      return x == 0 ? warrior_number(viewed()) + 1 : 0;
    case VIEW_WARRIOR_QUEUE:
      return x == warrior_number(watched_state().current_warrior) ? x + 1 : 0;
    case VIEW_PSPACE:
      return 0;
  }
  return 0;
}

void print_line(int32_t x) {
  char buffer[LINE_BUFFER_SIZE];
  OutputWarrior = line_colour(x);
  cdb_print(view_line()(x, buffer), false);
}

// The reduced range and the number of addresses in it (an end below the start
// wraps past the view's last address).
struct Span {
  int32_t start;
  int32_t end;
  int64_t count;
};

Span current_span() {
  Span span{reduce(cdb_state.range_start), reduce(cdb_state.range_end), 0};
  span.count = int64_t{span.end} - span.start + 1;
  if (span.end < span.start) span.count += view_size();
  return span;
}

int32_t advance(int32_t x, int64_t steps) {
  return static_cast<int32_t>((int64_t{x} + steps) % view_size());
}

// The cell x of viewed's P-space area (index 0 is last_result), or nullptr.
int32_t* pspace_cell(int32_t x) {
  const ProcessQueue* queue = viewed();
  if (queue == nullptr) return nullptr;
  Contender& warrior = watched_contender(*queue);
  if (x == 0) return &warrior.last_result;
  if (x < 0 || x >= watched_settings().pspace_size) return nullptr;
  if (warrior.pspace_slot < 0 || warrior.pspace_slot >= MAX_WARRIORS) return nullptr;
  int32_t* area = cdb_state.battle.pspace_areas[warrior.pspace_slot];
  return area != nullptr ? &area[x] : nullptr;
}

// A P-space answer evaluated as the program's evaluator sees it, reduced by the
// core size. Returns false after printing why it failed.
bool pspace_value(const char* answer, int32_t* value) {
  int32_t result = 0;
  switch (eval_expression(*cdb_state.registers, answer, &result)) {
    case EVAL_OK:
      break;
    case EVAL_OVERFLOW:
      cdb_print("Arithmetic overflow detected", false);
      cdb_print("\n", false);
      break;
    case EVAL_DIV_ZERO:
      print_error("Division by zero");
      print_error("\n");
      return false;
    case EVAL_BAD:
      print_error("Bad expression");
      print_error("\n");
      return false;
  }
  int64_t size = watched_settings().core_size > 0 ? watched_settings().core_size : 1;
  *value = static_cast<int32_t>((result % size + size) % size);
  return true;
}

// Assembles answer into core from view address x on; the cells written, or -1
// after the assembler reported an error (in the panel: the interpreter sends
// diagnostics there while it runs). What the line asks of the debugger (a
// trace mark, ;debug) takes effect; the interpreter hears of it on leaving.
int assemble_at(const std::string& answer, int32_t x) {
  BattleState& st = watched_state();
  if (!st.core.exists() || watched_settings().core_size <= 0) return -1;
  std::string text = answer;  // the assembler may cut its copy at a ';'
  DebugRequest request;
  // ;name-style lines rename the warrior assembled last.
  const BattleSettings& rules = watched_settings();
  Program* named = rules.warrior_count > 0 && cdb_state.battle.programs != nullptr
                       ? &cdb_state.battle.programs[rules.warrior_count - 1]
                       : nullptr;
  int written = assemble_line(*cdb_state.assembler, text.data(), view_to_core(x), rules, st.core,
                              named, request);
  apply_debug_request(st, request);
  if (request.trace) assembled_marks = true;
  return written;
}

void print_edit_prompt(int32_t x) {
  switch (cdb_state.view) {
    case VIEW_CORE:
      print(format("%05d   ", x));
      return;
    case VIEW_PROCESS_QUEUE:
      print(format("%-4d->%05d   ", x, view_to_core(x)));
      return;
    case VIEW_WARRIOR_QUEUE:
      print(format("#%-2d:  %05d   ", x, view_to_core(x)));
      return;
    case VIEW_PSPACE:
      print(format("[%4d]=", x));
      return;
  }
}

const char* skip_blanks(const char* text) {
  while (std::isspace(static_cast<unsigned char>(*text))) ++text;
  return text;
}

// The text without its blanks, which never take part in a comparison.
std::string without_blanks(const char* text) {
  std::string result;
  for (; *text != '\0'; ++text) {
    if (!std::isspace(static_cast<unsigned char>(*text))) result += *text;
  }
  return result;
}

// Whether pattern (no blanks, runs of "*" folded) is found in text (no blanks).
// A mismatch resumes one character after the place of the mismatch, so an
// occurrence that overlaps a failed attempt is missed ("MMJ" in "MMMJ").
bool pattern_matches(const std::string& pattern, const std::string& text) {
  size_t p = 0;
  size_t resume = 0;  // just after the last "*" passed
  size_t t = 0;
  while (true) {
    if (p == pattern.size()) return true;
    if (pattern[p] == '*') {
      resume = ++p;
      continue;
    }
    if (t == text.size()) return false;
    if (pattern[p] == '?' || pattern[p] == text[t]) {
      ++p;
      ++t;
    } else {
      ++t;
      p = resume;
    }
  }
}

// The search pattern: upper-cased, blanks dropped, runs of "*" folded into one.
std::string search_pattern(const char* argument) {
  std::string pattern;
  for (char c : without_blanks(argument)) {
    if (c == '*' && !pattern.empty() && pattern.back() == '*') continue;
    pattern += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return pattern;
}

void print_bad_argument(const char* argument) {
  print_error(format("Bad argument \"%s\"\n", argument).c_str());
}

// Sets (mark) or clears the trace mark of the cells of the range.
void mark_range(const char* argument, bool bad_range, bool mark) {
  if (bad_range) {
    print_bad_argument(argument);
    return;
  }
  const CoreCells& core = watched_state().core;
  if (!core.exists()) return;
  Span span = current_span();
  for (int64_t i = 0; i < span.count; ++i) {
    const int32_t address = view_to_core(advance(span.start, i));
    Instruction cell = core.read(address);
    cell.debug_flags = mark ? static_cast<uint8_t>(cell.debug_flags | 1)
                            : static_cast<uint8_t>(cell.debug_flags & ~1);
    core.write(address, cell);
  }
}

// A queue of count processes on one line: the b entries just before tail,
// then "[first]-> " and the a - 1 entries from head + skip on; long queues
// show only their ends. The executing warrior's first is pc (skip 0), another
// warrior's is its head entry (skip 1), shown even for an empty queue.
std::string queue_line(const ProcessQueue& warrior, int32_t count, int32_t first, int32_t skip) {
  int32_t limit = watched_settings().core_size <= 10000 ? 14 : 10;
  int32_t half = limit / 2;
  std::string line;
  int32_t before = count / 2;
  int32_t after = count - before;
  if (count > limit) {
    line += ".. ";
    before = after = half;
  }
  for (int32_t i = before; i >= 1; --i) line += format("%d ", queue_entry(warrior.tail, -i));
  if (count > 0 || skip > 0) {
    line += format("[%d]-> ", first);
    for (int32_t i = 0; i < after - 1; ++i) {
      line += format("%d ", queue_entry(warrior.head, skip + i));
    }
  }
  if (count > limit) line += "..";
  return line + "\n";
}

std::string pspace_registers(const ProcessQueue& queue) {
  const Contender& warrior = watched_contender(queue);
  std::string line = format("P-space[%d]: <%d> ", warrior.pspace_slot, warrior.last_result);
  const int32_t* area = warrior.pspace_slot >= 0 && warrior.pspace_slot < MAX_WARRIORS
                            ? cdb_state.battle.pspace_areas[warrior.pspace_slot]
                            : nullptr;
  for (int32_t i = 1; i <= 9 && i < watched_settings().pspace_size; ++i) {
    line += format("%d ", area != nullptr ? area[i] : 0);
  }
  return line + "..\n";
}

void change_panel(int panel) {
  sdl_select_panel(panel);
  std::swap(cdb_state.dot, cdb_state.other_dot);
}

// Leaves a queue or P-space view for the core view, "." on the cell it showed.
void back_to_core() {
  cdb_state.dot = view_to_core(cdb_state.dot);
  cdb_state.view = VIEW_CORE;
  cdb_state.view_size = watched_settings().core_size;
  cdb_state.view_line = core_line;
}

}  // namespace

void cdb_list(const char* argument, bool bad_range) {
  if (bad_range) {
    // "!" starts a loop marker that reached the interpreter as a command.
    if (argument[0] != '!' && (argument[0] == '\0' || argument[1] != '!')) {
      print_bad_argument(argument);
    }
    return;
  }
  Span span = current_span();
  cdb_state.dot = span.end;
  cdb_pager_start();
  for (int64_t i = 0; i < span.count; ++i) {
    if (i > 0 && !cdb_pager_line(i < span.count - 1)) return;
    print_line(advance(span.start, i));
  }
}

void cdb_search(const char* argument, bool) {
  std::string pattern = search_pattern(argument);
  int32_t dot = reduce(cdb_state.dot);
  int32_t size = view_size();
  char buffer[LINE_BUFFER_SIZE];
  for (int32_t i = 1; i < size; ++i) {
    if (interrupt_request != 0) break;
    int32_t x = advance(dot, i);
    if (pattern_matches(pattern, without_blanks(view_line()(x, buffer)))) {
      dot = x;
      break;
    }
  }
  cdb_state.dot = dot;
  print_line(dot);
}

void cdb_edit(const char* argument, bool bad_range) {
  // Editing the previous range instead would take the next typed command as Redcode.
  if (bad_range) {
    print_bad_argument(argument);
    return;
  }
  Span span = current_span();
  cdb_state.dot = span.end;
  for (int64_t i = 0; i < span.count; ++i) {
    int32_t x = advance(span.start, i);
    print_line(x);
    print_edit_prompt(x);
    std::string answer = next_link("");
    const char* text = skip_blanks(answer.c_str());
    if (*text != '\0') {
      if (cdb_state.view == VIEW_PSPACE) {
        int32_t value = 0;
        if (!pspace_value(text, &value)) return;
        if (int32_t* cell = pspace_cell(x); cell != nullptr) *cell = value;
      } else if (assemble_at(answer, x) < 0) {
        return;
      }
    }
    print_line(x);
  }
}

void cdb_fill(const char* argument, bool bad_range) {
  if (bad_range) {
    print_bad_argument(argument);
    return;
  }
  Span span = current_span();
  print("Fill with: ");
  std::string answer = skip_blanks(next_link(""));
  if (cdb_state.view == VIEW_PSPACE) {
    int32_t value = 0;
    if (!pspace_value(answer.c_str(), &value)) return;
    for (int64_t i = 0; i < span.count; ++i) {
      if (int32_t* cell = pspace_cell(advance(span.start, i)); cell != nullptr) *cell = value;
    }
    return;
  }
  if (answer.empty()) return;
  // Whole copies of the answer: the last may reach past the range's end.
  for (int64_t filled = 0; filled < span.count;) {
    int written = assemble_at(answer, advance(span.start, filled));
    if (written <= 0) return;
    filled += written;
  }
}

void cdb_pqueue(const char* argument, bool bad_range) {
  if (starts_with(argument, "of")) {
    back_to_core();
  } else {
    set_viewed(chosen_warrior(argument, bad_range));
    cdb_state.view = VIEW_PROCESS_QUEUE;
    cdb_state.view_line = process_queue_line;
    cdb_state.dot = 0;
    const ProcessQueue* warrior = viewed();
    int32_t processes = warrior != nullptr ? warrior->processes : 0;
    cdb_state.view_size = processes > 0 ? processes : 1;
  }
  cdb_list_dot();
}

void cdb_wqueue(const char* argument, bool) {
  if (starts_with(argument, "of")) {
    back_to_core();
  } else {
    cdb_state.view = VIEW_WARRIOR_QUEUE;
    cdb_state.view_line = warrior_queue_line;
    cdb_state.dot = warrior_number(watched_state().current_warrior);
    cdb_state.view_size = watched_settings().warrior_count;
  }
  cdb_list_dot();
}

void cdb_pspace(const char* argument, bool bad_range) {
  if (starts_with(argument, "of")) {
    back_to_core();
  } else {
    set_viewed(chosen_warrior(argument, bad_range));
    cdb_state.view = VIEW_PSPACE;
    cdb_state.view_line = pspace_line;
    cdb_state.dot = 0;
    cdb_state.view_size = watched_settings().pspace_size;
  }
  cdb_list_dot();
}

void cdb_trace(const char* argument, bool bad_range) { mark_range(argument, bad_range, true); }

void cdb_untrace(const char* argument, bool bad_range) { mark_range(argument, bad_range, false); }

void cdb_moveable(const char* argument, bool) {
  if (starts_with(argument, "on")) {
    watched_state().copy_debug_flags = true;
  } else if (starts_with(argument, "of")) {
    watched_state().copy_debug_flags = false;
  } else {
    print_error("Usage: moveable on|off\n");
  }
}

void cdb_registers(const char*, bool) {
  const BattleState& st = watched_state();
  const ProcessQueue* current = st.current_warrior;
  if (current == nullptr) return;
  int32_t count = watched_settings().warrior_count;
  print(format("Round %-3d of %-10d Cycle %" PRId64 "\n", st.round, watched_settings().rounds,
               cycle_symbol()));
  print(format("Currently executing warrior %d: %-30s\n", warrior_number(current),
               watched_contender(*current).program->name.c_str()));
  print(format("Processes active %-6d Process queue:\n", current->processes));
  print(queue_line(*current, current->processes, st.pc, 0));
  print(pspace_registers(*current));
  if (count == 2) {
    const ProcessQueue* other = watched_warrior(cdb_state.other_warrior);
    if (other == nullptr) other = watched_warrior(1 - warrior_number(current));
    print(format("Other warrior: %-30s\n", watched_contender(*other).program->name.c_str()));
    print(format("Processes active %-6d Process queue:\n", other->processes));
    print(queue_line(*other, other->processes, head_entry(*other), 1));
    print(pspace_registers(*other));
  } else if (count >= 3) {
    for (int32_t n = 0; n < count && n < MAX_WARRIORS; ++n) {
      const ProcessQueue& warrior = *watched_warrior(n);
      if (&warrior == current) continue;
      print(format("Warrior %d: %s at address [%d] has %d active process%s\n", n,
                   watched_contender(warrior).program->name.c_str(), head_entry(warrior), warrior.processes,
                   warrior.processes == 1 ? "" : "es"));
    }
    print(format("%d of %d warriors are alive\n", st.warriors_left, count));
  }
}

void cdb_display(const char* argument, bool) {
  if (starts_with(argument, "cle") || starts_with(argument, "cls")) {
    sdl_redraw();
  } else if (starts_with(argument, "on")) {
    sdl_set_detail(3);
  } else if (starts_with(argument, "of")) {
    sdl_set_detail(0);
  } else if (reduce(cdb_state.range_start) == reduce(cdb_state.range_end)) {
    set_coreview_mode(cdb_state.range_start);
    sdl_set_detail(DisplayLevel);
    sdl_reset_display();
  }
}

void cdb_switch(const char* argument, bool bad_range) {
  int32_t n = cdb_state.range_start;
  if (argument[0] != '\0' && !bad_range && n == cdb_state.range_end && (n == 1 || n == 2)) {
    if (n != CurrentPanel) change_panel(n);
    return;
  }
  change_panel(CurrentPanel == 1 ? 2 : 1);
}

void cdb_close(const char*, bool) {
  if (CurrentPanel == 2) std::swap(cdb_state.dot, cdb_state.other_dot);
  sdl_select_panel(0);
}

void cdb_clear(const char*, bool) { sdl_clear_panel(); }

void cdb_update_view() {
  const BattleState& st = watched_state();
  switch (cdb_state.view) {
    case VIEW_PROCESS_QUEUE: {
      set_viewed(st.current_warrior);
      cdb_state.dot = 0;
      int32_t processes = st.current_warrior != nullptr ? st.current_warrior->processes : 0;
      cdb_state.view_size = processes > 0 ? processes : 1;
      break;
    }
    case VIEW_WARRIOR_QUEUE:
      cdb_state.dot = warrior_number(st.current_warrior);
      break;
    case VIEW_PSPACE:
      set_viewed(st.current_warrior);
      break;
    case VIEW_CORE:
      cdb_state.dot = st.pc;
      cdb_state.view_size = watched_settings().core_size;
      break;
  }
}

void cdb_list_dot() { print_line(reduce(cdb_state.dot)); }

bool cdb_take_assembled_marks() {
  bool marks = assembled_marks;
  assembled_marks = false;
  return marks;
}
