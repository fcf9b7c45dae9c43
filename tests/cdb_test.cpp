// The debugger's interpreter, chain reader and macros, end to end: commands on
// the standard input of kraum-headless -e, exact output expected.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/run_binary.h"

namespace {

constexpr const char* IMP = "mov 0, 1\n";
// Also shown when standard input runs out, since the debugger then goes on as if told to continue.
constexpr const char* FAREWELL = "Exiting cdb to finish simulation\n";
// The line of the imp's cell, as listed when the debugger stops at address a.
std::string imp_line(int address) {
  // The line ends in five blanks before the newline, and they must match exactly: the trace mark T
  // is shown in the last of these columns.
  char text[64];
  std::snprintf(text, sizeof text, "%05d   MOV.I  $     0, $     1     \n", address);
  return text;
}

struct Session {
  int status = -1;
  std::string shown;  // output after the first prompt, up to the farewell of continue
  std::string out;    // all of standard output
};

// Runs the imp alone under the debugger in dir, with extra options before
// the warrior and commands on standard input.
Session debug_in(const std::string& dir, const std::string& commands,
                 const std::vector<std::string>& extra = {}) {
  write_file(dir, "imp.red", IMP);
  // The limit of 100 cycles shows up in expected results: CYCLE starts at 100, and a round left to
  // run ends with the imp at address 99.
  std::vector<std::string> args = {"-b", "-e", "-c", "100"};
  args.insert(args.end(), extra.begin(), extra.end());
  // A test with several warriors names imp.red itself among the extra arguments to fix the order
  // of loading; otherwise it is added last.
  if (std::find(extra.begin(), extra.end(), "imp.red") == extra.end()) args.push_back("imp.red");
  RunResult run = run_kraum(args, commands, dir);
  Session session;
  session.status = run.status;
  session.out = run.out;
  const std::string first = imp_line(0) + "(cdb) ";
  // Only an exact opening listing and prompt are cut off. If the program starts differently, its
  // whole output stays, so the failed comparison shows what was printed.
  std::string shown = run.out.compare(0, first.size(), first) == 0 ? run.out.substr(first.size())
                                                                   : run.out;
  // The battle's results follow the farewell and are not compared. After quit there is no
  // farewell, so nothing is cut.
  const size_t end = shown.find(FAREWELL);
  if (end != std::string::npos) shown.resize(end + std::string(FAREWELL).size());
  session.shown = shown;
  return session;
}

Session debug(const std::string& commands, const std::vector<std::string>& extra = {}) {
  // A fresh directory for each session keeps macro files and logs of other sessions out of its
  // way.
  return debug_in(make_temp_dir(), commands, extra);
}

// Gives an empty string when the file cannot be opened, so a poll of a file that has gone away
// just finds nothing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Case {
  const char* name;
  std::string input;
  std::string shown;
};

// Each case gets its own process, so registers and core start afresh. The checks don't stop the
// loop, and the trace adds the case's name to a failure message.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session session = debug(c.input);
    EXPECT_EQ(session.status, 0);
    EXPECT_EQ(session.shown, c.shown);
  }
}

// The last prompt stands before the farewell because it is shown before the debugger finds the
// input at its end.
const std::string END = std::string("(cdb) ") + FAREWELL;

}  // namespace

TEST(CdbInterpreter, CommandsAndTheirMessages) {
  // The first prompt is already stripped, so expected text starts with the first command's output,
  // and every later "(cdb) " precedes the output of the next command. That is why "contxyz 5"
  // expects the bare farewell. Registers last from line to line: C=3*4 shows 12, then C+1 shows
  // 13. A link after & still takes effect though it shows nothing: C is 5 afterwards. An overflow
  // is reported but still gives the wrapped value, whereas a division by zero gives no value.
  run_cases({
      {"calc and registers", "calc 7\ncalc C=3*4\ncalc C+1\ncalc 1,2\n",
       "7\n(cdb) 12\n(cdb) 13\n(cdb) 1,2\n" + END},
      {"calc with dot and symbols", "calc ,7\ncalc $\ncalc PC+CYCLE\n",
       "0,7\n(cdb) 7999\n(cdb) 100\n" + END},
      {"calc errors", "calc 5/0\ncalc 2147483647+1\n",
       "Bad argument \"5/0\"\n(cdb) Arithmetic overflow detected\n-2147483648\n" + END},
      {"words count by three letters", "contxyz 5\n", FAREWELL},
      {"unknown commands", "cab\n&foo\nha\n",
       "Unknown command \"cab\"\n(cdb) Unknown command \"&foo\"\n(cdb) Unknown command \"ha\"\n" +
           END},
      {"silent and log-only links", "&calc C=5\n@calc 1\ncalc C\n", "(cdb) (cdb) 5\n" + END},
      {"echo keeps case, remark says nothing", "echo Hello  World\nrem x y\n",
       "Hello  World\n(cdb) " + END},
      {"hash", "hash abc\nhash\n", "#define ABC_H 786\n(cdb) #define _H 0\n" + END},
      {"a number lists its address", "100\n", "00100   \n" + END},
      {"empty first line lists dot", "\n", imp_line(0) + END},
      {"skip needs one count", "skip 1,2\n", "Usage: skip [count]\n" + END},
      {"execute needs one address", "l 5,9\nexecute\n",
       "00005   \n00006   \n00007   \n00008   \n00009   \n(cdb) Usage: execute [address]\n" +
           END},
      {"write without logfile", "write\n", "Usage: write logfile\n" + END},
      {"logfile that cannot be opened", "write /nonexistent-dir/log\n",
       "Cannot open logfile\n" + END},
      {"progress", "progress\n", "Unknown by Anonymous scores 0\n" + END},
      // At the end of input edit and fill get one blank: nothing changes.
      {"edit at the end of input", "e 5", "00005   \n00005   00005   \n" + END},
      {"fill at the end of input", "f 5,6", "Fill with: " + END},
  });
}

TEST(CdbInterpreter, RunControlMovesThroughTheBattle) {
  // The imp copies itself one cell ahead, so each cycle moves the listed address up by one. A skip
  // of 3 runs four cycles and stops at 4; a count of 0 or below runs one. With 100 cycles from
  // address 0, the last instruction executed is at 99, which is where the end of the round is
  // listed.
  run_cases({
      {"step", "step\nstep\n", imp_line(1) + "(cdb) " + imp_line(2) + END},
      // The imp's fetched MOV runs from address 7 and copies the empty cell there.
      {"step to an address", "step 7\n", "00008   \n" + END},
      {"skip lets count more run", "skip 3\n", imp_line(4) + END},
      {"skip 0 and negative counts step", "skip 0\nskip -4\n",
       imp_line(1) + "(cdb) " + imp_line(2) + END},
      {"thread of one process", "thread\n", imp_line(1) + END},
      // The imp runs its fetched MOV from address 5, so it copies the empty 5 onto 6.
      {"execute", "execute 5\n", "00006   \n" + END},
      {"go stops at a trace mark", "mo off\nt 3\ngo\ncalc PC\n",
       "(cdb) (cdb) 00003   MOV.I  $     0, $     1    T\n(cdb) 3\n" + END},
      {"go stops at the end of the round", "go\n", "End of round 1\n" + imp_line(99) + END},
  });
}

TEST(CdbInterpreter, ThreadPassesTheOtherWarriorsTurns) {
  const std::string dir = make_temp_dir();
  write_file(dir, "other.red", IMP);
  // The second imp is loaded at 400. A single step stops at the next turn, which is the other
  // warrior's, so 400 is listed; thread lets that turn pass and stops at the first imp's next
  // instruction, at 1.
  Session stepped = debug_in(dir, "step\n", {"-F", "400", "imp.red", "other.red"});
  EXPECT_EQ(stepped.shown, imp_line(400) + END);
  Session threaded = debug_in(dir, "thread\n", {"-F", "400", "imp.red", "other.red"});
  EXPECT_EQ(threaded.shown, imp_line(1) + END);
}

TEST(CdbInterpreter, QuitEndsTheRunWithStatusFour) {
  Session session = debug("calc 1\nquit\necho not read\n");
  EXPECT_EQ(session.status, 4);
  // The whole output is compared, not just the shown part: after quit there must be neither a
  // farewell nor battle results, and the echo must stay unread.
  EXPECT_EQ(session.out, imp_line(0) + "(cdb) 1\n(cdb) ");
}

TEST(CdbInterpreter, HelpPagesAtTwentyFourRows) {
  // Answered from the chain, the question is not shown.
  Session all = debug("help~a\n");
  const std::string text = all.shown;
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(text.rfind("Command groups:\n", 0), 0u);
  EXPECT_NE(text.find("(g)o *                 execute until next trace\n"
                      "(h)elp                 show this command summary\n"),
            std::string::npos);
  EXPECT_NE(text.find("!!: loop start, ![e]: loop end, e: iterations\n(cdb) "), std::string::npos);
  // 53 lines of help and the newline of the farewell make 54.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 54);
  EXPECT_EQ(text.find("RET for more"), std::string::npos);
  // The hash command works but is not listed in the help.
  EXPECT_EQ(text.find("hash"), std::string::npos);

  // 22 lines, a question, 23 lines after a return, then the rest after another one.
  Session paged = debug("help\n\n\n");
  std::string lines = paged.shown;
  size_t first = lines.find(" RET for more");
  // Has to stop the test here: with npos the iterator range below would run far outside the
  // string.
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(std::count(lines.begin(), lines.begin() + first, '\n'), 22);
  size_t second = lines.find(" RET for more", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(std::count(lines.begin() + first, lines.begin() + second, '\n'), 23);

  // The q is used up as the answer to the question, so the chain goes on with calc 1 after the
  // first page.
  Session quit = debug("help~q~calc 1\n");
  EXPECT_NE(quit.shown.find("(g)o *                 execute until next trace\n\n1\n(cdb) "),
            std::string::npos);
  // At the end of input a pending question is answered as by q.
  Session ended = debug("help\n");
  EXPECT_NE(ended.shown.find(" RET for more, q to quit, a for all \n" + END), std::string::npos);
}

TEST(CdbChains, LinksLoopsAndConditions) {
  // In the nested case the inner loop prints b twice in each of two outer passes: a b b c, a b b
  // c, then d. A loop end without a start of its own goes back to just after the previous loop's
  // end, so in the case with !2 and !3 only b is repeated three times. A false if skips one link,
  // but a skipped "!!" takes its whole loop along, and a skipped loop end leaves the loop. A
  // condition that can't be evaluated counts as true.
  run_cases({
      {"links", "echo a~echo b~echo c\n", "a\nb\nc\n" + END},
      {"empty link repeats the one before", "echo a~~echo b\n", "a\na\nb\n" + END},
      {"final empty link", "calc 1~\n", "1\n1\n" + END},
      {"loop", "!!~echo a~!3\n", "a\na\na\n" + END},
      {"loop once", "!!~echo a~!1~echo b\n", "a\nb\n" + END},
      {"nested loops", "!!~echo a~!!~echo b~!2~echo c~!2~echo d\n",
       "a\nb\nb\nc\na\nb\nb\nc\nd\n" + END},
      {"loop ends without starts", "echo x~!!~echo a~!2~echo b~!3~echo c\n",
       "x\na\na\nb\nb\nb\nc\n" + END},
      // The link "!3" is a list of address !3, that is 0.
      {"a loop end first is a command", "!3~echo a\n", imp_line(0) + "a\n" + END},
      {"endless loops end by reset", "calc C=0~!!~calc C=C+1~if C==3~reset~!\ncalc E=0~!!~calc E=E+1~if E==2~reset~!0\n",
       "0\n1\n2\n3\n(cdb) 0\n1\n2\n" + END},
      {"loop count from a register", "calc D=2~!!~echo a~!d\n", "2\na\na\n" + END},
      {"bad repeat count", "!!~echo b~!zz~echo c\n",
       "b\nBad repeat count expression\n" + END},
      {"if skips a link", "if 0~echo a~echo b\nif 1~echo a~echo b\n",
       "b\n(cdb) a\nb\n" + END},
      {"if skips a loop", "if 0~!!~echo a~!2~echo c\n", "c\n" + END},
      {"if leaves a loop", "!!~echo a~if 0~!3~echo b\n", "a\nb\n" + END},
      {"if at the end skips into the next line", "if 0\necho a~echo b\n", "(cdb) b\n" + END},
      {"bad if", "if 1/0~echo a\n", "Bad argument \"1/0\"\na\n" + END},
      {"reset", "echo a~reset~echo b\necho c\n", "a\n(cdb) c\n" + END},
      {"empty line repeats the last line", "echo a~echo b\n\n", "a\nb\n(cdb) a\nb\n" + END},
      {"a line with a leading blank is not repeated", "echo a\n echo b\n\n",
       "a\n(cdb) b\n(cdb) a\n" + END},
      {"continued line", "echo ab\\\ncd\n", "(cdb) abcd\n" + END},
  });
}

TEST(CdbChains, LoopNestingStopsAt120) {
  std::string accepted;
  // The loops are opened but not closed, which is allowed: the chain simply ends and a is shown
  // once.
  for (int n = 0; n < 120; ++n) accepted += "!!~";
  accepted += "echo a";
  Session ok = debug(accepted + "\n");
  EXPECT_EQ(ok.shown, "a\n" + END);
  // One more start makes 121. The rest of that chain is dropped, including both echoes, but the
  // next input line is still obeyed.
  Session refused = debug("!!~" + accepted + "~echo b\necho c\n");
  EXPECT_EQ(refused.shown, "Maximum loop nesting exceeded\n(cdb) c\n" + END);
}

TEST(CdbChains, OverlongInputIsCutNotFatal) {
  // Arguments keep 8000 characters, lines 79999; the rest of a line is dropped.
  Session echo = debug("echo " + std::string(9000, 'x') + "\ncalc 1\n");
  EXPECT_EQ(echo.shown, std::string(8000, 'x') + "\n(cdb) 1\n" + END);
  // The limit on arguments does not apply to the command word: all 9000 letters come back in the
  // message.
  Session word = debug(std::string(9000, 'l') + "\n");
  EXPECT_EQ(word.shown, "Unknown command \"" + std::string(9000, 'l') + "\"\n" + END);
  // The line is 100006 characters long, so its tail is cut. Each remaining empty link repeats calc
  // 2; the number of repeats is left open, but the next line must be read from its own start.
  Session chain = debug("calc 2" + std::string(100000, '~') + "\ncalc 3\n");
  EXPECT_EQ(chain.status, 0);
  EXPECT_NE(chain.shown.find("2\n2\n"), std::string::npos);
  EXPECT_NE(chain.shown.find("(cdb) 3\n" + END), std::string::npos);
  // With 9001 characters the expression is over the argument limit. Only a normal exit is
  // required, not a particular value.
  Session expression = debug("calc " + std::string(7000, '1') + "+" + std::string(2000, '1') +
                             "\n");
  EXPECT_EQ(expression.status, 0);
}

TEST(CdbLogfile, CopiesInputAndOutput) {
  const std::string dir = make_temp_dir();
  // Three kinds of link differ in where they appear: a plain echo goes to screen and log, one
  // after @ to the log only, one after & to neither, though its input line is still logged. Naming
  // a logfile while one is open closes that one first, and write alone closes it for good.
  Session session = debug_in(dir,
                             "write log.txt\necho one\n@echo two\n&echo three\nwrite log.txt\n"
                             "write\necho four\n");
  EXPECT_EQ(session.shown,
            "Opening logfile\n(cdb) one\n(cdb) (cdb) (cdb) Closing logfile\nOpening logfile\n"
            "(cdb) Closing logfile\n(cdb) four\n" + END);
  // The log begins with the opening message, because the write command itself was read before the
  // file was open. The second opening of the same file adds to it rather than emptying it. Prompts
  // are not logged.
  EXPECT_EQ(read_file(dir + "/log.txt"),
            "Opening logfile\necho one\none\n@echo two\ntwo\n&echo three\nwrite log.txt\n"
            "Closing logfile\nOpening logfile\nwrite\nClosing logfile\n");

  // continue closes the logfile without a word; progress goes to both.
  Session closing = debug_in(dir, "write end.txt\nprogress\n");
  EXPECT_EQ(read_file(dir + "/end.txt"),
            "Opening logfile\nprogress\nUnknown by Anonymous scores 0\n"
            "Exiting cdb to finish simulation\n");
}

TEST(CdbLogfile, WriteErrorsAreShownAndTheTextStill) {
  // Linux lets /dev/full be opened but fails writes to it for lack of space. The error message
  // comes ahead of the text concerned, and hi and the farewell must still reach the screen.
  Session session = debug("write /dev/full\necho hi\n");
  EXPECT_EQ(session.shown,
            "Write error - disk full?\nOpening logfile\n(cdb) Write error - disk full?\n"
            "Write error - disk full?\nWrite error - disk full?\nhi\n(cdb) " +
                std::string("Write error - disk full?\n") + FAREWELL);
}

TEST(CdbMacros, FromAFileAndFromKraumHome) {
  const std::string dir = make_temp_dir();
  // Covers the file format: a comment line, a blank inside a name ("my mac" becomes MYMAC), a
  // definition continued after a backslash ("calc 1" and "0" give calc 10), an empty name, and a
  // lone "." that ends the file, so LATER is never defined.
  write_file(dir, "kraum.mac",
             "# my macros\nstep3=s~s~s\ndump = calc 1\\\n0\nmy mac=echo mine\n=echo nameless\n"
             ".\nlater=echo never\n");
  Session listed = debug_in(dir, "m\n");
  EXPECT_EQ(listed.shown, "STEP3=s~s~s\nDUMP= calc 10\nMYMAC=echo mine\n=echo nameless\n" + END);
  // Names are found in either case. STEP3 runs three steps from address 0, so PC is 3 in the link
  // after it.
  Session called = debug_in(dir, "M STEP3~calc PC\nm dump\nm mymac\nm nosuch\nm later\n");
  EXPECT_EQ(called.shown, imp_line(1) + imp_line(2) + imp_line(3) +
                              "3\n(cdb) 10\n(cdb) mine\n(cdb) Unknown macro \"NOSUCH\"\n"
                              "(cdb) Unknown macro \"LATER\"\n" + END);

  // A second file adds and replaces; a file name after a blank works like after a comma.
  write_file(dir, "more.mac", "dump=echo replaced\nab=echo a~echo b\n");
  // The first call still sees the macro from kraum.mac; the second loads more.mac before it looks
  // the name up. In the listing the replaced DUMP keeps its place and the new AB comes last.
  Session more = debug_in(dir, "m dump\nm dump more.mac\nm ,more.mac\n");
  EXPECT_EQ(more.shown, "10\n(cdb) replaced\n(cdb) STEP3=s~s~s\nDUMP=echo replaced\nMYMAC=echo mine\n"
                        "=echo nameless\nAB=echo a~echo b\n" + END);
  // A macro is spliced into the chain; a loop repeats its links.
  Session spliced = debug_in(dir, "m ab,more.mac~echo c\n!!~m ab~!2~echo z\n");
  EXPECT_EQ(spliced.shown, "a\nb\nc\n(cdb) a\nb\na\nb\nz\n" + END);

  const std::string elsewhere = make_temp_dir();
  Session missing = debug_in(elsewhere, "m\nm x,nofile.mac\n");
  EXPECT_EQ(missing.shown,
            "Cannot open macro file \"kraum.mac\"\n(cdb) Cannot open macro file \"nofile.mac\"\n"
            "Unknown macro \"X\"\n" + END);
  // The child process inherits the variable. It is removed right after the session, or later
  // sessions without a kraum.mac of their own would find this one.
  setenv("KRAUMHOME", dir.c_str(), 1);
  Session home = debug_in(elsewhere, "m mymac\n");
  unsetenv("KRAUMHOME");
  EXPECT_EQ(home.shown, "mine\n" + END);
}

TEST(CdbMacros, FromTheKeyboard) {
  // Definitions are read from the same input as the commands, up to the lone ".". Only then is X
  // run, and Y stays defined for the next line.
  Session typed = debug("m x,user\nx=calc 4\ny=echo why\n.\nm y\n");
  EXPECT_EQ(typed.shown, "[\".\" by itself ends keyboard input]\n4\n(cdb) why\n" + END);
  // The end of input ends the entry as a lone "." does.
  Session ended = debug("m ,user\nz=echo z\n");
  EXPECT_EQ(ended.shown, "[\".\" by itself ends keyboard input]\nZ=echo z\n" + END);
}

TEST(CdbMacros, BadMacroFilesAndRunawayMacros) {
  const std::string dir = make_temp_dir();
  std::string binary = "a=echo a\n";
  // 37 is odd, so the sequence runs through all 256 byte values, zero bytes, newlines and
  // backslashes included, before it repeats. The definitions before and after these bytes must
  // both survive.
  for (int n = 0; n < 3000; ++n) binary += static_cast<char>(n * 37 % 256);
  binary += "\nb=echo b\n";
  write_file(dir, "binary.mac", binary);
  Session session = debug_in(dir, "m b,binary.mac\nm a\n");
  EXPECT_EQ(session.status, 0);
  EXPECT_EQ(session.shown, "b\n(cdb) a\n" + END);

  write_file(dir, "long.mac", "x=echo " + std::string(8000, 'y') + "\nshort=echo s\n");
  // The over-long macro is stored as an echo of the message followed by reset, as the listing of
  // tail.mac below shows. The reset drops the link after the call, while the next definition in
  // the file is kept.
  Session long_line = debug_in(dir, "m x,long.mac~echo not reached\nm short\n");
  EXPECT_EQ(long_line.shown, "Macro X is too long (>= 8000 chars)\n(cdb) s\n" + END);
  // The rest of an over-long line is dropped: its tail defines nothing.
  write_file(dir, "tail.mac", "x=echo " + std::string(8000, 'a') + " f1=q\n");
  Session tail = debug_in(dir, "m ,tail.mac\n");
  EXPECT_EQ(tail.shown, "X= echo Macro X is too long (>= 8000 chars)~reset\n" + END);
  // A file that never ends is read only as far as a full table could reach.
  Session endless = debug_in(dir, "m x,/dev/zero\ncalc 1\n");
  EXPECT_EQ(endless.shown, "Macro file \"/dev/zero\" is too long: read the first 16004000 "
                           "characters\nUnknown macro \"X\"\n(cdb) 1\n" + END);
  // Listing shows control bytes escaped.
  write_file(dir, "controls.mac", "c=echo \x1b[2J\x01\t\x7f\xc3\xa9\n");
  // Escape, tab and delete bytes come out as \x and two hex digits, so a listing cannot clear the
  // terminal. The two bytes of the UTF-8 letter at the end pass through unchanged.
  Session controls = debug_in(dir, "m ,controls.mac\n");
  EXPECT_EQ(controls.shown, "C=echo \\x1B[2J\\x01\\x09\\x7F\xc3\xa9\n" + END);

  // Covers a macro that calls itself after a silent step, one that does nothing but call itself,
  // and two that call each other. Each must end with the expansion message, and the following
  // input line must still work.
  write_file(dir, "loops.mac", "loop=&s~m loop\nring=m ring\nping=m pong\npong=m ping\n");
  // The larger cycle limit follows the default -c 100 and gives the stepping macro room to reach
  // the expansion limit before the battle is over.
  Session loop = debug_in(dir, "m loop,loops.mac\ncalc 1\n", {"-c", "100000"});
  EXPECT_EQ(loop.status, 0);
  EXPECT_NE(loop.shown.find("Macro string expansion too long\n(cdb) 1\n"), std::string::npos);
  Session ring = debug_in(dir, "m ring,loops.mac\nm ping\ncalc 1\n");
  EXPECT_EQ(ring.shown, "Macro string expansion too long\n(cdb) Macro string expansion too long\n"
                        "(cdb) 1\n" + END);
}

TEST(CdbMacros, TheTableHoldsTwoThousand) {
  const std::string dir = make_temp_dir();
  std::string many;
  // Defines M0 to M2000, one more than fit. M1999 is the last one kept, and M2000 is then unknown.
  // The message comes before 1999 because the file is loaded before the macro runs.
  for (int n = 0; n < 2001; ++n) {
    const std::string number = std::to_string(n);
    many.append("m").append(number).append("=echo ").append(number).append("\n");
  }
  write_file(dir, "many.mac", many);
  Session session = debug_in(dir, "m m1999,many.mac\nm m2000\n");
  EXPECT_EQ(session.shown, "Maximum number of macros exceeded\n1999\n(cdb) Unknown macro \"M2000\"\n" +
                               END);
}

TEST(CdbInterrupt, CtrlCDuringABattleEntersTheDebugger) {
  const std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  write_file(dir, "commands", "calc 5\nquit\n");
  const std::string out_path = dir + "/out";
  // run_kraum is not used here because the test needs the process id to send a signal while the
  // program runs. There is no -e either, so the signal alone brings up the debugger, which then
  // reads the prepared commands.
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0 || !freopen("commands", "r", stdin) ||
        !freopen(out_path.c_str(), "w", stdout))
      _exit(127);
    // Enough rounds to outlast the wait below, few enough to end if Ctrl-C were lost.
    execl(KRAUM_HEADLESS_PATH, KRAUM_HEADLESS_PATH, "-b", "-r", "20000", "imp.red",
          static_cast<char*>(nullptr));
    // Reached only when execl fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, which would otherwise run or be written twice.
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  // Wait until the program (not the test's copy before exec) has taken over
  // Ctrl-C, then press it.
  const std::string proc = "/proc/" + std::to_string(pid);
  bool armed = false;
  // Waits at least 30 seconds in all (3000 times 10 ms) before giving up.
  for (int tries = 0; tries < 3000 && !armed; ++tries) {
    std::error_code ignored;
    // Until exec the link names the test's own binary, whose signal handling says nothing about
    // the program's.
    const bool ours = std::filesystem::read_symlink(proc + "/exe", ignored) ==
                      std::filesystem::path(KRAUM_HEADLESS_PATH);
    // SigCgt is a hexadecimal mask of the signals with a handler, where signal n has bit n - 1.
    // SIGINT is 2, so its bit is 0x2.
    std::istringstream lines(read_file(proc + "/status"));
    for (std::string line; ours && std::getline(lines, line);)
      if (line.rfind("SigCgt:", 0) == 0)
        armed = (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGINT - 1))) != 0;
    if (!armed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Not an ASSERT: even when the wait fails, the child must still get the signal and be waited
  // for.
  EXPECT_TRUE(armed);
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  const std::string out = read_file(out_path);
  // How far the imp has come when the signal arrives varies from run to run, so the address is
  // left out of the comparison.
  EXPECT_NE(out.find("MOV.I  $     0, $     1     \n(cdb) 5\n(cdb) "), std::string::npos);
}

TEST(CdbConsole, OnATerminalPagesFollowItsHeightAndLinesTakeColour) {
  const std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  write_file(dir, "commands", "calc LINES\n");
  int master = -1;
  int slave = -1;
  winsize size{};
  // The program must take these ten rows from the terminal: calc LINES is expected to show 10.
  size.ws_row = 10;
  size.ws_col = 80;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(master);
    // Only standard output is the terminal; commands still come from a file, so the terminal has
    // no input to echo into the output.
    if (chdir(dir.c_str()) != 0 || !freopen("commands", "r", stdin) || dup2(slave, 1) < 0)
      _exit(127);
    execl(KRAUM_HEADLESS_PATH, KRAUM_HEADLESS_PATH, "-b", "-e", "-c", "10", "imp.red",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  // While the parent held this end open, the terminal would never count as closed and the read
  // loop below would not end.
  close(slave);
  std::string out;
  char chunk[4096];
  // Once the child has exited, read fails or returns 0, and either ends the loop. Reading has to
  // come before waitpid, because a child that fills the terminal's buffer would block and never
  // exit.
  for (ssize_t got; (got = read(master, chunk, sizeof chunk)) > 0;) out.append(chunk, got);
  close(master);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // The listing is green and the colour is reset before the line ends. The terminal turns each
  // "\n" into "\r\n".
  EXPECT_NE(out.find("\033[32m00000   MOV.I  $     0, $     1     \033[0m\r\n(cdb) 10\r\n"),
            std::string::npos);
}

TEST(CdbConsole, AssemblerMessagesGoToTheDebugger) {
  const std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  // The edit of address 0 takes the next link, "xyz 1", as its new instruction, which the
  // assembler rejects. Called directly, without debug_in, because the test also needs standard
  // error, which must stay empty.
  RunResult run = run_kraum({"-b", "-e", "-c", "10", "imp.red"}, "e 0~xyz 1\n", dir);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Error in line 0: 'xyz 1'\n"), std::string::npos);
}
