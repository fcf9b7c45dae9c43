#include "debugger/chain.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/debugger_state.h"
#include "core/interrupt.h"
#include "debugger/output.h"
#include "debugger/range.h"
#include "display/display.h"

namespace {

enum ChainState : int { CHAIN_NORMAL = 0, CHAIN_SKIP_NEXT = 1, CHAIN_RESET = 2 };

enum LinkKind : int { LINK_COMMAND, LINK_EMPTY, LINK_LOOP_START, LINK_LOOP_END };

// A position that names no link: nothing is left of the chain.
constexpr int NO_LINK = -1;

// The macro table has this many slots, so more splices than that in a row,
// each handing out nothing but the next macro call, can only be macros that
// call each other in a ring without ever growing the chain.
constexpr int MAX_SPLICES_IN_A_ROW = 2000;

// The reader's whole state; it lives for the run.
char buffer[CHAIN_SIZE];            // the line being worked through, macros spliced in
int buffer_length = 0;
int link_start = 0;                 // where the link handed out last begins
int next_position = NO_LINK;        // where the next link begins
bool macro_pending = false;         // a macro text waits to be spliced in
std::string pending_macro;
char last_line[CHAIN_SIZE];         // the last line read that began with a non-blank
int32_t loop_counts[MAX_LOOP_NESTING + 1];  // remaining passes per level; 0 not yet counted
int loop_level = 0;
ChainState chain_state = CHAIN_NORMAL;
std::string link_text;              // the link handed out last
bool last_was_repeat = false;       // it repeated the one before, for an empty link
int splices_in_a_row = 0;

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// End of the link that starts at position: its separator or the buffer's end.
int link_end(int position) {
  const char* separator =
      static_cast<const char*>(std::memchr(buffer + position, '~', buffer_length - position));
  return separator == nullptr ? buffer_length : static_cast<int>(separator - buffer);
}

int after_link(int end) { return end < buffer_length ? end + 1 : NO_LINK; }

// What the link from position to end is. The first link of the buffer can
// only be a loop start or a command.
LinkKind classify(int position, int end) {
  if (position == end) return LINK_EMPTY;
  int p = position;
  while (p < end && is_blank(buffer[p])) ++p;
  if (p + 1 < end && buffer[p] == '!' && buffer[p + 1] == '!') return LINK_LOOP_START;
  if (p < end && buffer[p] == '!' && position != 0) return LINK_LOOP_END;
  return LINK_COMMAND;
}

void leave_loop() {
  loop_counts[loop_level] = 0;
  if (loop_level > 0) --loop_level;
}

// Position after the loop end that closes a loop whose body starts at
// position, or NO_LINK when the line has none.
int after_matching_end(int position) {
  int depth = 0;
  while (position != NO_LINK) {
    const int end = link_end(position);
    const LinkKind kind = classify(position, end);
    if (kind == LINK_LOOP_START) {
      ++depth;
    } else if (kind == LINK_LOOP_END) {
      if (depth == 0) return after_link(end);
      --depth;
    }
    position = after_link(end);
  }
  return NO_LINK;
}

// Where a loop whose end starts at position resumes: after its loop start
// (inside a loop) or after the nearest marker (at level 0), else at the start.
int jump_back(int position) {
  int depth = 0;
  while (position > 0) {
    const int separator = position - 1;
    int start = separator;
    while (start > 0 && buffer[start - 1] != '~') --start;
    const LinkKind kind = classify(start, separator);
    if (loop_level > 0) {
      if (kind == LINK_LOOP_END) {
        ++depth;
      } else if (kind == LINK_LOOP_START) {
        if (depth == 0) return separator + 1;
        --depth;
      }
    } else if (kind == LINK_LOOP_START || kind == LINK_LOOP_END) {
      return separator + 1;
    }
    position = start;
  }
  return 0;
}

// Reads a line into the buffer, joining lines that end in "\". Returns false
// at the end of input.
bool read_line(const char* prompt) {
  std::fill(std::begin(loop_counts), std::end(loop_counts), 0);
  loop_level = 0;
  int position = 0;
  for (;;) {
    buffer[position] = '\0';
    if (!sdl_read_line(buffer + position, CHAIN_SIZE - position, prompt)) {
      buffer[0] = '\0';
      buffer_length = 0;
      return false;
    }
    if (cdb_state.logfile != nullptr) {
      cdb_log(buffer + position);
      cdb_log("\n");
    }
    buffer[position + std::strcspn(buffer + position, "\r\n")] = '\0';
    const int length = position + static_cast<int>(std::strlen(buffer + position));
    if (length > 0 && buffer[length - 1] == '\\') {
      position = length - 1;
      continue;
    }
    buffer_length = length;
    break;
  }
  buffer[buffer_length] = '\0';
  if (buffer_length == 0) {
    buffer_length = static_cast<int>(std::strlen(last_line));
    std::memcpy(buffer, last_line, buffer_length + 1);
  } else if (!is_blank(buffer[0])) {
    std::memcpy(last_line, buffer, buffer_length + 1);
  }
  return true;
}

const char* hand_out(int start, int end, int after, bool from_splice) {
  link_text.assign(buffer + start, end - start);
  link_start = start;
  next_position = after;
  last_was_repeat = false;
  if (!from_splice) splices_in_a_row = 0;
  return link_text.c_str();
}

const char* end_of_input(const char* prompt) {
  next_position = NO_LINK;
  if (std::strcmp(prompt, CDB_PROMPT) == 0) return "continue";
  if (std::strcmp(prompt, PAGER_PROMPT) == 0) return "q";
  return " ";
}

// Drops the rest of the chain after an error.
void drop_chain(const char* message) {
  cdb_print(message, true);
  next_position = NO_LINK;
}

// Hands out the next link from position on (NO_LINK: from a new line),
// carrying out loops and a pending skip. from_splice: position is the start of
// a macro text just spliced in.
const char* walk(int position, const char* prompt, bool from_splice) {
  bool resumed = false;  // the link after a jump back goes out unexamined
  for (;;) {
    if (position == NO_LINK) {
      if (!read_line(prompt)) return end_of_input(prompt);
      position = 0;
      from_splice = false;
      resumed = false;
    }
    const int end = link_end(position);
    const int after = after_link(end);
    const LinkKind kind = resumed ? LINK_COMMAND : classify(position, end);
    resumed = false;

    if (chain_state == CHAIN_SKIP_NEXT) {
      chain_state = CHAIN_NORMAL;
      switch (kind) {
        case LINK_COMMAND:
        case LINK_EMPTY:
          position = after;
          break;
        case LINK_LOOP_START:
          position = after == NO_LINK ? NO_LINK : after_matching_end(after);
          break;
        case LINK_LOOP_END:
          leave_loop();
          position = after;
          break;
      }
      from_splice = false;
      continue;
    }

    switch (kind) {
      case LINK_COMMAND:
        return hand_out(position, end, after, from_splice);
      case LINK_EMPTY:
        if (position == 0 || from_splice) return hand_out(position, end, after, from_splice);
        {
          // The link before goes out again, with a blank for the empty one;
          // a run of empty links repeats the same text, so it cannot grow.
          std::string repeated = link_text;
          const bool was_repeat = last_was_repeat;
          hand_out(position, end, after, from_splice);
          link_text = std::move(repeated);
          if (!was_repeat) link_text.push_back(' ');
          last_was_repeat = true;
        }
        return link_text.c_str();
      case LINK_LOOP_START:
        if (loop_level == MAX_LOOP_NESTING) {
          drop_chain("Maximum loop nesting exceeded\n");
          position = NO_LINK;
          break;
        }
        loop_counts[++loop_level] = 0;
        position = after;
        break;
      case LINK_LOOP_END: {
        int32_t& count = loop_counts[loop_level];
        if (count == 0) {
          count = -1;
          int p = position;
          while (is_blank(buffer[p])) ++p;
          std::string expression(buffer + p + 1, end - p - 1);
          if (std::any_of(expression.begin(), expression.end(), [](char c) { return !is_blank(c); })) {
            for (char& c : expression) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            int32_t value = 0;
            bool has_value = false;
            if (eval_debugger_expression(expression.c_str(), &value, &has_value)) {
              drop_chain("Bad repeat count expression\n");
              position = NO_LINK;
              break;
            }
            if (has_value) count = value;
          }
        }
        // A count of 0 or less only comes back to 0 after 2^32 passes.
        count = static_cast<int32_t>(static_cast<uint32_t>(count) - 1u);
        if (count == 0) {
          leave_loop();
          position = after;
        } else {
          position = jump_back(position);
          resumed = true;
        }
        break;
      }
    }
    from_splice = false;
  }
}

// Puts the pending macro text in place of the link handed out last.
const char* splice_macro(const char* prompt) {
  macro_pending = false;
  const int start = link_start;
  const bool has_rest = next_position != NO_LINK;
  const int64_t rest_length = has_rest ? buffer_length - next_position : 0;
  const int64_t needed = start + static_cast<int64_t>(pending_macro.size()) +
                         (has_rest ? 1 + rest_length : 0);
  if (needed >= CHAIN_SIZE || ++splices_in_a_row > MAX_SPLICES_IN_A_ROW) {
    splices_in_a_row = 0;
    pending_macro.clear();
    drop_chain("Macro string expansion too long\n");
    return walk(NO_LINK, prompt, false);
  }
  std::string spliced = pending_macro;
  if (has_rest) {
    spliced += '~';
    spliced.append(buffer + next_position, static_cast<size_t>(rest_length));
  }
  pending_macro.clear();
  std::memcpy(buffer + start, spliced.data(), spliced.size());
  buffer_length = start + static_cast<int>(spliced.size());
  buffer[buffer_length] = '\0';
  return walk(start, prompt, true);
}

}  // namespace

const char* next_link(const char* prompt) {
  if (interrupt_request != 0) {
    // Served here when it comes while the debugger runs a chain of its own.
    interrupt_request = 0;
    arm_interrupt();
    chain_state = CHAIN_RESET;
  }
  if (chain_state == CHAIN_RESET) {
    next_position = NO_LINK;
    chain_state = CHAIN_NORMAL;
  }
  if (macro_pending) return splice_macro(prompt);
  if (next_position != NO_LINK) {
    // Long chains show their output as they go.
    sdl_update(CurrentPanel);
    return walk(next_position, prompt, false);
  }
  return walk(NO_LINK, prompt, false);
}

void chain_skip_next() { chain_state = CHAIN_SKIP_NEXT; }

void chain_reset() { chain_state = CHAIN_RESET; }

void chain_insert_macro(const char* text) {
  pending_macro = text;
  macro_pending = true;
}

void chain_clear() {
  buffer[0] = '\0';
  buffer_length = 0;
  link_start = 0;
  next_position = NO_LINK;
  macro_pending = false;
  pending_macro.clear();
  last_line[0] = '\0';
  std::fill(std::begin(loop_counts), std::end(loop_counts), 0);
  loop_level = 0;
  chain_state = CHAIN_NORMAL;
  link_text.clear();
  last_was_repeat = false;
  splices_in_a_row = 0;
}
