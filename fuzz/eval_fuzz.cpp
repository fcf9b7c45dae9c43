// Fuzz target: the expression evaluator on any text, with registers preset
// from the input. The value must be settled for every non-negative status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "assembler/eval.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  install_fuzz_exit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader reader(data, size);
  Registers registers;
  const int preset = reader.byte() % 4;
  for (int n = 0; n < preset; ++n) {
    const char letter = static_cast<char>('A' + reader.byte() % 26);
    set_register(registers, letter, static_cast<int32_t>(reader.word() | reader.word() << 16));
  }
  std::string text(reinterpret_cast<const char*>(reader.rest()), reader.left());
  int32_t value = 0;
  const EvalStatus status = eval_expression(registers, text.c_str(), &value);
  switch (status) {
    case EVAL_OK:
    case EVAL_OVERFLOW:
    case EVAL_BAD:
    case EVAL_DIV_ZERO:
      break;
    default:
      std::abort();  // a status outside the four
  }
  return 0;
}
