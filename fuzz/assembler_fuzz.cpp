// Fuzz target: warrior source text through assemble_file, and through
// assemble_line as the debugger's editing commands use it. Any outcome is fine
// but a crash, a sanitizer report, an internal error ("Error in asm"), a hang
// or blown memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "assembler/asm.h"
#include "assembler/eval.h"
#include "core/records.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  install_fuzz_exit();
  detach_stdin();
  return 0;
}

namespace {

// Every line of the source assembled into a small core, as the debugger's
// edit command does after the warriors were assembled (which starts its
// symbols afresh).
void assemble_lines(Assembler& assembler, const std::string& source, uint8_t selector,
                    const BattleSettings& rules) {
  Program named;
  std::vector<std::string> ignored;
  assemble_text(assembler, "DAT 0", "", rules, named, &ignored);
  std::vector<Instruction> core(static_cast<size_t>(rules.core_size));
  CoreCells cells;
  cells.wide = core.data();
  BattleState battle;
  int32_t address = selector % rules.core_size;
  size_t start = 0;
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(start, end - start);
    DebugRequest request;
    int written = assemble_line(assembler, line.data(), address, rules, cells, &named, request);
    apply_debug_request(battle, request);
    if (written > 0) address = (address + written) % rules.core_size;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  Registers registers;
  Assembler assembler(registers);
  BattleSettings rules;
  rules.icws88 = (options & 1) != 0;
  rules.verbose = (options & 2) != 0;
  rules.brief = (options & 4) != 0;
  rules.max_length = (options & 8) != 0 ? 1000 : 100;
  rules.core_size = (options & 16) != 0 ? 55440 : 8000;
  rules.warrior_count = 1;
  try {
    if ((options & 0x60) == 0x60) {
      assemble_lines(assembler, std::string(reinterpret_cast<const char*>(data + 1), size - 1),
                     options, rules);
    } else {
      Program program;
      assemble_file(assembler, write_scratch_file(data + 1, size - 1).c_str(), rules, program);
    }
  } catch (const ProgramExit&) {
    // The limit of distinct diagnostics ended the "run".
  }
  return 0;
}
