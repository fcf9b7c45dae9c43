/*
 * Checks how a run's result counters turn into scores, losses and printed tables. Tests fill the
 * run's global settings, programs and contenders directly, then call the scoring functions or
 * compare the complete printed text. The score formula is evaluated with W as the number of
 * warriors and S as the number of survivors, and each value is weighted by how many rounds ended
 * that way.
 */
#include "driver/results.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "assembler/eval.h"
#include "core/records.h"
#include "driver/run.h"

namespace {

class ResultsTest : public ::testing::Test {
 protected:
  // The tables and registers are global, so they are reset on both sides of a test.
  void SetUp() override { reset_run(); }
  void TearDown() override { reset_run(); }

  // A warrior with its results counters, in table slot i.
  static void enter(int i, const char* name, const char* author, std::initializer_list<int> results) {
    programs[i].name = name;
    programs[i].author = author;
    int k = 0;
    // Counter k holds the rounds this warrior survived with k + 1 warriors alive at the end; with
    // W warriors, indices W to 2W - 2 hold its losses. Counters beyond the list keep their old
    // values.
    for (int r : results) contenders[i].results[k++] = r;
  }

  // Three warriors: warrior 2 scores best, warrior 1 worst.
  static void enter_three() {
    settings.warrior_count = 3;
    enter(0, "Alpha", "Ann", {2, 1, 1, 0, 3});  // 2*8 + 1*4 + 1*2 = 22, lost 3
    enter(1, "Beta", "Bob", {1, 0, 1, 4, 1});   // 8 + 0 + 2 = 10, lost 5
    enter(2, "Gamma", "Cy", {3, 2, 1, 1, 0});   // 24 + 8 + 2 = 34, lost 1
  }

  // Two warriors over ten rounds: warrior 0 won 4, lost 3, tied 3.
  static void enter_two() {
    settings.warrior_count = 2;
    enter(0, "Imp", "Ann", {4, 3, 3});    // 4*3 + 3*1 = 15
    enter(1, "Dwarf", "Bob", {3, 3, 4});  // 3*3 + 3*1 = 12
  }

  static std::string results_text() {
    std::FILE* file = std::tmpfile();
    EXPECT_NE(nullptr, file);
    if (file == nullptr) return "";
    print_results(file);
    // A stream opened for update must be repositioned between writing and reading.
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
    std::fclose(file);
    return text;
  }

  static std::string panel_text() {
    testing::internal::CaptureStdout();
    // A null file selects standard output and the panel's layout.
    print_results(nullptr);
    return testing::internal::GetCapturedStdout();
  }

  static std::string koth_text() {
    testing::internal::CaptureStdout();
    print_koth_results();
    return testing::internal::GetCapturedStdout();
  }

  static int32_t reg(const char* letter) {
    int32_t value = 0;
    EXPECT_EQ(EVAL_OK, eval_expression(run_registers, letter, &value));
    return value;
  }
};

}  // namespace

TEST_F(ResultsTest, ScoreAndLossesFollowTheFormula) {
  enter_three();
  // The formula reads W from the register, so a direct call to warrior_score needs it set first.
  set_register(run_registers, 'W', 3);
  EXPECT_EQ(22, warrior_score(0));
  EXPECT_EQ(10, warrior_score(1));
  EXPECT_EQ(3, warrior_losses(0));
  EXPECT_EQ(5, warrior_losses(1));

  settings.score_formula = "S==1";  // wins only
  EXPECT_EQ(3, warrior_score(2));
  settings.score_formula = "2147483647";  // 6 rounds of 2^31 - 1 pass 32 bits
  EXPECT_EQ(6 * int64_t{2147483647}, warrior_score(2));
  // S = 2 divides by zero, and that one failure turns the whole score into INT32_MIN.
  settings.score_formula = "10/(S-2)";  // fails for two survivors
  EXPECT_EQ(INT32_MIN, warrior_score(0));
}

TEST_F(ResultsTest, LossesOfALoneWarriorAreZero) {
  settings.warrior_count = 1;
  // With one warrior the loss range, index 1 to 0, is empty, so the 9 is not counted.
  enter(0, "Solo", "Ann", {5, 9});
  EXPECT_EQ(0, warrior_losses(0));
}

TEST_F(ResultsTest, SortIsByFallingScoreAndKeepsTiesInTableOrder) {
  settings.warrior_count = 5;
  const int64_t scores[] = {5, 7, 5, 7, 9};
  int order[] = {0, 1, 2, 3, 4};
  // Only order is permuted; scores stay indexed by warrior. The 9 belongs to warrior 4, the 7s to
  // 1 and 3, the 5s to 0 and 2.
  sort_by_score(order, scores);
  EXPECT_EQ((std::array<int, 5>{4, 1, 3, 0, 2}), std::to_array(order));
}

TEST_F(ResultsTest, TwoWarriorsEndWithWinsLossesTiesOfTheFirstListed) {
  enter_two();
  EXPECT_EQ("Imp by Ann scores 15\nDwarf by Bob scores 12\nResults: 4 3 3\n", results_text());

  // The better warrior comes first with -o, and the last line shows its counts.
  enter(0, "Imp", "Ann", {3, 3, 4});
  enter(1, "Dwarf", "Bob", {4, 3, 3});
  settings.sort_results = true;
  EXPECT_EQ("Dwarf by Bob scores 15\nImp by Ann scores 12\nResults: 4 3 3\n", results_text());
  settings.sort_results = false;
  // Counters are stored as wins, ties, losses but printed as wins, losses, ties: Imp's {3, 3, 4}
  // becomes 3 4 3.
  EXPECT_EQ("Imp by Ann scores 12\nDwarf by Bob scores 15\nResults: 3 4 3\n", results_text());
}

TEST_F(ResultsTest, EqualScoresKeepTableOrderWhenSorted) {
  settings.warrior_count = 2;
  settings.sort_results = true;
  enter(0, "First", "Ann", {0, 10, 0});
  enter(1, "Second", "Bob", {0, 10, 0});
  EXPECT_EQ("First by Ann scores 10\nSecond by Bob scores 10\nResults: 0 0 10\n", results_text());
}

TEST_F(ResultsTest, ThreeWarriorsShowSurvivalCountsAndLosses) {
  enter_three();
  EXPECT_EQ(
      "Alpha by Ann scores 22\n  Results: 2 1 1 3\n"
      "Beta by Bob scores 10\n  Results: 1 0 1 5\n"
      "Gamma by Cy scores 34\n  Results: 3 2 1 1\n",
      results_text());
  settings.sort_results = true;
  EXPECT_EQ(
      "Gamma by Cy scores 34\n  Results: 3 2 1 1\n"
      "Alpha by Ann scores 22\n  Results: 2 1 1 3\n"
      "Beta by Bob scores 10\n  Results: 1 0 1 5\n",
      results_text());
}

TEST_F(ResultsTest, PanelPutsLossesOnALineOfTheirOwn) {
  enter_three();
  EXPECT_EQ(
      "Alpha by Ann scores 22\n  Results: 2 1 1\n 3\n"
      "Beta by Bob scores 10\n  Results: 1 0 1\n 5\n"
      "Gamma by Cy scores 34\n  Results: 3 2 1\n 1\n",
      panel_text());
  // Old counters past index 2 remain from the larger battle, but two warriors use only the first
  // three.
  enter_two();
  EXPECT_EQ("Imp by Ann scores 15\nDwarf by Bob scores 12\nResults: 4 3 3\n", panel_text());
}

TEST_F(ResultsTest, FailingFormulaPrintsTheLowestScore) {
  enter_two();
  settings.score_formula = "1/(S-2)";
  EXPECT_EQ("Imp by Ann scores -2147483648\nDwarf by Bob scores -2147483648\nResults: 4 3 3\n",
            results_text());
}

TEST_F(ResultsTest, RegistersWAndSAreRestored) {
  enter_three();
  // Both assignments are multiplied by 0, so each survived round scores 1: Alpha gets 2 + 1 + 1 =
  // 4. They still change W and S during evaluation, which must disturb neither the loss counts nor
  // the values set below.
  settings.score_formula = "(W=W+1)*0 + (S=9)*0 + 1";
  set_register(run_registers, 'W', 77);
  set_register(run_registers, 'S', -3);
  EXPECT_EQ(
      "Alpha by Ann scores 4\n  Results: 2 1 1 3\n"
      "Beta by Bob scores 2\n  Results: 1 0 1 5\n"
      "Gamma by Cy scores 6\n  Results: 3 2 1 1\n",
      results_text());
  EXPECT_EQ(77, reg("W"));
  EXPECT_EQ(-3, reg("S"));
}

TEST_F(ResultsTest, KothTwoWarriorsPrintsWinsAndTiesInTableOrder) {
  enter_two();
  settings.sort_results = true;
  enter(0, "Imp", "Ann", {3, 3, 4});
  enter(1, "Dwarf", "Bob", {4, 3, 3});
  // The sort setting has no effect here: Dwarf has the better score yet stays second.
  EXPECT_EQ("3 3\n4 3\n", koth_text());
}

TEST_F(ResultsTest, KothManyWarriorsPrintsScoreCountsAndLosses) {
  enter_three();
  settings.sort_results = true;
  EXPECT_EQ("22 2 1 1 3\n10 1 0 1 5\n34 3 2 1 1\n", koth_text());
  // Unlike print_results, this leaves W at the number of warriors.
  EXPECT_EQ(3, reg("W"));
}
