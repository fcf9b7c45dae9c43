// The records every part of kraum shares: core cells, programs, contenders and
// their queues, the settings and a battle's state. Types only: a battle's
// records belong to whoever plays it (simulator/battle_state.h), and the
// command line's one run keeps its own in driver/run.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/instruction.h"

constexpr int MAX_WARRIORS = 36;
constexpr int RESULTS_SIZE = 2 * MAX_WARRIORS;

// Contender::pspace_slot before P-space is handed out: the warrior gave no PIN,
// or it gave one (in pin). From then on a slot is an index into pspace_areas.
constexpr int32_t PSPACE_NO_PIN = -1;
constexpr int32_t PSPACE_HAS_PIN = -2;

enum DebugState : int32_t { DEBUG_OFF = 0, DEBUG_TRACE = 1, DEBUG_STEP = 2 };

// What a source asks of the debugger, as the assembler found it. The assembler
// only records it; the battle's set-up applies each warrior's request, and the
// debugger applies the request of a line it assembles (apply_debug_request).
struct DebugRequest {
  bool trace = false;         // a ;debug directive or a trace-marked instruction: trace the battle
  bool directive = false;     // a ;debug directive (not OFF) was read
  bool static_marks = false;  // the latest such directive said STATIC: MOV.I leaves marks behind
};

// What the assembler makes of one source, fixed once assembled: the code and
// where it starts, the names and strings the results and listings show, the
// PIN and what the source asks of the debugger. Written only by the assembler
// (and by tests that build programs by hand).
struct Program {
  bool has_pin = false;          // the source gave a PIN
  int32_t pin = 0;               // PIN value; meaningful with has_pin
  int32_t length = 0;            // instructions in code
  int32_t start = 0;             // offset of the first instruction to run
  std::string name = "Unknown";
  std::string version;
  std::string date;
  std::string file_name;  // as given on the command line; empty means standard input
  std::string author = "Anonymous";
  std::vector<Instruction> code;  // length cells (the assembler may keep one scratch cell more)
  DebugRequest debug_request;     // what the source asked of the debugger
};

// One contender's process queue in one round, in the seat that plays it: its
// window in the seat's process buffer, its live processes, where it was
// loaded and who moves after it. Written by the round's loading, the engine
// and the positions (position, in the battle's own seat); the step reaches
// head, tail and processes first, so they lead.
struct ProcessQueue {
  uint32_t* head = nullptr;      // next process to run, inside process_buffer
  uint32_t* tail = nullptr;      // where the next process address is appended
  int32_t processes = 0;         // live processes; 0 means dead this round
  int32_t position = 0;          // load address this round; warrior 0 sits at 0
  ProcessQueue* next = nullptr;  // next in this round's circular turn order
};

// One contender as its battle keeps it from round to round: the program it
// plays (fixed, owned by the battle's owner), its P-space slot and result
// cell, and its tally. The P-space slot is handed out before the battle
// starts; last_result and results are written only by the battle (and by the
// warrior's own STP to P-space cell 0).
struct Contender {
  const Program* program = nullptr;
  int32_t last_result = 0;              // P-space cell 0: outcome of the previous round
  int32_t pspace_slot = PSPACE_NO_PIN;  // PSPACE_NO_PIN, PSPACE_HAS_PIN, or an index into pspace_areas
  // Entry k < W: rounds survived with k others alive; entry W + j - 2: rounds
  // in which it died while j warriors were alive. Never reset during a run.
  std::array<int32_t, RESULTS_SIZE> results{};
};

// Makes contender the one playing program (which must outlive it), before
// P-space is handed out: its slot tells whether the program gave a PIN.
inline void enter_program(Contender& contender, const Program& program) {
  contender.program = &program;
  contender.pspace_slot = program.has_pin ? PSPACE_HAS_PIN : PSPACE_NO_PIN;
}

// The P-space size a battle uses unless one is given: the core divided by its
// largest divisor up to 16 (500 cells for a core of 8000). core_size >= 1.
constexpr int32_t default_pspace_size(int32_t core_size) {
  int32_t divisor = 16;
  while (core_size % divisor != 0) --divisor;
  return core_size / divisor;
}

struct BattleSettings {
  int32_t rounds = 1;             // rounds to play; 0 assembles and lists only (-r)
  bool enter_debugger = false;    // start the battle in the debugger (-e)
  int32_t core_size = 8000;       // cells in core (-s)
  bool brief = false;             // no program listings (-b)
  int32_t cycles = 80000;         // cycles until a round is a tie; budget is cycles * W (-c)
  bool verbose = false;           // verbose assembly (-V)
  int32_t max_processes = 8000;   // most processes one warrior may have (-p)
  bool koth = false;              // results in KotH format (-k)
  int32_t max_length = 100;       // most instructions per warrior (-l)
  bool icws88 = false;            // enforce ICWS'88 rules (-8)
  int32_t min_distance = 100;     // least distance between two warriors' starts (-d)
  bool fixed_series = false;      // seed positions from the warriors' code (-f)
  bool has_fixed_position = false;      // -F was given
  std::string fixed_position_text;      // text given with -F
  int32_t fixed_position = 0;           // decimal value of that text
  bool keyed_positions = false;         // -F text holds a non-digit: keyed generator
  bool sort_results = false;      // sort result lines by score (-o)
  int32_t pspace_size = 500;      // cells per P-space area (-S)
  bool permutate = false;         // permutated starting positions (-P)
  bool assemble_only = false;     // assemble and print only (-A)
  std::string score_formula = "(W*W-1)/S";  // points for one round (-=)
  int32_t query = -1;             // exit-status query code, -1 none (-Q)
  int32_t coreview_mode = 103;    // display mode number (-v)
  int32_t warrior_count = 0;      // warrior entries from the command line (W)
};

// A core's cells, in the layout chosen for its size: NarrowCell while the core
// has at most NARROW_CORE_LIMIT cells, Instruction beyond. At most one of the
// two pointers is set; read and write take addresses in 0 .. size - 1.
struct CoreCells {
  Instruction* wide = nullptr;
  NarrowCell* narrow = nullptr;

  bool exists() const { return wide != nullptr || narrow != nullptr; }
  Instruction read(int32_t address) const {
    return narrow != nullptr ? wide_cell(narrow[address]) : wide[address];
  }
  void write(int32_t address, const Instruction& cell) const {
    if (narrow != nullptr) {
      narrow[address] = narrow_cell(cell);
    } else {
      wide[address] = cell;
    }
  }
  // The bytes of a core of size cells in its layout.
  static size_t bytes(int32_t size) {
    return static_cast<size_t>(size) *
           (size <= NARROW_CORE_LIMIT ? sizeof(NarrowCell) : sizeof(Instruction));
  }
  // A core of size cells in its layout, or no core when memory is short.
  static CoreCells allocate(int32_t size);
  // Frees the cells; afterwards the core no longer exists.
  void release();
};

// One seat's state, where a round is played: the battle's own (shared with
// the debugger and the display) or a helper's. core and process_buffer exist
// from the battle's start to its end.
struct BattleState {
  CoreCells core;
  uint32_t* process_buffer = nullptr;      // max_processes * W + 1 entries
  uint32_t* process_buffer_end = nullptr;  // one past the last entry
  ProcessQueue* current_warrior = nullptr; // whose turn it is: its entry in queues
  int32_t pc = 0;                          // address of the instruction being executed
  int64_t cycles_left = 0;                 // remaining instruction budget of the round (cycles * W may pass 32 bits)
  int32_t warriors_left = 0;               // warriors with processes > 0
  int32_t round = 0;                       // current round, from 1
  int32_t debug_state = DEBUG_OFF;         // a DebugState value
  bool copy_debug_flags = true;            // MOV.I copies debug_flags too
  int32_t seed = 0;                        // position generator state
  // The contenders' queues in this round, in warrior order (warrior_count used).
  ProcessQueue queues[MAX_WARRIORS];
};


// What the debugger and the display see of the battle they watch, handed to
// them when the battle starts (cdb_attach, sdl_attach_battle) and valid until
// it ends. The debugger may change the core, the queues, P-space, the state's
// debug fields and the names of programs; the display only reads.
struct BattleView {
  const BattleSettings* settings = nullptr;  // warrior_count contenders
  Contender* contenders = nullptr;           // programs, P-space cells, tallies, in warrior order
  // The programs the contenders play, when the battle's owner lets the
  // debugger rename one (a ;name line assembled in it); nullptr otherwise.
  Program* programs = nullptr;
  BattleState* state = nullptr;              // core, process buffer, queues, turn, round
  int32_t* const* pspace_areas = nullptr;    // indexed by a warrior's pspace_slot
  const Instruction* default_cell = nullptr; // what fills core before loading
};


// Makes the battle state follow a request: tracing on when it asks for it, and
// MOV.I copying trace marks unless its latest ;debug said STATIC.
void apply_debug_request(BattleState& battle, const DebugRequest& request);

// A zero-filled P-space area of size cells, or nullptr when memory is short.
// The zeros come from the allocator (std::calloc), so a cell costs memory only
// once it is written; std::free releases it.
int32_t* allocate_pspace_area(int32_t size);
