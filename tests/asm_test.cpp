/*
 * Checks the assembler by its results: sources go in as text, and the encoded instructions, the
 * fields of the program record and the exact diagnostics are compared. AssemblerTest writes a
 * source to a new file, captures standard error and keeps the outcome in programs_ and err_; one
 * Assembler serves a whole test, so anything carried over from an earlier file shows up.
 * AssembleLineTest builds on it to assemble single lines into a core. The tests without a fixture
 * run the binary, for its listing or for paths that end the process. Expected numbers rest on a
 * core of 8000 cells and a maximum length of 100 unless a test changes settings_.
 */
#include "assembler/asm.h"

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

// "MOV.I $0, $1", numbers as stored (0 .. core size - 1).
std::string text_of(const Instruction& cell) {
  std::string text = OPCODE_NAMES[opcode_of(cell.op_mod)];
  text += '.';
  text += MODIFIER_NAMES[modifier_of(cell.op_mod)];
  text += ' ';
  text += mode_char(cell.a_mode);
  text += std::to_string(cell.a_value);
  text += ", ";
  text += mode_char(cell.b_mode);
  text += std::to_string(cell.b_value);
  return text;
}

// prefix followed by the decimal number k.
std::string numbered(const char* prefix, int k) {
  std::string text = prefix;
  text += std::to_string(k);
  return text;
}

// The four helpers below spell out the layout of a diagnostic, with the message on a second line
// after eight spaces. The tests compare whole texts, so a change to that layout has to be made
// here as well.
std::string error_at(int line, const std::string& text, const std::string& message) {
  return "Error in line " + std::to_string(line) + ": '" + text + "'\n        " + message + "\n";
}
std::string warning_at(int line, const std::string& text, const std::string& message) {
  return "Warning in line " + std::to_string(line) + ": '" + text + "'\n        " + message + "\n";
}
std::string error_no_line(const std::string& message) {
  return "Error:\n        " + message + "\n";
}
std::string warning_no_line(const std::string& message) {
  return "Warning:\n        " + message + "\n";
}
// The end-of-file summary of a source written to the file FILE.
std::string summary(int errors, int warnings, const std::string& duplicates = "") {
  // A count of 0 leaves its line out, and the duplicates text goes between the counts and the
  // closing blank line, so callers pass it with its own newline.
  std::string text = "\nSource: filename 'FILE'\n";
  if (errors > 0) text += "Number of errors: " + std::to_string(errors) + "\n";
  if (warnings > 0) text += "Number of warnings: " + std::to_string(warnings) + "\n";
  return text + duplicates + "\n";
}

class AssemblerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_run();
    settings_.brief = true;  // no missing-assert warning unless a test asks for it
    dir_ = make_temp_dir();
  }
  // TearDown also runs after a failed ASSERT has left the test body early, so the reset is not
  // skipped then.
  void TearDown() override { reset_run(); }

  // Assembles source from a file into programs_[index]; diagnostics land in
  // err_ with the file's path shown as FILE.
  int assemble(const std::string& source, int index = 0) {
    // The counter gives every assembly a file of its own (w0.red, w1.red, ...), so a later source
    // does not overwrite an earlier one of the same test.
    std::string path = write_file(dir_, numbered("w", files_++) + ".red", source);
    // Starts as -1, which no test expects, so a status that was never assigned cannot pass for a
    // result.
    int status = -1;
    err_ = capture_fd(
        2, [&] { status = assemble_file(assembler_, path.c_str(), settings_, programs_[index]); });
    std::string shown;
    size_t from = 0;
    // Copies the text up to each occurrence of the path, puts FILE in its place and goes on behind
    // it. The remainder after the last occurrence is added below; without any occurrence that
    // remainder is the whole text.
    for (size_t at; (at = err_.find(path, from)) != std::string::npos; from = at + path.size()) {
      shown.append(err_, from, at - from).append("FILE");
    }
    err_ = shown.append(err_, from);
    return status;
  }

  // Assembles programs_[index] from standard input.
  int assemble_stdin(int index) {
    int status = -1;
    // The empty file name is what selects standard input. Nothing is replaced in err_ here, since
    // the summary then names the warrior and its author rather than a path.
    err_ =
        capture_fd(2, [&] { status = assemble_file(assembler_, "", settings_, programs_[index]); });
    return status;
  }

  std::vector<std::string> code(int index = 0) const {
    std::vector<std::string> texts;
    const Program& program = programs_[index];
    for (int k = 0; k < program.length; ++k) texts.push_back(text_of(program.code[k]));
    return texts;
  }

  BattleSettings settings_;  // what the sources are assembled for
  // Must stay above assembler_: members are constructed in the order of their declaration, and
  // assembler_ is constructed from this one.
  Registers registers_;
  Assembler assembler_{registers_};  // every assembly of a test, as a run has one
  Program programs_[3];
  std::string dir_;
  std::string err_;
  int files_ = 0;
};

// Sources without any diagnostic, each giving exactly one instruction. They fix the modifier
// chosen when none is written, the place of a lone operand (B for DAT with A set to #0, A for JMP,
// SPL and NOP with B set to $0), the operator precedence and the reduction of numbers to the core
// size.
TEST_F(AssemblerTest, CompletesOperandsAndChoosesDefaultModifiers) {
  struct Case {
    const char* source;
    const char* encoded;
  };
  // Values are stored modulo 8000, so -1 becomes 7999 and -3*2*4 = -24 becomes 7976. A number too
  // long for 32 bits is held at 2147483647 without a warning, which leaves 3647. Digits separated
  // by a blank join, so "1 2" is 12. Comparisons give 1 or 0: 2>1==1 is 1==1, hence 1. A single
  // letter that nothing defines reads as a register holding 0, which is why JMP x assembles.
  const Case cases[] = {
      {"MOV 0, 1", "MOV.I $0, $1"},
      {"MOV #1, 2", "MOV.AB #1, $2"},
      {"MOV 1, #2", "MOV.B $1, #2"},
      {"ADD 1, 2", "ADD.F $1, $2"},
      {"SUB #1, 2", "SUB.AB #1, $2"},
      {"MUL 1, #2", "MUL.B $1, #2"},
      {"SLT 1, 2", "SLT.B $1, $2"},
      {"SLT #1, 2", "SLT.AB #1, $2"},
      {"LDP 1, 2", "LDP.B $1, $2"},
      {"STP #1, 2", "STP.AB #1, $2"},
      {"SEQ 1, 2", "SEQ.I $1, $2"},
      {"CMP #1, 2", "CMP.AB #1, $2"},
      {"SNE 1, #2", "SNE.B $1, #2"},
      {"DJN 1, #2", "DJN.B $1, #2"},
      {"JMZ #1, 2", "JMZ.B #1, $2"},
      {"NOP 1, 2", "NOP.F $1, $2"},
      {"JMP 1", "JMP.B $1, $0"},
      {"SPL @2", "SPL.B @2, $0"},
      {"NOP <3", "NOP.F <3, $0"},
      {"DAT 5", "DAT.F #0, $5"},
      {"DAT #5", "DAT.F #0, #5"},
      {"DAT <5", "DAT.F #0, <5"},
      {"DAT 1, 2", "DAT.F $1, $2"},
      {"mov.ab 1,2", "MOV.AB $1, $2"},
      {"Add.X #1, 2", "ADD.X #1, $2"},
      {"MOV *1, {2", "MOV.I *1, {2"},
      {"MOV }1, >2", "MOV.I }1, >2"},
      {"DAT -1", "DAT.F #0, $7999"},
      {"DAT 8001", "DAT.F #0, $1"},
      {"DAT -8001, 16000", "DAT.F $7999, $0"},
      {"MOV 1, 2*3", "MOV.I $1, $6"},
      {"MOV 1<2, 0", "MOV.I $1, $0"},
      {"MOV 2>1==1, 7%4", "MOV.I $1, $3"},
      {"DAT 1 2", "DAT.F #0, $12"},
      {"JMP x", "JMP.B $0, $0"},
      {"DAT 99999999999", "DAT.F #0, $3647"},
      {"MOV.AB#1,@2", "MOV.AB #1, @2"},
      {"DAT VERSION, MAXLENGTH", "DAT.F $96, $100"},
      {"DAT CORESIZE-1", "DAT.F #0, $7999"},
      {"DAT 999999999+999999999", "DAT.F #0, $7998"},
      {"DAT -5 - -3, 1000000000-1", "DAT.F $7998, $7999"},
      {"DAT 4 -1 +2 - 10, 0012", "DAT.F $7995, $12"},
      {"x DAT x-1, 3-x+x", "DAT.F $7999, $3"},
      {"DAT -3*2*4, 7-2*3", "DAT.F $7976, $1"},
      {"DAT 5 * -2 + 1, 2*3/4", "DAT.F $7991, $1"},
      {"DAT --1, 2*-3", "DAT.F $1, $7994"},
      {"DAT 1234567890, 3*4+5*6", "DAT.F $7890, $42"},
      {"y EQU 2\nDAT y*3-y, -y*-y+1", "DAT.F $4, $5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(0, assemble(c.source));
    // Status 0 alone would also allow warnings; the empty text rules them out.
    EXPECT_EQ("", err_);
    EXPECT_EQ(std::vector<std::string>{c.encoded}, code());
  }
}

// Covers what is resolved before encoding: EQU texts, labels and FOR blocks. A label used in an
// operand becomes the distance from the using instruction, stored modulo 8000 when it points
// backwards.
TEST_F(AssemblerTest, ExpandsLabelsSymbolsAndRepetitions) {
  struct Case {
    const char* source;
    std::vector<std::string> encoded;
  };
  // x&i appends the counter as two digits: in FOR 3 the labels are x01 .. x03, and JMP x02 at
  // address 3 reaches address 1, so -2 is stored as 7998. With two counters x0201 means i = 2 and
  // j = 1, the third instruction. Repetition counts act modulo 65536, so 65536 repeats nothing and
  // 65537 once. A skipped FOR 0 matches the inner FOR with its own ROF, leaving only DAT 4. Text
  // after END is not assembled, so its incomplete MOV 0 raises no error.
  const Case cases[] = {
      {"x EQU 5\nDAT x", {"DAT.F #0, $5"}},
      {"two EQU MOV 0,1\n EQU ADD 1,2\ntwo", {"MOV.I $0, $1", "ADD.F $1, $2"}},
      {"m EQU MOV\nm 0, 1", {"MOV.I $0, $1"}},
      {"c EQU 1,\nMOV c 2", {"MOV.I $1, $2"}},
      {"i FOR 3\nx&i DAT i\nROF\nJMP x02",
       {"DAT.F #0, $1", "DAT.F #0, $2", "DAT.F #0, $3", "JMP.B $7998, $0"}},
      {"i FOR 2\nj FOR 2\nx&i&j DAT i*100+j\nROF\nROF\nJMP x0201",
       {"DAT.F #0, $101", "DAT.F #0, $102", "DAT.F #0, $201", "DAT.F #0, $202", "JMP.B $7998, $0"}},
      {"DAT 0\nDAT 0\nDAT 0\nDAT CURLINE",
       {"DAT.F #0, $0", "DAT.F #0, $0", "DAT.F #0, $0", "DAT.F #0, $3"}},
      {"loop JMP loop", {"JMP.B $0, $0"}},
      {"a DAT 0\nDAT 0\nJMP a", {"DAT.F #0, $0", "DAT.F #0, $0", "JMP.B $7998, $0"}},
      {"JMP fwd\nDAT 0\nfwd DAT 0", {"JMP.B $2, $0", "DAT.F #0, $0", "DAT.F #0, $0"}},
      {"lbl\nDAT 0\nJMP lbl", {"DAT.F #0, $0", "JMP.B $7999, $0"}},
      {"go: DAT 0\nJMP go", {"DAT.F #0, $0", "JMP.B $7999, $0"}},
      {"a b c DAT 0\nJMP a, b\nJMP c", {"DAT.F #0, $0", "JMP.B $7999, $7999", "JMP.B $7998, $0"}},
      {"FOR 0\nDAT 1\nFOR 2\nDAT 2\nROF\nDAT 3\nROF\nDAT 4", {"DAT.F #0, $4"}},
      {"FOR 65536\nDAT 1\nROF\nFOR 65537\nDAT 2\nROF", {"DAT.F #0, $2"}},
      {"n EQU 2\nFOR n+1\nDAT 7\nROF", {"DAT.F #0, $7", "DAT.F #0, $7", "DAT.F #0, $7"}},
      {"DAT 1\nEND\nDAT 2\nMOV 0", {"DAT.F #0, $1"}},
      {"DAT (a=5)\nJMP a+1", {"DAT.F #0, $5", "JMP.B $6, $0"}},
      {"DAT y\ny EQU 4", {"DAT.F #0, $4"}},
      {"curline DAT curline", {"DAT.F #0, $0"}},
      {"x equ 4\ni for 2\ndAt.bA x, i\nrOf", {"DAT.BA $4, $1", "DAT.BA $4, $2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(0, assemble(c.source)) << err_;
    EXPECT_EQ("", err_);
    EXPECT_EQ(c.encoded, code());
  }
}

// An EQU symbol may stand where a label goes, and expand to labels, to
// nothing or to the statement itself; an EQU text may also go on with
// statements of its own after the one it sits in. Each instruction is kept,
// and labels and CURLINE count the instructions before them.
TEST(AssemblerListing, EquSymbolsAroundTheStatementWordKeepEveryInstruction) {
  struct Case {
    const char* source;
    const char* listing;  // -A, between the ORG and END lines
  };
  // The listing prints distances with their sign, so -2 appears here where the stored value would
  // be 7998. In the last case DAT x becomes two statements, DAT 1 and y DAT y, CURLINE. That puts
  // y at address 1 and l at address 2, so JMP y at address 3 shows -2.
  const Case cases[] = {
      {"w EQU y\nw DAT 1\n",  //
       "       DAT.F  #     0, $     1     \n"},
      {"w EQU y\nw DAT 1\nDAT 2\n",
       "       DAT.F  #     0, $     1     \n"
       "       DAT.F  #     0, $     2     \n"},
      {"e EQU\ne DAT 1\n",  //
       "       DAT.F  #     0, $     1     \n"},
      {"m EQU a\n EQU b\nm DAT 1\nJMP a\n",
       "       DAT.F  #     0, $     1     \n"
       "       JMP.B  $    -1, $     0     \n"},
      {"e EQU x&i\ni FOR 2\ne DAT i\nROF\nJMP x01\nJMP x02\n",
       "       DAT.F  #     0, $     1     \n"
       "       DAT.F  #     0, $     2     \n"
       "       JMP.B  $    -2, $     0     \n"
       "       JMP.B  $    -2, $     0     \n"},
      // Operands after a symbol that expands to the statement word.
      {"x EQU DAT 1\nl x , l\nk x , CURLINE\nJMP l\n",
       "       DAT.F  $     1, $     0     \n"
       "       DAT.F  $     1, $     1     \n"
       "       JMP.B  $    -2, $     0     \n"},
      // Two statements from one symbol used in an operand.
      {"x EQU 1\n EQU y DAT y, CURLINE\nDAT x\nl JMP l\nJMP y\n",
       "       DAT.F  #     0, $     1     \n"
       "       DAT.F  $     0, $     1     \n"
       "       JMP.B  $     0, $     0     \n"
       "       JMP.B  $    -2, $     0     \n"},
  };
  const std::string dir = make_temp_dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    RunResult run = run_kraum({"-A", write_file(dir, "equ.red", c.source)});
    EXPECT_EQ(0, run.status) << run.err;
    // Leaving out the first letter catches both "Error" and "error".
    EXPECT_EQ(std::string::npos, run.err.find("rror")) << run.err;
    EXPECT_EQ(std::string("       ORG          0\n") + c.listing + "       END\n", run.out);
  }
}

// Where a warrior starts and whether it has a PIN. A start outside the program is a warning, not
// an error, and the value is kept as given modulo the core size.
TEST_F(AssemblerTest, OrgEndAndPinSetTheRecord) {
  struct Case {
    const char* source;
    int32_t start;
    std::string diagnostics;
  };
  // ORG 0 followed by END 2 starts at 2 without a word, while ORG 1 followed by END 2 keeps 1 and
  // warns: only a start other than 0 makes END give way. ORG -1 is stored as 7999.
  const Case cases[] = {
      {"DAT 0\nstart DAT 1\nDAT 2\nORG start", 1, ""},
      {"ORG 2\nDAT 0\nDAT 0\nDAT 0", 2, ""},
      {"DAT 0\nhere DAT 0\nEND here", 1, ""},
      {"ORG 0\nDAT 0\nDAT 0\nDAT 0\nEND 2", 2, ""},
      {"ORG 5\nDAT 0\nDAT 0\nDAT 0", 5,
       warning_no_line("Execution starts from outside of the program") + summary(0, 1)},
      {"ORG -1\nDAT 0", 7999,
       warning_no_line("Execution starts from outside of the program") + summary(0, 1)},
      {"ORG 1\nDAT 0\nDAT 0\nEND 2", 1,
       warning_at(4, "END 2", "Both opcodes ORG and END are used. Ignoring END") + summary(0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(0, assemble(c.source));
    EXPECT_EQ(c.diagnostics, err_);
    EXPECT_EQ(c.start, programs_[0].start);
    EXPECT_FALSE(programs_[0].has_pin);
  }

  // The sources above leave has_pin false, so the number in pin counts only together with that
  // flag.
  EXPECT_EQ(0, assemble("PIN 7\nDAT 0"));
  EXPECT_EQ(7, programs_[0].pin);
  EXPECT_TRUE(programs_[0].has_pin);
}

// Every source here has exactly one error: the status is 3 and the program comes back with length
// 0 and no code, even where other lines were correct.
TEST_F(AssemblerTest, ReportsErrorsWithTheirLine) {
  struct Case {
    const char* source;
    std::string diagnostics;
  };
  const Case cases[] = {
      {"MOV 0", error_at(1, "MOV 0", "Incomplete operand at instruction 'MOV'")},
      {"NOP", error_at(1, "NOP", "Syntax error")},
      {"MOV.", error_at(1, "MOV.", "Syntax error")},
      {"MOV 1,", error_at(1, "MOV 1,", "Syntax error")},
      {"MOV #", error_at(1, "MOV #", "Syntax error")},
      {"MOV.Q 1,2", error_at(1, "MOV.Q 1,2", "Missing 'modifier'")},
      {"MOV.AB ,1", error_at(1, "MOV.AB ,1", "Missing 'A-term'")},
      {"MOV 1, .", error_at(1, "MOV 1, .", "Missing 'B-term'")},
      {"MOV , 1", error_at(1, "MOV , 1", "Improper placement of ','")},
      {"DAT 1, 2, 3", error_at(1, "DAT 1, 2, 3", "Improper placement of ','")},
      {"DAT 1, #2 #3", error_at(1, "DAT 1, #2 #3", "Improper placement of '#'")},
      {"JMP foo", error_at(1, "JMP foo", "Undefined label or symbol: 'foo'")},
      {"DAT 1/0", error_at(1, "DAT 1/0", "Division by zero")},
      {"DAT 1+", error_at(1, "DAT 1+", "Bad expression")},
      // A name or counter keeps the blank after it, so these are two terms, not one name.
      {"DAT x y", error_at(1, "DAT x y", "Bad expression")},
      {"i FOR 1\nDAT i i\nROF", error_at(2, "DAT i i", "Bad expression")},
      {"DAT 123456789012345678901", error_at(1, "DAT 123456789012345678901", "Bad expression")},
      {"DAT 0\nCURLINE DAT 0", error_at(2, "CURLINE DAT 0", "CURLINE is a reserved keyword")},
      {"DAT 0\nROF", error_at(2, "ROF", "Unopened FOR")},
      {"DAT 0\n, DAT 0",
       error_at(2, ", DAT 0", "Unrecognized or improper placement of token: ','")},
      {"x&y DAT 0", error_at(1, "x&y DAT 0", "Unable to derefer and concatenate symbol 'y'")},
      {"a b c d e f g h DAT 0",
       error_at(1, "a b c d e f g h DAT 0", "Too many labels for a declaration (last: 'h')")},
      {"DAT 0 FOR\nDAT 0", error_at(1, "DAT 0 FOR", "Improper placement of 'FOR'")},
      {"DAT EQU\nDAT 0", error_at(1, "DAT EQU", "Improper placement of 'EQU'")},
      {"DAT mov\nDAT 0", error_at(1, "DAT mov", "Improper placement of 'mov'")},
      {"a EQU b\nb EQU a\nDAT a\nDAT 0",
       error_at(2, "b EQU a", "Recursive reference of label 'a'")},
      {"a EQU a+1\nJMP 0, a\nDAT 0", error_at(1, "a EQU a+1", "Recursive reference of label 'a'")},
      {"\n\n; comment\nDAT 0,\\\n1\nMOV 0",
       error_at(5, "MOV 0", "Incomplete operand at instruction 'MOV'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(3, assemble(c.source));
    EXPECT_EQ(c.diagnostics + summary(1, 0), err_);
    // Nothing of the earlier successful or failed assembly into the same record may remain.
    EXPECT_EQ(0, programs_[0].length);
    EXPECT_TRUE(programs_[0].code.empty());
  }
}

// Sources that assemble with status 0 although something was dropped or adjusted. length tells
// what was kept, which the message alone does not show.
TEST_F(AssemblerTest, WarningsLeaveTheWarriorAssembled) {
  struct Case {
    const char* source;
    std::string diagnostics;
    int length;
  };
  // Three times 999999999 is 2999999997 and exceeds 2147483647, while two of them fit and stay
  // without a warning in the first test. A redefined label costs its whole statement, so the
  // second DAT is gone and the length is 1. A FOR without ROF keeps its body once for FOR 2 and
  // not at all for FOR 0. Discarded labels are listed last one first.
  const Case cases[] = {
      {"DAT 2147483647+1", warning_at(1, "DAT 2147483647+1", "Arithmetic overflow detected"), 1},
      {"DAT 65536*65536", warning_at(1, "DAT 65536*65536", "Arithmetic overflow detected"), 1},
      {"DAT 3*1000000000", warning_at(1, "DAT 3*1000000000", "Arithmetic overflow detected"), 1},
      {"DAT 999999999+999999999+999999999",
       warning_at(1, "DAT 999999999+999999999+999999999", "Arithmetic overflow detected"), 1},
      {"EQU 5\nDAT 0",
       warning_at(1, "EQU 5", "Attempting to append a string to an undefined label"), 1},
      {"a DAT 0\na DAT 1", warning_at(2, "a DAT 1", "Ignored, redefinition of label 'a'"), 1},
      {"DAT 0\nlast", warning_no_line("Discarding these labels: 'last'"), 1},
      {"x y DAT 0\np q", warning_no_line("Discarding these labels: 'q p'"), 1},
      {"FOR 2\nDAT 0", warning_no_line("Unclosed ROF"), 1},
      {"FOR 0\nDAT 0", warning_no_line("Unclosed ROF"), 0},
      {";trace on\nDAT 0", warning_at(1, ";trace on", "Ignored, extra tokens in line ';trace on'"),
       1},
      {";break now\nDAT 0",
       warning_at(1, ";break now", "Ignored, extra tokens in line ';break now'"), 1},
      {";debug on\nDAT 0", warning_at(1, ";debug on", "Ignored, extra tokens in line ';debug on'"),
       1},
      {"", warning_no_line("No instructions"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A source that ends up empty also draws "No instructions" on top of its own warning, so FOR 0
    // expects two. The empty source has that message as its only one. The conversion to
    // std::string matters: comparing two const char* would compare addresses.
    int warnings = c.length == 0 && std::string(c.source) != "" ? 2 : 1;
    std::string expected = c.diagnostics;
    if (warnings == 2) expected += warning_no_line("No instructions");
    EXPECT_EQ(0, assemble(c.source));
    EXPECT_EQ(expected + summary(0, warnings), err_);
    EXPECT_EQ(c.length, programs_[0].length);
  }
}

TEST_F(AssemblerTest, AssertDecidesAboutTheMissingAssertWarning) {
  // SetUp turns brief on, which suppresses the very warning examined here.
  settings_.brief = false;
  struct Case {
    const char* source;
    int status;
    std::string diagnostics;
  };
  const std::string missing =
      warning_no_line("Missing ';assert'. Warrior may not work with the current setting");
  // A false assertion is an error, but one that cannot be evaluated is a warning and does not
  // count as an assertion, so the missing-assert warning follows it. An assertion is evaluated at
  // its position in the code: lbl is at address 0 and one instruction precedes the ;assert, so lbl
  // reads as -1 there.
  const Case cases[] = {
      {";assert CORESIZE == 8000\nDAT 0", 0, ""},
      {"DAT 0", 0, missing + summary(0, 1)},
      {";assert 0\nDAT 0", 3,
       error_at(1, ";assert 0", "Assertion in this line fails") + summary(1, 0)},
      {";assert x y\nDAT 0", 0,
       warning_at(1, ";assert x y", "Invalid ';assert' parameter") + missing + summary(0, 2)},
      {";assert 1 ; trailing note\nDAT 0", 0, ""},
      {"lbl DAT 0\n;assert lbl == -1\nDAT 0", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(c.status, assemble(c.source));
    EXPECT_EQ(c.diagnostics, err_);
  }
}

// The summary counts every occurrence although the text is printed once: five repetitions of MOV 0
// give one message, "Number of errors: 5" and a line naming the source line with its count.
TEST_F(AssemblerTest, RepeatsOfOneMessageOnOneLineArePrintedOnce) {
  EXPECT_EQ(3, assemble("FOR 5\nMOV 0\nROF"));
  EXPECT_EQ(error_at(2, "MOV 0", "Incomplete operand at instruction 'MOV'") +
                summary(5, 0, "Duplicate errors/warnings found in line 2 (5)\n"),
            err_);

  // Records are per line: the same message on two lines prints twice.
  EXPECT_EQ(3, assemble("MOV 0\nMOV 0"));
  EXPECT_EQ(error_at(1, "MOV 0", "Incomplete operand at instruction 'MOV'") +
                error_at(2, "MOV 0", "Incomplete operand at instruction 'MOV'") + summary(2, 0),
            err_);

  // After an evaluation error nothing more is evaluated, so it is not repeated.
  EXPECT_EQ(3, assemble("FOR 3\nDAT 1/0\nROF"));
  EXPECT_EQ(error_at(2, "DAT 1/0", "Division by zero") + summary(1, 0), err_);
}

// The limit itself is still allowed. With a limit of 2, five instructions are refused as "about 3
// more" and none of them is kept; with 5 the same source assembles whole.
TEST_F(AssemblerTest, RefusesMoreInstructionsThanTheMaximumLength) {
  settings_.max_length = 2;
  EXPECT_EQ(3, assemble("DAT 0\nDAT 0\nDAT 0\nDAT 0\nDAT 0"));
  EXPECT_EQ(error_no_line("Too many instructions (about 3 more)") + summary(1, 0), err_);
  EXPECT_EQ(0, programs_[0].length);
  settings_.max_length = 5;
  EXPECT_EQ(0, assemble("DAT 0\nDAT 0\nDAT 0\nDAT 0\nDAT 0"));
  EXPECT_EQ(5, programs_[0].length);
}

// Under the older rules two kinds of refusal differ. An opcode, modifier, addressing mode or PIN
// that '88 does not know is reported by its token. Known parts in a combination that is not
// allowed are answered with the proper operand format of the opcode.
TEST_F(AssemblerTest, EnforcesIcws88RulesWhenAsked) {
  settings_.icws88 = true;
  struct Case {
    const char* source;
    std::string diagnostics;
  };
  const Case cases[] = {
      {"MOV 1, #2",
       error_at(1, "MOV 1, #2", "Invalid '88 format. Proper format: 'MOV [#$@<] [$@<]'")},
      {"JMP #1", error_at(1, "JMP #1", "Invalid '88 format. Proper format: 'JMP [$@<] [#$@<]'")},
      {"DAT 1, 2", error_at(1, "DAT 1, 2", "Invalid '88 format. Proper format: 'DAT [#<] [#<]'")},
      {"MUL 1, 2", error_at(1, "MUL 1, 2", "Bad '88 format at token 'MUL'")},
      {"MOV.I 0, 1", error_at(1, "MOV.I 0, 1", "Bad '88 format at token '.'")},
      {"MOV >0, 1", error_at(1, "MOV >0, 1", "Bad '88 format at token '>'")},
      {"MOV *1, 2", error_at(1, "MOV *1, 2", "Bad '88 format at token '[*{}]'")},
      {"PIN 7\nDAT #0, #0", error_at(1, "PIN 7", "Bad '88 format at token 'PIN'")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(3, assemble(c.source));
    EXPECT_EQ(c.diagnostics + summary(1, 0), err_);
  }
  // The accepted forms lie within the sets the messages above print, such as DAT with # and <; DAT
  // 1, 2 fails only because its direct operands are outside [#<].
  for (const char* source : {"MOV 0, 1", "DAT #1, <2", "SLT #1, 2", "SPL 1, #2", "CMP @1, <2"}) {
    SCOPED_TRACE(source);
    EXPECT_EQ(0, assemble(source));
    EXPECT_EQ("", err_);
  }
}

// A marker line starts the program anew, dropping what was read before it, and the next marker
// ends it. Without any marker the whole file is the program.
TEST_F(AssemblerTest, ReadsOnlyTheProgramBetweenRedcodeMarkers) {
  struct Case {
    const char* source;
    std::vector<std::string> encoded;
  };
  // The marker is matched in any case and may go on as in ;Redcode-94, but ;redcodes and ";
  // redcode" are plain comments, so both DATs remain. A backslash joins lines in code but not
  // inside a comment, and at the end of the input it has no effect. A carriage return before the
  // newline is not part of the statement.
  const Case cases[] = {
      {"DAT 1\n;redcode\nDAT 2\n;redcode\nDAT 3", {"DAT.F #0, $2"}},
      {"DAT 1\n;Redcode-94\nDAT 2", {"DAT.F #0, $2"}},
      {"DAT 1\n;REDCODE\nDAT 2", {"DAT.F #0, $2"}},
      {"DAT 1\n;redcodes\nDAT 2", {"DAT.F #0, $1", "DAT.F #0, $2"}},
      {"DAT 1\n; redcode\nDAT 2", {"DAT.F #0, $1", "DAT.F #0, $2"}},
      {"MOV 0,\\\n1", {"MOV.I $0, $1"}},
      {"DAT 1 ;x\\\nDAT 2", {"DAT.F #0, $1", "DAT.F #0, $2"}},
      {"DAT 3\\", {"DAT.F #0, $3"}},
      {"MOV 0, 1\r\nDAT 2\r\n", {"MOV.I $0, $1", "DAT.F #0, $2"}},
      {"DAT 1 ; comment, DAT 9\n", {"DAT.F #0, $1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_EQ(0, assemble(c.source));
    EXPECT_EQ(c.encoded, code());
  }
}

TEST_F(AssemblerTest, CommentDirectivesFillTheRecord) {
  // Blanks before the text are dropped and those after it kept, hence "Foo ". A directive without
  // text leaves the author at Anonymous and the name at Unknown, while the version becomes empty.
  ASSERT_EQ(0, assemble(";name  Foo \n;author\n;date 1 Jan\n;version\nDAT 0"));
  EXPECT_EQ("Foo ", programs_[0].name);
  EXPECT_EQ("Anonymous", programs_[0].author);
  EXPECT_EQ("1 Jan", programs_[0].date);
  EXPECT_EQ("", programs_[0].version);

  // The directive word is read in any case, the last ;name wins, and a semicolon inside the text
  // belongs to the text.
  ASSERT_EQ(0, assemble(";NAME first\n;name second\n;Author me ; not a comment here\nDAT 0"));
  EXPECT_EQ("second", programs_[0].name);
  EXPECT_EQ("me ; not a comment here", programs_[0].author);

  ASSERT_EQ(0, assemble(";name\nDAT 0"));
  EXPECT_EQ("Unknown", programs_[0].name);
}

TEST_F(AssemblerTest, TraceAndBreakMarkInstructions) {
  // One flag per instruction: ;trace marks DAT 1, ;trace off stops before DAT 2, and ;break marks
  // DAT 3 alone.
  ASSERT_EQ(0, assemble(";trace\nDAT 1\n;trace off\nDAT 2\n;break\nDAT 3\nDAT 4"));
  std::vector<int> flags;
  for (const Instruction& cell : programs_[0].code) flags.push_back(cell.debug_flags);
  EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), flags);
  EXPECT_TRUE(programs_[0].debug_request.trace);
  // directive is set by ;debug lines, not by ;trace or ;break.
  EXPECT_FALSE(programs_[0].debug_request.directive);

  // A break leaves tracing off after its instruction, even under ;trace.
  ASSERT_EQ(0, assemble(";trace\n;break\nDAT 1\nDAT 2"));
  EXPECT_EQ(1, programs_[0].code[0].debug_flags);
  EXPECT_EQ(0, programs_[0].code[1].debug_flags);

  // ;debug off silences the ;trace after it: neither the mark nor the request appears.
  ASSERT_EQ(0, assemble(";debug off\n;trace\nDAT 1"));
  EXPECT_EQ(0, programs_[0].code[0].debug_flags);
  EXPECT_FALSE(programs_[0].debug_request.trace);

  ASSERT_EQ(0, assemble(";debug static\nDAT 1"));
  EXPECT_EQ("", err_);
  EXPECT_TRUE(programs_[0].debug_request.trace);
  EXPECT_TRUE(programs_[0].debug_request.directive);
  EXPECT_TRUE(programs_[0].debug_request.static_marks);
  // The same battle record takes both requests. Static marks switch copy_debug_flags off and the
  // plain ;debug afterwards switches it on again, so the second check shows that
  // apply_debug_request writes the field both ways.
  BattleState battle;
  apply_debug_request(battle, programs_[0].debug_request);
  EXPECT_EQ(DEBUG_TRACE, battle.debug_state);
  EXPECT_FALSE(battle.copy_debug_flags);
  ASSERT_EQ(0, assemble(";debug\nDAT 1"));
  EXPECT_FALSE(programs_[0].debug_request.static_marks);
  apply_debug_request(battle, programs_[0].debug_request);
  EXPECT_TRUE(battle.copy_debug_flags);

  // Tracing does not carry over into the next file.
  ASSERT_EQ(0, assemble("DAT 1"));
  EXPECT_EQ(0, programs_[0].code[0].debug_flags);
  EXPECT_FALSE(programs_[0].debug_request.trace);
  EXPECT_FALSE(programs_[0].debug_request.directive);
}

TEST_F(AssemblerTest, ReadsSeveralWarriorsFromStandardInput) {
  // Two warriors in one stream, with text in front of the first marker that must be skipped. The
  // second ;redcode both ends A and begins B.
  const std::string input =
      "junk before\n;redcode\n;name A\nDAT 1\n;redcode\n;name B\n;author C\nMOV 0\n";
  // All three assemblies share one replaced standard input, since each goes on where the one
  // before it stopped reading.
  with_stdin(input, [&] {
    EXPECT_EQ(0, assemble_stdin(0));
    EXPECT_EQ(std::vector<std::string>{"DAT.F #0, $1"}, code(0));
    EXPECT_EQ("A", programs_[0].name);
    // The second warrior starts after the marker that ended the first.
    EXPECT_EQ(3, assemble_stdin(1));
    EXPECT_EQ(error_at(3, "MOV 0", "Incomplete operand at instruction 'MOV'") +
                  "\nSource: standard input (B by C)\nNumber of errors: 1\n\n",
              err_);
    // The input has ended: a third warrior is empty.
    EXPECT_EQ(0, assemble_stdin(2));
    EXPECT_EQ(warning_no_line("No instructions") +
                  "\nSource: standard input (Unknown by Anonymous)\nNumber of warnings: 1\n\n",
              err_);
  });
}

TEST_F(AssemblerTest, CollectedDiagnosticsEndOnlyTheAssembly) {
  // Nine distinct errors after a register and a label were set: the ninth
  // ends this assembly, and the next one finds neither.
  std::string source = "lbl DAT (a=5)\n";
  for (int k = 1; k <= 9; ++k) source += numbered("MOV ", k) + "\n";
  std::vector<std::string> diagnostics;
  // Given a vector, the assembler collects the diagnostics there, without their final newline.
  // Reaching the limit then returns 3 like any other error, whereas in the binary it ends the run.
  EXPECT_EQ(3, assemble_text(assembler_, source, "", settings_, programs_[0], &diagnostics));
  // Nine errors and the closing message; no summary is added.
  ASSERT_EQ(10u, diagnostics.size());
  EXPECT_EQ("Too many errors or warnings.\nProgram aborted.", diagnostics.back());
  EXPECT_EQ(0, programs_[0].length);

  diagnostics.clear();
  // Only lbl is reported, because a is a valid register name whatever its value. As a failed
  // assembly leaves no code, the value of a has to be read from a third source that succeeds.
  EXPECT_EQ(3,
            assemble_text(assembler_, "DAT a\nJMP lbl", "", settings_, programs_[0], &diagnostics));
  EXPECT_EQ((std::vector<std::string>{
                "Error in line 2: 'JMP lbl'\n        Undefined label or symbol: 'lbl'"}),
            diagnostics);
  EXPECT_EQ(0, assemble_text(assembler_, "DAT a", "", settings_, programs_[0], &diagnostics));
  EXPECT_EQ(std::vector<std::string>{"DAT.F #0, $0"}, code());
}

TEST_F(AssemblerTest, RegistersAreClearedBetweenFiles) {
  ASSERT_EQ(0, assemble("DAT (a=5)\nDAT a"));
  // Within one file an assignment reaches the statements after it; the next file has to find the
  // register at 0 again.
  EXPECT_EQ("DAT.F #0, $5", code()[1]);
  ASSERT_EQ(0, assemble("DAT a"));
  EXPECT_EQ("DAT.F #0, $0", code()[0]);
}

TEST_F(AssemblerTest, SymbolsEndWithTheirFile) {
  // Enough labels to make the name table grow.
  std::string many;
  for (int k = 0; k < 40; ++k) many += numbered("lbl", k) + " DAT 0\n";
  ASSERT_EQ(0, assemble(many + "xx EQU 5\nDAT xx"));
  // Both lines report, so the EQU symbol and the label have each been forgotten.
  EXPECT_EQ(3, assemble("DAT xx\nJMP lbl7"));
  EXPECT_EQ(error_at(1, "DAT xx", "Undefined label or symbol: 'xx'") +
                error_at(2, "JMP lbl7", "Undefined label or symbol: 'lbl7'") + summary(2, 0),
            err_);
  // Defining xx again must not count as a redefinition, and the new text 6 must replace the old 5.
  ASSERT_EQ(0, assemble("xx EQU 6\nDAT xx, CORESIZE/2"));
  EXPECT_EQ("DAT.F $6, $4000", code()[0]);
  // The predefined symbols follow the settings of each assembly, not those of the first:
  // CORESIZE/2 changes from 4000 to 2001 on the same Assembler.
  settings_.core_size = 4002;
  ASSERT_EQ(0, assemble("DAT xx, CORESIZE/2\nxx EQU 7"));
  EXPECT_EQ("DAT.F $7, $2001", code()[0]);
}

// Neither message is followed by a summary, unlike errors found while assembling.
TEST_F(AssemblerTest, UnreadableSourceIsAnError) {
  std::string missing = dir_ + "/no-such.red";
  int status = -1;
  err_ = capture_fd(
      2, [&] { status = assemble_file(assembler_, missing.c_str(), settings_, programs_[0]); });
  EXPECT_EQ(3, status);
  EXPECT_EQ(error_no_line("Unable to open file '" + missing + "'"), err_);

  // A directory can be opened for reading on Linux but not read, so it reaches the second message
  // instead of "Unable to open file".
  err_ = capture_fd(2, [&] {
    status = assemble_file(assembler_, dir_.c_str(), settings_, programs_[0]);
  });  // a directory
  EXPECT_EQ(3, status);
  EXPECT_EQ(error_no_line("Unable to read file '" + dir_ + "'"), err_);
}

TEST_F(AssemblerTest, VerboseChartShowsPassesAndSymbols) {
  settings_.verbose = true;
  ASSERT_EQ(0, assemble("x EQU 2\nstart DAT x\n;assert 1\nJMP start"));
  std::string predefined;
  // Listed in the order the chart prints them, which the comparison depends on. The values are the
  // defaults of BattleSettings, as this test changes only switches.
  const std::pair<const char*, const char*> constants[] = {
      {"PSPACESIZE", "500"},  {"ROUNDS", "1"},          {"WARRIORS", "0"},
      {"VERSION", "96"},      {"MINDISTANCE", "100"},   {"MAXLENGTH", "100"},
      {"MAXCYCLES", "80000"}, {"MAXPROCESSES", "8000"}, {"CORESIZE", "8000"}};
  for (const auto& [name, value] : constants) {
    predefined +=
        std::string("Group label(s):\n") + name + " \nReference:\n(TEXT):\n" + value + "\n\n";
  }
  // Pass 0 shows the lines as written. In pass 1 the EQU and ;assert lines are gone, x has become
  // 2, and JMP start at address 1 has become -1, the distance back to address 0; the remaining
  // lines keep their original numbers. The text of x keeps the blank after EQU, so it prints as "
  // 2".
  EXPECT_EQ(
      "After pass 0\nInstruction (physical line, instr):\n\n"
      "(    1) x EQU 2\n(    2) start DAT x\n(    3) ;assert 1\n(    4) JMP start\n"
      "\n***END*OF*PASS***\n\n"
      "Parameter checking:\n"
      "Current parameter for ';assert': 1\n"
      "\nAfter pass 1\nInstruction (physical line, instr):\n\n"
      "(    2) DAT 2\n(    4) JMP -1\n"
      "\n***END*OF*PASS***\n\n"
      "Label references:\n"
      "Group label(s):\nstart \nReference:\n(LABEL):    0\n\n"
      "Group label(s):\nx \nReference:\n(TEXT):\n 2\n\n" +
          predefined + "***END*OF*CHART***\n\n",
      err_);
}

TEST_F(AssemblerTest, SurvivesBadInput) {
  // More than 65535 lines: line numbers stay exact.
  EXPECT_EQ(3, assemble(std::string(70000, '\n') + "MOV 0\n"));
  EXPECT_EQ(error_at(70001, "MOV 0", "Incomplete operand at instruction 'MOV'") + summary(1, 0),
            err_);

  // A line of exactly 7999 characters fits; a longer one is split with a warning.
  EXPECT_EQ(0, assemble("DAT 1" + std::string(7994, ' ') + "\nDAT 2\n"));
  EXPECT_EQ("", err_);
  EXPECT_EQ(2, programs_[0].length);
  EXPECT_EQ(0, assemble("DAT 1" + std::string(7994, ' ') + "DAT 2\nDAT 3\n"));
  EXPECT_EQ(
      warning_no_line("Line 1 is longer than 7999 characters; its rest is read as the next line") +
          summary(0, 1),
      err_);
  EXPECT_EQ((std::vector<std::string>{"DAT.F #0, $1", "DAT.F #0, $2", "DAT.F #0, $3"}), code());

  // A NUL ends the text of its line.
  EXPECT_EQ(0, assemble(std::string("DAT 1\0garbage ,,\nDAT 2\n", 22)));
  EXPECT_EQ((std::vector<std::string>{"DAT.F #0, $1", "DAT.F #0, $2"}), code());

  // A label of 8000 characters is split into two labels of the same statement.
  EXPECT_EQ(0, assemble(std::string(8000, 'a') + " DAT 0\nJMP a"));
  EXPECT_EQ((std::vector<std::string>{"DAT.F #0, $0", "JMP.B $7999, $0"}), code());

  // Substitutions beyond the line limit.
  // The message names the line the overflowing text was written on.
  const std::string definition = "x EQU " + std::string(5000, 'b');
  EXPECT_EQ(3, assemble(definition + "\nDAT x, x\nDAT 0"));
  EXPECT_EQ(error_at(1, definition, "Buffer overflow. Substitution is too complex") + summary(1, 0),
            err_);
}

// Nested counts multiply: three loops of 65535 ask for about 2.8 * 10^14 turns. The limit must
// stop them even when the body is empty or produces no instruction, so counting instructions alone
// would not be enough.
TEST_F(AssemblerTest, RunawayRepetitionStopsAtTheGenerationLimit) {
  const std::string limit = error_no_line(
      "Lines generated by the source exceed the limit 1000\n\tIgnoring code generation");
  for (const char* body : {"DAT 0\n", "", "ORG 0\n", "x\n"}) {
    SCOPED_TRACE(body);
    EXPECT_EQ(
        3, assemble(std::string("FOR 65535\nFOR 65535\nFOR 65535\n") + body + "ROF\nROF\nROF\n"));
    // The message is searched for rather than compared, so the test holds for bodies that draw
    // other diagnostics too.
    EXPECT_NE(std::string::npos, err_.find(limit));
    EXPECT_EQ(0, programs_[0].length);
  }
  // The text a repetition keeps and scans counts too: a long EQU defined anew
  // in each of 65535 x 65535 repetitions is refused before it fills memory.
  std::string sum = "1";
  // 1 + 2 * 3990 = 7981 characters; with "x&i&j EQU " in front the line has 7991 and still fits
  // into 7999, so no line-length warning gets in the way.
  for (int k = 0; k < 3990; ++k) sum += "+1";
  for (const std::string& body : {"x&i&j EQU " + sum + "\n", "x&i&j EQU 1\n EQU " + sum + "\n",
                                  std::string("x&i&j EQU 1\n")}) {
    SCOPED_TRACE(body.substr(0, 20));
    EXPECT_EQ(3, assemble("i FOR 65535\nj FOR 65535\n" + body + "ROF\nROF\n MOV 0, 1\n"));
    EXPECT_EQ(limit + summary(1, 0), err_);
  }
  // 1000 instructions are still allowed.
  settings_.max_length = 1000;
  // 10 * 100 = 1000 generated instructions are the most that pass. One more meets the generation
  // limit, not the message about too many instructions.
  EXPECT_EQ(0, assemble("FOR 10\nFOR 100\nDAT 0\nROF\nROF\n"));
  EXPECT_EQ(1000, programs_[0].length);
  EXPECT_EQ(3, assemble("FOR 1001\nDAT 0\nROF\n"));
  EXPECT_EQ(limit + summary(1, 0), err_);
}

TEST_F(AssemblerTest, SymbolsResolvedLateHaveABoundedBudget) {
  // y is defined after its use, so pass 2 expands it in each of the 1000
  // statements: 72000 substitutions of 7900 blanks each, every time.
  std::string z = "z EQU";
  // y names z 3000 times and z names e 24 times, which makes the 72000 substitutions. Each
  // definition on its own stays below the line limit.
  for (int k = 0; k < 24; ++k) z += " e";
  std::string y = "y EQU";
  for (int k = 0; k < 3000; ++k) y += " z";
  const std::string source =
      "i FOR 1000\nDAT y\nROF\n" + y + "\n" + z + "\ne EQU" + std::string(7900, ' ') + "\n";
  settings_.max_length = 1000;
  EXPECT_EQ(3, assemble(source));
  EXPECT_EQ(1, count_of(err_, "Buffer overflow. Substitution is too complex"));
  EXPECT_NE(std::string::npos, err_.find("Duplicate errors/warnings found in line 2 (1000)"));
}

TEST_F(AssemblerTest, DeeplyNestedRepetitionIsTooComplex) {
  std::string nested;
  for (int k = 0; k < 400; ++k) nested += "FOR 1\n";
  nested += "DAT 0\n";
  for (int k = 0; k < 400; ++k) nested += "ROF\n";
  EXPECT_EQ(0, assemble(nested));
  EXPECT_EQ(1, programs_[0].length);

  std::string deeper;
  for (int k = 0; k < 5000; ++k) deeper += "FOR 1\n";
  deeper += "DAT 0\n";
  for (int k = 0; k < 5000; ++k) deeper += "ROF\n";
  EXPECT_EQ(3, assemble(deeper));
  // Position 0 means the output begins with this error.
  EXPECT_EQ(0, err_.find(error_at(501, "FOR 1", "Buffer overflow. Substitution is too complex")));
}

TEST_F(AssemblerTest, DeepOrExplosiveSymbolsAreTooComplex) {
  std::string chain;
  // a0 leads through 5000 definitions to the number 1. The final text is short, so it is the depth
  // of the chain that must be bounded.
  for (int k = 0; k < 5000; ++k) chain += numbered("a", k) + numbered(" EQU a", k + 1) + "\n";
  chain += "a5000 EQU 1\nDAT a0\n";
  EXPECT_EQ(3, assemble(chain));
  EXPECT_NE(std::string::npos, err_.find("Buffer overflow. Substitution is too complex"));

  std::string doubling;
  // Each symbol stands for two of the next, so e0 asks for 2^40 copies of e40. As e40 is empty,
  // the resulting text would never grow too long; the work has to be limited, not just the length.
  for (int k = 0; k < 40; ++k)
    doubling += numbered("e", k) + numbered(" EQU e", k + 1) + numbered(" e", k + 1) + "\n";
  doubling += "e40 EQU\nDAT 1 e0\n";
  EXPECT_EQ(3, assemble(doubling));
  EXPECT_NE(std::string::npos, err_.find("Buffer overflow. Substitution is too complex"));

  // Used before their definition, such symbols reach the encoder unexpanded.
  std::string late = "DAT 1, e0\n";
  for (int k = 0; k < 40; ++k)
    late += numbered("e", k) + numbered(" EQU e", k + 1) + numbered(" e", k + 1) + "\n";
  late += "e40 EQU\n";
  EXPECT_EQ(3, assemble(late));
  EXPECT_NE(std::string::npos, err_.find("Buffer overflow. Substitution is too complex"));
}

// Lines typed in the debugger after a warrior was assembled into programs_[0].
class AssembleLineTest : public AssemblerTest {
 protected:
  void SetUp() override {
    // The base reset and the loaded warrior come first, as a debugger has a program in place
    // before lines are typed. Default cells then fill a core of its own.
    AssemblerTest::SetUp();
    ASSERT_EQ(0, assemble(";name Loaded\nDAT 0"));
    core_.assign(static_cast<size_t>(settings_.core_size), Instruction{});
    // cells_ refers to the storage of core_, so core_ must not be resized after this.
    cells_.wide = core_.data();
  }
  // Returns what assemble_line returns: 1 for an instruction written, 0 for a line that writes
  // none, -1 for an error. The line is copied first because assemble_line needs a writable text
  // and cuts it at the comment.
  int line(const char* text, int32_t address) {
    std::string copy = text;
    int written = 0;
    err_ = capture_fd(2, [&] {
      written = assemble_line(assembler_, copy.data(), address, settings_, cells_, &programs_[0],
                              request_);
    });
    return written;
  }
  std::vector<Instruction> core_;
  CoreCells cells_;
  DebugRequest request_;  // what the latest line asked of the debugger
};

// Labels defined by one line stay known to later ones, and distances count from the given address:
// foo is at 100, so JMP foo at 103 stores -3 as 7997. Address 7999 checks the last cell of the
// core.
TEST_F(AssembleLineTest, WritesIntoCoreAndKeepsItsLabels) {
  EXPECT_EQ(1, line("MOV 0, 1", 7999));
  EXPECT_EQ("MOV.I $0, $1", text_of(core_[7999]));
  EXPECT_EQ(1, line("foo DAT CORESIZE-1", 100));
  EXPECT_EQ("DAT.F #0, $7999", text_of(core_[100]));
  EXPECT_EQ(1, line("JMP foo ; back to foo", 103));
  EXPECT_EQ("JMP.B $7997, $0", text_of(core_[103]));
  EXPECT_EQ("", err_);
  EXPECT_EQ(0, line("   ", 5));

  std::string text = "DAT 1 ; note";
  // Without a program, given as nullptr, a line still assembles. The caller's text is then seen to
  // end where the comment began.
  DebugRequest request;
  assemble_line(assembler_, text.data(), 7, settings_, cells_, nullptr, request);
  EXPECT_STREQ("DAT 1 ", text.c_str());
}

TEST_F(AssembleLineTest, LabelAloneOnALineNamesTheNextInstruction) {
  // The label is typed at 20 but names the instruction written at 25. From 30 the distance is
  // therefore -5, stored as 7995; taking address 20 would give 7990.
  EXPECT_EQ(0, line("here", 20));
  EXPECT_EQ(1, line("DAT 1", 25));
  EXPECT_EQ(1, line("JMP here", 30));
  EXPECT_EQ("JMP.B $7995, $0", text_of(core_[30]));
  EXPECT_EQ("", err_);
}

TEST_F(AssembleLineTest, SymbolTextKeepsTheLineThatDefinedIt) {
  // The address takes the place of a line number here. The misplaced ROF is discovered at address
  // 9 but reported at 5, with the text of the line that holds it, even though another line was
  // assembled in between.
  EXPECT_EQ(0, line("e EQU ROF", 5));
  EXPECT_EQ(1, line("DAT 1 ; a line in between", 6));
  EXPECT_EQ(-1, line("DAT e", 9));
  EXPECT_EQ(error_at(5, "e EQU ROF", "Improper placement of 'ROF'"), err_);
}

TEST_F(AssembleLineTest, NameLinesChangeTheProgramGivenAndLabelsLastUntilTheNextFile) {
  EXPECT_EQ("Loaded", programs_[0].name);
  EXPECT_EQ(0, line(";name Edited", 0));
  EXPECT_EQ("Edited", programs_[0].name);
  EXPECT_EQ(1, line("mark DAT 1", 5));
  EXPECT_EQ(1, line("JMP mark", 6));
  // Assembling a file empties the symbol table, which the debugger's lines otherwise keep filling.
  ASSERT_EQ(0, assemble("DAT 0"));
  EXPECT_EQ(-1, line("JMP mark", 6));
  EXPECT_EQ(error_at(6, "JMP mark", "Undefined label or symbol: 'mark'"), err_);
}

TEST_F(AssembleLineTest, ReportsErrorsByAddress) {
  EXPECT_EQ(-1, line("MOV 0", 42));
  EXPECT_EQ(error_at(42, "MOV 0", "Incomplete operand at instruction 'MOV'"), err_);
  EXPECT_EQ(-1, line(", 1", 42));
  EXPECT_EQ(error_no_line("Unrecognized or improper placement of token: ','"), err_);
  // A refused line leaves its cell as it was, here the default instruction.
  EXPECT_EQ("DAT.F $0, $0", text_of(core_[42]));
}

// Directives typed alone write no cell but last for the following lines until another one changes
// them. request_ reports the state after the latest line.
TEST_F(AssembleLineTest, TraceDirectiveMarksLaterLines) {
  EXPECT_EQ(0, line(";trace", 0));
  EXPECT_EQ(1, line("DAT 1", 10));
  EXPECT_EQ(1, core_[10].debug_flags);
  EXPECT_TRUE(request_.trace);
  EXPECT_EQ(0, line(";trace off", 0));
  EXPECT_EQ(1, line("DAT 1", 11));
  EXPECT_EQ(0, core_[11].debug_flags);
  EXPECT_FALSE(request_.trace);
  EXPECT_EQ(0, line(";debug static", 0));
  EXPECT_TRUE(request_.directive);
  EXPECT_TRUE(request_.static_marks);
}

// Paths that end the program run through the binary.
TEST(AssemblerAbort, NinthDistinctDiagnosticEndsTheRun) {
  std::string dir = make_temp_dir();
  std::string source;
  std::string expected;
  for (int k = 1; k <= 9; ++k) {
    source += numbered("MOV ", k) + "\n";
    expected += error_at(k, numbered("MOV ", k), "Incomplete operand at instruction 'MOV'");
  }
  // No rounds are asked for, so the output comes from the assembly alone. This run ends without
  // the summary block, unlike the one with eight errors below.
  RunResult run = run_kraum({"-b", "-r", "0", write_file(dir, "nine.red", source)});
  EXPECT_EQ(3, run.status);
  EXPECT_EQ(expected + "\nToo many errors or warnings.\nProgram aborted.\n", run.err);

  // Eight distinct ones still end with the summary.
  std::string eight = source.substr(0, source.rfind("MOV 9"));
  run = run_kraum({"-b", "-r", "0", write_file(dir, "eight.red", eight)});
  EXPECT_EQ(3, run.status);
  EXPECT_NE(std::string::npos, run.err.find("Number of errors: 8\n"));
  EXPECT_EQ(std::string::npos, run.err.find("Too many"));
}

TEST(AssemblerAbort, EndlessLineIsReadToTheDiagnosticsLimit) {
  // /dev/zero never ends a line: each 7999-character piece draws the
  // line-length warning, and the ninth ends the run instead of reading forever.
  RunResult run = run_kraum({"-b", "-r", "1", "/dev/zero", source_path("warriors/imp.red")});
  EXPECT_EQ(3, run.status);
  std::string expected;
  for (int k = 1; k <= 9; ++k)
    expected += "Warning:\n        Line " + std::to_string(k) +
                " is longer than 7999 characters; its rest is read as the next line\n";
  EXPECT_EQ(expected + "\nToo many errors or warnings.\nProgram aborted.\n", run.err);
  EXPECT_EQ("", run.out);
}

TEST(AssemblerAbort, EndlessStreamOfShortLinesIsRefused) {
  // Short lines end one by one, so no line-length warning stops the reading:
  // a source this long is read only to a bound and refused, as an endless
  // pipe would be. The warrior after it on the command line is never reached.
  std::string endless;
  for (int k = 0; k < 1500000; ++k) endless += "DAT 0\n";
  RunResult run = run_kraum({"-b", "-r", "1", "-", source_path("warriors/imp.red")}, endless);
  EXPECT_EQ(3, run.status);
  EXPECT_NE(std::string::npos,
            run.err.find("Lines generated by the source exceed the limit 1000\n"));
  EXPECT_EQ("", run.out);
}

TEST(AssemblerAbort, NestedRepetitionOfLongTextsFitsInASmallAddressSpace) {
  // A sanitizer reserves a large range of addresses for its shadow memory, so such a build could
  // not even start under the cap.
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's shadow memory exceeds the cap";
  // Twenty continuation lines of 8000 characters, defined anew in every
  // repetition: refused with the generation limit under a 150 MB cap.
  std::string sum = "1";
  for (int k = 0; k < 3990; ++k) sum += "+1";
  std::string source = "i FOR 65535\nj FOR 65535\nx&i&j EQU " + sum + "\n";
  for (int k = 0; k < 20; ++k) source += " EQU " + sum + "\n";
  source += "ROF\nROF\n MOV 0, 1\n";
  const std::string dir = make_temp_dir();
  const std::string path = write_file(dir, "nested.red", source);
  // The shell sets the cap, in units of 1024 bytes, for itself and what it executes, leaving the
  // test process alone. The binary arrives as $0 and the source as $1, which avoids quoting paths
  // inside the script, and exec makes the program's exit status the one reported.
  RunResult run = run_program_with(
      "/bin/sh",
      {"-c", "ulimit -v 150000 && exec \"$0\" -b -r 0 \"$1\"", KRAUM_HEADLESS_PATH, path});
  EXPECT_EQ(3, run.status);
  EXPECT_NE(std::string::npos, run.err.find("Lines generated by the source exceed the limit 1000"));
}

TEST(AssemblerAbort, ExhaustedMemoryEndsWithMallocFails) {
  if (sanitized_build()) GTEST_SKIP() << "the sanitizer's shadow memory exceeds the cap";
  std::string dir = make_temp_dir();
  std::string lines;
  // Within the reading bound, but more than the capped address space holds.
  for (int k = 0; k < 300000; ++k) lines += "DAT 0\n";
  std::string path = write_file(dir, "huge.red", lines);
  RunResult run = run_program_with(
      "/bin/sh",
      {"-c", "ulimit -v 20000 && exec \"$0\" -b -r 0 \"$1\"", KRAUM_HEADLESS_PATH, path});
  // The exit status keeps only the low 8 bits, and -2 becomes 254.
  EXPECT_EQ(254, run.status);  // -2
  EXPECT_EQ("MALLOC() fails\nProgram aborted\n", run.err);
}

TEST(AssemblerAbort, BinaryFileGivesDiagnosticsNotACrash) {
  std::string dir = make_temp_dir();
  std::string bytes;
  for (int round = 0; round < 64; ++round) {
    // 37 is odd, so c * 37 modulo 256 takes each byte value once per round, and round shifts the
    // sequence: it begins 0, 37, 74 and next time 1, 38, 75. The file holds 16384 bytes with NULs
    // and newlines among them, the same on every run.
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>((c * 37 + round) & 0xFF);
  }
  RunResult run = run_kraum({"-b", "-r", "0", write_file(dir, "blob.bin", bytes)});
  // Status 3 is the regular end after errors; a crash would not give it.
  EXPECT_EQ(3, run.status);
  EXPECT_NE(std::string::npos, run.err.find("Error in line"));
}

}  // namespace
