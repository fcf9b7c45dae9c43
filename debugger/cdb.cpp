#include "debugger/cdb.h"

#include <cctype>
#include <initializer_list>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <string_view>

#include "assembler/asm.h"
#include "debugger/state.h"
#include "core/exit.h"
#include "core/records.h"
#include "debugger/chain.h"
#include "debugger/disasm.h"
#include "debugger/inspect.h"
#include "debugger/macros.h"
#include "debugger/output.h"
#include "debugger/pager.h"
#include "debugger/range.h"
#include "display/display.h"

namespace {

// Command words and arguments keep at most this many characters.
constexpr size_t MAX_ARGUMENT = 8000;

// What a run-control command hands back: a debug_state, or STAY_IN_DEBUGGER.
constexpr int STAY_IN_DEBUGGER = -1;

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

// One link as the interpreter hands it to a command: the whole link, its
// argument (blanks trimmed) and whether the argument gave a bad range.
struct Link {
  const std::string& text;
  const std::string& argument;
  bool bad_range;
};

// A command's handler: a debug_state to leave the debugger with, or STAY_IN_DEBUGGER.
using Handler = int (*)(const Link& link);

// The interpreter's own state, for the run: the range verdict of the link
// being run; the driver's results printer.
bool range_bad = false;
ResultsPrinter results_printer = nullptr;

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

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
  if (start == end) watched_state().pc = start;
}

// Entries to pass until the current process has its next turn, while every
// warrior keeps its number of processes (dead warriors count too).
int32_t thread_skip_count() {
  const int64_t count =
      int64_t{watched_state().current_warrior->processes} * watched_settings().warrior_count - 1;
  return static_cast<int32_t>(std::min<int64_t>(count, INT32_MAX));
}

// The commands that look at and change the battle, as handlers.
template <InspectCommand COMMAND>
int inspect(const Link& link) {
  COMMAND(link.argument.c_str(), link.bad_range);
  return STAY_IN_DEBUGGER;
}

int do_calc(const Link& link) {
  if (link.bad_range) {
    cdb_printf(true, "Bad argument \"%s\"\n", link.argument.c_str());
  } else if (cdb_state.range_comma) {
    cdb_printf(false, "%ld,%ld\n", static_cast<long>(cdb_state.range_start),
               static_cast<long>(cdb_state.range_end));
  } else {
    cdb_printf(false, "%ld\n", static_cast<long>(cdb_state.range_start));
  }
  return STAY_IN_DEBUGGER;
}

int do_continue(const Link& link) {
  cdb_print("Exiting cdb to finish simulation\n", false);
  close_logfile();
  set_pc_from(link.argument);
  return DEBUG_OFF;
}

int do_echo(const Link& link) {
  cdb_printf(false, "%s\n", link.argument.c_str());
  return STAY_IN_DEBUGGER;
}

int do_execute(const Link&) {
  const int32_t start = reduce(cdb_state.range_start);
  const int32_t end = reduce(cdb_state.range_end);
  cdb_state.range_start = start;
  if (start != end) {
    cdb_print("Usage: execute [address]\n", true);
    return STAY_IN_DEBUGGER;
  }
  BattleState& st = watched_state();
  ProcessQueue* warrior = st.current_warrior;
  warrior->head = warrior->tail;
  warrior->processes = 1;
  st.pc = start;
  return DEBUG_STEP;
}

int do_go(const Link& link) {
  set_pc_from(link.argument);
  return DEBUG_TRACE;
}

int do_hash(const Link& link) {
  std::string upper = link.argument;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  cdb_printf(false, "#define %s_H %d\n", upper.c_str(), word_key(upper));
  return STAY_IN_DEBUGGER;
}

int do_help(const Link&);

int do_if(const Link& link) {
  if (link.bad_range) {
    cdb_printf(true, "Bad argument \"%s\"\n", link.argument.c_str());
  } else if (cdb_state.range_start == 0) {
    chain_skip_next();
  }
  return STAY_IN_DEBUGGER;
}

int do_macro(const Link& link) {
  cdb_macro(link.argument.c_str());
  return STAY_IN_DEBUGGER;
}

int do_progress(const Link&) {
  if (results_printer == nullptr) return STAY_IN_DEBUGGER;
  results_printer(nullptr);
  if (cdb_state.logfile != nullptr) results_printer(cdb_state.logfile);
  return STAY_IN_DEBUGGER;
}

[[noreturn]] int do_quit(const Link&) {
  close_logfile();
  sdl_close_display(0);
  exit_program(STATUS_QUIT);
}

int do_remark(const Link&) { return STAY_IN_DEBUGGER; }

int do_reset(const Link&) {
  chain_reset();
  return STAY_IN_DEBUGGER;
}

int do_skip(const Link&) {
  if (cdb_state.range_start != cdb_state.range_end) {
    cdb_print("Usage: skip [count]\n", true);
    return STAY_IN_DEBUGGER;
  }
  cdb_state.skip_count = cdb_state.range_start;
  return DEBUG_STEP;
}

int do_step(const Link& link) {
  set_pc_from(link.argument);
  return DEBUG_STEP;
}

int do_thread(const Link& link) {
  set_pc_from(link.argument);
  cdb_state.skip_count = thread_skip_count();
  return DEBUG_STEP;
}

int do_write(const Link& link) {
  const std::string& argument = link.argument;
  if (argument.empty() && cdb_state.logfile == nullptr) {
    cdb_print("Usage: write logfile\n", true);
    return STAY_IN_DEBUGGER;
  }
  if (cdb_state.logfile != nullptr) {
    cdb_print("Closing logfile\n", false);
    close_logfile();
  }
  if (argument.empty()) return STAY_IN_DEBUGGER;
  cdb_state.logfile = std::fopen(argument.c_str(), "a");
  if (cdb_state.logfile == nullptr) {
    cdb_print("Cannot open logfile\n", true);
  } else {
    cdb_print("Opening logfile\n", false);
  }
  return STAY_IN_DEBUGGER;
}

// One command: its name, the shortest abbreviation accepted (every longer
// prefix counts too, by its first three letters), words accepted besides, its
// lines of the help text (in help order), and its handler.
struct CommandRow {
  std::string_view name;
  std::string_view shortest;
  std::initializer_list<std::string_view> aliases;
  const char* help;
  Handler handler;
};

const CommandRow COMMANDS[] = {
    {"calc", "ca", {}, "(ca)lc expr1[,expr2]   calculate expression(s) and echo result(s)\n", do_calc},
    {"clear", "cl", {"cls"}, "(cl)ear                clear cdb screen\n", inspect<cdb_clear>},
    {"close", "clo", {}, "(clo)se                close right cdb panel and make left full-screen\n",
     inspect<cdb_close>},
    {"continue", "c", {}, "(c)ontinue *           exit cdb and finish simulation\n", do_continue},
    {"display", "d", {},
     "(d)isplay clear|on|off|nnn\n"
     "                       clear, turn core display on/off or set -v option to nnn\n",
     inspect<cdb_display>},
    {"echo", "ec", {}, "(ec)ho string          print string (for commenting macros)\n", do_echo},
    {"edit", "e", {}, "(e)dit [range]         edit core addresses\n", inspect<cdb_edit>},
    {"execute", "ex", {"x", "xe", "xec"},
     "(e(x))ecute [address]  reset process queue to [address] and step\n", do_execute},
    {"fill", "f", {}, "(f)ill [range]         fill core addresses with instruction\n", inspect<cdb_fill>},
    {"go", "g", {}, "(g)o *                 execute until next trace\n", do_go},
    {"hash", "has", {}, "", do_hash},
    {"help", "h", {}, "(h)elp                 show this command summary\n", do_help},
    {"if", "if", {}, "(if) expression        execute next command in chain if expression is not 0\n",
     do_if},
    {"list", "l", {""}, "(l)ist [range]         list core addresses\n", inspect<cdb_list>},
    {"macro", "m", {},
     "(m)acro [name][,file]  execute macro [name] (from [file], [user]=keyboard)\n"
     "(m)acro                list macros\n",
     do_macro},
    {"moveable", "mo", {}, "(mo)veable on|off      enable/disable copying debug info\n",
     inspect<cdb_moveable>},
    {"pqueue", "pq", {}, "(pq)ueue [1|2|off]     enter/exit process queue debug mode\n",
     inspect<cdb_pqueue>},
    {"pspace", "ps", {}, "(ps)pace [1|2|off]     enter/exit pspace debug mode\n", inspect<cdb_pspace>},
    {"progress", "p", {}, "(p)rogress             show result of simulation so far\n", do_progress},
    {"quit", "q", {}, "(q)uit                 quit program\n", do_quit},
    {"registers", "r", {}, "(r)egisters            show simulator state\n", inspect<cdb_registers>},
    {"remark", "rem", {}, "(rem)ark string        macro comment\n", do_remark},
    {"reset", "res", {}, "(res)et                terminate macro/command chain processing\n", do_reset},
    {"search", "se", {}, "(se)arch pattern       search for wildcarded pattern in core\n",
     inspect<cdb_search>},
    {"skip", "sk", {}, "(sk)ip [count]         execute [count] steps silently\n", do_skip},
    {"step", "s", {}, "(s)tep *               execute next queued instruction\n", do_step},
    {"switch", "sw", {}, "(sw)itch [1|2]         switch to left (1), right (2), or other cdb panel\n",
     inspect<cdb_switch>},
    {"thread", "th", {}, "(th)read *             step through current thread\n", do_thread},
    {"trace", "t", {}, "(t)race [range]        set trace of core addresses\n", inspect<cdb_trace>},
    {"untrace", "u", {}, "(u)ntrace [range]      clear trace of core addresses\n", inspect<cdb_untrace>},
    {"write", "w", {},
     "(w)rite logfile        write all following output to logfile\n"
     "(w)rite                close logfile\n",
     do_write},
    {"wqueue", "wq", {}, "(wq)ueue [off]         enter/exit warrior queue debug mode\n",
     inspect<cdb_wqueue>},
};

// The help text before and after the commands' lines.
constexpr const char* HELP_HEAD =
    "Command groups:\n"
    "Executing:    continue execute  go       quit     skip     step     thread\n"
    "Listing:      list     search\n"
    "Tracing:      trace    untrace  moveable\n"
    "Editing:      edit     fill\n"
    "Information:  help     progress registers\n"
    "Macro:        calc     echo     if       macro    remark   reset\n"
    "Display:      clear    close    display  switch\n"
    "Others:       pqueue   wqueue   pspace   write\n"
    "\n"
    "Command description, shortest abbreviation in ():\n";
constexpr const char* HELP_TAIL =
    "* [address]            set PC to [address], then continue|go|..\n"
    "range: { e | e,e | e, | ,e | , }\n"
    "    e: { [0-9]* | . | $ | A | B | PC | PC1 | PC2 | LINES |\n"
    "         +e | -e | e+e | e-e | e*e | e/e | e%e | !e | e==e | e!=e |\n"
    "         e<e | e>e | e<=e | e>=e | e&&e | e||e | [C-Z] | [C-Z]=e | (e) }\n"
    "macro definition: macro-name=command-chain\n"
    "command-chain: link[~link]*        link: command | !! | ![e]\n"
    "!!: loop start, ![e]: loop end, e: iterations\n";

// The handler of the command whose word has key, or nullptr.
Handler find_command(int key) {
  for (const CommandRow& row : COMMANDS) {
    for (std::string_view alias : row.aliases)
      if (word_key(alias) == key) return row.handler;
    const size_t longest = std::min<size_t>(3, row.name.size());
    for (size_t length = row.shortest.size(); length <= longest; ++length)
      if (word_key(row.name.substr(0, length)) == key) return row.handler;
  }
  return nullptr;
}

// Pages the lines of text; returns false when the user quit.
bool page_lines(const char* text) {
  while (*text != '\0') {
    const char* end = std::strchr(text, '\n');
    const size_t length = end != nullptr ? static_cast<size_t>(end - text) + 1 : std::strlen(text);
    if (!cdb_pager_line(true)) return false;
    cdb_print(std::string(text, length).c_str(), false);
    text += length;
  }
  return true;
}

int do_help(const Link&) {
  cdb_pager_start();
  if (!page_lines(HELP_HEAD)) return STAY_IN_DEBUGGER;
  for (const CommandRow& row : COMMANDS)
    if (!page_lines(row.help)) return STAY_IN_DEBUGGER;
  page_lines(HELP_TAIL);
  return STAY_IN_DEBUGGER;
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

  const Handler handler = find_command(key);
  if (handler == nullptr) {
    cdb_printf(true, "Unknown command \"%s\"\n", link.c_str());
    return STAY_IN_DEBUGGER;
  }
  return handler(Link{link, argument, range_bad});
}

}  // namespace

int cdb_enter(const char* message) {
  if (cdb_state.skip_count > 0) {
    --cdb_state.skip_count;
    return DEBUG_STEP;
  }
  cdb_state.active = true;
  sdl_attach_debugger(&cdb_state.dot, &cdb_state.active);
  set_diagnostics_sink(*cdb_state.assembler, sdl_write_text);
  sdl_redraw_status();
  sdl_update(-1);
  if (const ProcessQueue* current = watched_state().current_warrior; current != nullptr)
    cdb_state.other_warrior = current->next != nullptr ? warrior_number(current->next) : NO_WARRIOR;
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
    set_diagnostics_sink(*cdb_state.assembler, nullptr);
    sdl_redraw_status();
    return decision;
  }
}

void cdb_note_interrupt() { chain_reset(); }

bool cdb_range_bad() { return range_bad; }

void cdb_set_results_printer(ResultsPrinter printer) { results_printer = printer; }

void cdb_set_evaluator(Registers& registers, Assembler& assembler) {
  cdb_state.registers = &registers;
  cdb_state.assembler = &assembler;
}

void cdb_reset() {
  close_logfile();
  Registers* const registers = cdb_state.registers;
  Assembler* const assembler = cdb_state.assembler;
  cdb_state = DebuggerState();
  cdb_state.registers = registers;
  cdb_state.assembler = assembler;
  cdb_pager_start();
  range_bad = false;
  chain_clear();
  clear_macros();
}

void cdb_detach() { cdb_state.battle = BattleView(); }

void cdb_attach(const BattleView& battle) {
  // The view starts on the new battle's core, with no entries to skip and no
  // marks left from an edit of an earlier battle; the interpreter's own state
  // (ranges, registers, macros, chain, logfile) carries over.
  cdb_state.battle = battle;
  cdb_state.skip_count = 0;
  cdb_take_assembled_marks();
  cdb_state.view = VIEW_CORE;
  cdb_state.view_size = battle.settings->core_size;
  cdb_state.view_line = core_line;
  cdb_state.dot = 0;
  cdb_state.other_dot = 0;
  cdb_state.viewed_warrior = NO_WARRIOR;
  cdb_state.other_warrior = NO_WARRIOR;
}
