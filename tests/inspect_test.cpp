// The debugger's inspection and editing commands end to end: commands on the
// standard input of kraum-headless -e, the exact output expected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/state.h"
#include "core/interrupt.h"
#include "core/records.h"
#include "debugger/cdb.h"
#include "debugger/disasm.h"
#include "debugger/inspect.h"
#include "debugger/range.h"
#include "display/display.h"
#include "tests/capture.h"
#include "tests/own_battle.h"
#include "tests/run_binary.h"

namespace {

// Alpha sits at 0 and runs first; Beta sits at 40 (-F). Hydra breeds processes.
constexpr const char* ALPHA = ";name Alpha\nspl 2\njmp -1\nmov 0, 1\n";
// Each pass of the add puts 3 more into the B-field of the jmp behind it. A listing of cell 41
// therefore tells whether Beta has run: $0 as loaded, $3 after its first instruction.
constexpr const char* BETA = ";name Beta\nadd #3, 1\njmp -1, 0\n";
constexpr const char* HYDRA = ";name Hydra\nspl 0\njmp -1\n";

// The debugger waits for a command after this prompt and does not echo what it reads from standard
// input, so the expected texts join one command's output, P, and the next command's output
// directly.
constexpr const char* P = "(cdb) ";
// Alpha's first line, listed when the debugger is entered.
constexpr const char* FIRST = "00000   SPL.B  $     2, $     0     \n(cdb) ";

// Cells as they are loaded. JMP_41 holds only until Beta's first add, after which tests spell the
// line out with $3. These are plain pointers, so a sum of them needs a std::string as one of its
// first two terms.
const char* const SPL_0 = "00000   SPL.B  $     2, $     0     \n";
const char* const JMP_1 = "00001   JMP.B  $    -1, $     0     \n";
const char* const MOV_2 = "00002   MOV.I  $     0, $     1     \n";
const char* const JMP_41 = "00041   JMP.B  $    -1, $     0     \n";

// The status stays -1 until a run has filled it in, which no expected status equals.
struct Session {
  int status = -1;
  std::string shown;  // standard output after the first listing and prompt
};

// Runs the named warriors in an 80-cell core under the debugger, with commands
// on standard input; options come before the warriors.
Session debug(const std::vector<std::string>& names, const std::string& commands,
              std::vector<std::string> options = {"-F", "40"}) {
  std::string dir = make_temp_dir();
  write_file(dir, "alpha.red", ALPHA);
  write_file(dir, "beta.red", BETA);
  write_file(dir, "hydra.red", HYDRA);
  // The small core lets short listings go round its end: l 78,1 shows 78, 79, 0 and 1. The 100
  // cycles are where the registers view starts counting down, and the 8 P-space cells are the
  // eight values it prints.
  std::vector<std::string> args = {"-b", "-e", "-s", "80", "-l", "10", "-d", "10",
                                   "-c", "100", "-S", "8"};
  args.insert(args.end(), options.begin(), options.end());
  for (const std::string& name : names) args.push_back(name + ".red");
  RunResult run = run_kraum(args, commands, dir);
  Session session;
  session.status = run.status;
  session.shown = run.out;
  // Only a session led by Alpha has its opening text removed. If the output does not begin with
  // FIRST, it is kept whole, so that a failed comparison shows everything the program printed. A
  // test led by another warrior has to expect the first listing itself.
  const std::string first = names[0] == "alpha" ? FIRST : "";
  if (!first.empty() && run.out.compare(0, first.size(), first) == 0) {
    session.shown = run.out.substr(first.size());
  }
  return session;
}

struct Case {
  const char* name;
  std::string input;  // ends with q, so the output ends at its prompt
  std::string shown;
};

// Every case starts a new process with new warrior files, so no edit, mark, range or view carries
// over from one case to the next.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = debug({"alpha", "beta"}, c.input);
    // Leaving with q ends the program with status 4. A session that plays the battle to its end
    // returns 0 instead, as the last test checks.
    EXPECT_EQ(4, session.status);
    EXPECT_EQ(c.shown, session.shown);
  }
}

// Expected listing of empty core cells, which show as the address and three blanks. It does not
// wrap: with from above to it returns an empty string, so a listing round the end of the core is
// joined by hand, as lines(78, 79) + SPL_0 + JMP_1. A line takes 9 characters and the terminator,
// well inside the 16 bytes.
std::string lines(int from, int to) {
  std::string text;
  char line[16];
  for (int address = from; address <= to; ++address) {
    std::snprintf(line, sizeof line, "%05d   \n", address);
    text += line;
  }
  return text;
}

TEST(Inspect, ListsEveryView) {
  // The calc commands check where a listing leaves the dot: on the last line shown, so 1 after l
  // 78,1. In Beta's queue both . and $ are 0, because its single process is entry 0. P-space cell
  // 0 starts as -1, which reads 79 in a core of 80.
  run_cases({
      {"core view", "l 0,3\nq\n", std::string(SPL_0) + JMP_1 + MOV_2 + lines(3, 3) + P},
      {"wraps past the last address", "l 78,1\ncalc .\nq\n",
       lines(78, 79) + SPL_0 + JMP_1 + P + "1\n" + P},
      {"process queue, then back at its core cell", "pq\npq off\nq\n",
       std::string("0   ->00000   SPL.B  $     2, $     0     \n") + P + SPL_0 + P},
      {"another warrior's queue from its head", "pq 2\ncalc .,$\nq\n",
       std::string("0   ->00040   ADD.AB #     3, $     1     \n") + P + "0,0\n" + P},
      {"a warrior number out of range shows the current one", "pq 3\nq\n",
       std::string("0   ->00000   SPL.B  $     2, $     0     \n") + P},
      {"warrior queue, then back at the last warrior's next cell", "wq\nl 0,1\nwq off\nq\n",
       std::string("#0 :  00000   SPL.B  $     2, $     0     \n") + P +
           "#0 :  00000   SPL.B  $     2, $     0     \n"
           "#1 :  00040   ADD.AB #     3, $     1     \n" +
           P + "00040   ADD.AB #     3, $     1     \n" + P},
      {"P-space, whose index becomes the core address", "ps\nl 6,7\nps OFF\nq\n",
       std::string("[   0]=79   \n") + P + "[   6]=0    \n[   7]=0    \n" + P + lines(7, 7) + P},
  });
}

TEST(Inspect, LongListingsGoThroughThePager) {
  // 23 lines to a page of the 24-row console: the first line of a page is not
  // counted. The question shows only when its answer is read from a new line.
  const std::string question = " RET for more, q to quit, a for all ";
  // What follows cell 64 when l 42,39 goes round the end: 15 empty cells, 65 to 79, and Alpha's
  // three. With cells 3 to 7 they make the 23 lines of the second page.
  const std::string wrapped = lines(65, 79) + SPL_0 + JMP_1 + MOV_2;
  // l 50,73 has 24 lines, one more than a page, yet asks nothing, since only the last line is
  // waiting. In l 42,39 the pages end at 64, 7 and 30. The first answer comes from the chain and
  // leaves no question in the output, while the next two are typed and do.
  run_cases({
      {"the chain answers the question", "l 50,79~q\nq\n", lines(50, 72) + "\n" + P},
      {"no question before the last line", "l 50,73\nq\n", lines(50, 73) + P},
      {"a new page starts with the waiting line", "l 42,39~ \n \n \nq\n",
       lines(42, 64) + wrapped + lines(3, 7) + question + lines(8, 30) + question +
           lines(31, 39) + P},
      {"all the rest", "l 42,39\na\nq\n",
       lines(42, 64) + question + wrapped + lines(3, 39) + P},
  });
}

TEST(Inspect, RangesPersistBetweenLinks) {
  // An omitted end of a range is the dot: after +1 has moved it from 12 to 13, "l 12," lists 12 to
  // 13 and "l ,15" lists 13 to 15. A lone comma reuses the whole range instead. A literal too long
  // to read is refused, but a product that overflows is reported once for each end and wraps:
  // 2147483647*2 becomes -2, which is cell 78.
  run_cases({
      {"a later link without a range reuses it", "l 10,12\nl\n,\nq\n",
       lines(10, 12) + P + lines(10, 12) + P + lines(10, 12) + P},
      {"relative, open-ended and bare-number ranges", "l 10,12\n+1\nl 12,\nl ,15\n9\nq\n",
       lines(10, 12) + P + lines(13, 13) + P + lines(12, 13) + P + lines(13, 15) + P +
           lines(9, 9) + P},
      {"a bad range is reported and kept out", "l 10,12\nl 5/0\nl\nl 1,2,3\nq\n",
       lines(10, 12) + P + "Bad argument \"5/0\"\n" + P + lines(10, 12) + P +
           "Bad argument \"1,2,3\"\n" + P},
      {"huge and overflowing arguments", "l 99999999999999999999999\nl 2147483647*2,2147483647*2\nq\n",
       std::string("Bad argument \"99999999999999999999999\"\n") + P +
           "Arithmetic overflow detected\nArithmetic overflow detected\n" + lines(78, 78) + P},
  });
}

TEST(Inspect, ExpressionsMayNotGrowPastTheirLimit) {
  // 2701 dots at 10 would need 8102 characters once replaced.
  std::string sum = ".";
  // The typed expression has only 5401 characters. It is the replacement of each dot by the two
  // digits of 10 that takes it past the limit, so the check has to count the replaced text. The
  // plain l afterwards shows that the refused line left the range alone.
  for (int i = 0; i < 2700; ++i) sum += "+.";
  run_cases({
      {"refused as a bad argument", "l 10\nl " + sum + "\nl\nq\n",
       lines(10, 10) + P + "Bad argument \"" + sum + "\"\n" + P + lines(10, 10) + P},
  });
}

TEST(Inspect, EditsCoreCellsThroughChainsAndTypedLines) {
  // For each cell, edit prints the present line, then the address as a prompt, then the line as it
  // now stands. A chained answer is not echoed, so the address appears twice in a row. An answer
  // of one blank keeps the cell, whereas an empty typed line repeats the previous answer. After an
  // error the rest of the chain is read as commands, hence the unknown command "dat 1", and the
  // number in the message is the address being edited.
  run_cases({
      {"one cell from the chain", "e 10~mov 0, 1\nl 10\nq\n",
       lines(10, 10) + "00010   00010   MOV.I  $     0, $     1     \n" + P +
           "00010   MOV.I  $     0, $     1     \n" + P},
      {"a blank answer leaves a cell alone", "e 20,22~ ~dat 1~jmp -2\nq\n",
       lines(20, 20) + "00020   " + lines(20, 20) + lines(21, 21) +
           "00021   00021   DAT.F  #     0, $     1     \n" + lines(22, 22) +
           "00022   00022   JMP.B  $    -2, $     0     \n" + P},
      {"empty typed lines repeat the answer", "e 50,52\ndat 7\n\n\nq\n",
       lines(50, 50) + "00050   00050   DAT.F  #     0, $     7     \n" + lines(51, 51) +
           "00051   00051   DAT.F  #     0, $     7     \n" + lines(52, 52) +
           "00052   00052   DAT.F  #     0, $     7     \n" + P},
      {"an assembler error stops the edit", "e 60,61~nop~dat 1\nl 61\nq\n",
       lines(60, 60) + "00060   Error in line 60: 'nop'\n        Syntax error\n" +
           "Unknown command \"dat 1\"\n" + P + lines(61, 61) + P},
      {"a bad range edits nothing and leaves the next line a command",
       "e 5/0\nl 10\nf 99999999999999999999999\nl 11\nq\n",
       std::string("Bad argument \"5/0\"\n") + P + lines(10, 10) + P +
           "Bad argument \"99999999999999999999999\"\n" + P + lines(11, 11) + P},
      {"the edit of a warrior changes the cell it runs next", "wq\ne 1~jmp 0\nwq off\nq\n",
       std::string("#0 :  00000   SPL.B  $     2, $     0     \n") + P +
           "#1 :  00040   ADD.AB #     3, $     1     \n#1 :  00040   " +
           "#1 :  00040   JMP.B  $     0, $     0     \n" + P +
           "00040   JMP.B  $     0, $     0     \n" + P},
      {"the edit of a queue entry changes its core cell", "pq 2\ne 0~jmp 0\nl 40\npq off\nl 40\nq\n",
       std::string("0   ->00040   ADD.AB #     3, $     1     \n") + P +
           "0   ->00040   ADD.AB #     3, $     1     \n0   ->00040   " +
           "0   ->00040   JMP.B  $     0, $     0     \n" + P +
           "0   ->00040   JMP.B  $     0, $     0     \n" + P +
           "00040   JMP.B  $     0, $     0     \n" + P + "00040   JMP.B  $     0, $     0     \n" +
           P},
  });
}

TEST(Inspect, FillsCoreCells) {
  // What "dat 0, 5" looks like in a listing, without its address: the assembler supplies the .F
  // modifier and the $ modes.
  const std::string dat5 = "DAT.F  $     0, $     5     \n";
  // One answer serves the whole range. 70,69 covers all 80 cells, so Alpha's code at 0 is
  // overwritten too. The answer comes from the chain, so no newline follows "Fill with: " and the
  // next prompt stands on the same line.
  run_cases({
      {"a range", "f 30,32~dat 0, 5\nl 29,33\ncalc .\nq\n",
       std::string("Fill with: ") + P + lines(29, 29) + "00030   " + dat5 + "00031   " + dat5 +
           "00032   " + dat5 + lines(33, 33) + P + "33\n" + P},
      {"the whole core, wrapping", "f 70,69~jmp 0\nl 69,70\nl 0\nq\n",
       std::string("Fill with: ") + P + "00069   JMP.B  $     0, $     0     \n" +
           "00070   JMP.B  $     0, $     0     \n" + P + "00000   JMP.B  $     0, $     0     \n" +
           P},
      {"an error stops the fill", "f 60,61~mov 0\nl 60,61\nq\n",
       std::string("Fill with: Error in line 60: 'mov 0'\n        Incomplete operand at "
                   "instruction 'MOV'\n") +
           P + lines(60, 61) + P},
  });
}

TEST(Inspect, EditsAndFillsPSpace) {
  // Values are signed 32-bit results reduced to 0 to 79: -2 is stored as 78, and 2147483647+1
  // wraps to -2147483648, which leaves 32. An expression that fails stores nothing, so cell 7 is
  // still 0 after 7/0, while cell 6 keeps the 3 given before the error. An assignment such as c=3
  // also has a value and can be an answer.
  run_cases({
      {"values are reduced by the core size", "ps\nf 1,3~5*2\ne 0~-2\nl 0,4\nq\n",
       std::string("[   0]=79   \n") + P + "Fill with: " + P + "[   0]=79   \n[   0]=" +
           "[   0]=78   \n" + P + "[   0]=78   \n[   1]=10   \n[   2]=10   \n[   3]=10   \n" +
           "[   4]=0    \n" + P},
      {"bad expressions stop, an overflow wraps",
       "ps\nf 4,5~1/0\nf 4,5~(\ne 5~2147483647+1\ne 6,7~c=3~7/0\nl 6,7\nq\n",
       std::string("[   0]=79   \n") + P + "Fill with: Division by zero\n" + P +
           "Fill with: Bad expression\n" + P + "[   5]=0    \n[   5]=" +
           "Arithmetic overflow detected\n[   5]=32   \n" + P + "[   6]=0    \n[   6]=" +
           "[   6]=3    \n[   7]=0    \n[   7]=Division by zero\n" + P +
           "[   6]=3    \n[   7]=0    \n" + P},
      {"each warrior has its own area", "ps 2\nf 1~9\nps 1\nl 1\nps 2\nl 1\nq\n",
       std::string("[   0]=79   \n") + P + "Fill with: " + P + "[   0]=79   \n" + P +
           "[   1]=0    \n" + P + "[   0]=79   \n" + P + "[   1]=9    \n" + P},
  });
}

TEST(Inspect, SearchesWithWildcards) {
  // A search begins at the cell after the dot, goes round the core and moves the dot to the match:
  // from 0, jmp finds 1, then 41, and the mov pattern comes round to 2. Letter case does not
  // matter. A search without a match prints the line at the dot, so the SPL line after "se 0012"
  // means that nothing was found.
  run_cases({
      {"successive matches wrap around", "se jmp\nse jmp\nse mov.i*$1\nq\n",
       std::string(JMP_1) + P + JMP_41 + P + MOV_2 + P},
      {"blanks never count", "se j m p.b\nse  a d d . a b # 3\nq\n",
       std::string(JMP_1) + P + "00040   ADD.AB #     3, $     1     \n" + P},
      {"? matches the very next line", "se ?\nse ?\nq\n", std::string(JMP_1) + P + MOV_2 + P},
      {"no match leaves . where it was", "l 3\nse zzz\nq\n", lines(3, 3) + P + lines(3, 3) + P},
      // A mismatch resumes where it happened: "0012" is in "00012" but overlaps
      // the failed attempt at its first 0 (MMJ in MMMJ), so only "012" finds 12.
      {"an overlapping occurrence is missed", "se 0012\nse 012\nq\n",
       std::string(SPL_0) + P + lines(12, 12) + P},
      {"a final star matches the rest", "se 00041*\nq\n", std::string(JMP_41) + P},
  });
}

TEST(Inspect, TraceStopsGoAndUntraceRemovesTheMark) {
  // A mark shows as a T at the end of the line, and a marked empty cell is listed in full as DAT.F
  // instead of as a bare address. Both ranges wrap: t 78,1 marks 78, 79, 0 and 1, then u 0,78
  // clears everything but 79. A ";trace" answer leaves its cell as it was and marks the cells
  // assembled after it, until ";trace off".
  run_cases({
      {"go stops before a marked instruction", "t 41\ng\nu 41\nl 41\nq\n",
       std::string(P) + "00041   JMP.B  $    -1, $     3    T\n" + P + P +
           "00041   JMP.B  $    -1, $     3     \n" + P},
      {"a queue entry's mark goes on its core cell", "pq 2\nt 0\npq off\nq\n",
       std::string("0   ->00040   ADD.AB #     3, $     1     \n") + P + P +
           "00040   ADD.AB #     3, $     1    T\n" + P},
      {"a range of marks, and a bad one", "t 78,1\nl 78,1\nu 0,78\nl 78,1\nt 1/0\nq\n",
       std::string(P) + "00078   DAT.F  $     0, $     0    T\n" +
           "00079   DAT.F  $     0, $     0    T\n" + "00000   SPL.B  $     2, $     0    T\n" +
           "00001   JMP.B  $    -1, $     0    T\n" + P + P + lines(78, 78) +
           "00079   DAT.F  $     0, $     0    T\n" + SPL_0 + JMP_1 + P +
           "Bad argument \"1/0\"\n" + P},
      {"an assembled trace mark makes continue stop there",
       "e 39,41~;trace~add #3, 1~;trace off\nc\nq\n",
       lines(39, 39) + "00039   " + lines(39, 39) + "00040   ADD.AB #     3, $     1     \n" +
           "00040   00040   ADD.AB #     3, $     1    T\n" + JMP_41 + "00041   " + JMP_41 + P +
           "Exiting cdb to finish simulation\n" + "00040   ADD.AB #     3, $     1    T\n" + P},
  });
}

TEST(Inspect, MoveableDecidesWhetherMarksMoveWithCopies) {
  // Cell 3 is marked while empty, then Alpha's mov 0, 1 at cell 2 copies itself there. sk 4 runs
  // five instructions, at 0, 40, 1, 41 and 2, so the copy is the last thing done before Beta's add
  // is shown. The source has no mark, so with moveable on the copy wipes the mark from cell 3.
  run_cases({
      {"copies carry their source's missing mark", "t 3\nmo on\nsk 4\nl 3\nq\n",
       std::string(P) + P + "00040   ADD.AB #     3, $     1     \n" + P + "00003   MOV.I  $     0, $     1     \n" +
           P},
      {"a fixed mark stays on its cell", "t 3\nmo OFF\nsk 4\nl 3\nq\n",
       std::string(P) + P + "00040   ADD.AB #     3, $     1     \n" + P +
           "00003   MOV.I  $     0, $     1    T\n" + P},
      {"anything else is a usage error", "mo x\nq\n",
       std::string("Usage: moveable on|off\n") + P},
  });
}

TEST(Inspect, RegistersOfTwoWarriors) {
  // sk 2 runs Alpha's spl, Beta's add and Alpha's jmp. One cycle covers a turn of both warriors,
  // so only one has been counted off. Alpha's spl left processes at 1 and 2. The one at 1 has
  // jumped to 0 and joined the tail, so the queue reads 0 [2], with the bracket on the entry that
  // runs next.
  run_cases({
      {"after three instructions", "sk 2\nr\nq\n",
       std::string("00041   JMP.B  $    -1, $     3     \n") + P +
           "Round 1   of 1          Cycle 99\n"
           "Currently executing warrior 1: Beta                          \n"
           "Processes active 1      Process queue:\n"
           "[41]-> \n"
           "P-space[1]: <79> 0 0 0 0 0 0 0 ..\n"
           "Other warrior: Alpha                         \n"
           "Processes active 2      Process queue:\n"
           "0 [2]-> \n"
           "P-space[0]: <79> 0 0 0 0 0 0 0 ..\n" +
           P},
  });
}

TEST(Inspect, RegistersShowTheEndsOfALongQueue) {
  // 41 instructions of spl 0 / jmp -1, at most 16 processes: seven entries
  // before the tail, the current one and six after the head.
  Session session = debug({"hydra"}, "sk 40\nr\nq\n", {"-p", "16"});
  // The first listing is part of this text because debug() removes it only for Alpha. Hydra is
  // alone, so each instruction is a cycle: 100 - 41 leaves 59. Fourteen of the 16 entries are
  // printed, and the dots at both ends stand for the rest.
  EXPECT_EQ(std::string("00000   SPL.B  $     0, $     0     \n(cdb) "
                        "00000   SPL.B  $     0, $     0     \n(cdb) "
                        "Round 1   of 1          Cycle 59\n"
                        "Currently executing warrior 0: Hydra                         \n"
                        "Processes active 16     Process queue:\n"
                        ".. 1 0 1 1 0 1 0 [0]-> 1 0 1 1 0 1 ..\n"
                        "P-space[0]: <79> 0 0 0 0 0 0 0 ..\n(cdb) "),
            session.shown);
}

TEST(Inspect, RegistersOfThreeWarriors) {
  // -f replaces the default -F 40, so the addresses 29 and 69 depend on the positions it gives.
  // With three warriors the others get one line each instead of a queue and P-space. In the
  // warrior queue view pc3 and pc are line numbers: commands count warriors from 1 and listings
  // from 0, so the third warrior is 2.
  Session session = debug({"alpha", "beta", "hydra"}, "r\nwq\nl 0,2\ncalc pc3,pc\nq\n", {"-f"});
  EXPECT_EQ(std::string("Round 1   of 1          Cycle 100\n"
                        "Currently executing warrior 0: Alpha                         \n"
                        "Processes active 1      Process queue:\n"
                        "[0]-> \n"
                        "P-space[0]: <79> 0 0 0 0 0 0 0 ..\n"
                        "Warrior 1: Beta at address [29] has 1 active process\n"
                        "Warrior 2: Hydra at address [69] has 1 active process\n"
                        "3 of 3 warriors are alive\n(cdb) "
                        "#0 :  00000   SPL.B  $     2, $     0     \n(cdb) "
                        "#0 :  00000   SPL.B  $     2, $     0     \n"
                        "#1 :  00029   ADD.AB #     3, $     1     \n"
                        "#2 :  00069   SPL.B  $     0, $     0     \n(cdb) "
                        "2,0\n(cdb) "),
            session.shown);
}

TEST(Inspect, PanelsKeepTheirOwnDot) {
  // The second panel starts with its dot at 0, and the first still has 5 when it is shown again.
  // sw 2 names a panel, so repeating it stays there, where a plain sw would change over. Closing
  // the second panel returns to the first and its 5.
  run_cases({
      {"switch and close", "l 5\nsw\ncalc .\nsw\ncalc .\nsw 2\ncalc .\nsw 2\ncalc .\nclo\ncalc .\nq\n",
       lines(5, 5) + P + P + "0\n" + P + P + "5\n" + P + P + "0\n" + P + P + "0\n" + P + P +
           "5\n" + P},
      {"display and clear change only settings", "display 223\nd of\nd on\nd cls\nclear\nq\n",
       std::string(P) + P + P + P + P},
  });
}

// In process: a frozen battle of two warriors in an 80-cell core. Alpha
// executes at 10; Beta waits at 30, or is dead when its processes are 0.
class InspectInProcess : public testing::Test {
 protected:
  // The battle is stopped in the middle of an instruction. Alpha's process at pc has left the
  // queue but still counts, so it has 2 processes and one entry, the 11 in slot 0. Each tail
  // points to the slot after the last entry, and the next pointers join the two warriors in a
  // ring.
  void SetUp() override {
    battle.settings.core_size = 80;
    battle.settings.warrior_count = 2;
    battle.settings.pspace_size = 8;
    core.assign(80, Instruction());
    buffer.assign(9, 0);
    battle.state.core.wide = core.data();
    battle.state.process_buffer = buffer.data();
    battle.state.process_buffer_end = buffer.data() + buffer.size();
    buffer[0] = 11;
    buffer[4] = 30;
    battle.state.queues[0].head = &buffer[0];
    battle.state.queues[0].tail = &buffer[1];
    battle.state.queues[0].processes = 2;
    battle.state.queues[1].head = &buffer[4];
    battle.state.queues[1].tail = &buffer[5];
    battle.state.queues[1].processes = 1;
    battle.state.queues[0].next = &battle.state.queues[1];
    battle.state.queues[1].next = &battle.state.queues[0];
    battle.state.current_warrior = &battle.state.queues[0];
    battle.state.pc = 10;
    // The debugger's state is global and outlives a fixture, so it is reset before and after each
    // test.
    cdb_reset();
    cdb_set_evaluator(registers, assembler);
    cdb_attach(battle.view());
    cdb_update_view();
    colours.clear();
  }
  void TearDown() override {
    // The request flag is global too. Left set, it would stop a search in a later test.
    interrupt_request = 0;
    cdb_reset();
  }

  // Lists the range of the current view, recording the colour of every line.
  std::vector<int> colours_of(int32_t start, int32_t end, ViewLine line) {
    colours.clear();
    line_of_view = line;
    cdb_state.view_line = record_colour;
    cdb_state.range_start = start;
    cdb_state.range_end = end;
    capture_fd(1, [] { cdb_list("", false); });
    return colours;
  }

  // Stands in for the view's line operation: the colour is chosen before it runs.
  static char* record_colour(int32_t address, char* buffer) {
    // The colour has to be read here, at the moment the line is asked for, because OutputWarrior
    // holds only the colour of the current line.
    colours.push_back(OutputWarrior);
    return line_of_view(address, buffer);
  }

  // Static, like line_of_view, because record_colour is called through a plain function pointer
  // and has no fixture to reach. SetUp therefore empties it for each test.
  static inline std::vector<int> colours;
  static inline ViewLine line_of_view = nullptr;
  OwnBattle battle;
  std::vector<Instruction> core;
  std::vector<uint32_t> buffer;
  Registers registers;
  // Must stay below registers: members are initialized in the order of declaration, and the
  // assembler is built from them.
  Assembler assembler{registers};
};

TEST_F(InspectInProcess, LinesTakeTheColourOfTheWarriorThatRunsThere) {
  // Colour 0 is no warrior, 1 is Alpha and 2 is Beta. Cell 11 stays 0 although an Alpha process
  // waits there, since a cell is coloured only for the process its warrior runs next.
  EXPECT_EQ((std::vector<int>{0, 1, 0}), colours_of(9, 11, core_line));
  EXPECT_EQ((std::vector<int>{2}), colours_of(30, 30, core_line));
  // A dead warrior colours nothing; the first warrior in table order wins a shared cell.
  battle.state.queues[1].processes = 0;
  EXPECT_EQ((std::vector<int>{0}), colours_of(30, 30, core_line));
  battle.state.queues[1].processes = 1;
  // Beta's next process now stands on cell 10, which Alpha is executing.
  buffer[4] = 10;
  EXPECT_EQ((std::vector<int>{1}), colours_of(10, 10, core_line));

  capture_fd(1, [] { cdb_pqueue("2", parse_range("2")); });
  EXPECT_EQ((std::vector<int>{2}), colours_of(0, 0, process_queue_line));
  capture_fd(1, [] { cdb_wqueue("", false); });
  // In this view only the line of the warrior now executing is coloured, so Beta's line is 0
  // although it has a process again.
  EXPECT_EQ((std::vector<int>{1, 0}), colours_of(0, 1, warrior_queue_line));
  capture_fd(1, [] { cdb_pspace("", false); });
  EXPECT_EQ((std::vector<int>{0, 0}), colours_of(0, 1, pspace_line));
}

TEST_F(InspectInProcess, ANewBattleIsShownFromItsCore) {
  // Puts the debugger in Beta's queue first, a view that the one-warrior battle attached below
  // does not have.
  capture_fd(1, [] { cdb_pqueue("2", parse_range("2")); });
  OwnBattle next;
  std::vector<Instruction> next_core(40);
  next_core[0].op_mod = op_mod_of(OP_JMP, MODIFIER_B);
  next.settings.core_size = 40;
  next.settings.warrior_count = 1;
  next.state.core.wide = next_core.data();
  cdb_attach(next.view());
  EXPECT_EQ("00000   JMP.B  $     0, $     0     \n", capture_fd(1, [] { cdb_list_dot(); }));
  // Address 41 lies outside the new core of 40 cells and is listed as 1, which shows that the new
  // size is used and not the 80 of the fixture.
  cdb_state.range_start = cdb_state.range_end = 41;
  EXPECT_EQ("00001   \n", capture_fd(1, [] { cdb_list("41", false); }));
}

TEST_F(InspectInProcess, AnInterruptStopsASearch) {
  battle.state.core.wide[40].op_mod = op_mod_of(OP_JMP, MODIFIER_B);
  // The request is already pending when the search starts. The search gives up, prints the line at
  // the dot and leaves the dot at 10, just as it does without a match.
  request_interrupt();
  std::string out = capture_fd(1, [] { cdb_search("jmp", false); });
  EXPECT_EQ("00010   \n", out);
  EXPECT_EQ(10, cdb_state.dot);
  // The same search now finds cell 40, which proves that the first one was stopped and had not
  // merely missed the jmp.
  interrupt_request = 0;
  out = capture_fd(1, [] { cdb_search("jmp", false); });
  EXPECT_EQ("00040   JMP.B  $     0, $     0     \n", out);
}

}  // namespace

// A ;name line typed in the debugger renames the warrior assembled last, and
// the results show the new name (the run hands its programs to the view).
TEST(Inspect, NameLineRenamesTheLastWarrior) {
  Session session = debug({"alpha", "beta"}, "edit 70\n;name Renamed\n\ngo\n");
  // No cell is marked, so go plays the battle out and the program ends normally with the scores.
  // Beta was assembled last and takes the new name, while Alpha keeps its own.
  EXPECT_EQ(0, session.status);
  EXPECT_NE(std::string::npos, session.shown.find("Alpha by Anonymous scores"));
  EXPECT_NE(std::string::npos, session.shown.find("Renamed by Anonymous scores"));
}
