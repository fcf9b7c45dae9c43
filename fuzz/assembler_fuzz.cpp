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
// edit command does.
void assemble_lines(const std::string& source, uint8_t selector) {
  std::vector<Instruction> core(static_cast<size_t>(settings.core_size));
  state.core.wide = core.data();
  int32_t address = selector % settings.core_size;
  size_t start = 0;
  while (start <= source.size()) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    std::string line = source.substr(start, end - start);
    DebugRequest request;
    int written = assemble_line(line.data(), address, request);
    apply_debug_request(request);
    if (written > 0) address = (address + written) % settings.core_size;
    start = end + 1;
  }
  state.core = CoreCells();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  reset_records();
  reset_assembler();
  clear_registers();
  settings.icws88 = (options & 1) != 0;
  settings.verbose = (options & 2) != 0;
  settings.brief = (options & 4) != 0;
  settings.max_length = (options & 8) != 0 ? 1000 : 100;
  settings.core_size = (options & 16) != 0 ? 55440 : 8000;
  settings.warrior_count = 1;
  try {
    if ((options & 0x60) == 0x60) {
      assemble_lines(std::string(reinterpret_cast<const char*>(data + 1), size - 1), options);
    } else {
      assemble_file(write_scratch_file(data + 1, size - 1).c_str(), 0);
    }
  } catch (const ProgramExit&) {
    state.core = CoreCells();  // the limit of distinct diagnostics ended the "run"
  }
  reset_records();
  reset_assembler();
  return 0;
}
