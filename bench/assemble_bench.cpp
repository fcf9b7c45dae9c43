// Time to assemble one warrior file of typical size: a hundred instructions
// with labels, EQU constants, comments and an ;assert.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "assembler/asm.h"
#include "core/records.h"

namespace {

// The shapes the body lines rotate through: opcodes, modes and label references.
constexpr const char* SHAPES[] = {
    "MOV.I  @l%02d,   <l%02d+%d    ; move a cell along",
    "ADD.AB #step*%d, l%02d+%d",
    "SPL    l%02d,    }l%02d-%d",
    "DJN.B  l%02d,    #%d+l%02d",
    "SEQ.I  *l%02d,   {l%02d+%d",
    "JMZ.F  l%02d,    >l%02d-%d",
    "SUB.BA #%d,     l%02d",
    "DAT.F  #l%02d,   #l%02d*%d",
};

// One line of the body.
std::string body_line(int i) {
  char text[160];
  // Both operands stay in 0..95, so each reference names a label that warrior_text's 97 lines (l00
  // to l96) define. For i = 10, a is 70, b is 135 % 96 = 39 and n is 2.
  int a = (i * 7) % 96;
  int b = (i * 13 + 5) % 96;
  int n = i % 9 + 1;
  // The arguments must follow the order of the conversions in each shape: 1, 3 and 6 put a plain
  // number before a label, the others take label, label, number. A changed shape needs its case
  // checked here too.
  switch (i % 8) {
    case 1: snprintf(text, sizeof text, SHAPES[1], n, a, n); break;
    case 3: snprintf(text, sizeof text, SHAPES[3], a, n, b); break;
    case 6: snprintf(text, sizeof text, SHAPES[6], n, a); break;
    default: snprintf(text, sizeof text, SHAPES[i % 8], a, b, n); break;
  }
  // Room for the 8-character label column, the longest text (159), the newline and the NUL, so the
  // newline is never cut off.
  char line[200];
  snprintf(line, sizeof line, "l%02d     %s\n", i, text);
  return line;
}

std::string warrior_text() {
  std::string text =
      ";redcode-94\n"
      ";name Benchmark Body\n"
      ";author kraum team\n"
      ";assert CORESIZE == 8000 && MAXLENGTH >= 100\n"
      "step    EQU    3044\n"
      "gap     EQU    (step/2)\n"
      "        ORG    l10\n";
  // These 97 lines and the DAT, JMP and MOV below make the 100 instructions BM_AssembleFile checks
  // for; ORG and END add none.
  for (int i = 0; i < 97; ++i) text += body_line(i);
  text +=
      "ptr     DAT.F  #0,      #gap\n"
      "        JMP    l00\n"
      "        MOV.I  ptr,     @ptr\n"
      "        END\n";
  return text;
}

// The warrior as a file in a fresh temporary directory.
std::string write_warrior() {
  // A writable array, since mkdtemp replaces the X's in place.
  char dir[] = "/tmp/kraum_bench_XXXXXX";
  if (mkdtemp(dir) == nullptr) return "";
  std::string path = std::string(dir) + "/body.red";
  FILE* file = fopen(path.c_str(), "w");
  if (file == nullptr) return "";
  fputs(warrior_text().c_str(), file);
  fclose(file);
  return path;
}

void BM_AssembleFile(benchmark::State& bench_state) {
  BattleSettings rules;
  rules.brief = true;
  rules.warrior_count = 1;
  std::string path = write_warrior();
  if (path.empty()) {
    bench_state.SkipWithError("cannot write the warrior file");
    return;
  }
  Program program;
  int status = 0;
  // One assembler for every iteration, as a caller assembling many files keeps one.
  Registers registers;
  Assembler assembler(registers);
  for (auto _ : bench_state) {
    status = assemble_file(assembler, path.c_str(), rules, program);
    benchmark::DoNotOptimize(status);
  }
  if (status != 0 || program.length != 100)
    bench_state.SkipWithError("the benchmark warrior does not assemble");
  bench_state.counters["instructions"] = program.length;
  remove(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
}
BENCHMARK(BM_AssembleFile)->Unit(benchmark::kMicrosecond);

}  // namespace
