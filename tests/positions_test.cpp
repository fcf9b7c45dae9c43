/*
 * Checks the pseudo-random draws, the code checksum and the two ways of placing warriors against
 * values worked out by hand or by an independent cipher library. The tests talk to the code
 * through shared globals: they fill settings, programs and state.seed, call one function, then
 * read its result or state.queues and the advanced seed. Placement feeds state.seed through
 * next_random, so the values pinned for the generator also underlie the placement numbers. Because
 * that state outlives a test, the fixture resets it on both sides of each one.
 */
#include "driver/run.h"
#include "simulator/positions.h"

#include <gtest/gtest.h>
#include <tomcrypt.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/records.h"

namespace {

class PositionsTest : public ::testing::Test {
 protected:
  // Two resets are needed: the keyed generator's counter and key live apart from the run's
  // settings. The unkeyed tests never switch keyed_positions off themselves, so they count on
  // this.
  void SetUp() override {
    reset_run();
    reset_positions();
  }
  void TearDown() override {
    reset_run();
    reset_positions();
  }
};

// The second word of RC5-32/12 applied to the block (0, counter), from an
// implementation other than ours; blocks are little-endian words.
uint32_t reference_rc5(const uint8_t key[8], uint32_t counter) {
  symmetric_key schedule;
  // EXPECT rather than ASSERT, since a fatal assertion returns void and cannot stand in a function
  // with a result.
  EXPECT_EQ(CRYPT_OK, rc5_setup(key, 8, 12, &schedule));
  // The first word stays zero and the counter fills the second, low byte first: counter 258 gives
  // 0 0 0 0 2 1 0 0.
  uint8_t plain[8] = {0, 0, 0, 0, static_cast<uint8_t>(counter),
                      static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter >> 16),
                      static_cast<uint8_t>(counter >> 24)};
  uint8_t cipher[8] = {};
  EXPECT_EQ(CRYPT_OK, rc5_ecb_encrypt(plain, cipher, &schedule));
  // Each byte is widened before its shift; a plain uint8_t would promote to int, and a high byte
  // shifted by 24 could run into the sign bit.
  return uint32_t{cipher[4]} | uint32_t{cipher[5]} << 8 | uint32_t{cipher[6]} << 16 |
         uint32_t{cipher[7]} << 24;
}

// The first three rows chain, each result being the next input: these are the draws from seed 1
// that the placement tests use. Zero maps to itself, so a zero state never leaves zero.
TEST_F(PositionsTest, ParkMillerValues) {
  struct Case { int32_t x; int32_t next; };
  const Case cases[] = {
      {1, 16807},
      {16807, 282475249},
      {282475249, 1622650073},
      {0, 0},
      {2147483646, 2147466840},   // 16807 * (m - 1) = m - 16807 (mod m)
      {-1, 2147466840},           // negative states stay in range
      {INT32_MIN, 2147466840},    // -2^31 = -1 (mod m)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(c.next, next_random(c.x));
  }
}

TEST_F(PositionsTest, ParkMillerTenThousandthValueFromOne) {
  int32_t x = 1;
  for (int n = 0; n < 10000; ++n) x = next_random(x);
  EXPECT_EQ(1043618065, x);  // the generator's published check value
}

TEST_F(PositionsTest, KeyedGeneratorMatchesIndependentRc5) {
  struct Case { const char* text; uint8_t key[8]; };
  // Text longer than eight bytes folds onto the key by XOR, byte n landing on n % 8. In the
  // 17-character text each digit meets its twin and cancels to 0, while three x's leave one x.
  const Case cases[] = {
      {"abc", {'a', 'b', 'c', 0, 0, 0, 0, 0}},
      {"0123456789", {'0' ^ '8', '1' ^ '9', '2', '3', '4', '5', '6', '7'}},
      {"x1234567x1234567x", {'x' ^ 'x' ^ 'x', 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Without this the second text would go on with the first one's key and counter, while the
    // loop below counts from 0 again.
    reset_positions();
    settings.keyed_positions = true;
    settings.fixed_position_text = c.text;
    for (uint32_t counter = 0; counter < 200; ++counter) {
      int32_t value = next_random(static_cast<int32_t>(counter * 7919));  // input is ignored
      // The mask drops the sign bit, so keyed draws are never negative.
      ASSERT_EQ(static_cast<int32_t>(reference_rc5(c.key, counter) & 0x7FFFFFFF), value)
          << "counter " << counter;
    }
  }
}

TEST_F(PositionsTest, ResetRestartsTheKeyedCounterAndKey) {
  settings.keyed_positions = true;
  settings.fixed_position_text = "first";
  const int32_t first = next_random(0);
  next_random(0);
  settings.fixed_position_text = "other";
  reset_positions();
  const uint8_t other_key[8] = {'o', 't', 'h', 'e', 'r', 0, 0, 0};
  EXPECT_EQ(static_cast<int32_t>(reference_rc5(other_key, 0) & 0x7FFFFFFF), next_random(0));
  // Guards the check above: if both keys gave the same first value, a stale key would go
  // unnoticed.
  EXPECT_NE(first, static_cast<int32_t>(reference_rc5(other_key, 0) & 0x7FFFFFFF));
}

TEST_F(PositionsTest, ChecksumWeighsEveryFieldByItsPosition) {
  settings.warrior_count = 2;
  programs[0].code = {Instruction()};  // DAT.F $0, $0
  programs[0].length = 1;
  Instruction mov;
  mov.op_mod = op_mod_of(OP_MOV, MODIFIER_I);
  mov.b_value = 1;
  programs[1].code = {mov};
  programs[1].length = 1;
  // index 0, c = 0: 100 + (1^1) + (1^2) + (0^3) + (0^4) = 110
  // index 1, c = 5: (6^5) + (1^6) + (1^7) + (0^8) + (1^9) = 3 + 7 + 6 + 8 + 8 = 32
  EXPECT_EQ(142, code_checksum());

  // Swapping the two warriors' code changes the sum: positions count.
  std::swap(programs[0].code, programs[1].code);
  // Swapped, the sum is 17 for the MOV at 0 to 4 plus 127 for the DAT at 5 to 9, or 144.
  EXPECT_NE(142, code_checksum());
}

TEST_F(PositionsTest, ChecksumWrapsInThirtyTwoBits) {
  struct Case { int32_t a_value; int32_t b_value; int32_t sum; };
  const Case cases[] = {
      // 100 + 0 + 3 + 0x7FFFFFFC + 4 = 0x80000067, read as signed
      {0x7FFFFFFF, 0, -2147483545},
      // 100 + 0 + 3 + 0x7FFFFFFC + 0x7FFFFFFB = 2^32 + 94
      {0x7FFFFFFF, 0x7FFFFFFF, 94},
  };
  settings.warrior_count = 1;
  programs[0].length = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sum);
    Instruction cell;
    cell.a_value = c.a_value;
    cell.b_value = c.b_value;
    programs[0].code = {cell};
    EXPECT_EQ(c.sum, code_checksum());
  }
}

// A draw becomes min_distance + draw % spread, with spread = 8000 + 1 - 2 * 100, so positions run
// from 100 to 7900. The final seed shows that exactly two draws were made.
TEST_F(PositionsTest, RandomPlacementDrawsInOrder) {
  settings.warrior_count = 3;
  settings.core_size = 8000;
  settings.min_distance = 100;
  state.seed = 1;
  // spread 7801: 16807 % 7801 = 1205, 282475249 % 7801 = 1039; 166 apart, no conflict
  EXPECT_EQ(0, place_warriors_random());
  EXPECT_EQ(1305, state.queues[1].position);
  EXPECT_EQ(1139, state.queues[2].position);
  EXPECT_EQ(282475249, state.seed);
}

TEST_F(PositionsTest, RandomPlacementKeepsDistanceOrGivesUp) {
  settings.core_size = 1000;
  settings.min_distance = 100;
  for (int count : {3, 5, 8, 10}) {
    settings.warrior_count = count;
    for (int32_t seed = 1; seed < 40; ++seed) {
      SCOPED_TRACE(std::to_string(count) + " warriors, seed " + std::to_string(seed));
      state.seed = seed;
      // Giving up is a valid outcome here: ten warriors fit only at exact multiples of 100.
      if (place_warriors_random() != 0) continue;
      for (int i = 1; i < count; ++i) {
        EXPECT_GE(state.queues[i].position, 100);
        // Warrior 0 sits at address 0, so the upper bound keeps the distance across the wrap of
        // the core.
        EXPECT_LE(state.queues[i].position, 900);
        for (int j = 1; j < i; ++j) {
          EXPECT_GE(std::abs(state.queues[i].position - state.queues[j].position), 100);
        }
      }
    }
  }
}

TEST_F(PositionsTest, RandomPlacementGivesUpOnTheEightyFifthConflict) {
  // Positions 10 .. 19 lie within 10 of each other, so warrior 2 conflicts with
  // warrior 1 on every draw. Each warrior-1 draw is followed by 20 retries and a
  // backtrack (21 conflicts); after four backtracks the fifth warrior-1 draw meets
  // the 85th conflict, and the method gives up after 5 + 85 draws.
  settings.warrior_count = 3;
  settings.core_size = 29;
  settings.min_distance = 10;
  state.seed = 1;
  EXPECT_EQ(1, place_warriors_random());
  int32_t expected = 1;
  // Replaying 90 draws pins the retry and backtrack limits together, since a change in either
  // count would leave another seed.
  for (int n = 0; n < 90; ++n) expected = next_random(expected);
  EXPECT_EQ(expected, state.seed);
}

// Three warriors take 3 * 3 = 9 of the 10 cells, leaving one spare and so offsets 0 or 1. Warrior
// i starts from 3 * i plus its offset: 3 + 1 and 6 + 1. Two draws for offsets and two for the
// shuffle make the four that lead to the final seed.
TEST_F(PositionsTest, SpreadPlacementByHand) {
  settings.warrior_count = 3;
  settings.core_size = 10;
  settings.min_distance = 3;
  state.seed = 1;
  // free = 2; offsets 16807 % 2 = 1 and 282475249 % 2 = 1 give 4 and 7;
  // the shuffle swaps them (1 + 1622650073 % 2 = 2), the last draw swaps 2 with itself.
  place_warriors_spread();
  EXPECT_EQ(7, state.queues[1].position);
  EXPECT_EQ(4, state.queues[2].position);
  EXPECT_EQ(984943658, state.seed);
}

// Eight times 1000 fills the core, so only the exact multiples of 1000 fit. Random draws give up
// on that, while the spread has no spare cells and every offset is 0.
TEST_F(PositionsTest, EightWarriorsInAFullCoreFallBackToTheSpread) {
  settings.warrior_count = 8;
  settings.core_size = 8000;
  settings.min_distance = 1000;
  state.seed = 12345;
  EXPECT_EQ(1, place_warriors_random());
  place_warriors_spread();
  std::vector<int32_t> positions;
  for (int i = 1; i < 8; ++i) positions.push_back(state.queues[i].position);
  // The shuffle hands out the places in an order that depends on the seed, so only the sorted set
  // is compared.
  std::sort(positions.begin(), positions.end());
  EXPECT_EQ((std::vector<int32_t>{1000, 2000, 3000, 4000, 5000, 6000, 7000}), positions);
}

TEST_F(PositionsTest, SpreadPlacementAlwaysFits) {
  settings.core_size = 1000;
  settings.min_distance = 90;
  for (int count : {3, 6, 11}) {
    settings.warrior_count = count;
    for (int32_t seed = 1; seed < 60; ++seed) {
      SCOPED_TRACE(std::to_string(count) + " warriors, seed " + std::to_string(seed));
      state.seed = seed;
      place_warriors_spread();
      std::vector<int32_t> positions = {0};
      for (int i = 1; i < count; ++i) positions.push_back(state.queues[i].position);
      std::sort(positions.begin(), positions.end());
      for (size_t i = 1; i < positions.size(); ++i) EXPECT_GE(positions[i] - positions[i - 1], 90);
      // The gap from the last warrior round to address 0 is not among the neighbours compared
      // above. Eleven warriors need 990 of the 1000 cells, which leaves just 10 spare.
      EXPECT_LE(positions.back(), 1000 - 90);
    }
  }
}

}  // namespace
