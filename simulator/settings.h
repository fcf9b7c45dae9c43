// The one path from options to battle settings: the option table (letters,
// ranges, defaults, usage texts), a reader that fills a BattleSettings it is
// given, the checks and derivations every program applies before a battle,
// the KRAUM_THREADS check and the hand-out of P-space slots. The command
// line, kraum-hill, the match API and the Python module all go through it, so
// they accept the same settings and refuse the rest with the same messages.
//
// Messages are returned without the blank line the programs print before them
// and without a newline at their end. Nothing here prints, and nothing reads
// a global setting.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "assembler/eval.h"
#include "core/records.h"

// How an option takes its value. 0, 1 and 2 are all numbers and behave alike.
enum OptionKind : int {
  OPTION_NUMBER = 0,
  OPTION_NUMBER_1 = 1,
  OPTION_NUMBER_2 = 2,
  OPTION_SWITCH = 3,  // toggles between off and on each time it is read
  OPTION_TEXT = 4,    // takes a copy of the next parameter
};

// One row of the option table.
struct SettingsOption {
  char letter;
  // The setting it fills: a number, a switch or a text of a BattleSettings.
  std::variant<int32_t BattleSettings::*, bool BattleSettings::*, std::string BattleSettings::*>
      field;
  int32_t min;    // allowed range of a number
  int32_t max;
  int32_t value;  // the default before any option is read (-1 rounds, 0 distance
                  // and P-space size mean "derive it")
  OptionKind kind;
  const char* description;  // usage text; nullptr keeps the option off the usage screen
};

constexpr int SETTINGS_OPTION_COUNT = 20;

// The option table in search and usage order, with its defaults.
extern const std::array<SettingsOption, SETTINGS_OPTION_COUNT> SETTINGS_OPTIONS;

// Converts a text of decimal digits into value, saturating just above the
// 32-bit range so that an overlong number fails a range check instead of
// wrapping. False when a character is not a digit or the text is empty.
bool convert_digits(const char* text, int64_t* value);

// The row of letter, or nullptr when no option has it.
const SettingsOption* find_settings_option(char letter);

// "" when value lies in the range of option letter (a number option), else the
// command line's message: Option "-r" value must be in the range 0 - 2147483647.
std::string check_option_value(char letter, int64_t value);

// Reads options into the BattleSettings it is given. A text is written into
// the settings as soon as it is read; numbers and switches are kept until
// apply(), so that a reading failure leaves every number and switch of the
// settings untouched.
class OptionReader {
 public:
  explicit OptionReader(BattleSettings* target);

  // Toggles switch letter (an OPTION_SWITCH row).
  void toggle(char letter);
  // Reads the value text of number or text option letter. Returns "" or the
  // message: Bad argument for "-r" switch, or the range message.
  std::string take_value(char letter, const char* text);
  // Copies every number and switch read (or its default) into the settings.
  void apply() const;

 private:
  BattleSettings* target_;
  std::array<int32_t, SETTINGS_OPTION_COUNT> values_;
};

// Checks and derives settings as every program does before a battle of
// settings->warrior_count warriors: distance (0 is max_length), P-space size
// (0 is default_pspace_size), the -F text (fixed_position, keyed_positions),
// the rounds of a permutated battle without -r (rounds -1), and the score
// formula for 1 .. warrior_count survivors (it sets W and S of registers). Returns
// the messages in the order the command line prints them; none means the
// settings may be played. Later checks still run after a failed one, except
// that "No warrior file specified" ends the list.
std::vector<std::string> validate_settings(BattleSettings* settings, Registers& registers);

// The range checks of the number options a battle plays by (rounds, core
// size, cycles, processes, length, distance, P-space size) for settings not
// read through an OptionReader: "" or the first range message. The "derive
// it" defaults (rounds -1, distance 0, P-space size 0) pass.
std::string check_settings_ranges(const BattleSettings& settings);

// "" when text (KRAUM_THREADS, nullptr when unset) asks for a thread count the
// programs accept, else the message they refuse it with.
std::string check_thread_request(const char* text);

// Hands out P-space slots to contenders[0 .. count - 1], whose pspace_slot is
// PSPACE_NO_PIN or PSPACE_HAS_PIN (enter_program): each program without a PIN
// gets a slot of its own, programs with the same PIN share one, numbered from
// next_slot in warrior order. Sets each contender's result cell (last_result) to
// core_size - 1, as at the start of a run. Returns the next unused slot.
int32_t hand_out_pspace_slots(Contender* contenders, int32_t count, int32_t next_slot,
                              int32_t core_size);
