// The sample warriors and the listings, end to end through kraum-headless.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run_binary.h"

namespace {

struct Sample {
  const char* file;
  const char* name;
  bool icws88;  // written for -8
};

const Sample SAMPLES[] = {
    {"imp.red", "Tiptoe", false},        {"spiral.red", "Tri Coil", false},
    {"stone.red", "Pebble", false},      {"paper.red", "Paper Lantern", false},
    {"scanner.red", "Lookout", false},   {"clear.red", "Broom", false},
    {"switcher.red", "Turncoat", false}, {"quartet.red", "Quartet", false},
    {"oldguard.red", "Old Guard", true}, {"abacus.red", "Abacus", false},
    {"vampire.red", "Fang", false},      {"twin.red", "Twin Stones", false},
};

std::string sample_path(const char* file) { return source_path(std::string("warriors/") + file); }

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Puts -8 ahead of the other arguments, so "-A", path becomes "-8", "-A", path; args is a copy,
// and the caller's list stays as it was.
std::vector<std::string> with_rules(bool icws88, std::vector<std::string> args) {
  if (icws88) args.insert(args.begin(), "-8");
  return args;
}

TEST(SampleWarriors, AssembleWithoutDiagnostics) {
  for (const Sample& sample : SAMPLES) {
    SCOPED_TRACE(sample.file);
    RunResult run = run_kraum(with_rules(sample.icws88, {"-r", "0", sample_path(sample.file)}));
    EXPECT_EQ(0, run.status);
    EXPECT_EQ("", run.err);
    std::string heading = std::string("Program \"") + sample.name + "\" (length ";
    EXPECT_EQ(0u, run.out.find(heading)) << run.out;
    EXPECT_NE(std::string::npos, run.out.find(") by \"kraum team\"\n\n")) << run.out;
  }
}

// The -A output of a warrior, assembled again, gives the same -A output.
void expect_round_trip(const std::string& path, bool icws88) {
  RunResult first = run_kraum(with_rules(icws88, {"-A", path}));
  // A failed ASSERT ends only this helper, not the test that called it, so a loop over the samples
  // goes on with the next file.
  ASSERT_EQ(0, first.status) << first.err;
  ASSERT_EQ("", first.err);
  // Two empty outputs would compare equal below, so an empty first block is refused here.
  ASSERT_NE("", first.out);
  std::string again = write_file(make_temp_dir(), "again.red", first.out);
  RunResult second = run_kraum(with_rules(icws88, {"-A", again}));
  EXPECT_EQ(0, second.status);
  // The -A block carries no ;assert, so that warning is all there may be.
  EXPECT_EQ(std::string::npos, second.err.find("Error")) << second.err;
  EXPECT_EQ(first.out, second.out);
}

TEST(SampleWarriors, AssembleOnlyOutputAssemblesToTheSameCode) {
  for (const Sample& sample : SAMPLES) {
    SCOPED_TRACE(sample.file);
    expect_round_trip(sample_path(sample.file), sample.icws88);
  }
}

// Every opcode, every modifier and every addressing mode, with negative
// fields, a start inside the code and a PIN.
const char* const EVERYTHING =
    ";redcode-94\n"
    ";name Everything\n"
    ";assert 1\n"
    "        PIN    -5\n"
    "        ORG    top\n"
    "        MOV.A  #1,  $-1\n"
    "        ADD.B  @2,  <-2\n"
    "top     SUB.AB >3,  *-3\n"
    "        MUL.BA {4,  }-4\n"
    "        DIV.F  $5,  #6\n"
    "        MOD.X  *6,  @-6\n"
    "        JMZ.I  7,   >7\n"
    "        JMN    8,   {8\n"
    "        DJN    9,   }9\n"
    "        CMP    10,  11\n"
    "        SLT    #12, 13\n"
    "        SPL    -14\n"
    "        DAT    15\n"
    "        JMP    top\n"
    "        SEQ.AB 4000, 4001\n"
    "        SNE    -3999, 3999\n"
    "        NOP    1\n"
    "        LDP    #0,  1\n"
    "        STP.BA 2,   #3\n";

TEST(Listings, AssembleOnlyRoundTripCoversEveryOpcodeAndMode) {
  expect_round_trip(write_file(make_temp_dir(), "everything.red", EVERYTHING), false);
}

// The round trip shows only that the output is stable; the exact text here also catches an error
// that both runs would make alike.
TEST(Listings, AssembleOnlyBlockForTheInlineWarrior) {
  RunResult run = run_kraum({"-A", write_file(make_temp_dir(), "everything.red", EVERYTHING)});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  // PIN and ORG take no cell, so top is instruction 2 and JMP, at 13, gets 2 - 13 = -11. Fields
  // above half the core of 8000 print as negative: 4001 becomes 4001 - 8000 = -3999, while 4000
  // stays. A lone operand goes to the A-field with $0 as B, except for DAT, where it becomes B
  // behind #0. Missing modifiers depend on opcode and modes: CMP with two direct operands gets .I,
  // SLT with an immediate A gets .AB.
  EXPECT_EQ(
      "       ORG          2\n"
      "       MOV.A  #     1, $    -1     \n"
      "       ADD.B  @     2, <    -2     \n"
      "       SUB.AB >     3, *    -3     \n"
      "       MUL.BA {     4, }    -4     \n"
      "       DIV.F  $     5, #     6     \n"
      "       MOD.X  *     6, @    -6     \n"
      "       JMZ.I  $     7, >     7     \n"
      "       JMN.B  $     8, {     8     \n"
      "       DJN.B  $     9, }     9     \n"
      "       CMP.I  $    10, $    11     \n"
      "       SLT.AB #    12, $    13     \n"
      "       SPL.B  $   -14, $     0     \n"
      "       DAT.F  #     0, $    15     \n"
      "       JMP.B  $   -11, $     0     \n"
      "       SEQ.AB $  4000, $ -3999     \n"
      "       SNE.I  $ -3999, $  3999     \n"
      "       NOP.F  $     1, $     0     \n"
      "       LDP.AB #     0, $     1     \n"
      "       STP.BA $     2, #     3     \n"
      "       PIN         -5\n"
      "       END\n",
      run.out);
}

const char* const SMALL =
    ";redcode-94\n"
    ";name Small\n"
    ";author kraum team\n"
    ";assert CORESIZE == 8000\n"
    "        ORG    go\n"
    "ptr     DAT.F  #0,     #5\n"
    "go      MOV.I  ptr,    @ptr    ; drop\n"
    "        ADD.AB #4,     ptr\n"
    "        JMP    go\n";

TEST(Listings, ProgramListingLines) {
  RunResult run = run_kraum({"-r", "0", write_file(make_temp_dir(), "small.red", SMALL)});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  // Labels turn into offsets from the instruction that uses them: ptr is cell 0 and go is cell 1,
  // so MOV at 1 sees ptr at -1, ADD at 2 sees it at -2, and JMP at 3 reaches go with 1 - 3 = -2.
  // Only the start keeps a label, printed as START whatever the source called it.
  EXPECT_EQ(
      "Program \"Small\" (length 4) by \"kraum team\"\n"
      "\n"
      "       ORG      START\n"
      "       DAT.F  #     0, #     5     \n"
      "START  MOV.I  $    -1, @    -1     \n"
      "       ADD.AB #     4, $    -2     \n"
      "       JMP.B  $    -2, $     0     \n"
      "\n",
      run.out);
}

TEST(Listings, TraceMarksShowInTheListingAndSurviveAssembleOnly) {
  const char* traced =
      ";redcode-94\n;name Marked\n;assert 1\n"
      "        MOV.I  0, 1\n"
      ";break\n"
      "        JMP    -1\n";
  RunResult run = run_kraum({"-r", "0", write_file(make_temp_dir(), "marked.red", traced)});
  EXPECT_EQ(0, run.status);
  // The ;break line marks the instruction after it, here JMP, with a T at the end of its line.
  // Without an ;author line the listing says Anonymous.
  EXPECT_EQ(
      "Program \"Marked\" (length 2) by \"Anonymous\"\n"
      "\n"
      "       ORG      START\n"
      "START  MOV.I  $     0, $     1     \n"
      "       JMP.B  $    -1, $     0    T\n"
      "\n",
      run.out);
  expect_round_trip(write_file(make_temp_dir(), "marked.red", traced), false);
}

TEST(Listings, Icws88ListingAndAssembleOnlyBlock) {
  const char* old =
      ";redcode\n;name Old\n;author kraum team\n;assert 1\n"
      "bomb    DAT    #0\n"
      "start   MOV    bomb,  <-1\n"
      "        JMP    start\n"
      "        END    start\n";
  std::string path = write_file(make_temp_dir(), "old.red", old);
  RunResult listed = run_kraum({"-8", "-r", "0", path});
  EXPECT_EQ(0, listed.status);
  EXPECT_EQ("", listed.err);
  // Under -8 no modifiers are printed, and the start is named by END at the bottom, not by ORG at
  // the top. bomb is cell 0, so MOV in cell 1 refers to it as -1.
  EXPECT_EQ(
      "Program \"Old\" (length 3) by \"kraum team\"\n"
      "\n"
      "       DAT    #     0, #     0     \n"
      "START  MOV    $    -1, <    -1     \n"
      "       JMP    $    -1, $     0     \n"
      "       END      START\n"
      "\n",
      listed.out);

  // ORG and the START label are no part of an -A block, so under -8 the block
  // names its start with a numeric END, which -8 accepts.
  RunResult block = run_kraum({"-8", "-A", path});
  EXPECT_EQ(0, block.status);
  // start is cell 1, counted from 0, hence END 1; the bare END after it closes the block as it
  // does without -8.
  EXPECT_EQ(
      "       DAT    #     0, #     0     \n"
      "       MOV    $    -1, <    -1     \n"
      "       JMP    $    -1, $     0     \n"
      "       END          1\n"
      "       END\n",
      block.out);
  expect_round_trip(path, true);
}

TEST(SampleWarriors, TwoWarriorsFromStandardInput) {
  std::string input = read_text(sample_path("imp.red")) + read_text(sample_path("stone.red"));
  // Each - takes one warrior from the same stream, so the text after the first warrior must still
  // be there for the second.
  RunResult separate = run_kraum({"-r", "0", "-", "-"}, input);
  EXPECT_EQ(0, separate.status);
  EXPECT_EQ("", separate.err);
  std::string imp = run_kraum({"-r", "0", sample_path("imp.red")}).out;
  std::string stone = run_kraum({"-r", "0", sample_path("stone.red")}).out;
  EXPECT_EQ(imp + stone, separate.out);

  // A count before the dash does the work of that many single dashes, so 2- must list the same two
  // warriors.
  RunResult counted = run_kraum({"-r", "0", "2-"}, input);
  EXPECT_EQ(0, counted.status);
  EXPECT_EQ("", counted.err);
  EXPECT_EQ(separate.out, counted.out);
}

TEST(SampleWarriors, TwoImpsAlwaysTie) {
  // Both move one cell per turn in the same direction, 4000 cells apart: they
  // never meet, so every round runs out of cycles with both alive.
  RunResult run = run_kraum(
      {"-b", "-r", "3", "-F", "4000", sample_path("imp.red"), sample_path("imp.red")});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  // A tie gives each warrior one point, so three rounds make 3 apiece; the last number on the
  // results line counts the ties.
  EXPECT_EQ(
      "Tiptoe by kraum team scores 3\n"
      "Tiptoe by kraum team scores 3\n"
      "Results: 0 0 3\n",
      run.out);
}

// The start at 3039 is derived from the first target, 3040 - 1: the imp arrives there on its first
// turn, just before Pebble's second turn drops the DAT. A change to the offsets in stone.red moves
// that target, and the -F value has to follow.
TEST(SampleWarriors, StoneBombsAnImpThatWalksIntoItsFirstShot) {
  // Pebble sits at 0 and moves first: its ADD aims at 4 + 3036 = 3040. The
  // imp at 3039 copies itself to 3040 and moves there; Pebble's MOV drops its
  // DAT on 3040, and the imp's next instruction is that DAT.
  RunResult run = run_kraum(
      {"-b", "-r", "1", "-F", "3039", sample_path("stone.red"), sample_path("imp.red")});
  EXPECT_EQ(0, run.status);
  EXPECT_EQ("", run.err);
  EXPECT_EQ(
      "Pebble by kraum team scores 3\n"
      "Tiptoe by kraum team scores 0\n"
      "Results: 1 0 0\n",
      run.out);
}

}  // namespace
