// Runs a program as a child process for end-to-end tests.
#pragma once

#include <string>
#include <vector>

struct RunResult {
  int status = -1;  // exit status as the shell sees it (0 .. 255); -1 if it did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs program with args, feeding input on standard input, in directory cwd
// (the current one when empty).
RunResult run_program_with(const std::string& program, const std::vector<std::string>& args,
                           const std::string& input = "", const std::string& cwd = "");

// Runs the kraum-headless binary of this build.
RunResult run_kraum(const std::vector<std::string>& args, const std::string& input = "",
                    const std::string& cwd = "");

// A fresh empty directory for one test's files; removed at program exit.
std::string make_temp_dir();

// Writes text into dir/name and returns the full path.
std::string write_file(const std::string& dir, const std::string& name, const std::string& text);

// Path of a file in the source tree, such as "warriors/imp.red".
std::string source_path(const std::string& relative);

// Whether this build runs under AddressSanitizer, whose shadow memory does not
// fit the address-space caps some tests set.
constexpr bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}
