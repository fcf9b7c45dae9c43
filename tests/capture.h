// In-process capture of the standard streams, and text helpers for checking
// what the program printed.
#pragma once

#include <functional>
#include <string>

// Runs action with file descriptor fd (1 or 2) writing into a temporary file;
// returns what action wrote there.
std::string capture_fd(int fd, const std::function<void()>& action);

// Runs action with standard input reading input.
void with_stdin(const std::string& input, const std::function<void()>& action);

// How often part occurs in text (overlapping occurrences count).
int count_of(const std::string& text, const std::string& part);

// What follows the usage screen in err (all of err when there is none).
std::string messages_after_usage(const std::string& err);
