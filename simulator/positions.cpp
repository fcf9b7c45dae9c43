/*
 * Decides where warriors start each round and, in permutated battles, who moves first.
 * seed_positions sets the generator state once; place_warriors then draws from that state and
 * stores the next one, so the number and order of draws shape the rounds that follow. Warrior 0
 * stands at cell 0. A second warrior takes one draw, while larger battles try random places and
 * fall back on a spread that cannot clash. plan_round works a round out ahead, follow_plan writes
 * such a plan into a battle, and undo_draw returns a permutation entry to the table.
 */
#include "simulator/positions.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "core/records.h"
#include "simulator/battle_state.h"

namespace {

constexpr int RC5_ROUNDS = 12;
constexpr int RC5_TABLE_WORDS = 2 * (RC5_ROUNDS + 1);  // 26
// The expanded table is stored in the generator, so both sizes must change together.
static_assert(RC5_TABLE_WORDS == PositionGenerator::TABLE_WORDS);
constexpr int RC5_KEY_BYTES = 8;
constexpr uint32_t RC5_P = 0xB7E15163u;
constexpr uint32_t RC5_Q = 0x9E3779B9u;

// Limits for place_warriors_random. Each backtrack is used up by 21 clashes, 20 retries and the
// one that goes back, so 4 * 21 = 84 clashes are tolerated and the 85th gives up.
constexpr int RANDOM_RETRIES = 20;
constexpr int RANDOM_BACKTRACKS = 4;

uint32_t rotate_left(uint32_t x, uint32_t count) {
  // Only the low five bits count, so 35 rotates by 3. Zero is handled apart because shifting a
  // 32-bit value by 32 is undefined.
  count &= 31;
  return count == 0 ? x : (x << count) | (x >> (32 - count));
}

// RC5 key schedule for an 8-byte key given as two little-endian words.
void expand_key(const uint8_t key[RC5_KEY_BYTES], uint32_t table[RC5_TABLE_WORDS]) {
  uint32_t words[2] = {};
  // Runs from the last byte down, so key[0] ends in the low byte of words[0] and key[7] in the
  // high byte of words[1].
  for (int j = RC5_KEY_BYTES - 1; j >= 0; --j) words[j / 4] = (words[j / 4] << 8) | key[j];
  table[0] = RC5_P;
  for (int i = 1; i < RC5_TABLE_WORDS; ++i) table[i] = table[i - 1] + RC5_Q;
  uint32_t a = 0;
  uint32_t b = 0;
  int i = 0;
  int j = 0;
  // 78 steps pass over the 26 table words three times and over the two key words 39 times each.
  // The second line of each step uses the a just computed, so the two cannot be swapped.
  for (int step = 0; step < 3 * RC5_TABLE_WORDS; ++step) {
    a = table[i] = rotate_left(table[i] + a + b, 3);
    b = words[j] = rotate_left(words[j] + a + b, a + b);
    i = (i + 1) % RC5_TABLE_WORDS;
    j = (j + 1) % 2;
  }
}

// Encrypts the block (first, second) in place with RC5_ROUNDS rounds.
void encrypt_block(const uint32_t table[RC5_TABLE_WORDS], uint32_t* first, uint32_t* second) {
  uint32_t a = *first + table[0];
  uint32_t b = *second + table[1];
  for (int round = 1; round <= RC5_ROUNDS; ++round) {
    // The rotation count is the other half of the block, and the next line already uses the new a.
    // The rounds use table words 2 to 25; words 0 and 1 were added before the loop.
    a = rotate_left(a ^ b, b) + table[2 * round];
    b = rotate_left(b ^ a, a) + table[2 * round + 1];
  }
  *first = a;
  *second = b;
}

// The key bytes are the -F text folded onto eight bytes with exclusive-or.
void build_key_table(const std::string& text, PositionGenerator& generator) {
  uint8_t key[RC5_KEY_BYTES] = {};
  // The ninth character lands on the first byte again, and a text shorter than eight leaves the
  // remaining bytes zero.
  for (size_t n = 0; n < text.size(); ++n) key[n % RC5_KEY_BYTES] ^= static_cast<uint8_t>(text[n]);
  expand_key(key, generator.table);
  generator.ready = true;
}

// Encrypts the block (0, counter) and keeps the second half without its top bit, giving 0 ..
// 2147483647. The table is built on the first call only, so later calls do not read the text
// again. Since the counter moves with each call, an extra draw shifts all later ones.
int32_t next_keyed_random(const std::string& text, PositionGenerator& generator) {
  if (!generator.ready) build_key_table(text, generator);
  uint32_t first = 0;
  uint32_t second = generator.counter++;
  encrypt_block(generator.table, &first, &second);
  return static_cast<int32_t>(second & 0x7FFFFFFFu);
}

// The number of places that keep min_distance from warrior 0 on both sides of the circular core.
// With core 8000 and distance 100 it is 7801, for positions 100 to 7900. Callers take remainders
// by it, so it must not be zero.
int32_t spread_of_core(const BattleSettings& rules) {
  return rules.core_size + 1 - 2 * rules.min_distance;
}

// Ignores the wrap round the core. That is enough for warriors 1 and up: the way past cell 0 is at
// least twice the distance, because each keeps min_distance from that cell.
int32_t distance_between(int32_t x, int32_t y) { return x > y ? x - y : y - x; }

}  // namespace

int32_t next_random(Battle& battle, int32_t x) {
  if (battle.settings.keyed_positions)
    return next_keyed_random(battle.settings.fixed_position_text, battle.positions);
  // Schrage's method keeps 16807 * x mod (2^31 - 1) inside 32 bits.
  int32_t q = x / 127773;
  int32_t r = x - q * 127773;
  int32_t y = 16807 * r - 2836 * q;
  // For x = 127773, q is 1 and r is 0, so y is -2836 and becomes 2147480811, which is 16807 *
  // 127773. A negative x also comes out non-negative here, while 0 stays 0.
  if (y < 0) y += 2147483647;
  return y;
}

int32_t code_checksum(const Battle& battle) {
  uint32_t sum = 0;
  uint32_t index = 0;
  for (int w = 0; w < battle.settings.warrior_count; ++w) {
    const Program& program = *battle.contenders[w].program;
    for (int32_t n = 0; n < program.length; ++n, ++index) {
      const Instruction& cell = program.code[static_cast<size_t>(n)];
      // index runs on across programs, so each field of each cell gets its own mask and the sum
      // depends on the order of the code as well as its content. Unsigned arithmetic lets it wrap.
      uint32_t c = 5 * index;
      sum += (cell.op_mod ^ c) + (cell.a_mode ^ (c + 1)) + (cell.b_mode ^ (c + 2)) +
             (static_cast<uint32_t>(cell.a_value) ^ (c + 3)) +
             (static_cast<uint32_t>(cell.b_value) ^ (c + 4));
    }
  }
  return static_cast<int32_t>(sum);
}

// Places warriors one by one and tests each against the earlier ones. Here the draw comes before
// its use, so the remainder is not negative even after a negative first seed.
int place_warriors_random(Battle& battle) {
  const int32_t distance = battle.settings.min_distance;
  const int32_t spread = spread_of_core(battle.settings);
  int retries = RANDOM_RETRIES;
  int backtracks = RANDOM_BACKTRACKS;
  for (int i = 1; i < battle.settings.warrior_count;) {
    battle.state.seed = next_random(battle, battle.state.seed);
    battle.state.queues[i].position = distance + battle.state.seed % spread;
    int conflict = 0;
    // Starts at 1 because the range of the draw already keeps clear of warrior 0. That also leaves
    // 0 free to mean "no conflict".
    for (int j = 1; j < i; ++j) {
      if (distance_between(battle.state.queues[i].position, battle.state.queues[j].position) < distance) {
        conflict = j;
        break;
      }
    }
    if (conflict == 0) {
      ++i;
      continue;
    }
    if (backtracks == 0) return 1;
    if (retries > 0) {
      --retries;
    } else {
      retries = RANDOM_RETRIES;
      --backtracks;
      // Goes back to the warrior that was hit, so it and those after it are drawn again: if
      // warrior 5 clashes with 2, then 2, 3 and 4 move too.
      i = conflict;
    }
  }
  return 0;
}

// Draws sorted offsets in the room left once each warrior's distance is set aside, then adds the
// distances back. With core 8000, three warriors and distance 100 the offsets lie in 0 .. 7700;
// two equal offsets of 50 become positions 150 and 250. It takes 2 * (count - 1) draws and
// overwrites whatever a failed random placement left.
void place_warriors_spread(Battle& battle) {
  const int32_t distance = battle.settings.min_distance;
  const int count = battle.settings.warrior_count;
  const int32_t free_cells = battle.settings.core_size + 1 - count * distance;
  // Sorted offsets into the free room, kept in warriors 1 .. n + 1.
  for (int n = 0; n + 2 <= count; ++n) {
    battle.state.seed = next_random(battle, battle.state.seed);
    int32_t offset = battle.state.seed % free_cells;
    int k = n + 1;
    // Insertion sort: larger or equal offsets move up one warrior to make room for the new one.
    while (k > 1 && battle.state.queues[k - 1].position >= offset) {
      battle.state.queues[k].position = battle.state.queues[k - 1].position;
      --k;
    }
    battle.state.queues[k].position = offset;
  }
  for (int k = 1; k < count; ++k) battle.state.queues[k].position += k * distance;
  // Shuffles the positions, since so far they rise with the warrior number. The last pass can only
  // swap a warrior with itself but still uses a draw.
  for (int j = 1; j < count; ++j) {
    battle.state.seed = next_random(battle, battle.state.seed);
    int k = j + battle.state.seed % (count - j);
    int32_t swap = battle.state.queues[j].position;
    battle.state.queues[j].position = battle.state.queues[k].position;
    battle.state.queues[k].position = swap;
  }
}


bool allocate_permutation_table(Battle& battle) {
  free_permutation_table(battle);
  const BattleSettings& rules = battle.settings;
  if (!rules.permutate || rules.warrior_count != 2) return true;
  const int64_t spread = int64_t{rules.core_size} + 1 - 2 * int64_t{rules.min_distance};
  // One entry for each pair of position and first mover: core 8000 and distance 100 give 7801 * 2
  // = 15602. The 64-bit arithmetic keeps the product exact for the test below.
  const int64_t entries = spread * rules.warrior_count;
  // Entries are drawn with 32-bit indexes; a table beyond them cannot be had.
  if (entries > INT32_MAX) return false;
  if (entries > 0) {
    battle.permutation_table = new (std::nothrow) int32_t[static_cast<size_t>(entries)];
    if (battle.permutation_table == nullptr) return false;
    battle.permutation_size = static_cast<int32_t>(entries);
  }
  return true;
}

void free_permutation_table(Battle& battle) {
  delete[] battle.permutation_table;
  battle.permutation_table = nullptr;
  battle.permutation_size = 0;
  // Zero left makes the next draw fill the table first, which is how a newly allocated table gets
  // its entries.
  battle.permutation_left = 0;
}

void seed_positions(Battle& battle, int32_t unseeded_seed) {
  const BattleSettings& rules = battle.settings;
  if (rules.fixed_position != 0) {
    // Wrapping 32-bit arithmetic: the seed is a 32-bit generator state.
    uint32_t seed = static_cast<uint32_t>(rules.fixed_position) -
                    static_cast<uint32_t>(rules.min_distance);
    if (rules.permutate) seed *= static_cast<uint32_t>(rules.warrior_count);
    battle.state.seed = static_cast<int32_t>(seed);
  } else if (rules.fixed_series) {
    battle.state.seed = next_random(battle, code_checksum(battle));
  } else {
    battle.state.seed = next_random(battle, unseeded_seed);
  }
}

namespace {

// Draws warrior 1's position and the first mover from the permutation table.
int draw_permutation(Battle& battle, RoundPlan* plan) {
  const bool refill = battle.permutation_left == 0;
  if (refill) {
    for (int32_t n = 0; n < battle.permutation_size; ++n) battle.permutation_table[n] = n;
    battle.permutation_left = battle.permutation_size;
  }
  // A keyed -F text may leave the first seed negative; the index must still
  // name one of the entries left.
  int32_t index = battle.state.seed % battle.permutation_left;
  if (index < 0) index += battle.permutation_left;
  const int32_t entry = battle.permutation_table[index];
  // The last entry left fills the gap, so no entry comes up twice before the table is refilled.
  battle.permutation_table[index] = battle.permutation_table[--battle.permutation_left];
  if (plan != nullptr) {
    plan->drawn_index = index;
    plan->drawn_entry = entry;
    plan->refilled = refill;
  }
  // The entry holds both choices: 15601 means offset 7800, so position 7900 at distance 100, and
  // first mover 1.
  battle.state.queues[1].position = entry / 2 + battle.settings.min_distance;
  battle.state.seed = next_random(battle, battle.state.seed);
  return entry % 2;
}

}  // namespace

void place_warriors(Battle& battle, RoundPlan* plan) {
  const BattleSettings& rules = battle.settings;
  const int32_t count = rules.warrior_count;
  battle.state.queues[0].position = 0;
  if (count < 2) return;
  if (count > 2) {
    if (place_warriors_random(battle) != 0) place_warriors_spread(battle);
    return;
  }
  if (rules.permutate && battle.permutation_table != nullptr) {
    battle.first_mover = draw_permutation(battle, plan);
    return;
  }
  const int32_t spread = rules.core_size + 1 - 2 * rules.min_distance;
  // A keyed -F text below the distance leaves the first seed negative; the
  // remainder is still taken in 0 .. spread - 1, so the position stays in range.
  int32_t offset = battle.state.seed % spread;
  // With core 8000, distance 100 and a seed of -83, the offset becomes 7718 and the position 7818.
  if (offset < 0) offset += spread;
  battle.state.queues[1].position = offset + rules.min_distance;
  battle.state.seed = next_random(battle, battle.state.seed);
}

void plan_round(Battle& battle, RoundPlan* plan) {
  place_warriors(battle, plan);
  // Noted before the first mover moves on below, so the plan names the one who starts this round.
  // A permutation draw replaces the moved-on value in the next round.
  plan->first_mover = battle.first_mover;
  plan->seed = battle.state.seed;
  for (int n = 0; n < battle.settings.warrior_count; ++n) plan->positions[n] = battle.state.queues[n].position;
  battle.first_mover = (battle.first_mover + 1) % battle.settings.warrior_count;
}

void follow_plan(Battle& battle, const RoundPlan& plan) {
  battle.state.seed = plan.seed;
  battle.first_mover = plan.first_mover;
  for (int n = 0; n < battle.settings.warrior_count; ++n) battle.state.queues[n].position = plan.positions[n];
}

void undo_draw(Battle& battle, const RoundPlan& plan) {
  if (plan.drawn_index < 0) return;
  // Only the drawn slot needs restoring: the entry copied into it still stands just past the
  // entries left, and raising the count takes it in again. A later draw could have overwritten
  // that slot, hence the latest-first order. After a refill the count returns to 0, so the next
  // draw refills.
  battle.permutation_table[plan.drawn_index] = plan.drawn_entry;
  ++battle.permutation_left;
  if (plan.refilled) battle.permutation_left = 0;
}

// Reads the text both ways in one pass and chooses at the end. With distance 100, "99" is below it
// and "2147483648" too big. A text with another character skips both range tests: "A" gives 65 -
// 48 = 17, keyed, even though that is below the distance.
FixedPositionText read_fixed_position(const std::string& text, int32_t min_distance,
                                      int32_t* value, bool* keyed) {
  uint32_t folded = 0;  // value * 10 + (character - '0') in wrapping 32-bit arithmetic
  int64_t exact = 0;    // the digits' value, saturating just above 32 bits
  bool digits_only = true;
  for (char c : text) {
    // The cast to signed char gives bytes above 127 the same value whether or not plain char is
    // signed.
    folded = folded * 10 + static_cast<uint32_t>(static_cast<signed char>(c) - '0');
    if (c >= '0' && c <= '9') {
      exact = exact * 10 + (c - '0');
      // Held at one above the largest value, so a long run of digits cannot overflow and is still
      // recognised as too big.
      if (exact > INT32_MAX) exact = int64_t{INT32_MAX} + 1;
    } else {
      digits_only = false;
    }
  }
  if (text.empty() || (digits_only && exact < min_distance)) return FixedPositionText::BELOW_DISTANCE;
  if (digits_only && exact > INT32_MAX) return FixedPositionText::TOO_BIG;
  *keyed = !digits_only;
  if (digits_only) {
    *value = static_cast<int32_t>(exact);
  } else {
    const int32_t signed_value = static_cast<int32_t>(folded);
    // A negative value is negated; -2147483648 has no positive twin and takes the largest.
    *value = signed_value >= 0 ? signed_value
             : signed_value == INT32_MIN ? INT32_MAX : -signed_value;
  }
  return FixedPositionText::GOOD;
}
