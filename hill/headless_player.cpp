/*
 * Plays a pair in a child process whose standard output goes to a pipe and whose standard error
 * goes to a temporary file. play drains the pipe with read_fd before it waits, because a child
 * blocked on a full pipe would not exit. The output counts as a result only if the child exits
 * with 0 and parse_koth_counts finds numbers that add up to the rounds.
 */
#include "hill/headless_player.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

// Past 64 KiB it goes on reading but drops the data, so that the writer is not held up. A read
// error ends the text like end of file.
std::string read_fd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (text.size() < 65536) text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace

std::string warrior_argument(const std::string& file) {
  return !file.empty() && file[0] == '-' ? "./" + file : file;
}

bool parse_koth_counts(const std::string& text, int32_t rounds, PairCounts* counts) {
  long long wins_first = 0, ties_first = 0, wins_second = 0, ties_second = 0;
  int used = 0;
  // %n is not counted among the four conversions; it gives the characters used, so extra text
  // after the second line fails the comparison. "150 20\n80 20\n" uses all its 13.
  if (std::sscanf(text.c_str(), "%lld %lld\n%lld %lld\n%n", &wins_first, &ties_first, &wins_second,
                  &ties_second, &used) != 4 ||
      static_cast<size_t>(used) != text.size())
    return false;
  // Each warrior's line repeats the ties, but they count once: 150 + 80 + 20 makes 250 rounds.
  if (ties_first != ties_second || wins_first < 0 || wins_second < 0 || ties_first < 0 ||
      wins_first + wins_second + ties_first != rounds)
    return false;
  counts->wins_first = static_cast<int32_t>(wins_first);
  counts->wins_second = static_cast<int32_t>(wins_second);
  counts->ties = static_cast<int32_t>(ties_first);
  return true;
}

bool HeadlessPlayer::play(const Entrant& first, const Entrant& second,
                          const std::string& position_text, PairCounts* counts,
                          std::string* error) {
  std::vector<std::string> args = headless_arguments(settings_, position_text);
  args.insert(args.begin(), program_);
  args.push_back(warrior_argument(first.file));
  args.push_back(warrior_argument(second.file));
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not change from here until the spawn.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The hill's own threads are the parallelism: each battle plays on one.
  std::vector<std::string> env_texts = {"KRAUM_THREADS=1"};
  // An inherited KRAUM_THREADS is dropped, as a second entry of that name would leave open which
  // one the child sees.
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, "KRAUM_THREADS=", 14) != 0) env_texts.push_back(*e);
  std::vector<char*> envp;
  for (std::string& text : env_texts) envp.push_back(text.data());
  envp.push_back(nullptr);

  int out_pipe[2];
  // O_CLOEXEC keeps this pipe out of children started by other threads; a stray copy of the write
  // end would delay end of file. The copy made by dup2 does not carry the flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) {
    *error = std::string("Cannot start kraum-headless: ") + std::strerror(errno);
    return false;
  }
  FILE* err_file = std::tmpfile();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  if (err_file != nullptr) posix_spawn_file_actions_adddup2(&actions, fileno(err_file), 2);
  // A process group of its own keeps the terminal's Ctrl-C, meant for the
  // hill, from sending the battle into its debugger; the pair finishes.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv.data(),
                                  envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before read_fd, which would otherwise wait for an end of file
  // that cannot come.
  close(out_pipe[1]);
  if (spawned != 0) {
    close(out_pipe[0]);
    if (err_file != nullptr) std::fclose(err_file);
    *error = "Cannot run \"" + program_ + "\": " + std::strerror(spawned);
    return false;
  }
  const std::string out = read_fd(out_pipe[0]);
  close(out_pipe[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::string err;
  if (err_file != nullptr) {
    // The child's descriptor shares its file offset with this one, which therefore stands after
    // the child's last output.
    std::rewind(err_file);
    err = read_fd(fileno(err_file));
    std::fclose(err_file);
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      parse_koth_counts(out, settings_.rounds, counts))
    return true;
  *error = "kraum-headless failed on \"" + first.file + "\" against \"" + second.file + "\"";
  if (!err.empty()) *error += ":\n" + err;
  return false;
}
