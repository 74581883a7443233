/*
 * Checks the start-up tables in three ways: as a list of permutations in build order, against
 * entries worked out by hand, and, for the 384-point codelet, against freshly prepared radix-4
 * twiddle tables. Each test first calls EnsureStartedForTesting, because the tables hold zeros
 * until start-up has run, and then only reads them.
 */
#include "quandra/internal/kernels/permutation_tables.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/kernels/dit384_tables.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/startup.h"

namespace quandra::kernels {
namespace {

// Copies the first n entries into a vector, so that a failed comparison prints both lists. n must
// not exceed the table's length.
std::vector<std::int64_t> Prefix(std::span<const std::int64_t> t, std::size_t n) {
  return {t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Sorting a table must give 0 to n-1, which rules out duplicates, gaps and entries out of range in
// one comparison. The names are checked by position, so reordering the rows fails here.
TEST(PermutationTables, AreTheTwentyThreePermutationsInBuildOrder) {
  EnsureStartedForTesting();
  const std::span<const PermutationTableInfo> all = AllPermutationTables();
  // This has to stop the test on failure, since a longer list would read past the end of order
  // below.
  ASSERT_EQ(all.size(), 23u);
  const char* order[] = {"bitrevSize16Radix2",        "bitrevSize64Radix4",       "bitrevSize256Radix2",
                         "bitrevSize256Radix4",       "bitrevSize512Radix2",      "bitrevSize512Radix8",
                         "bitrevSize512Radix4Then2",  "bitrevSize1024Radix4",     "bitrevSize2048Radix4Then2",
                         "bitrevSize4096Radix4",      "bitrevSize8192Radix4Then2", "bitrevSize16384Radix4",
                         "bitrevSize32768Radix4Then2", "bitrevSize65536Radix4",   "bitrev128Radix2",
                         "bitrev32Mixed24",           "bitrev32Radix2",           "bitrev32Radix4Then2",
                         "bitrev64Radix2",            "bitrevSize1024Radix2",     "bitrevSize4096Radix2",
                         "bitrevSize8192Radix2",      "bitrevSize16384Radix2"};
  std::size_t total = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const PermutationTableInfo& t = all[i];
    EXPECT_EQ(std::string(t.name), order[i]);
    total += t.entries.size();
    std::vector<std::int64_t> sorted(t.entries.begin(), t.entries.end());
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::int64_t> identity(sorted.size());
    std::iota(identity.begin(), identity.end(), 0);
    EXPECT_EQ(sorted, identity) << t.name << " is not a permutation";
    // Reversing digits of one radix twice gives the index back, so these tables are their own
    // inverse. The split tables (code -24) are left out because they are not: with 32 points entry
    // 1 is 8, but entry 8 is 4.
    if (t.code == 2 || t.code == 4 || t.code == 8) {
      for (std::size_t k = 0; k < t.entries.size(); ++k) {
        ASSERT_EQ(t.entries[static_cast<std::size_t>(t.entries[k])], static_cast<std::int64_t>(k))
            << t.name << " is not its own inverse";
      }
    }
  }
  // The sum of all 23 lengths; at 8 bytes an entry it comes to 1,297,280 bytes.
  EXPECT_EQ(total, 162160u);
}

TEST(PermutationTables, HoldTheKnownOrders) {
  EnsureStartedForTesting();
  using V = std::vector<std::int64_t>;
  // Entry 1 is 0001 in four bits, which reverses to 1000, that is 8; entry 3 (0011) becomes 1100,
  // that is 12.
  EXPECT_EQ(Prefix(bitrevSize16Radix2, 16), (V{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}));
  EXPECT_EQ(Prefix(bitrev32Radix2, 6), (V{0, 16, 8, 24, 4, 20}));
  EXPECT_EQ(Prefix(bitrev64Radix2, 10), (V{0, 32, 16, 48, 8, 40, 24, 56, 4, 36}));
  EXPECT_EQ(Prefix(bitrev128Radix2, 8), (V{0, 64, 32, 96, 16, 80, 48, 112}));
  EXPECT_EQ(Prefix(bitrevSize64Radix4, 6), (V{0, 16, 32, 48, 4, 20}));
  // 1024 points have five base-4 digits. Entry 1 moves its digit to the top place (256), and entry
  // 4 (00010) becomes 01000, that is 64.
  EXPECT_EQ(Prefix(bitrevSize1024Radix4, 8), (V{0, 256, 512, 768, 64, 320, 576, 832}));
  EXPECT_EQ(Prefix(bitrevSize4096Radix4, 6), (V{0, 1024, 2048, 3072, 256, 1280}));
  // All eight base-4 digits of the last index are 3, so it reverses to itself.
  EXPECT_EQ(bitrevSize65536Radix4.back(), 65535);
  // With three octal digits, entry 8 (010) stays 8 and entry 9 (011) becomes 110, that is 64 + 8 =
  // 72.
  EXPECT_EQ(Prefix(bitrevSize512Radix8, 10), (V{0, 64, 128, 192, 256, 320, 384, 448, 8, 72}));
  // Entry 17 lies in the second half: 17 / 16 = 1 and 17 mod 16 = 1, whose two base-4 digits
  // reverse to 4, so it is 1 + 2·4 = 9. The second row is the first row plus one.
  const V split32{0, 8, 16, 24, 2, 10, 18, 26, 4, 12, 20, 28, 6, 14, 22, 30,
                  1, 9, 17, 25, 3, 11, 19, 27, 5, 13, 21, 29, 7, 15, 23, 31};
  EXPECT_EQ(Prefix(bitrev32Radix4Then2, 32), split32);
  EXPECT_EQ(Prefix(bitrev32Mixed24, 32), split32);
  EXPECT_EQ(Prefix(bitrevSize512Radix4Then2, 8), (V{0, 128, 256, 384, 32, 160, 288, 416}));
  // Offset 256 is n/2, where the odd source elements begin: entry 257 is 1 + 2·64 = 129.
  EXPECT_EQ(V(bitrevSize512Radix4Then2.begin() + 256, bitrevSize512Radix4Then2.begin() + 260),
            (V{1, 129, 257, 385}));
  EXPECT_EQ(Prefix(bitrevSize2048Radix4Then2, 6), (V{0, 512, 1024, 1536, 128, 640}));
  EXPECT_EQ(V(bitrevSize2048Radix4Then2.begin() + 1024, bitrevSize2048Radix4Then2.begin() + 1028),
            (V{1, 513, 1025, 1537}));
}

// The 384-point codelet's tables are the prepared radix-4 tables of 128
// points, 124 entries and 8 zeros.
TEST(PermutationTables, StartUpBuildsThe384PointSubTables) {
  EnsureStartedForTesting();
  // 132 is 128 + 4, the length the radix-4 preparation asks for; it leaves a shorter destination
  // untouched.
  std::vector<Complex64> f64(132, Complex64{0, 0}), i64 = f64;
  std::vector<Complex128> f128(132, Complex128{0, 0}), i128 = f128;
  prepareTwiddleRadix4AVX2(128, false, f64);
  prepareTwiddleRadix4AVX2(128, true, i64);
  prepareTwiddleRadix4AVX2Complex128(128, false, f128);
  prepareTwiddleRadix4AVX2Complex128(128, true, i128);
  // The comparison is exact, with no tolerance, so the start-up tables must match the prepared
  // ones to the last bit.
  EXPECT_EQ(std::vector<Complex64>(dit384Sub128FwdTwiddleC64.begin(), dit384Sub128FwdTwiddleC64.end()), f64);
  EXPECT_EQ(std::vector<Complex64>(dit384Sub128InvTwiddleC64.begin(), dit384Sub128InvTwiddleC64.end()), i64);
  EXPECT_EQ(std::vector<Complex128>(dit384Sub128FwdTwiddleC128.begin(), dit384Sub128FwdTwiddleC128.end()), f128);
  EXPECT_EQ(std::vector<Complex128>(dit384Sub128InvTwiddleC128.begin(), dit384Sub128InvTwiddleC128.end()), i128);
  // 128 points take 12 factors for m = 4, 48 for m = 16 and 64 for the closing radix-2 pass, which
  // makes 124.
  for (std::size_t k = 124; k < 132; ++k) EXPECT_EQ(dit384Sub128FwdTwiddleC64[k], (Complex64{0, 0})) << k;
  // Forward entry q·j of the first block: e^(-2πi·8/128) for j = 1, q = 1.
  EXPECT_NEAR(dit384Sub128FwdTwiddleC128[1].im, -std::sin(2 * 3.141592653589793 * 8 / 128), 1e-15);
  // The two directions differ only in the sign of the angle, so the imaginary parts must be exact
  // negatives.
  EXPECT_EQ(dit384Sub128InvTwiddleC128[1].im, -dit384Sub128FwdTwiddleC128[1].im);
}

}  // namespace
}  // namespace quandra::kernels
