#include <gtest/gtest.h>

#include "quandra/internal/fft/accuracy_testing.h"
#include "quandra/startup.h"

namespace quandra {
namespace {

// A few lengths of every class, each algorithm among them: codelets and the
// engine's kernels, Rader's primes, Bluestein for the rest and for the smooth
// lengths the planner sends to it (7·2^k, 63, 121). The full sweep is
// bench/fft_accuracy_sweep.
constexpr int kLengths[] = {
    1, 2, 16, 1024, 65536,                                 // powers of two
    12, 28, 80, 7168, 196608,                              // {3,5,7}·2^k
    63, 1023, 1025, 4094, 4097, 65535, 131071, 131073,     // next to 2^k
    121, 1000, 2310, 3600, 59049, 166375,                  // {2,3,5,7,11}-smooth
    13, 97, 521, 2113, 4999, 65537, 123457, 193619,        // primes (97, 2113, 65537: Rader)
    26, 1994, 199982,                                      // 2·prime
    169, 2197, 28561, 185761,                              // prime powers
    2012, 77777, 198303,                                   // others
};

// Relative RMS error, in eps·log2 n; the reference's own error, below
// 10^-17, is out of sight in either precision.
constexpr double kBound = 2.0;

template <class C>
void ExpectAccurate(const testing::AccuracyReference& ref) {
  const auto n = static_cast<int>(ref.signal.size());
  const auto a = testing::MeasurePlanAccuracy<C>(ref);
  ASSERT_TRUE(a.has_value()) << n;
  const std::string where = std::to_string(n) + " (" + testing::LengthClass(n) + ", " + a->algorithm + ", " +
                            (sizeof(Real<C>) == 4 ? "single" : "double") + ")";
  EXPECT_LE(a->forward, kBound) << "forward " << where;
  EXPECT_LE(a->inverse, kBound) << "inverse " << where;
  EXPECT_LE(a->roundTrip, kBound) << "round trip " << where;
}

TEST(PlanAccuracyTable, EveryClassOfLengthWithinTwoEpsLog2N) {
  EnsureStartedForTesting();
  for (int n : kLengths) {
    const testing::AccuracyReference ref = testing::MakeAccuracyReference(n, static_cast<uint32_t>(n));
    ExpectAccurate<Complex64>(ref);
    ExpectAccurate<Complex128>(ref);
  }
}

}  // namespace
}  // namespace quandra
