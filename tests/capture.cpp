/*
 * Points a standard descriptor at a file with dup2, runs the callback in this process and puts the
 * saved duplicate back. Output capture flushes the stream before each switch, and input
 * redirection clears the stream's flags, because stdio keeps state above the descriptor. The text
 * helpers search what was printed.
 */
#include "tests/capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "tests/run_binary.h"

namespace {

std::string read_fd_file(std::FILE* file) {
  std::string text;
  std::rewind(file);
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

}  // namespace

std::string capture_fd(int fd, const std::function<void()>& action) {
  std::FILE* stream = fd == 1 ? stdout : stderr;
  std::FILE* capture = std::tmpfile();
  if (capture == nullptr) return "";
  std::fflush(stream);
  const int saved = dup(fd);
  dup2(fileno(capture), fd);
  action();
  // After the switch back, this buffered text would go to the restored stream instead.
  std::fflush(stream);
  dup2(saved, fd);
  close(saved);
  std::string text = read_fd_file(capture);
  std::fclose(capture);
  return text;
}

void with_stdin(const std::string& input, const std::function<void()>& action) {
  const std::string path = write_file(make_temp_dir(), "stdin", input);
  const int saved = dup(0);
  const int fd = open(path.c_str(), O_RDONLY);
  dup2(fd, 0);
  close(fd);
  std::clearerr(stdin);
  action();
  dup2(saved, 0);
  close(saved);
  std::clearerr(stdin);
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  // Advances by one, so "aa" counts twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string messages_after_usage(const std::string& err) {
  const std::string usage_end = "Read options from file $\n";  // the usage screen's last entry
  const size_t at = err.find(usage_end);
  return at == std::string::npos ? err : err.substr(at + usage_end.size());
}
