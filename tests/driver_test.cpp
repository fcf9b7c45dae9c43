/*
 * Checks the command-line program from outside: most tests write warriors into a temporary
 * directory, run the program there and compare its exit status, standard output and standard
 * error. Status 2 stands for refused parameters, 3 for an assembly error and 5 for output that
 * cannot be written, unless a -Q query supplies the status instead. HandOutPspace is the
 * exception: it calls the P-space functions inside the test process and works on the run's global
 * state, which it resets before and after.
 */
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "core/records.h"
#include "driver/run.h"
#include "tests/capture.h"
#include "tests/run_binary.h"

namespace {

// The imp copies itself one cell ahead and lives on, while the sitter dies on its DAT. Pairing
// them gives results that are known in advance: the imp wins each round, for 3 points with the
// default formula.
const char* const IMP = ";name Imp\n;author Tester\nMOV 0, 1\n";
const char* const SITTER = ";name Sitter\n;author Tester\nDAT #0, #0\n";

}  // namespace

TEST(Program, WithoutParametersShowsUsageAndAsksForAWarrior) {
  RunResult run = run_kraum({});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("", run.out);
  // A find() result of 0 means the stream begins with this text, so nothing may be printed ahead
  // of the banner.
  EXPECT_EQ(0u, run.err.find("kRAUM v0.9.6, 03/05/2026, corewar simulator"));
  EXPECT_EQ(1, count_of(run.err, "Usage:"));
  EXPECT_EQ("\nNo warrior file specified\n", messages_after_usage(run.err));
}

TEST(Program, ValidationFailuresAreAllReportedAfterOneUsage) {
  // Each message has its own cause on this command line. For instance, 1/(S-2) divides by zero
  // when S is 2, 9000 cells of P-space exceed a core of 100, and -P is given with three warriors.
  RunResult run = run_kraum({"-f", "-F", "4000", "-d", "50", "-s", "100", "-=", "1/(S-2)", "-S",
                             "9000", "-P", "a.red", "b.red", "c.red"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("", run.out);
  EXPECT_EQ(1, count_of(run.err, "Usage:"));
  EXPECT_EQ(
      "\nOnly one of -f and -F can be given\n"
      "\nWarrior distance cannot be smaller than warrior length\n"
      "\nCore size is too small\n"
      "\nBad score formula\n"
      "\nP-space is bigger than core\n"
      "\nPermutation cannot be used in multiwarrior battles\n",
      messages_after_usage(run.err));
}

TEST(Program, ExitStatusQuery) {
  // Each run fails validation (core size 10 is too small), so only the query
  // decides the status; the shell sees it modulo 256.
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // An exit status keeps only the low eight bits, so 962 arrives as 194 and -1 as 255. The two
  // 2000 queries both stand for three warriors, and their answer fits warriors + 1 - slots used: 3
  // + 1 - 0 = 4.
  const Case cases[] = {
      {{"-Q", "1000", "-s", "10", "a"}, 96},
      {{"-Q", "1001", "-s", "10", "a"}, 2},
      {{"-Q", "1002", "-s", "10", "a"}, 962 % 256},
      {{"-Q", "1003", "-s", "10", "a"}, 4},
      {{"-Q", "2000", "-s", "10", "a", "b", "c"}, 4},  // no P-space handed out yet
      {{"-Q", "2000", "-s", "10", "3-"}, 4},           // a repeat count counts every entry
      {{"-Q", "101", "-s", "10", "a", "b"}, 1},        // the warrior in first place
      {{"-Q", "102", "-s", "10", "a", "b"}, 2},
      {{"-Q", "1", "-s", "10", "a"}, 0},               // a score before any round
      {{"-Q", "103", "-s", "10", "a", "b"}, 255},      // no third place: -1
      {{"-Q", "5", "-s", "10", "a"}, 255},
      {{"-Q", "0", "-s", "10", "a"}, 255},
      {{"-Q", "1000"}, 96},                            // no warrior is a validation failure
      {{"-Q", "1000", "-x", "a"}, 2},                  // reading stops before -Q takes effect
      {{"-Q", "1000", "-r10", "a"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult run = run_kraum(c.args);
    EXPECT_EQ(c.status, run.status);
    // The query replaces only the status; the usage text is printed all the same.
    EXPECT_EQ(1, count_of(run.err, "Usage:"));
  }
}

TEST(Program, HelpAndVersionAnswerOnStandardOutput) {
  // The unknown option -x would end a run with status 2, but behind --help it must not matter.
  RunResult help = run_kraum({"-b", "--help", "-x"});
  EXPECT_EQ(0, help.status);
  EXPECT_EQ("", help.err);
  EXPECT_EQ(0u, help.out.find("kRAUM v0.9.6, 03/05/2026, corewar simulator"));
  EXPECT_NE(std::string::npos, help.out.find("  -@ $ Read options from file $\n"));
  EXPECT_NE(std::string::npos, help.out.find("man kraum"));

  RunResult version = run_kraum({"--version"});
  EXPECT_EQ(0, version.status);
  EXPECT_EQ("kraum-headless 0.9.6\n", version.out);
  EXPECT_EQ("", version.err);

  // After "$" they are not read, and -h stays an unknown option.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"$", "--help"}, std::vector<std::string>{"-h"}}) {
    RunResult run = run_kraum(args);
    // Nothing stands before "$", so no warrior is named and the run is refused.
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
  }
}

// A file name quoted in a parameter file opens, blanks and all.
TEST(Program, QuotedFileNameInAParameterFileOpens) {
  std::string dir = make_temp_dir();
  write_file(dir, "my imp.red", IMP);
  write_file(dir, "sitter.red", SITTER);
  // The line break separates parameters just as blanks do. Without working quotes the first name
  // would fall apart into "my" and "imp.red".
  write_file(dir, "params", "-b -r 2 -F 4000\n\"my imp.red\" \"sitter.red\"\n");
  RunResult run = run_kraum({"-@", "params"}, "", dir);
  EXPECT_EQ(0, run.status) << run.err;
  // Two rounds won at 3 points each.
  EXPECT_EQ("Imp by Tester scores 6\nSitter by Tester scores 0\nResults: 2 0 0\n", run.out);
}

// The run's registers are one set: the score formula check leaves W, S and
// whatever the formula assigns for the first warrior, whose assembly then
// clears them for the next.
TEST(Program, TheFirstWarriorReadsWhatTheFormulaCheckLeft) {
  std::string dir = make_temp_dir();
  // The operands are the registers themselves, so the assembled listing shows what each one held
  // at that moment.
  write_file(dir, "reader.red", ";assert 1\nDAT #S, #W\nDAT #Z, #A\n");
  struct Case {
    std::vector<std::string> formula;
    const char* first;
  };
  // With two warriors the check ends with W and S both at 2. The second formula also stores Z = 2
  // + 2 = 4; its "*0+1" keeps the score at a constant 1, so the formula itself is accepted.
  const Case cases[] = {
      {{}, "       DAT.F  #     2, #     2     \n       DAT.F  #     0, #     0     \n"},
      {{"-=", "(Z=W+S)*0+1"},
       "       DAT.F  #     2, #     2     \n       DAT.F  #     4, #     0     \n"},
  };
  const std::string second =
      "       DAT.F  #     0, #     0     \n       DAT.F  #     0, #     0     \n";
  for (const Case& c : cases) {
    std::vector<std::string> args = c.formula;
    // The same file is given twice, so any difference between the two blocks comes from the
    // registers and not from the source.
    args.insert(args.end(), {"-A", "reader.red", "reader.red"});
    RunResult run = run_kraum(args, "", dir);
    EXPECT_EQ(0, run.status) << run.err;
    const std::string block = "       ORG          0\n";
    EXPECT_EQ(block + c.first + "       END\n" + block + second + "       END\n", run.out);
  }
}

// KRAUM_THREADS is a whole number from 1 to 256, or unset; anything else is
// refused before any warrior is read.
TEST(Program, RefusesAThreadCountThatIsNoNumber) {
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  // Covers a word, the values just outside both ends of the range, a negative number, and a number
  // with trailing text, which must not be read as 2.
  for (const char* value : {"abc", "0", "-3", "257", "2x"}) {
    SCOPED_TRACE(value);
    // env sets the variable for the started program alone, so the test process and later tests
    // keep their own environment.
    RunResult run = run_program_with(
        "/usr/bin/env", {std::string("KRAUM_THREADS=") + value, KRAUM_HEADLESS_PATH, "-b", "imp.red"},
        "", dir);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ("", run.out);
    EXPECT_EQ(std::string("KRAUM_THREADS must be a whole number from 1 to 256, not \"") + value +
                  "\"\n",
              run.err);
  }
  // An empty value counts as unset; 1 and 256 are the ends of the range and both are accepted.
  for (const char* value : {"", "1", "256"}) {
    SCOPED_TRACE(value);
    RunResult run = run_program_with(
        "/usr/bin/env", {std::string("KRAUM_THREADS=") + value, KRAUM_HEADLESS_PATH, "-b", "imp.red"},
        "", dir);
    EXPECT_EQ(0, run.status) << run.err;
  }
}

TEST(Program, ReadsParametersFromStandardInput) {
  // Neither -x may be read: the first is in a comment that runs to the end of its line, the second
  // comes after "$". The core size is then the only thing left to complain about.
  RunResult run = run_kraum({"-@", "-"}, "-s 10 ; a comment -x\na.red $ -x");
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(0u, run.err.find("[Reading from standard input until EOF or \"$\"]\nkRAUM v0.9.6"));
  EXPECT_EQ("\nCore size is too small\n", messages_after_usage(run.err));

  // Standard input is tracked like a named file, so asking for it again while it is being read is
  // refused.
  run = run_kraum({"-@", "-"}, "a.red -@ -");
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(
      "\nParameter file \"standard input\" includes itself\n"
      "The error is located in \"standard input\"\n",
      messages_after_usage(run.err));
}

TEST(Program, ParameterFileThatIncludesItselfEndsWithStatusTwo) {
  std::string dir = make_temp_dir();
  // The file names itself on its second line; unless that is noticed, reading would never come to
  // an end.
  write_file(dir, "loop", "-b ; again:\n-@ loop\n");
  RunResult run = run_kraum({"-@", "loop"}, "", dir);
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(
      "\nParameter file \"loop\" includes itself\n"
      "The error is located in \"loop\"\n",
      messages_after_usage(run.err));
}

TEST(Program, OverlongParameterEndsWithStatusTwo) {
  // A plain name, not an option, so the length limit is tested on a warrior parameter.
  RunResult run = run_kraum({std::string(100000, 'w')});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("\nParameter longer than 7999 characters\n", messages_after_usage(run.err));
}

TEST(HandOutPspace, SharesAreasBetweenEqualPins) {
  reset_run();
  settings.warrior_count = 5;
  settings.core_size = 80;
  settings.pspace_size = 5;
  // PINs: none, 7, 9, 7, none (a PIN value without PSPACE_HAS_PIN is ignored)
  const int32_t slots[] = {PSPACE_NO_PIN, PSPACE_HAS_PIN, PSPACE_HAS_PIN, PSPACE_HAS_PIN,
                           PSPACE_NO_PIN};
  const int32_t pins[] = {0, 7, 9, 7, 7};
  for (int i = 0; i < 5; ++i) {
    contenders[i].pspace_slot = slots[i];
    programs[i].pin = pins[i];
  }
  hand_out_pspace();

  // Slots are given in warrior order. Warrior 3 has PIN 7 like warrior 1 and joins slot 1. Warrior
  // 4 also carries the value 7 but not the marker, so it gets the next free slot, 3.
  const int32_t expected[] = {0, 1, 2, 1, 3};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(expected[i], contenders[i].pspace_slot);
    // The first result is -1, stored as core size - 1 = 79.
    EXPECT_EQ(79, contenders[i].last_result);
  }
  EXPECT_EQ(4, pspace_slots_used);
  // The areas come with the battle.
  for (int32_t* area : pspace_areas) EXPECT_EQ(nullptr, area);
  // The hand-out only fixes the numbers; memory is taken here, one zeroed area for each slot in
  // use.
  allocate_pspace();
  for (int slot = 0; slot < 4; ++slot) {
    ASSERT_NE(nullptr, pspace_areas[slot]);
    for (int cell = 0; cell < 5; ++cell) EXPECT_EQ(0, pspace_areas[slot][cell]);
  }
  // Five warriors share four areas, so the fifth pointer stays null.
  EXPECT_EQ(nullptr, pspace_areas[4]);

  // A second hand-out keeps every slot, a second allocation every area.
  pspace_areas[1][2] = 42;
  // The slots now hold numbers instead of markers. A repeated call must tell them apart, or the
  // warriors would be given new areas and lose what they had stored.
  hand_out_pspace();
  allocate_pspace();
  EXPECT_EQ(4, pspace_slots_used);
  EXPECT_EQ(1, contenders[3].pspace_slot);
  EXPECT_EQ(42, pspace_areas[1][2]);
  // The globals outlive this test, so they are put back for whichever test runs next in the same
  // process.
  reset_run();
}

TEST(Program, PspaceIsTakenOnlyForABattle) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's shadow memory exceeds the cap";
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  // The shell caps the address space at about 1 GB. A prime core size makes
  // the default P-space the whole core: 4 GB for each of three warriors.
  struct Case { const char* options; int status; };
  const Case cases[] = {
      {"-A -s 1073741789", 0},
      {"-r 0 -b -s 1073741789", 0},
      {"-r 1 -b -s 1073741789", 254},  // -2
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // ulimit counts in units of 1024 bytes. The first argument after the script becomes $0, here
    // the program's path, and exec replaces the shell with it so that the limit stays in force.
    RunResult run = run_program_with(
        "/bin/sh",
        {"-c", std::string("ulimit -v 1000000 && exec \"$0\" ") + c.options + " imp.red imp.red imp.red",
         KRAUM_HEADLESS_PATH},
        "", dir);
    EXPECT_EQ(c.status, run.status);
    // The message has to appear exactly when the status is not 0.
    EXPECT_EQ(c.status != 0, run.err.find("Out of memory\n") != std::string::npos);
  }
}

TEST(Program, ZeroRoundsListsEveryWarriorWithoutResults) {
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  write_file(dir, "sitter.red", SITTER);
  // Without rounds no results follow, so the listings are the whole output.
  RunResult run = run_kraum({"-r", "0", "imp.red", "sitter.red"}, "", dir);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(0u, run.out.find("Program \"Imp\" (length 1) by \"Tester\"\n\n"));
  EXPECT_NE(std::string::npos, run.out.find("Program \"Sitter\" (length 1) by \"Tester\"\n\n"));
  EXPECT_EQ(std::string::npos, run.out.find(" scores "));
  EXPECT_EQ(run.out.size() - 2, run.out.rfind("\n\n"));  // each listing ends with a blank line
}

TEST(Program, AssembleOnlyEndsEachBlockWithPinAndEnd) {
  std::string dir = make_temp_dir();
  write_file(dir, "pinned.red", ";name Pinned\nPIN 7\nMOV 0, 1\n");
  write_file(dir, "imp.red", IMP);
  RunResult run = run_kraum({"-A", "pinned.red", "imp.red"}, "", dir);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(std::string::npos, run.out.find("Program \""));
  EXPECT_EQ(std::string::npos, run.out.find(" scores "));
  // PIN has to stand directly before END, as the two lines are searched for as one string.
  EXPECT_EQ(1, count_of(run.out, "       PIN          7\n       END\n"));
  EXPECT_EQ(2, count_of(run.out, "       END\n"));
  // The END line is 7 + 3 + 1 = 11 characters long, so a last match at size - 11 means the output
  // stops there.
  EXPECT_EQ(run.out.size() - 11, run.out.rfind("       END\n"));  // the last line
}

TEST(Program, BriefModeListsNothingButTheResults) {
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  write_file(dir, "sitter.red", SITTER);
  RunResult run = run_kraum({"-b", "imp.red", "sitter.red"}, "", dir);
  EXPECT_EQ(0, run.status) << run.err;
  // The results have to be the very first output, with no listing or blank line ahead of them.
  EXPECT_EQ(0u, run.out.find("Imp by Tester scores "));
  EXPECT_EQ(std::string::npos, run.out.find("Program \""));
}

TEST(Program, ResultsFollowTheOptions) {
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  write_file(dir, "sitter.red", SITTER);
  struct Case {
    std::vector<std::string> args;
    const char* out;
  };
  // The sitter dies at its first instruction: the imp wins every round.
  const Case cases[] = {
      {{"-r", "5", "-r", "7"}, "Sitter by Tester scores 0\nImp by Tester scores 21\nResults: 0 7 0\n"},
      {{"-r", "2", "-o"}, "Imp by Tester scores 6\nSitter by Tester scores 0\nResults: 2 0 0\n"},
      {{"-r", "7", "-k", "-o"}, "0 0\n7 0\n"},
      // Sums past 32 bits print whole, and -o ranks them by their true value.
      {{"-r", "3", "-o", "-=", "1000000000"},
       "Imp by Tester scores 3000000000\nSitter by Tester scores 0\nResults: 3 0 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    std::vector<std::string> args = c.args;
    // The sitter is named first, so the imp comes out on top only when -o sorts by score.
    args.insert(args.end(), {"-b", "sitter.red", "imp.red"});
    RunResult run = run_kraum(args, "", dir);
    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ(c.out, run.out);
  }
}

TEST(Program, AssemblyErrorStopsTheRunWithStatusThree) {
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  // The parenthesis is never closed, so the expression cannot be assembled.
  write_file(dir, "broken.red", ";name Broken\nMOV (1, 2\n");
  RunResult run = run_kraum({"imp.red", "broken.red", "missing-third.red"}, "", dir);
  EXPECT_EQ(3, run.status);
  // Each warrior is listed before the next one is assembled, so the imp's listing is already out
  // when the second file fails.
  EXPECT_EQ(0u, run.out.find("Program \"Imp\""));
  EXPECT_EQ(std::string::npos, run.out.find("Broken"));
  EXPECT_EQ(std::string::npos, run.out.find(" scores "));
  EXPECT_EQ(std::string::npos, run.err.find("missing-third"));  // never assembled
}

TEST(Program, QueriesAfterAWholeRun) {
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  write_file(dir, "sitter.red", SITTER);
  write_file(dir, "pin7a.red", "PIN 7\nMOV 0, 1\n");
  write_file(dir, "pin7b.red", "PIN 7\nMOV 0, 1\n");
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Small numbers ask for a score, 101 and up for the warrior in that place, counted from 1. With
  // -o both go by rank: -Q 1 then means the imp, whose score stops at 2147483647, and the low
  // eight bits of that are 255. The 2000 answers again fit warriors + 1 - slots: the two equal
  // PINs share one, so 3 + 1 - 2 = 2, and three separate warriors give 1.
  const Case cases[] = {
      // The sitter dies at its first instruction every round: the imp scores 3 a round.
      {{"-Q", "2", "-r", "4", "sitter.red", "imp.red"}, 12},
      {{"-Q", "1", "-r", "4", "sitter.red", "imp.red"}, 0},
      {{"-Q", "102", "-o", "-r", "4", "sitter.red", "imp.red"}, 1},  // the lower scorer
      {{"-Q", "102", "-r", "4", "sitter.red", "imp.red"}, 2},
      // 3 * 10^9 points rank the imp first; its score answers with the 32-bit end.
      {{"-Q", "101", "-o", "-r", "3", "-=", "1000000000", "sitter.red", "imp.red"}, 2},
      {{"-Q", "1", "-o", "-r", "3", "-=", "1000000000", "sitter.red", "imp.red"}, 255},
      {{"-Q", "2000", "-r", "0", "pin7a.red", "imp.red", "pin7b.red"}, 2},
      {{"-Q", "2000", "-r", "0", "imp.red", "imp.red", "imp.red"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    RunResult run = run_kraum(c.args, "", dir);
    EXPECT_EQ(c.status, run.status) << run.err;
  }
}

TEST(Program, RepeatCountReadsSeveralWarriorsFromStandardInput) {
  // The ;redcode lines mark where one warrior ends and the next begins, so three reads of the same
  // stream yield three programs.
  std::string input = std::string(";redcode\n") + IMP + ";redcode\n" + SITTER + ";redcode\n" + IMP;
  // "-" stands for standard input and the 3 in front repeats it. With -r 0 the slots are still
  // handed out, which lets the query count them.
  RunResult run = run_kraum({"-r", "0", "-Q", "2000", "3-"}, input);
  EXPECT_EQ(1, run.status) << run.err;  // three warriors, three slots
  EXPECT_EQ(2, count_of(run.out, "Program \"Imp\""));
  EXPECT_EQ(1, count_of(run.out, "Program \"Sitter\""));
}

TEST(Program, OutputThatCannotBeWrittenEndsWithStatusFive) {
  std::string dir = make_temp_dir();
  write_file(dir, "imp.red", IMP);
  write_file(dir, "sitter.red", SITTER);
  struct Case {
    const char* redirect;
    std::vector<std::string> args;
    const char* reason;
  };
  // On Linux /dev/full opens normally but refuses every write, while ">&-" starts the program with
  // standard output closed. The options cover different kinds of output, each of which has to
  // notice the failure.
  const Case cases[] = {
      {">/dev/full", {"-b", "-r", "10"}, "No space left on device"},
      {">/dev/full", {"-k"}, "No space left on device"},
      {">/dev/full", {"-A"}, "No space left on device"},
      {">/dev/full", {"-e"}, "No space left on device"},
      {">&-", {"-b"}, "Bad file descriptor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + c.redirect);
    // The shell only sets up the redirection; "$0" is the program and "$@" the arguments appended
    // below.
    std::vector<std::string> args = {"-c", std::string("exec \"$0\" \"$@\" ") + c.redirect,
                                     KRAUM_HEADLESS_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"imp.red", "sitter.red"});
    RunResult run = run_program_with("/bin/sh", args, "", dir);
    EXPECT_EQ(5, run.status);
    const std::string message = std::string("Error: Cannot write standard output: ") + c.reason;
    EXPECT_TRUE(run.err.ends_with(message + ".\n")) << run.err;
    // One failed stream gives one message, however many writes fail.
    EXPECT_EQ(1, count_of(run.err, "Error:"));
  }
  // A reader that goes away still ends the program with SIGPIPE, as for any filter.
  std::string lines = ";assert 1\n";
  for (int n = 0; n < 100; ++n) lines += "DAT 0, 0\n";
  write_file(dir, "long.red", lines);
  // true exits without reading. PIPESTATUS needs bash, hence not /bin/sh, and it holds the status
  // of the program rather than that of true.
  std::vector<std::string> args = {"-c", "\"$0\" \"$@\" | true; exit ${PIPESTATUS[0]}",
                                   KRAUM_HEADLESS_PATH, "-r", "0"};
  // At about 36 bytes a line, 36 listings of 100 lines come to some 130000 bytes. That is more
  // than the 65536 a Linux pipe holds by default, so the program is still writing when the reader
  // has gone.
  for (int n = 0; n < 36; ++n) args.push_back("long.red");
  RunResult piped = run_program_with("/bin/bash", args, "", dir);
  // The shell reports death by a signal as 128 plus its number, 128 + 13 = 141 for SIGPIPE. The
  // program dies before it could print an error, so standard error stays empty.
  EXPECT_EQ(128 + SIGPIPE, piped.status);
  EXPECT_EQ("", piped.err);
}
