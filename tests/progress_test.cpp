// The progress line of long battles: its text, and the real program on a
// pseudo-terminal and with standard error in a file.
#include "display/progress.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "tests/run_binary.h"

TEST(ProgressText, RoundsElapsedAndEstimate) {
  struct Case {
    int64_t done, rounds, elapsed_ms;
    const char* text;
  };
  const Case cases[] = {
      {0, 1000, 1500, "Round 1 of 1000, 0:01 elapsed"},
      {250, 1000, 3000, "Round 251 of 1000, 0:03 elapsed, about 0:09 left"},
      {999, 1000, 61000, "Round 1000 of 1000, 1:01 elapsed, about 0:01 left"},
      {1, 2147483647, 3600000, "Round 2 of 2147483647, 1:00:00 elapsed, about "
                               "2147483646:00:00 left"},
      {1000, 1000, 5000, "Round 1000 of 1000, 0:05 elapsed, about 0:00 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(progress_text(c.done, c.rounds, c.elapsed_ms), c.text);
  }
}

namespace {

// A battle of two imps: every round runs all its cycles, three seconds or so in all.
std::vector<std::string> long_battle() {
  const std::string imp = source_path("warriors/imp.red");
  return {"-b", "-r", "2000", "-c", "200000", imp, imp};
}
const std::string LONG_BATTLE_RESULTS =
    "Tiptoe by kraum team scores 2000\nTiptoe by kraum team scores 2000\nResults: 0 0 2000\n";

// Runs kraum-headless with both outputs on a pseudo-terminal and returns all
// it wrote there (with the terminal's newline translation). With interrupt
// set, Ctrl-C is typed once the progress line shows, and q at the debugger's
// prompt.
std::string run_on_terminal(const std::vector<std::string>& args, int* status,
                            bool interrupt = false) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child == 0) {
    std::vector<char*> argv;
    std::string program = KRAUM_HEADLESS_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    setenv("KRAUM_THREADS", "1", 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  std::string seen;
  if (child < 0) return seen;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      seen.append(buffer, static_cast<size_t>(got));
      if (interrupt && seen.find("\rRound ") != std::string::npos) {
        interrupt = false;
        const char ctrl_c = '\003';
        if (write(master, &ctrl_c, 1) != 1) break;
      }
      if (!interrupt && seen.find("(cdb) ") != std::string::npos &&
          seen.find("(cdb) q") == std::string::npos) {
        if (write(master, "q\n", 2) != 2) break;
      }
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the child has closed the terminal
    }
  }
  close(master);
  int wait_status = 0;
  waitpid(child, &wait_status, 0);
  *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return seen;
}

std::string without_carriage_returns_before_newlines(std::string text) {
  for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
  return text;
}

}  // namespace

TEST(ProgressLine, ShownOnATerminalAndErasedBeforeTheResults) {
  int status = -1;
  const std::string seen = run_on_terminal(long_battle(), &status);
  EXPECT_EQ(status, 0);
  const size_t first = seen.find("\rRound ");
  ASSERT_NE(first, std::string::npos) << seen;
  EXPECT_NE(seen.find(" of 2000, 0:01 elapsed, about "), std::string::npos) << seen;
  // The last line drawn is erased, and the results follow the erasure alone.
  const std::string erase = "\r\033[K";
  const size_t last_erase = seen.rfind(erase);
  ASSERT_NE(last_erase, std::string::npos);
  EXPECT_GT(last_erase, seen.rfind("\rRound "));
  EXPECT_EQ(without_carriage_returns_before_newlines(seen.substr(last_erase + erase.size())),
            LONG_BATTLE_RESULTS);
}

TEST(ProgressLine, NeverInAFileOrAPipe) {
  setenv("KRAUM_THREADS", "1", 1);
  const RunResult plain = run_kraum(long_battle());
  unsetenv("KRAUM_THREADS");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, LONG_BATTLE_RESULTS);
  EXPECT_EQ(plain.err, "");
}

TEST(ProgressLine, ErasedWhenTheDebuggerTakesOver) {
  int status = -1;
  const std::string seen = run_on_terminal(long_battle(), &status, true);
  EXPECT_EQ(status, 4);  // quit from the debugger
  const size_t prompt = seen.find("(cdb) ");
  ASSERT_NE(prompt, std::string::npos) << seen;
  // The debugger's first output follows the erasure of the last line drawn.
  const std::string before = seen.substr(0, prompt);
  const size_t last_line = before.rfind("\rRound ");
  ASSERT_NE(last_line, std::string::npos) << seen;
  const size_t erased = before.find("\r\033[K", last_line + 1);
  ASSERT_NE(erased, std::string::npos) << seen;
  const std::string after = before.substr(erased + 4);
  EXPECT_EQ(after.find("Round"), std::string::npos) << seen;
  EXPECT_NE(after.find("MOV.I  $     0, $     1"), std::string::npos) << seen;  // the imp, listed
  EXPECT_EQ(seen.find("\rRound ", prompt), std::string::npos) << seen;
}
