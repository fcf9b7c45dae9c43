#include "debugger/cdb.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>

#include "assembler/asm.h"
#include "core/debugger_state.h"
#include "core/exit.h"
#include "core/records.h"
#include "debugger/chain.h"
#include "debugger/disasm.h"
#include "debugger/inspect.h"
#include "debugger/macros.h"
#include "debugger/range.h"
#include "display/display.h"

namespace {

// Command words and arguments keep at most this many characters.
constexpr size_t MAX_ARGUMENT = 8000;

// What a run-control command hands back: a debug_state, or STAY_IN_DEBUGGER.
constexpr int STAY_IN_DEBUGGER = -1;

enum Command : int {
  CMD_LIST, CMD_CALC, CMD_CLEAR, CMD_CLOSE, CMD_CONTINUE, CMD_DISPLAY, CMD_ECHO, CMD_EDIT,
  CMD_EXECUTE, CMD_FILL, CMD_GO, CMD_HASH, CMD_HELP, CMD_IF, CMD_MACRO, CMD_MOVEABLE,
  CMD_PQUEUE, CMD_PROGRESS, CMD_PSPACE, CMD_QUIT, CMD_REGISTERS, CMD_REMARK, CMD_RESET,
  CMD_SEARCH, CMD_SKIP, CMD_STEP, CMD_SWITCH, CMD_THREAD, CMD_TRACE, CMD_UNTRACE, CMD_WRITE,
  CMD_WQUEUE, CMD_UNKNOWN,
};

// Key of a word: its first three characters as digits of base 27, each its
// upper-case code - 64 (A = 1 .. Z = 26), a missing one 0.
constexpr int word_key(std::string_view word) {
  int key = 0;
  for (size_t n = 0; n < 3; ++n) {
    int digit = 0;
    if (n < word.size()) {
      char c = word[n];
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      digit = static_cast<unsigned char>(c) - 64;
    }
    key = key * 27 + digit;
  }
  return key;
}

struct CommandWord {
  int key;
  Command command;
};

constexpr CommandWord word(std::string_view text, Command command) {
  return {word_key(text), command};
}

// Every accepted word; longer words count by their first three letters.
constexpr CommandWord COMMAND_WORDS[] = {
    word("", CMD_LIST),      word("l", CMD_LIST),       word("li", CMD_LIST),
    word("lis", CMD_LIST),   word("ca", CMD_CALC),      word("cal", CMD_CALC),
    word("cl", CMD_CLEAR),   word("cle", CMD_CLEAR),    word("cls", CMD_CLEAR),
    word("clo", CMD_CLOSE),  word("c", CMD_CONTINUE),   word("co", CMD_CONTINUE),
    word("con", CMD_CONTINUE), word("d", CMD_DISPLAY),  word("di", CMD_DISPLAY),
    word("dis", CMD_DISPLAY), word("ec", CMD_ECHO),     word("ech", CMD_ECHO),
    word("e", CMD_EDIT),     word("ed", CMD_EDIT),      word("edi", CMD_EDIT),
    word("ex", CMD_EXECUTE), word("exe", CMD_EXECUTE),  word("x", CMD_EXECUTE),
    word("xe", CMD_EXECUTE), word("xec", CMD_EXECUTE),  word("f", CMD_FILL),
    word("fi", CMD_FILL),    word("fil", CMD_FILL),     word("g", CMD_GO),
    word("go", CMD_GO),      word("has", CMD_HASH),     word("h", CMD_HELP),
    word("he", CMD_HELP),    word("hel", CMD_HELP),     word("if", CMD_IF),
    word("m", CMD_MACRO),    word("ma", CMD_MACRO),     word("mac", CMD_MACRO),
    word("mo", CMD_MOVEABLE), word("mov", CMD_MOVEABLE), word("pq", CMD_PQUEUE),
    word("pqu", CMD_PQUEUE), word("p", CMD_PROGRESS),   word("pr", CMD_PROGRESS),
    word("pro", CMD_PROGRESS), word("ps", CMD_PSPACE),  word("psp", CMD_PSPACE),
    word("q", CMD_QUIT),     word("qu", CMD_QUIT),      word("qui", CMD_QUIT),
    word("r", CMD_REGISTERS), word("re", CMD_REGISTERS), word("reg", CMD_REGISTERS),
    word("rem", CMD_REMARK), word("res", CMD_RESET),    word("se", CMD_SEARCH),
    word("sea", CMD_SEARCH), word("sk", CMD_SKIP),      word("ski", CMD_SKIP),
    word("s", CMD_STEP),     word("st", CMD_STEP),      word("ste", CMD_STEP),
    word("sw", CMD_SWITCH),  word("swi", CMD_SWITCH),   word("th", CMD_THREAD),
    word("thr", CMD_THREAD), word("t", CMD_TRACE),      word("tr", CMD_TRACE),
    word("tra", CMD_TRACE),  word("u", CMD_UNTRACE),    word("un", CMD_UNTRACE),
    word("unt", CMD_UNTRACE), word("w", CMD_WRITE),     word("wr", CMD_WRITE),
    word("wri", CMD_WRITE),  word("wq", CMD_WQUEUE),    word("wqu", CMD_WQUEUE),
};

// The help text, one line per entry, ended by the empty text.
constexpr const char* HELP_TEXT[] = {
    "Command groups:\n",
    "Executing:    continue execute  go       quit     skip     step     thread\n",
    "Listing:      list     search\n",
    "Tracing:      trace    untrace  moveable\n",
    "Editing:      edit     fill\n",
    "Information:  help     progress registers\n",
    "Macro:        calc     echo     if       macro    remark   reset\n",
    "Display:      clear    close    display  switch\n",
    "Others:       pqueue   wqueue   pspace   write\n",
    "\n",
    "Command description, shortest abbreviation in ():\n",
    "(ca)lc expr1[,expr2]   calculate expression(s) and echo result(s)\n",
    "(cl)ear                clear cdb screen\n",
    "(clo)se                close right cdb panel and make left full-screen\n",
    "(c)ontinue *           exit cdb and finish simulation\n",
    "(d)isplay clear|on|off|nnn\n",
    "                       clear, turn core display on/off or set -v option to nnn\n",
    "(ec)ho string          print string (for commenting macros)\n",
    "(e)dit [range]         edit core addresses\n",
    "(e(x))ecute [address]  reset process queue to [address] and step\n",
    "(f)ill [range]         fill core addresses with instruction\n",
    "(g)o *                 execute until next trace\n",
    "(h)elp                 show this command summary\n",
    "(if) expression        execute next command in chain if expression is not 0\n",
    "(l)ist [range]         list core addresses\n",
    "(m)acro [name][,file]  execute macro [name] (from [file], [user]=keyboard)\n",
    "(m)acro                list macros\n",
    "(mo)veable on|off      enable/disable copying debug info\n",
    "(pq)ueue [1|2|off]     enter/exit process queue debug mode\n",
    "(ps)pace [1|2|off]     enter/exit pspace debug mode\n",
    "(p)rogress             show result of simulation so far\n",
    "(q)uit                 quit program\n",
    "(r)egisters            show simulator state\n",
    "(rem)ark string        macro comment\n",
    "(res)et                terminate macro/command chain processing\n",
    "(se)arch pattern       search for wildcarded pattern in core\n",
    "(sk)ip [count]         execute [count] steps silently\n",
    "(s)tep *               execute next queued instruction\n",
    "(sw)itch [1|2]         switch to left (1), right (2), or other cdb panel\n",
    "(th)read *             step through current thread\n",
    "(t)race [range]        set trace of core addresses\n",
    "(u)ntrace [range]      clear trace of core addresses\n",
    "(w)rite logfile        write all following output to logfile\n",
    "(w)rite                close logfile\n",
    "(wq)ueue [off]         enter/exit warrior queue debug mode\n",
    "* [address]            set PC to [address], then continue|go|..\n",
    "range: { e | e,e | e, | ,e | , }\n",
    "    e: { [0-9]* | . | $ | A | B | PC | PC1 | PC2 | LINES |\n",
    "         +e | -e | e+e | e-e | e*e | e/e | e%e | !e | e==e | e!=e |\n",
    "         e<e | e>e | e<=e | e>=e | e&&e | e||e | [C-Z] | [C-Z]=e | (e) }\n",
    "macro definition: macro-name=command-chain\n",
    "command-chain: link[~link]*        link: command | !! | ![e]\n",
    "!!: loop start, ![e]: loop end, e: iterations\n",
    "",
};

// The interpreter's own state, for the run: the pager's line count and
// whether it was told to print all; the range verdict of the link being run;
// the driver's results printer.
int pager_count = 0;
bool pager_all = false;
bool range_bad = false;
ResultsPrinter results_printer = nullptr;

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

[[gnu::format(printf, 2, 3)]] void print_format(bool error, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  cdb_print(text.c_str(), error);
}

Command find_command(int key) {
  for (const CommandWord& entry : COMMAND_WORDS)
    if (entry.key == key) return entry.command;
  return CMD_UNKNOWN;
}

void close_logfile() {
  if (cdb_state.logfile == nullptr) return;
  std::fclose(cdb_state.logfile);
  cdb_state.logfile = nullptr;
}

// The address argument of continue, go, step and thread: a single address of
// the view moves pc there.
void set_pc_from(const std::string& argument) {
  if (argument.empty()) return;
  const int32_t start = reduce(cdb_state.range_start);
  const int32_t end = reduce(cdb_state.range_end);
  cdb_state.range_start = start;
  if (start == end) state.pc = start;
}

// Entries to pass until the current process has its next turn, while every
// warrior keeps its number of processes (dead warriors count too).
int32_t thread_skip_count() {
  const int64_t count =
      int64_t{state.current_warrior->processes} * settings.warrior_count - 1;
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

int do_execute() {
  const int32_t start = reduce(cdb_state.range_start);
  const int32_t end = reduce(cdb_state.range_end);
  cdb_state.range_start = start;
  if (start != end) {
    cdb_print("Usage: execute [address]\n", true);
    return STAY_IN_DEBUGGER;
  }
  Warrior* warrior = state.current_warrior;
  warrior->head = warrior->tail;
  warrior->processes = 1;
  state.pc = start;
  return DEBUG_STEP;
}

void do_help() {
  cdb_pager_start();
  for (const char* const* line = HELP_TEXT; **line != '\0'; ++line) {
    if (!cdb_pager_line(true)) return;
    cdb_print(*line, false);
  }
}

void do_calc(const std::string& argument) {
  if (range_bad) {
    print_format(true, "Bad argument \"%s\"\n", argument.c_str());
  } else if (cdb_state.range_comma) {
    print_format(false, "%ld,%ld\n", static_cast<long>(cdb_state.range_start),
                 static_cast<long>(cdb_state.range_end));
  } else {
    print_format(false, "%ld\n", static_cast<long>(cdb_state.range_start));
  }
}

void do_if(const std::string& argument) {
  if (range_bad) {
    print_format(true, "Bad argument \"%s\"\n", argument.c_str());
  } else if (cdb_state.range_start == 0) {
    chain_skip_next();
  }
}

void do_write(const std::string& argument) {
  if (argument.empty() && cdb_state.logfile == nullptr) {
    cdb_print("Usage: write logfile\n", true);
    return;
  }
  if (cdb_state.logfile != nullptr) {
    cdb_print("Closing logfile\n", false);
    close_logfile();
  }
  if (argument.empty()) return;
  cdb_state.logfile = std::fopen(argument.c_str(), "a");
  if (cdb_state.logfile == nullptr) {
    cdb_print("Cannot open logfile\n", true);
  } else {
    cdb_print("Opening logfile\n", false);
  }
}

void do_hash(const std::string& argument) {
  std::string upper = argument;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  print_format(false, "#define %s_H %d\n", upper.c_str(), word_key(upper));
}

void do_progress() {
  if (results_printer == nullptr) return;
  results_printer(nullptr);
  if (cdb_state.logfile != nullptr) results_printer(cdb_state.logfile);
}

[[noreturn]] void do_quit() {
  close_logfile();
  sdl_close_display(0);
  exit_program(STATUS_QUIT);
}

// Parses and runs one link; returns its run decision or STAY_IN_DEBUGGER.
int run_link(const std::string& link) {
  const char* p = link.c_str();
  while (is_blank(*p)) ++p;
  OutputMode mode = OUTPUT_NORMAL;
  if (*p == '@' || *p == '&') {
    mode = *p == '@' ? OUTPUT_LOG_ONLY : OUTPUT_SILENT;
    ++p;
    while (is_blank(*p)) ++p;
  }
  cdb_state.output_mode = mode;

  // Letters after the third do not count, however many there are.
  const char* word_start = p;
  while (std::isalpha(static_cast<unsigned char>(*p))) ++p;
  const int key = word_key(std::string_view(word_start, static_cast<size_t>(p - word_start)));
  while (is_blank(*p)) ++p;
  std::string argument(p, std::min(std::strlen(p), MAX_ARGUMENT));
  while (!argument.empty() && is_blank(argument.back())) argument.pop_back();
  range_bad = parse_range(argument.c_str());
  const char* text = argument.c_str();

  switch (find_command(key)) {
    case CMD_LIST: cdb_list(text, range_bad); break;
    case CMD_CALC: do_calc(argument); break;
    case CMD_CLEAR: cdb_clear(text, range_bad); break;
    case CMD_CLOSE: cdb_close(text, range_bad); break;
    case CMD_CONTINUE:
      cdb_print("Exiting cdb to finish simulation\n", false);
      close_logfile();
      set_pc_from(argument);
      return DEBUG_OFF;
    case CMD_DISPLAY: cdb_display(text, range_bad); break;
    case CMD_ECHO: print_format(false, "%s\n", text); break;
    case CMD_EDIT: cdb_edit(text, range_bad); break;
    case CMD_EXECUTE: return do_execute();
    case CMD_FILL: cdb_fill(text, range_bad); break;
    case CMD_GO:
      set_pc_from(argument);
      return DEBUG_TRACE;
    case CMD_HASH: do_hash(argument); break;
    case CMD_HELP: do_help(); break;
    case CMD_IF: do_if(argument); break;
    case CMD_MACRO: cdb_macro(text); break;
    case CMD_MOVEABLE: cdb_moveable(text, range_bad); break;
    case CMD_PQUEUE: cdb_pqueue(text, range_bad); break;
    case CMD_PROGRESS: do_progress(); break;
    case CMD_PSPACE: cdb_pspace(text, range_bad); break;
    case CMD_QUIT: do_quit();
    case CMD_REGISTERS: cdb_registers(text, range_bad); break;
    case CMD_REMARK: break;
    case CMD_RESET: chain_reset(); break;
    case CMD_SEARCH: cdb_search(text, range_bad); break;
    case CMD_SKIP:
      if (cdb_state.range_start != cdb_state.range_end) {
        cdb_print("Usage: skip [count]\n", true);
        return STAY_IN_DEBUGGER;
      }
      cdb_state.skip_count = cdb_state.range_start;
      return DEBUG_STEP;
    case CMD_STEP:
      set_pc_from(argument);
      return DEBUG_STEP;
    case CMD_SWITCH: cdb_switch(text, range_bad); break;
    case CMD_THREAD:
      set_pc_from(argument);
      cdb_state.skip_count = thread_skip_count();
      return DEBUG_STEP;
    case CMD_TRACE: cdb_trace(text, range_bad); break;
    case CMD_UNTRACE: cdb_untrace(text, range_bad); break;
    case CMD_WRITE: do_write(argument); break;
    case CMD_WQUEUE: cdb_wqueue(text, range_bad); break;
    case CMD_UNKNOWN: print_format(true, "Unknown command \"%s\"\n", link.c_str()); break;
  }
  return STAY_IN_DEBUGGER;
}

}  // namespace

int cdb_enter(const char* message) {
  if (cdb_state.skip_count > 0) {
    --cdb_state.skip_count;
    return DEBUG_STEP;
  }
  cdb_state.active = true;
  set_diagnostics_to_display(true);
  sdl_redraw_status();
  sdl_update(-1);
  if (cdb_state.view_line == nullptr) cdb_state.view_line = core_line;
  if (state.current_warrior != nullptr) cdb_state.other_warrior = state.current_warrior->next;
  cdb_update_view();
  cdb_print(message, false);
  cdb_list_dot();

  for (;;) {
    // Commands may read further links (pager, edit), so the link is copied.
    const std::string link = next_link(CDB_PROMPT);
    int decision = run_link(link);
    if (decision == STAY_IN_DEBUGGER) continue;
    // A mark assembled into core by edit or fill only stops the battle in trace mode.
    if (cdb_take_assembled_marks() && decision == DEBUG_OFF) decision = DEBUG_TRACE;
    cdb_state.active = false;
    set_diagnostics_to_display(false);
    sdl_redraw_status();
    return decision;
  }
}

void cdb_note_interrupt() { chain_reset(); }

bool cdb_range_bad() { return range_bad; }

void cdb_log(const char* text) {
  std::FILE* log = cdb_state.logfile;
  if (log == nullptr || *text == '\0') return;
  // Flushed at once, so that a full disk shows with the text that hit it.
  if (std::fputs(text, log) < 0 || std::fflush(log) != 0) {
    std::clearerr(log);
    sdl_write_text("Write error - disk full?\n");
  }
}

void cdb_print(const char* text, bool error) {
  const OutputMode mode = cdb_state.output_mode;
  if (mode != OUTPUT_SILENT || error) {
    cdb_log(text);
    if (error || mode == OUTPUT_NORMAL) sdl_write_text(text);
  }
  OutputWarrior = 0;
}

void cdb_pager_start() {
  pager_count = 0;
  pager_all = false;
}

bool cdb_pager_line(bool may_ask) {
  if (pager_all || cdb_state.output_mode != OUTPUT_NORMAL) return true;
  ++pager_count;
  if (!may_ask || pager_count < sdl_text_rows() - 1) return true;
  const char* answer = next_link(PAGER_PROMPT);
  while (is_blank(*answer)) ++answer;
  if (*answer == 'q' || *answer == 'Q') {
    cdb_print("\n", false);
    return false;
  }
  if (*answer == 'a' || *answer == 'A') {
    pager_all = true;
  } else {
    pager_count = 0;
  }
  return true;
}

void cdb_set_results_printer(ResultsPrinter printer) { results_printer = printer; }

void cdb_reset() {
  close_logfile();
  cdb_state = DebuggerState();
  cdb_state.view_line = core_line;
  cdb_state.view_size = settings.core_size;
  pager_count = 0;
  pager_all = false;
  range_bad = false;
  cdb_take_assembled_marks();  // forgets marks assembled in an earlier run
  chain_clear();
  clear_macros();
}
