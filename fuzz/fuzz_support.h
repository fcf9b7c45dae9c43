// Shared pieces of the libFuzzer targets: a way out of exit_program that
// returns to the target, a scratch file for inputs that must come from a file,
// and a reader of fuzzer bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Thrown by the exit query the targets install: every exit_program call (too
// many diagnostics, memory exhausted) unwinds back into the target, running
// the destructors on the way, instead of ending the fuzzer. An internal error
// does not come here: fuzz builds abort on it, so the fuzzer reports it.
struct ProgramExit {};

// Installs the throwing exit query. Call once, from LLVMFuzzerInitialize.
void install_fuzz_exit();

// Sends standard input from /dev/null, so that a "-" file or "-@ -" reads
// nothing instead of waiting.
void detach_stdin();

// Writes data into a scratch file of this process (removed at exit) and
// returns its path.
const std::string& write_scratch_file(const uint8_t* data, size_t size);

// Takes values off the front of the fuzzer's bytes; zeros once they run out.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint32_t word() {
    uint32_t low = byte();
    return low | static_cast<uint32_t>(byte()) << 8;
  }
  // A number in lo .. hi.
  int32_t in_range(int32_t lo, int32_t hi) {
    uint32_t span = static_cast<uint32_t>(hi - lo) + 1;
    uint32_t raw = word() | static_cast<uint32_t>(word()) << 16;
    return lo + static_cast<int32_t>(raw % span);
  }
  size_t left() const { return size_ - pos_; }
  const uint8_t* rest() const { return data_ + pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};
