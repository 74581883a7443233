/*
 * Checks the building blocks of Bluestein's algorithm from the bottom up: the layout of the
 * mirrored sequence and the angles of the chirp first, then the whole convolution, then the
 * refusal path. The convolution is compared with a sum written out directly in the test, so an
 * error shared by the forward and inverse transforms cannot cancel itself out. The start-up call
 * comes before the first transform in that test.
 */
#include "quandra/internal/kernels/bluestein_radix2.h"

#include <vector>

#include <gtest/gtest.h>

#include "quandra/startup.h"

#include "internal/base/error.h"
#include "quandra/internal/kernels/codelet_testing.h"
#include "quandra/internal/kernels/permutation_tables.h"

namespace quandra::kernels {
namespace {

using testing::RandomSignal;
using testing::Twiddles;

TEST(BluesteinRadix2, SequenceAndChirp) {
  // Not a real chirp: arbitrary values exact in binary, so the sequence can be compared for
  // equality.
  const std::vector<Complex64> chirp = {{1, -0.0f}, {0.5f, 0.25f}, {-0.75f, 0.125f}};
  const std::vector<Complex64> b = BuildBluesteinSequence<Complex64>(3, 8, chirp);
  // With n = 3 and m = 8, k = 1 lands at 1 and 7, k = 2 at 2 and 6, and 3 to 5 stay zero.
  const std::vector<Complex64> want = {{1, 0},        {0.5f, -0.25f}, {-0.75f, -0.125f}, {0, 0},
                                       {0, 0},        {0, 0},         {-0.75f, -0.125f}, {0.5f, -0.25f}};
  EXPECT_EQ(b, want);
  EXPECT_EQ(ComputeChirpSequence<Complex128>(1), (std::vector<Complex128>{{1, -0.0}}));
  // θ(k) = -πk²/n: k = 2 of n = 4 is a half turn.
  const std::vector<Complex128> c4 = ComputeChirpSequence<Complex128>(4);
  // Here r = 4 equals n, so it is not folded to the negative side and θ is -π.
  EXPECT_NEAR(c4[2].re, -1, 1e-15);
  EXPECT_NEAR(c4[1].im, -std::sqrt(0.5), 1e-15);
}

// The convolution equals a direct circular convolution with a sparse kernel,
// on the dispatch road (m = 16) and on the radix-2 road with the caller's
// permutation (m = 8192).
TEST(BluesteinRadix2, ConvolutionIsCircular) {
  EnsureStartedForTesting();
  for (std::size_t m : {16, 8192}) {
    std::vector<Complex128> h(m, Complex128{0, 0});
    // The tap at m - 1 acts as a delay of -1, so the last output needs x[0] and the first ones
    // need the end of x: both wraps are covered.
    h[0] = {0.5, 0.25};
    h[3] = {-1, 0.5};
    h[m - 1] = {0.125, -2};
    std::vector<Complex128> filter(m);
    const auto spectrum = testing::ReferenceDFT(h, false);
    for (std::size_t k = 0; k < m; ++k) filter[k] = {static_cast<double>(spectrum[k].re), static_cast<double>(spectrum[k].im)};
    const std::vector<Complex128> x = RandomSignal<Complex128>(m, 17);
    std::vector<std::int64_t> bitrev(m);
    for (std::size_t i = 0; i < m; ++i) {
      std::size_t r = 0;
      // b climbs from the lowest bit while t descends from the highest; for m = 16, i = 3 gives 8
      // | 4 = 12.
      for (std::size_t b = 1, t = m / 2; b < m; b *= 2, t /= 2) r |= (i & b) ? t : 0;
      bitrev[i] = static_cast<std::int64_t>(r);
    }
    // y is both input and output, which exercises the in-place case; x stays intact for the direct
    // sum.
    std::vector<Complex128> y = x, scratch(m);
    BluesteinConvolution<Complex128>(y, y, filter, Twiddles<Complex128>(m), scratch, bitrev);
    for (std::size_t i = 0; i < m; ++i) {
      Complex128 want{0, 0};
      for (std::size_t j : {std::size_t{0}, std::size_t{3}, m - 1}) {
        // Adding m first keeps the unsigned index from going below zero: i = 0, j = 3, m = 16
        // reads x[13].
        const Complex128 a = h[j], b = x[(i + m - j) % m];
        want.re += a.re * b.re - a.im * b.im;
        want.im += a.re * b.im + a.im * b.re;
      }
      ASSERT_NEAR(y[i].re, want.re, 1e-12) << m << " " << i;
      ASSERT_NEAR(y[i].im, want.im, 1e-12) << m << " " << i;
    }
  }
}

// A sub-transform that refuses is a broken contract, not a silent wrong
// convolution.
TEST(BluesteinRadix2, RefusedSubTransformFaults) {
  // 12 is not a power of two, and the empty permutation gives the fallback nothing to work with. x
  // can double as the filter because the fault comes before the multiplication.
  const std::vector<Complex64> x(12, Complex64{1, 0});
  std::vector<Complex64> dst(12), scratch(12);
  EXPECT_THROW(BluesteinConvolution<Complex64>(dst, x, x, Twiddles<Complex64>(12), scratch, {}), base::Fault);
}

}  // namespace
}  // namespace quandra::kernels
