/*
 * Puts a source text into an anonymous in-memory file and has assemble_program read it by path,
 * turning a failure to store the text into a diagnostic and status 3.
 */
#include "simulator/match_source.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "simulator/match.h"

int assemble_source(const std::string& text, const BattleSettings& settings, Program* program,
                    std::vector<std::string>* diagnostics) {
  // The assembler reads files: the text becomes an anonymous one, read
  // through its /proc name.
  const int fd = memfd_create("kraum-source", MFD_CLOEXEC);
  if (fd < 0) {
    diagnostics->push_back(std::string("Error:\n        Unable to hold the source: ") +
                           std::strerror(errno));
    return 3;
  }
  size_t written = 0;
  // write may take only part of the text or be interrupted, so it is repeated from the first byte
  // not yet stored.
  while (written < text.size()) {
    const ssize_t got = ::write(fd, text.data() + written, text.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      diagnostics->push_back(std::string("Error:\n        Unable to hold the source: ") +
                             std::strerror(errno));
      ::close(fd);
      return 3;
    }
    written += static_cast<size_t>(got);
  }
  // The path works only while fd is open, so closing waits until assembly has returned.
  const int status = assemble_program("/proc/self/fd/" + std::to_string(fd), settings, program,
                                      diagnostics);
  ::close(fd);
  if (status == 0) program->file_name.clear();
  return status;
}
