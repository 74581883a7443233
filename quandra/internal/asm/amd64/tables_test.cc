/*
 * Checks the constant tables against properties worked out independently of their generators.
 * Permutations are compared with literal prefixes and tested for completeness, first step and
 * self-inverse behaviour. Scaling constants are multiplied back to one and their exponent bits
 * inspected, and sample sign masks are applied to floats and doubles by exclusive or.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

// The rule decides two expectations below: the value of entry 1, and whether applying the table
// twice gives the identity.
enum class Rule { kBits, kBase4, kSplit };

// One table with its expected properties. The name is used only to label failures.
struct TableCase {
  const char* name;
  // A view of the static array, so the checks read the table itself and not a copy.
  std::span<const int64_t> table;
  Rule rule;
  // The expected leading entries, written as literals so that an error in a generator can't also
  // change the expectation.
  std::vector<int64_t> first;
};

// Runs the same checks on every listed table; a new table needs its own row here to be covered.
TEST(StaticTables, PermutationsFollowTheirRules) {
  const TableCase cases[] = {
      {"bitrevSSE2Size16Radix4", bitrevSSE2Size16Radix4, Rule::kBase4, {0, 4, 8, 12, 1, 5, 9, 13}},
      {"bitrevSSE2Size32Radix2", bitrevSSE2Size32Radix2, Rule::kBits, {0, 16, 8, 24, 4, 20, 12, 28}},
      {"bitrevSSE2Size32Radix4Then2", bitrevSSE2Size32Radix4Then2, Rule::kSplit, {0, 8, 16, 24, 2, 10, 18, 26}},
      {"bitrevSSE2Size64Radix2", bitrevSSE2Size64Radix2, Rule::kBits, {0, 32, 16, 48, 8, 40, 24, 56}},
      {"bitrevSSE2Size64Radix4", bitrevSSE2Size64Radix4, Rule::kBase4, {0, 16, 32, 48, 4, 20, 36, 52}},
      {"bitrev64_r4", bitrev64_r4, Rule::kBase4, {0, 16, 32, 48, 4, 20, 36, 52}},
      {"bitrev64_r4_c128", bitrev64_r4_c128, Rule::kBase4, {0, 16, 32, 48, 4, 20, 36, 52}},
      {"bitrevSSE2Size128Radix2", bitrevSSE2Size128Radix2, Rule::kBits, {0, 64, 32, 96, 16, 80, 48, 112}},
      {"bitrevSSE2Size128Radix4Then2", bitrevSSE2Size128Radix4Then2, Rule::kSplit, {0, 32, 64, 96, 8, 40, 72, 104}},
      {"bitrev128_mixed", bitrev128_mixed, Rule::kSplit, {0, 32, 64, 96, 8, 40, 72, 104}},
      {"bitrevSSE2Size256Radix4", bitrevSSE2Size256Radix4, Rule::kBase4, {0, 64, 128, 192, 16, 80, 144, 208}},
      {"bitrev256_r4", bitrev256_r4, Rule::kBase4, {0, 64, 128, 192, 16, 80, 144, 208}},
      {"bitrev256_r2", bitrev256_r2, Rule::kBits, {0, 128, 64, 192, 32, 160, 96, 224}},
      {"bitrevSSE2Size512Radix2", bitrevSSE2Size512Radix2, Rule::kBits, {0, 256, 128, 384, 64, 320, 192, 448}},
      {"bitrev512_r2", bitrev512_r2, Rule::kBits, {0, 256, 128, 384, 64, 320, 192, 448}},
      {"bitrevSSE2Size512Radix4Then2", bitrevSSE2Size512Radix4Then2, Rule::kSplit, {0, 128, 256, 384, 32, 160, 288, 416}},
      {"bitrev512_m24", bitrev512_m24, Rule::kSplit, {0, 128, 256, 384, 32, 160, 288, 416}},
      {"bitrevSSE2Size1024Radix4", bitrevSSE2Size1024Radix4, Rule::kBase4, {0, 256, 512, 768, 64, 320, 576, 832}},
      {"bitrevSSE2Size2048Radix4Then2", bitrevSSE2Size2048Radix4Then2, Rule::kSplit, {0, 512, 1024, 1536, 128, 640, 1152, 1664}},
      {"bitrev2048_m24", bitrev2048_m24, Rule::kSplit, {0, 512, 1024, 1536, 128, 640, 1152, 1664}},
      {"bitrev4096_r4", bitrev4096_r4, Rule::kBase4, {0, 1024, 2048, 3072, 256, 1280, 2304, 3328}},
      {"bitrev8192_m24", bitrev8192_m24, Rule::kSplit, {0, 2048, 4096, 6144, 512, 2560, 4608, 6656}},
      {"bitrev16384_r4", bitrev16384_r4, Rule::kBase4, {0, 4096, 8192, 12288, 1024, 5120, 9216, 13312}},
  };
  for (const auto& c : cases) {
    const int64_t n = static_cast<int64_t>(c.table.size());
    // Adds the table's name to any failure in this iteration, since all rows share the same
    // assertions.
    SCOPED_TRACE(c.name);
    // Only the prefix is compared here; the checks below cover the whole table.
    EXPECT_TRUE(std::equal(c.first.begin(), c.first.end(), c.table.begin()));
    std::vector<int64_t> sorted(c.table.begin(), c.table.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<int64_t> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    // Sorted entries equal to 0..n-1 mean that each source index occurs exactly once, so no input
    // element is dropped or duplicated.
    EXPECT_EQ(sorted, identity);
    // Index 1 has just its lowest bit or digit set, and reversal moves it to the top. For n = 64
    // that gives 32 by bits and 16 by base-4 digits. The split rule also gives n / 4, as 2 * (n /
    // 2) / 4.
    EXPECT_EQ(c.table[1], c.rule == Rule::kBits ? n / 2 : n / 4);
    bool involution = true;
    for (int64_t i = 0; i < n; ++i) involution &= c.table[c.table[i]] == i;
    // Reversing twice restores an index, but the split rule also separates even from odd elements.
    // At n = 32, entry 1 is 8 and entry 8 is 4, not 1.
    EXPECT_EQ(involution, c.rule != Rule::kSplit);
  }
}

// Relies on both arrays listing the constants in order from 2^-2 to 2^-15, so that element k - 2
// belongs to the size 2^k.
TEST(StaticTables, ScalingConstantsAreExactInverses) {
  const float f[] = {quarter32, eighth32, sixteenth32, thirtySecond32, sixtyFourth32, oneTwentyEighth32,
                     twoFiftySixth32, fiveHundredTwelfth32, oneThousandTwentyFourth32, twoThousandFortyEighth32,
                     oneFourThousandNinetySixth32, eightThousandOneHundredThirtySecond32,
                     oneSixteenThousandThreeHundredEightyFourth32, oneThirtyTwoThousandSevenHundredSixtyEighth32};
  const double d[] = {quarter64, eighth64, sixteenth64, thirtySecond64, sixtyFourth64, oneTwentyEighth64,
                      twoFiftySixth64, fiveHundredTwelfth64, oneThousandTwentyFourth64, twoThousandFortyEighth64,
                      oneFourThousandNinetySixth64, eightThousandOneHundredThirtySecond64,
                      oneSixteenThousandThreeHundredEightyFourth64, oneThirtyTwoThousandSevenHundredSixtyEighth64};
  for (int k = 2; k <= 15; ++k) {
    // Powers of two multiply without rounding, so exact equality is the right comparison.
    EXPECT_EQ(f[k - 2] * static_cast<float>(1 << k), 1.0f);
    EXPECT_EQ(d[k - 2] * static_cast<double>(1 << k), 1.0);
    // Shifting out the 23 fraction bits leaves the sign and the biased exponent. For k = 2 this
    // must be 127 - 2 = 125, with a clear sign bit.
    EXPECT_EQ(std::bit_cast<uint32_t>(f[k - 2]) >> 23, static_cast<uint32_t>(127 - k));
  }
}

TEST(StaticTables, MasksNegateTheirLanes) {
  const float v[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Flips signs through the integer bit patterns, one 32-bit lane at a time. The lane count may
  // not exceed the eight values in v.
  auto apply = [&](const uint32_t* mask, int lanes) {
    std::vector<float> out(lanes);
    for (int i = 0; i < lanes; ++i) out[i] = std::bit_cast<float>(std::bit_cast<uint32_t>(v[i]) ^ mask[i]);
    return out;
  };
  EXPECT_EQ(apply(r4NegOdd.lanes, 8), (std::vector<float>{1, -2, 3, -4, 5, -6, 7, -8}));
  EXPECT_EQ(apply(r8NegEven.lanes, 8), (std::vector<float>{-1, 2, -3, 4, -5, 6, -7, 8}));
  const double dv[2] = {1.5, 2.5};
  double dout[2];
  std::memcpy(dout, dv, sizeof dv);
  uint64_t bits[2];
  std::memcpy(bits, dout, sizeof bits);
  uint64_t mask[2];
  // Copies the first 16 of the mask's 32 bytes, the words 0, 0, 0, S. As two 64-bit values they
  // are zero and a lone top bit, so only the second double changes sign.
  std::memcpy(mask, r4dNegOdd.lanes, sizeof mask);
  for (int i = 0; i < 2; ++i) bits[i] ^= mask[i];
  std::memcpy(dout, bits, sizeof bits);
  EXPECT_EQ(dout[0], 1.5);
  EXPECT_EQ(dout[1], -2.5);
}

}  // namespace
}  // namespace quandra::amd64
