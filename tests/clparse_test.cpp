/*
 * Drives parse_command_line through the parse helper and compares the status it returns, the text
 * on standard error and the global records settings and programs with expected values. Each parse
 * call resets those records first, so a test has to check one run's results before it starts the
 * next. Tables of cases share one loop body, and a trace names the failing case. Successful runs
 * return 0; rejected ones return 2 and print the usage screen once, followed by the messages. The
 * later tests write parameter files into a temporary directory and reach them through the -@
 * option.
 */
#include "driver/clparse.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assembler/eval.h"
#include "core/records.h"
#include "driver/run.h"
#include "tests/capture.h"
#include "tests/run_binary.h"

namespace {

// The status starts at -1, which is neither the 0 nor the 2 that the tests expect, so a run that
// never set it cannot pass.
struct ParseRun {
  int status = -1;
  std::string err;  // everything written to standard error
};

// Runs parse_command_line on a fresh run's records with "kraum" as argv[0],
// capturing standard error.
ParseRun parse(const std::vector<std::string>& args) {
  // The records are global and outlive a call. Without the reset, a switch toggled by one table
  // case would still be set in the next, and warriors would add up.
  reset_run();
  std::vector<std::string> words = {"kraum"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the characters held by words, so words must be complete by now: a later
  // insertion could move the strings and leave argv dangling.
  for (std::string& word : words) argv.push_back(word.data());
  // The closing null mirrors what main receives. It is not counted in argc, which is taken from
  // words.
  argv.push_back(nullptr);

  ParseRun run;
  // The status arrives through the reference capture while the action runs; the error text is the
  // return value of capture_fd once the action is done.
  run.err = capture_fd(2, [&] {
    run.status = parse_command_line(static_cast<int>(words.size()), argv.data());
  });
  return run;
}

}  // namespace

TEST(ParseCommandLine, SwitchesToggleAndLaterValuesWin) {
  // Options that take no value may share a dash, and one that takes a value may end the group:
  // "-8Vr" sets 8 and V, then r takes "3" from the next word. Rounds go 5, 7, 3.
  ParseRun run = parse({"-bk", "-r", "5", "-e", "-r", "7", "-b", "-8Vr", "3", "w.red"});
  // A failed reading would make the checks below meaningless, so the test stops here and shows the
  // error text.
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_FALSE(settings.brief);  // given twice
  EXPECT_TRUE(settings.koth);
  EXPECT_TRUE(settings.enter_debugger);
  EXPECT_TRUE(settings.icws88);
  EXPECT_TRUE(settings.verbose);
  EXPECT_EQ(3, settings.rounds);  // the value option ending the last group
  EXPECT_EQ(1, settings.warrior_count);
  EXPECT_EQ("w.red", programs[0].file_name);
}

TEST(ParseCommandLine, DerivesDefaultsFromOtherSettings) {
  struct Case {
    std::vector<std::string> args;
    int32_t rounds, min_distance, pspace_size;
  };
  // The distance defaults to the warrior length. P-space is the core size over its largest divisor
  // not above 16: 8000 / 16 = 500, 7 / 7 = 1, 100 / 10 = 10. The small cores come with "-l 1" to
  // bring the distance down to 1. With -P the rounds are derived only when -r is absent, and an
  // explicit "-r 0" stays 0 instead of falling back to 1.
  const Case cases[] = {
      {{"a"}, 1, 100, 500},
      {{"-l", "50", "a"}, 1, 50, 500},
      {{"-l", "50", "-d", "50", "a"}, 1, 50, 500},
      {{"-s", "7", "-l", "1", "a"}, 1, 1, 1},       // a prime core size
      {{"-s", "8", "-l", "1", "a"}, 1, 1, 1},       // 8 divides itself
      {{"-s", "100", "-l", "1", "a"}, 1, 1, 10},    // largest divisor not above 16 is 10
      {{"-S", "64", "a"}, 1, 100, 64},
      {{"-P", "a", "b"}, 15602, 100, 500},          // 2 * 8000 - 4 * 100 + 2
      {{"-P", "-r", "3", "a", "b"}, 3, 100, 500},
      {{"-r", "0", "a"}, 0, 100, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseRun run = parse(c.args);
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(c.rounds, settings.rounds);
    EXPECT_EQ(c.min_distance, settings.min_distance);
    EXPECT_EQ(c.pspace_size, settings.pspace_size);
  }
}

TEST(ParseCommandLine, PermutationRoundsOfTheLargestCoreDoNotWrap) {
  // Doubling the core size gives 2147483648, one more than int32_t holds, although the final
  // result fits; the sum therefore needs a wider type. "-l 1" makes the distance 1, which gives
  // the highest round count for this core.
  ParseRun run = parse({"-P", "-s", "1073741824", "-l", "1", "a", "b"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(2147483646, settings.rounds);  // 2 * 2^30 - 4 + 2
}

TEST(ParseCommandLine, WarriorEntries) {
  ParseRun run = parse({"a.red", "-", "2-", "b.red"});
  ASSERT_EQ(0, run.status) << run.err;
  ASSERT_EQ(5, settings.warrior_count);
  // "-" adds one entry and "2-" adds two, each with an empty name that stands for standard input:
  // 1 + 1 + 2 + 1 = 5 entries.
  const char* names[] = {"a.red", "", "", "", "b.red"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(names[i], programs[i].file_name) << i;

  // 36 warriors is the upper limit; the reading errors below show that one more is refused.
  std::vector<std::string> full(36, "w.red");
  run = parse(full);
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(36, settings.warrior_count);
}

TEST(ParseCommandLine, ADollarEndsTheCommandLine) {
  // "-x" is an unknown option and would give status 2 if it were read, so success shows that
  // nothing after the "$" is looked at.
  ParseRun run = parse({"a.red", "$", "b.red", "-x"});
  ASSERT_EQ(0, run.status) << run.err;
  EXPECT_EQ(1, settings.warrior_count);
}

TEST(ParseCommandLine, FixedPositionText) {
  struct Case {
    const char* text;
    int32_t fixed_position;
    bool keyed;
  };
  // A text of digits is the position itself, and may exceed the core size. Other text is folded
  // into a number, ten times the sum so far plus the character code minus that of '0': "abc" adds
  // 49, 50 and 51, while '!' adds -15. A negative result loses its sign.
  const Case cases[] = {
      {"4000", 4000, false},
      {"100", 100, false},          // equal to the distance
      {"2147483647", 2147483647, false},
      {"abc", 5451, true},          // (49 * 10 + 50) * 10 + 51
      {"!!", 165, true},            // -15 * 10 - 15, negated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParseRun run = parse({"-F", c.text, "a", "b"});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_TRUE(settings.has_fixed_position);
    EXPECT_EQ(c.text, settings.fixed_position_text);
    EXPECT_EQ(c.fixed_position, settings.fixed_position);
    EXPECT_EQ(c.keyed, settings.keyed_positions);
  }
}

TEST(ParseCommandLine, ReadingErrorsStopAtTheFirst) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // One character more than the longest word accepted.
  const std::string long_name(PARAMETER_BUFFER_SIZE, 'w');
  // A value must be a separate word of digits without a sign. 18446744073709551617 is 2^64 + 1 and
  // would wrap to the valid size 1, so overflow has to be noticed while the digits are read. An
  // unknown letter is reported with its whole group, a bad value with its own letter only. "30-"
  // and "6-" fill all 36 entries, so the next name fails, while "30-" and "7-" fail at once.
  const Case cases[] = {
      {{"-r10", "a"}, "\nBad argument for \"-r\" switch\n"},
      {{"a", "-r"}, "\nBad argument for \"-r\" switch\n"},
      {{"-r", "$", "a"}, "\nBad argument for \"-r\" switch\n"},
      {{"-r", "-5", "a"}, "\nBad argument for \"-r\" switch\n"},
      {{"-r", "+5", "a"}, "\nBad argument for \"-r\" switch\n"},
      {{"-c", "12a", "a"}, "\nBad argument for \"-c\" switch\n"},
      {{"-Q", "-1", "a"}, "\nBad argument for \"-Q\" switch\n"},
      {{"-br", "", "a"}, "\nBad argument for \"-r\" switch\n"},
      {{"-r", "2147483648", "a"}, "\nOption \"-r\" value must be in the range 0 - 2147483647\n"},
      {{"-s", "18446744073709551617", "a"},
       "\nOption \"-s\" value must be in the range 1 - 1073741824\n"},
      {{"-s", "0", "a"}, "\nOption \"-s\" value must be in the range 1 - 1073741824\n"},
      {{"-l", "1001", "a"}, "\nOption \"-l\" value must be in the range 1 - 1000\n"},
      {{"-d", "29826162", "a"}, "\nOption \"-d\" value must be in the range 1 - 29826161\n"},
      {{"-v", "995", "a"}, "\nOption \"-v\" value must be in the range 0 - 994\n"},
      {{"-x", "a"}, "\nUnknown option \"-x\"\n"},
      {{"-bx", "a"}, "\nUnknown option \"-bx\"\n"},
      {{"--", "a"}, "\nUnknown option \"--\"\n"},
      {{"0-"}, "\nUnknown option \"0\"\n"},
      {{"x-"}, "\nUnknown option \"x\"\n"},
      {{"3x-"}, "\nUnknown option \"3x\"\n"},
      {{"37-"}, "\nToo many parameters \"37-\"\n"},
      {{"30-", "6-", "b.red"}, "\nToo many parameters \"b.red\"\n"},
      {{"30-", "7-"}, "\nToo many parameters \"7-\"\n"},
      {{"99999999999999999999-"}, "\nToo many parameters \"99999999999999999999-\"\n"},
      {{"a", "", "b"}, "\nEmpty parameter\n"},
      {{long_name}, "\nParameter longer than 7999 characters\n"},
      {{"-F", long_name, "a"}, "\nParameter longer than 7999 characters\n"},
      {{"-@"}, "\nCannot open parameter file\n"},
      {{"-@x", "a"}, "\nCannot open parameter file\n"},
      {{"-@", "/nonexistent/params"}, "\nCannot open parameter file\n"},
      {{"-@", "/"}, "\nCannot open parameter file\n"},
  };
  for (const Case& c : cases) {
    // Cut short because the cases with the overlong name would otherwise flood the failure output.
    SCOPED_TRACE(testing::PrintToString(c.args).substr(0, 80));
    ParseRun run = parse(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(1, count_of(run.err, "Usage:"));
    // Comparing the whole remainder, not just searching it, is what proves that no second message
    // follows the first.
    EXPECT_EQ(c.message, messages_after_usage(run.err));
  }
}

TEST(ParseCommandLine, AFailedReadingChangesOnlyTextsAlreadyRead) {
  // "-x" ends the reading with an error. The formula text is stored as soon as it is read, whereas
  // the rounds and the toggled switch reach settings only when the whole reading succeeds.
  ParseRun run = parse({"-=", "W", "-r", "5", "-b", "-x", "a"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("W", settings.score_formula);
  EXPECT_EQ(1, settings.rounds);
  EXPECT_FALSE(settings.brief);
  EXPECT_EQ(-1, settings.query);
}

TEST(ParseCommandLine, ValidationReportsEveryFailedCheckInOrder) {
  // Unlike reading errors, failed checks accumulate, and their order is part of the expectation.
  // Here the distance 50 is below the default length 100, three warriors need 3 * 50 = 150 cells
  // of a core of 100, the formula divides by zero at S = 2, and 9000 exceeds the core.
  ParseRun run = parse({"-f", "-F", "4000", "-d", "50", "-s", "100", "-=", "1/(S-2)", "-S",
                        "9000", "-P", "a", "b", "c"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(1, count_of(run.err, "Usage:"));
  EXPECT_EQ(
      "\nOnly one of -f and -F can be given\n"
      "\nWarrior distance cannot be smaller than warrior length\n"
      "\nCore size is too small\n"
      "\nBad score formula\n"
      "\nP-space is bigger than core\n"
      "\nPermutation cannot be used in multiwarrior battles\n",
      messages_after_usage(run.err));
  EXPECT_EQ(50, settings.min_distance);  // kept as given, for the later checks
}

TEST(ParseCommandLine, SingleValidationFailures) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // With the default core of 8000, three warriors at distance 3000 need 9000. 4294971296 cut to 32
  // bits would be the valid position 4000, so it must be refused before narrowing. -P needs
  // exactly two warriors: both one and three fail.
  const Case cases[] = {
      {{}, "\nNo warrior file specified\n"},
      {{"-f", "-F", "4000"}, "\nOnly one of -f and -F can be given\n\nNo warrior file specified\n"},
      {{"-d", "3000", "a", "b", "c"}, "\nCore size is too small\n"},
      {{"-F", "50", "a", "b"}, "\nPosition of warrior #2 cannot be smaller than warrior distance\n"},
      {{"-F", "99", "a", "b"}, "\nPosition of warrior #2 cannot be smaller than warrior distance\n"},
      {{"-F", "4294971296", "a", "b"}, "\nBad argument for \"-F\" switch\n"},  // 2^32 + 4000
      {{"-=", "1/(S-2)", "a", "b", "c"}, "\nBad score formula\n"},
      {{"-=", "W*", "a"}, "\nBad score formula\n"},
      {{"-S", "9000", "a"}, "\nP-space is bigger than core\n"},
      {{"-P", "a", "b", "c"}, "\nPermutation cannot be used in multiwarrior battles\n"},
      {{"-P", "a"}, "\nPermutation cannot be used in multiwarrior battles\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    ParseRun run = parse(c.args);
    EXPECT_EQ(2, run.status);
    EXPECT_EQ(1, count_of(run.err, "Usage:"));
    EXPECT_EQ(c.message, messages_after_usage(run.err));
  }
}

TEST(ParseCommandLine, ScoreFormulaIsCheckedOnlyForSurvivorCountsThatOccur) {
  // One warrior gives 1 / (1 - 2) = -1, which is a valid score. The same formula fails with three
  // warriors, where S can be 2.
  ParseRun run = parse({"-=", "1/(S-2)", "a"});  // S is only ever 1
  EXPECT_EQ(0, run.status) << run.err;
  // -Q is accepted although the usage screen does not list it.
  run = parse({"-Q", "7", "a"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_EQ(7, settings.query);
}

TEST(ParseCommandLine, UsageScreen) {
  ParseRun run = parse({});
  // The comparison is exact, including the blanks that pad the left-hand column pairs, so a change
  // to an option, a default or the version line must be made here too. The empty line before the
  // last message is the newline that starts each message.
  EXPECT_EQ(
      "kRAUM v0.9.6, 03/05/2026, corewar simulator with ICWS'94 extensions\n"
      "Usage:\n"
      "   kraum [options] file1 [files ..]\n"
      "   The special file - stands for standard input\n"
      "\n"
      "Options:\n"
      "  -r # Rounds to play [1]              -e   Enter debugger                \n"
      "  -s # Size of core [8000]             -b   Brief mode (no source listings)\n"
      "  -c # Cycles until tie [80000]        -V   Verbose assembly              \n"
      "  -p # Max. processes [8000]           -k   Output in KotH format         \n"
      "  -l # Max. warrior length [100]       -8   Enforce ICWS'88 rules         \n"
      "  -d # Min. warriors distance          -f   Fixed position series         \n"
      "  -F $ Fixed position of warrior #2    -o   Sort result output by score   \n"
      "  -S # Size of P-space [1/16th core]   -P   Permutate starting positions  \n"
      "  -A   Assemble warriors only          -= $ Score formula $ [(W*W-1)/S]   \n"
      "  -v # Coreview mode [103]             -@ $ Read options from file $\n"
      "\n"
      "No warrior file specified\n",
      run.err);
}

// googletest builds a new fixture object for each test, so tests do not share a directory. Within
// a test, writing a name again is meant to replace the earlier text, as the loops do with
// "params".
class ParameterFileTest : public testing::Test {
 protected:
  std::string dir = make_temp_dir();
  std::string file(const std::string& name, const std::string& text) {
    return write_file(dir, name, text);
  }
};

TEST_F(ParameterFileTest, CommentsDollarAndQuotes) {
  struct Case {
    const char* text;
    int32_t rounds;
    int warrior_count;
    const char* fixed_position_text;
  };
  // Declared before the table because a case keeps a pointer into it.
  const std::string long_comment = "-r 3 ;" + std::string(PARAMETER_BUFFER_SIZE, 'x') + "\nw.red";
  // Tabs, carriage returns and newlines all separate words, so an option's value may stand on a
  // later line. The blank left by an opening quote also keeps " 12" from being read as the number
  // 12, which would be refused as smaller than the distance 100.
  const Case cases[] = {
      {"-r 3 ;rounds for a quick look -x\nw.red $ more -x words\n", 3, 1, ""},
      {long_comment.c_str(), 3, 1, ""},                // a comment has no length limit
      {"-r 3 ;\nw.red\n", 3, 1, ""},                   // the newline after ';' ends the comment
      {";a\n;b -x\n-r 4 w.red", 4, 1, ""},             // comment after comment, no final newline
      {"-F \"12 ab\" w.red x.red", 1, 2, " 12 ab"},     // opening quote turns into a blank
      {"-F \"12\" w.red x.red", 1, 2, " 12"},
      {"-F \"\" w.red x.red", 1, 2, " "},
      {"-F \"a\n  b\"w.red x.red", 1, 2, " a\n  b"},    // the closing quote ends the word
      {"-F \";x\" w.red x.red", 1, 2, " ;x"},           // a quoted ';' is no comment
      {"\t-r\n\n2\r\nw.red\n", 2, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text).substr(0, 80));
    std::string params = file("params", c.text);
    ParseRun run = parse({"-@", params});
    ASSERT_EQ(0, run.status) << run.err;
    EXPECT_EQ(c.rounds, settings.rounds);
    EXPECT_EQ(c.warrior_count, settings.warrior_count);
    EXPECT_EQ(c.fixed_position_text, settings.fixed_position_text);
  }
}

// A quoted file name loses the blank of its opening quote (a quoted -F text
// keeps it, above) and is taken as written, even "-" or a leading dash.
TEST_F(ParameterFileTest, QuotedFileNames) {
  // The name contains a blank, so a parameter file can refer to it only in quotes.
  std::string inner = file("inner file", "c.red");
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::string fixed_position_text;
  };
  // Quoting switches off the special meanings: "-" is a file of that name and not standard input,
  // which would have an empty name, and "3-" is one warrior, not three entries. The name given to
  // -@ loses its leading blank as well.
  const Case cases[] = {
      {"\"a.red\" \"my warrior.red\"", {"a.red", "my warrior.red"}, ""},
      {"\"-\" \"-r\" \"3-\"", {"-", "-r", "3-"}, ""},
      {"-F \"x y\" \"a\nb.red\"", {"a\nb.red"}, " x y"},
      {"-@ \"" + inner + "\" \"d.red\"", {"c.red", "d.red"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParseRun run = parse({"-@", file("params", c.text)});
    ASSERT_EQ(0, run.status) << run.err;
    // Must stop the test on a mismatch, since the loop below indexes programs by the expected
    // names.
    ASSERT_EQ(static_cast<int>(c.names.size()), settings.warrior_count);
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(c.names[i], programs[i].file_name);
    EXPECT_EQ(c.fixed_position_text, settings.fixed_position_text);
  }

  // Once the blank of the opening quote is dropped nothing is left of the name, so it counts as an
  // empty parameter.
  ParseRun run = parse({"-@", file("params", "a.red \"\"")});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("\nEmpty parameter\nThe error is located in \"" + dir + "/params\"\n",
            messages_after_usage(run.err));
}

TEST_F(ParameterFileTest, ReadingGoesOnAfterTheFile) {
  // The "$" ends only the file it stands in. Reading goes a.red, then b.red from inner, back to
  // outer for -k, and back to the command line for d.red and "-r 2"; c.red is skipped. -b appears
  // once on the command line and once in inner, so brief ends up off.
  std::string inner = file("inner", "-b b.red $ c.red");
  std::string outer = file("outer", "a.red -@ " + inner + " -k");
  ParseRun run = parse({"-b@", outer, "d.red", "-r", "2"});
  ASSERT_EQ(0, run.status) << run.err;
  ASSERT_EQ(3, settings.warrior_count);
  EXPECT_EQ("a.red", programs[0].file_name);
  EXPECT_EQ("b.red", programs[1].file_name);
  EXPECT_EQ("d.red", programs[2].file_name);
  EXPECT_FALSE(settings.brief);
  EXPECT_TRUE(settings.koth);
  EXPECT_EQ(2, settings.rounds);
}

TEST_F(ParameterFileTest, ErrorsNameEveryFileTheyAreIn) {
  std::string inner = file("inner", "-r 3 -x");
  std::string outer = file("outer", "-@ " + inner);
  ParseRun run = parse({"-@", outer, "a"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(1, count_of(run.err, "Usage:"));
  // Locations are listed from the innermost file outwards, one line for each file that was being
  // read.
  EXPECT_EQ("\nUnknown option \"-x\"\nThe error is located in \"" + inner +
                "\"\nThe error is located in \"" + outer + "\"\n",
            messages_after_usage(run.err));
}

TEST_F(ParameterFileTest, AFileThatIncludesItselfStops) {
  // The path is put together by hand because the file's own text has to contain it before the file
  // is written.
  std::string self = dir + "/self";
  file("self", "a.red -@ " + self);
  ParseRun run = parse({"-@", self});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("\nParameter file \"" + self + "\" includes itself\nThe error is located in \"" +
                self + "\"\n",
            messages_after_usage(run.err));

  // A cycle through another file is caught too: second asks for first while first is still being
  // read. The message names the file asked for, and the locations follow from second out to first.
  std::string first = dir + "/first";
  std::string second = dir + "/second";
  file("first", "-@ " + second);
  file("second", "-@ " + first);
  run = parse({"-@", first});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("\nParameter file \"" + first + "\" includes itself\nThe error is located in \"" +
                second + "\"\nThe error is located in \"" + first + "\"\n",
            messages_after_usage(run.err));

  // The same file twice in a row is no inclusion.
  std::string plain = file("plain", "-b");
  // Only files still being read count as including. Both readings take effect, since -b toggled
  // twice leaves brief off.
  run = parse({"-@", plain, "-@", plain, "a"});
  EXPECT_EQ(0, run.status) << run.err;
  EXPECT_FALSE(settings.brief);
}

TEST_F(ParameterFileTest, NestingHasALimit) {
  // nest0 includes nest1 ... each a different file; the last one holds a warrior.
  const int files = MAX_PARAMETER_FILE_DEPTH + 1;
  for (int i = 0; i < files; ++i) {
    std::string text = i + 1 < files ? "-@ " + dir + "/nest" + std::to_string(i + 1) : "a";
    file("nest" + std::to_string(i), text);
  }
  ParseRun run = parse({"-@", dir + "/nest1"});
  EXPECT_EQ(0, run.status) << run.err;  // exactly the limit
  run = parse({"-@", dir + "/nest0"});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(1, count_of(run.err, "nested more than 16 deep"));
  EXPECT_EQ(files - 1, count_of(run.err, "The error is located in"));
}

TEST_F(ParameterFileTest, OverlongWordsAreRejected) {
  // The length limit applies to words from a file as it does to command line words, and the error
  // adds the file's location.
  std::string params = file("params", "-r 2 " + std::string(PARAMETER_BUFFER_SIZE, 'w'));
  ParseRun run = parse({"-@", params});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ("\nParameter longer than 7999 characters\nThe error is located in \"" + params +
                "\"\n",
            messages_after_usage(run.err));

  // Blanks do not split a quoted text, so all of it counts towards the limit.
  params = file("quoted", "-F \"a " + std::string(PARAMETER_BUFFER_SIZE, 'w') + "\" a");
  run = parse({"-@", params});
  EXPECT_EQ(2, run.status);
  EXPECT_EQ(1, count_of(run.err, "Parameter longer than 7999 characters"));

  // The boundary from the accepted side: one character less than the buffer size, ended by the end
  // of the file, must arrive complete.
  std::string longest(PARAMETER_BUFFER_SIZE - 1, 'w');
  params = file("longest", longest);
  run = parse({"-@", params});
  EXPECT_EQ(0, run.status) << run.err.substr(0, 200);
  EXPECT_EQ(longest, programs[0].file_name);
}
