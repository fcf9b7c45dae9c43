/*
 * Runs a program with its standard streams tied to files in a new temporary directory, and reads
 * its output back once it has ended. With files instead of pipes, the parent can wait first
 * without a full pipe blocking the child. The directories share one root, created at first use and
 * removed at exit.
 */
#include "tests/run_binary.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string read_all(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TempRoot {
  std::string path;
  TempRoot() {
    char pattern[] = "/tmp/kraum_test_XXXXXX";
    const char* made = mkdtemp(pattern);
    path = made ? made : "/tmp";
  }
  ~TempRoot() {
    std::error_code ignored;
    // The path is /tmp itself when mkdtemp failed, and that must not be deleted.
    if (path != "/tmp") std::filesystem::remove_all(path, ignored);
  }
};

TempRoot& temp_root() {
  static TempRoot root;
  return root;
}

}  // namespace

std::string make_temp_dir() {
  static int counter = 0;
  std::string dir = temp_root().path + "/d" + std::to_string(counter++);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string write_file(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name;
  // The temporary stream closes at the end of this statement, so the text is written before the
  // path is returned.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

std::string source_path(const std::string& relative) {
  return std::string(KRAUM_SOURCE_DIR) + "/" + relative;
}

RunResult run_program_with(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input, const std::string& cwd) {
  std::string dir = make_temp_dir();
  std::string in_path = write_file(dir, "stdin", input);
  std::string out_path = dir + "/stdout";
  std::string err_path = dir + "/stderr";

  RunResult result;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // _exit skips static destructors; with exit, a failing child would remove the temporary root
    // its parent still uses.
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A relative program path is looked up from cwd, since this precedes execv.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // A failed fork or a child killed by a signal leaves the status at -1.
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  result.out = read_all(out_path);
  result.err = read_all(err_path);
  return result;
}

RunResult run_kraum(const std::vector<std::string>& args, const std::string& input,
                    const std::string& cwd) {
  return run_program_with(KRAUM_HEADLESS_PATH, args, input, cwd);
}
