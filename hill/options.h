// kraum-hill's command line: its own options, and kraum-headless's settings
// options read and checked on the engine's settings path (simulator/settings.h).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hill/pairs.h"
#include "hill/standings.h"

struct HillOptions {
  bool merge = false;  // "merge FILES...": join results files and print
  HillSettings settings;
  std::vector<std::string> warriors;  // files and directories to rank
  std::vector<std::string> against;   // --against: the benchmark set (empty: round robin)
  std::vector<std::string> merge_files;
  std::string results_path;  // --results
  int shard = 0;             // --shard shard/shards; 0 when not given
  int shards = 0;
  bool strict = false;  // stop at the first warrior that fails
  bool replay = false;  // print the kraum-headless command of every pair instead of playing
  bool help = false;     // --help, -h: the usage on standard output
  bool version = false;  // --version
  OutputRequest output;
};

// Reads argv (argv[0] is the program name). Returns 0, or 2 after the usage
// screen (once) and the messages on standard error.
int read_hill_options(int argc, char** argv, HillOptions* options);

// The hill's own check of settings already validated for one pair's battle
// (simulator/settings.h): "" or its message. kraum-hill and the Python module
// both make it.
std::string check_hill_settings(const HillSettings& settings);

// The usage screen, on standard error.
void print_hill_usage(std::FILE* stream);
