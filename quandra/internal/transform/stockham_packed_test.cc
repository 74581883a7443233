/*
 * Checks the packed transform against a directly computed DFT, then its refusals, table layout and
 * selection rules. CheckLength carries the numeric part: for one length it builds the tables, runs
 * both directions in and out of place with the same scratch, and finally inverts the saved forward
 * spectrum. The other tests use small fixed sizes whose offsets, counts and thresholds can be
 * worked out by hand. The last one changes the process-wide override and must put it back.
 */
#include "quandra/internal/transform/stockham_packed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/math/math.h"

namespace quandra::transform {
namespace {

template <class C>
std::vector<C> Twiddle(int64_t n) {
  return std::move(math::ComputeTwiddleFactors<C>(n)).value();
}

// The scratch buffer is not cleared between runs, so a result that depended on its earlier
// contents would show up as a mismatch.
template <class C>
void CheckLength(int64_t n, double tol) {
  const auto tw = Twiddle<C>(n);
  const auto packed = ComputePackedTwiddles<C>(n, 4, tw);
  ASSERT_TRUE(packed.has_value() || n < 4) << n;
  // The table builder refuses n below 4, yet the transform still demands a table of radix 4, so an
  // empty one with the right radix stands in.
  const PackedTwiddles<C> empty{4, {}, {}};  // lengths below 4 run no radix-4 stage
  const PackedTwiddles<C>* table = packed ? &*packed : &empty;
  const auto x = testing::RandomSignal<C>(n, static_cast<uint32_t>(n));
  std::vector<int64_t> bins;
  // Long lengths compare at most 64 bins to limit the cost of the direct sum. For n = 2048 the
  // step is 33, giving 63 bins; the step is odd at these lengths, so the sample reaches every
  // residue modulo 4 and thus all four outputs of a butterfly.
  if (n > 1024) {
    for (int64_t k = 0; k < n; k += n / 64 + 1) bins.push_back(k);
  }
  std::vector<C> scratch(static_cast<size_t>(n)), spectrum;
  for (bool inverse : {false, true}) {
    auto run = inverse ? InverseStockhamPacked<C> : ForwardStockhamPacked<C>;
    // The fill value makes an element the transform failed to write stand out as a large error.
    std::vector<C> out(static_cast<size_t>(n), C{9, 9});
    const std::vector<C> src = x;
    ASSERT_TRUE(run(out, src, tw, scratch, table)) << n;
    EXPECT_EQ(src, x) << "source written " << n;
    EXPECT_LT(testing::RelativeError<C>(out, testing::NaiveDFT<C>(x, inverse, bins), bins), tol)
        << n << " inverse " << inverse;
    std::vector<C> buf = x;
    ASSERT_TRUE(run(buf, buf, tw, scratch, table));
    // Exact equality is intended: in place, the same arithmetic runs in the same order and only
    // the roles of the buffers change.
    EXPECT_EQ(buf, out) << "in place " << n;
    if (!inverse) spectrum = out;
  }
  // The round trip also checks the 1/n scaling, since an unscaled inverse would return n times the
  // input.
  std::vector<C> back(static_cast<size_t>(n));
  ASSERT_TRUE(InverseStockhamPacked<C>(back, spectrum, tw, scratch, table));
  EXPECT_LT(testing::MaxAbsDiff<C>(back, x), 4 * tol) << "round trip " << n;
}

TEST(PackedStockham, MatchesTheDFTForEveryPowerOfTwo) {
  // Doubling alternates between 4^k and 2·4^k, so runs with and without the leading radix-2 stage
  // are both covered.
  for (int64_t n = 1; n <= (int64_t{1} << 15); n *= 2) {
    // Rounding error grows with the number of stages, hence a tolerance proportional to log2(n).
    // The added 2 keeps it above zero at n = 1, where the logarithm is 0.
    const double log = std::log2(static_cast<double>(n)) + 2;
    CheckLength<Complex64>(n, 2e-7 * log);
    CheckLength<Complex128>(n, 1e-15 * log);
  }
}

TEST(PackedStockham, EdgesAndRefusalsLeaveDstUntouched) {
  const auto tw = Twiddle<Complex64>(16);
  const auto packed = ComputePackedTwiddles<Complex64>(16, 4, tw);
  ASSERT_TRUE(packed);
  std::vector<Complex64> src(16, Complex64{1, 2}), scratch(16);
  const std::vector<Complex64> untouched(16, Complex64{7, 7});

  std::vector<Complex64> dst = untouched;
  // An empty source succeeds before any other argument is examined, and dst keeps its contents.
  EXPECT_TRUE(ForwardStockhamPacked<Complex64>(dst, std::span<const Complex64>(), tw, scratch, &*packed));
  EXPECT_EQ(dst, untouched);
  EXPECT_TRUE(InverseStockhamPacked<Complex64>(dst, std::span<const Complex64>(src).first(1), tw, scratch,
                                               &*packed));
  EXPECT_EQ(dst[0], (Complex64{1, 2}));  // one element: copied, not scaled
  EXPECT_EQ(dst[1], (Complex64{7, 7}));

  PackedTwiddles<Complex64> radix2 = *packed;
  radix2.Radix = 2;
  std::vector<Complex64> src12(12, Complex64{1, 0}), src64(64), scratch64(64);
  const auto tw64 = Twiddle<Complex64>(64);
  struct Case {
    const char* what;
    std::span<const Complex64> src, tw;
    std::span<Complex64> scratch;
    const PackedTwiddles<Complex64>* table;
  };
  // Each case breaks one condition and keeps the others valid, so a refusal can be traced to a
  // single check. The 12-element source has tables and scratch of 16, long enough to leave only
  // its length at fault; the 64-element one has full-size twiddles and scratch but a table with
  // two stages where three are needed.
  const Case cases[] = {
      {"radix 2 table", src, tw, scratch, &radix2},
      {"no table", src, tw, scratch, nullptr},
      {"short scratch", src, tw, std::span<Complex64>(scratch).first(15), &*packed},
      {"short twiddle", src, std::span<const Complex64>(tw).first(15), scratch, &*packed},
      {"not a power of two", src12, tw, scratch, &*packed},
      {"table of a shorter length", src64, tw64, scratch64, &*packed},
  };
  for (const Case& c : cases) {
    // Sized from the case's own source, so a short dst is never the reason for the refusal.
    std::vector<Complex64> out(c.src.size(), Complex64{7, 7});
    const std::vector<Complex64> before = out;
    EXPECT_FALSE(ForwardStockhamPacked<Complex64>(out, c.src, c.tw, c.scratch, c.table)) << c.what;
    EXPECT_EQ(out, before) << c.what;
  }
}

TEST(PackedStockham, TableLayout) {
  const auto tw = Twiddle<Complex64>(32);
  const auto t = ComputePackedTwiddles<Complex64>(32, 4, tw);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Radix, 4);
  EXPECT_EQ(t->StageOffsets, (std::vector<int64_t>{0, 3}));
  ASSERT_EQ(t->Values.size(), 15u);
  // Stage 0 has length 4 and a single column, j = 0, whose three factors are all w^0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(t->Values[i], tw[0]);
  // Stage 1 has length 16, so its stride through the 32-entry table is 2: column j holds entries
  // 2j, 4j and 6j, ending with 6, 12 and 18 for j = 3.
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(t->Values[3 + 3 * j], tw[2 * j]);
    EXPECT_EQ(t->Values[4 + 3 * j], tw[4 * j]);
    EXPECT_EQ(t->Values[5 + 3 * j], tw[6 * j]);
  }
  int64_t stages = 0, values = 0;
  ASSERT_TRUE(PackedTwiddleLen(64, 4, stages, values));
  EXPECT_EQ(stages, 3);
  // Three stages contribute 3 + 12 + 48 values.
  EXPECT_EQ(values, 63);  // n − 1 for 4^k
  ASSERT_TRUE(PackedTwiddleLen(128, 4, stages, values));
  EXPECT_EQ(stages, 3);
  EXPECT_EQ(values, 63);  // n/2 − 1 for 2·4^k
  // In order: n below the radix, a radix that is not a power of two, and a radix below 2.
  EXPECT_FALSE(ComputePackedTwiddles<Complex64>(2, 4, tw));
  EXPECT_FALSE(ComputePackedTwiddles<Complex64>(32, 3, tw));
  EXPECT_FALSE(ComputePackedTwiddles<Complex64>(32, 1, tw));
  EXPECT_FALSE(ComputePackedTwiddles<Complex64>(64, 4, tw));  // table shorter than n
  EXPECT_FALSE(ComputePackedTwiddles<Complex64>(0, 4, tw));
  EXPECT_EQ(packedStageIndex(4), 0);
  EXPECT_EQ(packedStageIndex(16), 1);
  EXPECT_EQ(packedStageIndex(64), 2);
}

TEST(PackedStockham, EnabledByTierPrecisionAndOverride) {
  using registry::SIMDLevel;
  const cpu::Features generic = cpu::FeaturesForLevel(SIMDLevel::None);
  cpu::Features avx2 = cpu::FeaturesForLevel(SIMDLevel::AVX2);
  const cpu::Features sse2 = cpu::FeaturesForLevel(SIMDLevel::SSE2);
  const cpu::Features avx512 = cpu::FeaturesForLevel(SIMDLevel::AVX512);
  EXPECT_TRUE(PackedStockhamEnabled(4, false, generic));
  EXPECT_TRUE(PackedStockhamEnabled(4, true, generic));
  EXPECT_FALSE(PackedStockhamEnabled(2, false, generic));
  // Lengths on both sides of each AVX2 threshold pin the boundary: 2^20 in single precision, 2^17
  // in double.
  EXPECT_FALSE(PackedStockhamEnabled(1 << 19, false, avx2));
  EXPECT_TRUE(PackedStockhamEnabled(1 << 20, false, avx2));
  EXPECT_FALSE(PackedStockhamEnabled(1 << 16, true, avx2));
  EXPECT_TRUE(PackedStockhamEnabled(1 << 17, true, avx2));
  // These tiers are switched off in the table, so even a length of 2^40 must not enable the packed
  // path.
  for (const cpu::Features& f : {sse2, avx512}) {
    EXPECT_FALSE(PackedStockhamEnabled(int64_t{1} << 40, false, f));
    EXPECT_FALSE(PackedStockhamEnabled(int64_t{1} << 40, true, f));
  }
  EXPECT_EQ(packedTierFor(generic), tierGeneric);
  EXPECT_EQ(packedTierFor(avx512), tierAVX512);
  cpu::Features neon;
  neon.HasNEON = true;
  EXPECT_EQ(packedTierFor(neon), tierNEON);

  // Each forced value is tried where the table would answer the opposite: SSE2 is off in the
  // table, while the generic row accepts 2^20.
  SetPackedStockhamOverride(PackedOverrideForceOn);
  EXPECT_TRUE(PackedStockhamEnabled(8, false, sse2));
  SetPackedStockhamOverride(PackedOverrideForceOff);
  EXPECT_FALSE(PackedStockhamEnabled(1 << 20, false, generic));
  SetPackedStockhamOverride(7);  // unknown values use the table
  EXPECT_TRUE(PackedStockhamEnabled(1 << 20, false, generic));
  // The override outlives this test, so the default is restored for whatever runs later in the
  // same process.
  SetPackedStockhamOverride(PackedOverrideDefault);
}

}  // namespace
}  // namespace quandra::transform
