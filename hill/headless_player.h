// Plays a pair by running kraum-headless on the two warriors' files with the
// pair's replay arguments, one process per pair.
#pragma once

#include <string>

#include "hill/pairs.h"

class HeadlessPlayer : public PairPlayer {
 public:
  // program: the kraum-headless to run.
  HeadlessPlayer(std::string program, const HillSettings& settings)
      : program_(std::move(program)), settings_(settings) {}
  bool play(const Entrant& first, const Entrant& second, const std::string& position_text,
            PairCounts* counts, std::string* error) override;

 private:
  std::string program_;
  const HillSettings& settings_;
};

// A file name as a warrior entry of kraum-headless: one that starts with '-'
// would be read as an option, so it gains "./".
std::string warrior_argument(const std::string& file);

// Reads kraum-headless's KotH lines for two warriors into counts; false when
// they are not two lines of two counts with equal ties adding up to rounds.
bool parse_koth_counts(const std::string& text, int32_t rounds, PairCounts* counts);
