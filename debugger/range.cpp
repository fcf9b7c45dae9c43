/*
 * Turns typed argument text into numbers and ranges for the current view. A range is split at its
 * first comma and each half upper-cased; evaluation then writes the debugger's symbols into the
 * text as decimal numbers and hands the rest to eval_expression with the registers of cdb_state.
 * Symbol values come from the view and the attached battle, so the same text can give another
 * number after a view change. Ranges are stored as evaluated; view_to_core reduces an address
 * modulo view_size when it is looked up.
 */
#include "debugger/range.h"

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "assembler/eval.h"
#include "debugger/state.h"
#include "core/records.h"
#include "debugger/output.h"
#include "debugger/disasm.h"
#include "display/display.h"

namespace {

// Replaces every occurrence of symbol in text by value, never looking into
// the inserted text. Returns false when the result would pass the length limit.
bool replace_symbol(std::string& text, const char* symbol, const std::string& value) {
  size_t symbol_length = std::strlen(symbol);
  size_t at = text.find(symbol);
  if (at == std::string::npos) return true;
  std::string result;
  size_t from = 0;
  while (at != std::string::npos) {
    result.append(text, from, at - from);
    result += value;
    // Checked on each pass so that a text full of symbols cannot grow far past the limit; text is
    // assigned only at the end, so a failure leaves it untouched.
    if (result.size() > static_cast<size_t>(MAX_EXPRESSION)) return false;
    from = at + symbol_length;
    at = text.find(symbol, from);
  }
  result.append(text, from, std::string::npos);
  if (result.size() > static_cast<size_t>(MAX_EXPRESSION)) return false;
  text = std::move(result);
  return true;
}

std::string decimal(int64_t value) { return std::to_string(value); }

// Falls back to current_warrior when viewed_warrior is NO_WARRIOR or out of range; the result can
// still be null, so callers test it.
const ProcessQueue* viewed() {
  const ProcessQueue* warrior = watched_warrior(cdb_state.viewed_warrior);
  return warrior != nullptr ? warrior : watched_state().current_warrior;
}

// In the process queue view "$" follows the warrior's present process count rather than view_size,
// and is -1 when no warrior is found.
int32_t symbol_last_address() {
  if (cdb_state.view == VIEW_PROCESS_QUEUE) {
    const ProcessQueue* warrior = viewed();
    return warrior != nullptr ? warrior->processes - 1 : -1;
  }
  return cdb_state.view_size - 1;
}

// The A-field (or B-field) of the cell "." refers to; the P-space slot in the
// P-space view.
int32_t symbol_field(bool a_field) {
  if (cdb_state.view == VIEW_PSPACE) {
    const ProcessQueue* warrior = viewed();
    return warrior != nullptr ? watched_contender(*warrior).pspace_slot : 0;
  }
  const CoreCells& core = watched_state().core;
  if (!core.exists()) return 0;
  const Instruction cell = core.read(view_to_core(cdb_state.dot));
  return a_field ? cell.a_value : cell.b_value;
}

// PC followed by k stands for warrior k - 1.
int32_t symbol_pc_of(int32_t warrior_index) {
  switch (cdb_state.view) {
    case VIEW_CORE: {
      const ProcessQueue* warrior = watched_warrior(warrior_index);
      return warrior != nullptr ? next_address(*warrior) : 0;
    }
    case VIEW_WARRIOR_QUEUE:
      return warrior_index;
    case VIEW_PROCESS_QUEUE:
    case VIEW_PSPACE:
      return 0;
  }
  return 0;
}

int32_t symbol_pc() {
  switch (cdb_state.view) {
    case VIEW_CORE:
      return watched_state().pc;
    case VIEW_WARRIOR_QUEUE:
      return warrior_number(watched_state().current_warrior);
    case VIEW_PROCESS_QUEUE:
    case VIEW_PSPACE:
      return 0;
  }
  return 0;
}

// Puts the debugger's symbols into text as decimal numbers, in the fixed order
// that keeps longer names (PC12) from being read as shorter ones (PC1).
bool replace_symbols(std::string& text) {
  if (!replace_symbol(text, ".", decimal(cdb_state.dot))) return false;
  if (!replace_symbol(text, "$", decimal(symbol_last_address()))) return false;
  bool has_upper = false;
  // The remaining symbols are all upper-case, so a text without capitals is finished here and the
  // core is not read.
  for (char c : text) has_upper = has_upper || std::isupper(static_cast<unsigned char>(c));
  if (!has_upper) return true;
  if (!replace_symbol(text, "A", decimal(symbol_field(true)))) return false;
  if (!replace_symbol(text, "B", decimal(symbol_field(false)))) return false;
  int32_t count = watched_settings().warrior_count;
  if (count > MAX_WARRIORS) count = MAX_WARRIORS;
  // Counting down, with 12 warriors PC12 is replaced before PC1 could claim its first three
  // characters; bare PC, a prefix of them all, comes after the loop.
  for (int32_t k = count; k >= 1; --k) {
    std::string name = "PC" + std::to_string(k);
    if (!replace_symbol(text, name.c_str(), decimal(symbol_pc_of(k - 1)))) return false;
  }
  return replace_symbol(text, "PC", decimal(symbol_pc())) &&
         replace_symbol(text, "CYCLE", decimal(cycle_symbol())) &&
         replace_symbol(text, "ROUND", decimal(watched_state().round)) &&
         replace_symbol(text, "LINES", decimal(sdl_text_rows()));
}

std::string upper_copy(const char* text, size_t length) {
  std::string copy(text, length);
  for (char& c : copy) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return copy;
}

}  // namespace

bool eval_debugger_expression(const char* text, int32_t* value, bool* has_value) {
  *has_value = false;
  size_t length = std::strlen(text);
  // Blanks alone are no expression, like the empty text ("5 ," has no end).
  if (std::strspn(text, " \t\n\v\f\r") == length) return false;
  if (length > static_cast<size_t>(MAX_EXPRESSION)) return true;
  std::string expression;
  // With "." at 10, "+5" becomes ".+5", then "10+5", and gives 15. Only the very first character
  // is tested.
  if (text[0] == '+' || text[0] == '-') expression = ".";
  expression.append(text, length);
  if (!replace_symbols(expression)) return true;
  int32_t result = 0;
  EvalStatus status = eval_expression(*cdb_state.registers, expression.c_str(), &result);
  switch (status) {
    case EVAL_OK:
      break;
    case EVAL_OVERFLOW:
      cdb_print("Arithmetic overflow detected", false);
      cdb_print("\n", false);
      break;
    case EVAL_BAD:
    case EVAL_DIV_ZERO:
      return true;
  }
  *value = result;
  *has_value = true;
  return false;
}

bool parse_range(const char* text) {
  const char* comma = std::strchr(text, ',');
  size_t first_length = comma != nullptr ? static_cast<size_t>(comma - text) : std::strlen(text);
  const char* second = "";
  if (comma != nullptr) {
    second = comma + 1;
    while (std::isspace(static_cast<unsigned char>(*second))) ++second;
  }
  size_t second_length = std::strlen(second);
  if (first_length > static_cast<size_t>(MAX_EXPRESSION) ||
      second_length > static_cast<size_t>(MAX_EXPRESSION)) {
    return true;
  }
  // Set before evaluation, so it changes even if an expression below fails; range_start and
  // range_end change only once both have succeeded.
  cdb_state.range_comma = comma != nullptr;
  std::string first_text = upper_copy(text, first_length);
  std::string second_text = upper_copy(second, second_length);

  int32_t start = 0;
  int32_t end = 0;
  bool has_start = false;
  bool has_end = false;
  // The first expression must run before the second: they share the registers, so a value assigned
  // here is seen there.
  if (eval_debugger_expression(first_text.c_str(), &start, &has_start)) return true;
  if (eval_debugger_expression(second_text.c_str(), &end, &has_end)) return true;

  // With "." at 10, "5," gives 5 to 10, ",20" gives 10 to 20 and "5" gives 5 to 5; a lone comma
  // keeps the earlier range.
  if (has_start && has_end) {
    cdb_state.range_start = start;
    cdb_state.range_end = end;
  } else if (has_start) {
    cdb_state.range_start = start;
    cdb_state.range_end = comma != nullptr ? cdb_state.dot : start;
  } else if (has_end) {
    cdb_state.range_start = cdb_state.dot;
    cdb_state.range_end = end;
  }
  return false;
}

int32_t view_to_core(int32_t address) {
  int32_t x = reduce(address);
  switch (cdb_state.view) {
    case VIEW_CORE:
      return x;
    case VIEW_PROCESS_QUEUE: {
      const ProcessQueue* warrior = viewed();
      return warrior != nullptr ? process_address(*warrior, x) : watched_state().pc;
    }
    case VIEW_WARRIOR_QUEUE: {
      const ProcessQueue* warrior = watched_warrior(x);
      return warrior != nullptr ? next_address(*warrior) : 0;
    }
    case VIEW_PSPACE: {
      // A P-space index taken as a core address; P-space may be larger than core.
      const int32_t core_size = watched_settings().core_size;
      return core_size > 0 ? x % core_size : 0;
    }
  }
  return x;
}

int64_t cycle_symbol() {
  const BattleState& st = watched_state();
  int64_t alive = st.warriors_left > 0 ? st.warriors_left : 1;
  // Adding alive - 1 rounds the division up: 7 cycles left with 2 alive gives (7 + 1) / 2 = 4.
  // Taking alive as at least 1 prevents a division by zero.
  return (st.cycles_left + alive - 1) / alive;
}

int32_t reduce(int32_t value) {
  int64_t size = cdb_state.view_size;
  if (size <= 0) return 0;
  // The % operator keeps the sign of value, so size is added before the second %: with size 10, -3
  // becomes (10 - 3) % 10 = 7 and 23 becomes (10 + 3) % 10 = 3. The 64-bit size keeps the sum from
  // overflowing.
  return static_cast<int32_t>((size + value % size) % size);
}
