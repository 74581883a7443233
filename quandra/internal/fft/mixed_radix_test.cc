#include "quandra/internal/fft/mixed_radix.h"

#include <gtest/gtest.h>

#include "quandra/startup.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "quandra/internal/fft/deps.h"
#include "quandra/internal/kernels/dit_dispatch.h"
#include "quandra/internal/fft/dft_testing.h"

namespace quandra::fft {
namespace {

std::vector<int64_t> Schedule(int64_t n, bool (*hasCodelet)(int64_t)) {
  RadixSchedule radices{};
  const int count = MixedRadixSchedule(n, radices, hasCodelet);
  return std::vector<int64_t>(radices.begin(), radices.begin() + count);
}

bool None(int64_t) { return false; }
bool Small(int64_t n) { return n == 8 || n == 16 || n == 32 || n == 64; }
bool AllPow2(int64_t n) { return n >= 8 && n <= 65536 && (n & (n - 1)) == 0; }

TEST(MixedRadixSchedule, Examples) {
  struct Case {
    int64_t n;
    bool (*codelets)(int64_t);
    std::vector<int64_t> want;
  };
  const Case cases[] = {
      {6, None, {3, 2}},          {12, None, {4, 3}},
      {18, None, {3, 3, 2}},      {24, None, {8, 3}},
      {48, None, {4, 4, 3}},      {96, None, {8, 4, 3}},
      {360, None, {5, 8, 3, 3}},  {1000, None, {5, 5, 5, 8}},
      {2310, None, {5, 7, 11, 3, 2}}, {13, None, {}},
      {26, None, {}},             {1, None, {}},
      {24, Small, {3, 8}},        {48, Small, {3, 16}},
      {192, Small, {3, 64}},      {360, Small, {5, 3, 3, 8}},
      {1536, Small, {3, 4, 4, 32}}, {1536, AllPow2, {3, 512}},
      {3 << 20, AllPow2, {3, 4, 4, 65536}},
  };
  for (const Case& c : cases) EXPECT_EQ(Schedule(c.n, c.codelets), c.want) << c.n;
  EXPECT_TRUE(Radix8Profitable(8));
  EXPECT_FALSE(Radix8Profitable(16));
  EXPECT_TRUE(Radix8Profitable(32));
  EXPECT_FALSE(Radix8Profitable(4));
}

TEST(MixedRadixStage, Eligibility) {
  EXPECT_TRUE(MixedRadixStageVectorizable(128, 2));   // 64 products
  EXPECT_FALSE(MixedRadixStageVectorizable(126, 2));  // 63
  EXPECT_FALSE(MixedRadixStageVectorizable(21, 7));
}

template <class C>
class MixedRadixTyped : public ::testing::Test {};
using Types = ::testing::Types<Complex64, Complex128>;
TYPED_TEST_SUITE(MixedRadixTyped, Types);

TYPED_TEST(MixedRadixTyped, MatchesNaiveDFTBothWaysInAndOutOfPlace) {
  quandra::EnsureStartedForTesting();
  using C = TypeParam;
  const double tol = std::is_same_v<C, Complex64> ? 2e-6 : 4e-15;
  // 77, 363, 486, 605 and 1155 have stages the fused vector kernels take (with a tail).
  for (int64_t n : {2, 3, 4, 5, 6, 7, 8, 11, 12, 20, 24, 49, 77, 96, 100, 121, 126, 128, 360, 363, 384, 486, 605,
                    1000, 1155, 2310}) {
    const std::vector<C> x = testing::RandomSignal<C>(n, static_cast<uint32_t>(n));
    const std::vector<C> tw = TwiddleFactors<C>(n);
    for (bool inverse : {false, true}) {
      const auto want = testing::NaiveDFT<C>(x, inverse);
      std::vector<C> out(n), scratch(n);
      ASSERT_TRUE(MixedRadixTransform<C>(out, x, tw, scratch, inverse)) << n;
      const double err = testing::RelativeError<C>(out, want);
      EXPECT_LT(err, tol * std::log2(double(n) + 1)) << n << " inverse " << inverse;
      std::vector<C> buf = x;
      ASSERT_TRUE(MixedRadixTransform<C>(buf, buf, tw, scratch, inverse)) << n;
      EXPECT_EQ(testing::MaxAbsDiff<C>(buf, out), 0.0) << "in place differs, n=" << n;
    }
  }
}

TYPED_TEST(MixedRadixTyped, EdgesAndRefusals) {
  using C = TypeParam;
  std::vector<C> tw = TwiddleFactors<C>(26), scratch(26), dst(26, C{7, 7});
  const std::vector<C> x = testing::RandomSignal<C>(26, 1);
  EXPECT_TRUE(MixedRadixTransform<C>(std::span<C>(), std::span<const C>(), tw, scratch, false));
  for (int64_t n : {13, 26}) {
    EXPECT_FALSE(MixedRadixTransform<C>(dst, std::span<const C>(x).first(n), tw, scratch, false));
  }
  EXPECT_EQ(dst[0], (C{7, 7}));
  // Short scratch or twiddle: refused, nothing written.
  EXPECT_FALSE(MixedRadixTransform<C>(dst, std::span<const C>(x).first(24), std::span<const C>(tw).first(23),
                                      scratch, false));
  EXPECT_FALSE(MixedRadixTransform<C>(dst, std::span<const C>(x).first(24), tw,
                                      std::span<C>(scratch).first(23), true));
  EXPECT_EQ(dst[0], (C{7, 7}));
  ASSERT_TRUE(MixedRadixTransform<C>(dst, std::span<const C>(x).first(1), tw, scratch, true));
  EXPECT_EQ(dst[0], x[0]);
  // A longer destination: only the n results are written, the inverse scale included.
  std::vector<C> longer(13, C{5, 5});
  ASSERT_TRUE(MixedRadixTransform<C>(longer, std::span<const C>(x).first(12), tw, scratch, true));
  EXPECT_EQ(longer[12], (C{5, 5}));
  // A twiddle table longer than n gives the same result within rounding.
  const std::vector<C> tw12 = TwiddleFactors<C>(12);
  std::vector<C> a(12), b(12);
  std::vector<C> x12(x.begin(), x.begin() + 12), tw12long = tw12;
  tw12long.resize(40, C{9, 9});
  ASSERT_TRUE(MixedRadixTransform<C>(a, x12, tw12, scratch, false));
  ASSERT_TRUE(MixedRadixTransform<C>(b, x12, tw12long, scratch, false));
  EXPECT_LT(testing::MaxAbsDiff<C>(a, b), 1e-5);
}

// A plan resolved on this CPU gives the unresolved transform's bits: its
// vector steps (odd-radix stages of every span that fills whole vectors,
// the leaves' gather and rescaling, the inverse's 1/n, tails included) run
// the portable operations in the same order.
TYPED_TEST(MixedRadixTyped, ResolvedPlanGivesTheTransformsBits) {
  quandra::EnsureStartedForTesting();
  using C = TypeParam;
  // 20, 100: radix-5 spans of 4; 24, 72, 360: radix-3 spans of 8 and 24;
  // 56, 280: radix 7 span 8; 1000: radix-5 span 8 over leaves of 8;
  // 1536, 4800: leaves of 512 and 64 gathered, 120 and 1080 with their
  // parents at odd depths; 77, 2310, 1155, 605: tails.
  for (int64_t n : {20, 24, 56, 72, 77, 100, 120, 280, 300, 360, 605, 1000, 1080, 1155, 1536, 2310, 4800}) {
    const std::vector<C> x = testing::RandomSignal<C>(n, static_cast<uint32_t>(n) + 5);
    const std::vector<C> tw = TwiddleFactors<C>(n);
    const auto plan = NewMixedRadixPlan<C>(n, tw);
    ASSERT_NE(plan, nullptr) << n;
    std::vector<C> leafScratch(static_cast<size_t>(plan->leafScratchLen) + 1);
    for (bool inverse : {false, true}) {
      // Fresh scratch each time: the other call's leftovers must not stand in for a step's own.
      const C junk{std::nanf(""), 1e30f};
      std::vector<C> want(n), got(n, junk), scratch(n, junk);
      ASSERT_TRUE(MixedRadixTransform<C>(want, x, tw, scratch, inverse)) << n;
      std::fill(scratch.begin(), scratch.end(), junk);
      ASSERT_TRUE(MixedRadixTransformPlanned<C>(*plan, got, x, tw, scratch, leafScratch, inverse)) << n;
      EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(C) * got.size()), 0) << n << " inverse " << inverse;
      std::vector<C> buf = x;
      std::fill(scratch.begin(), scratch.end(), junk);
      ASSERT_TRUE(MixedRadixTransformPlanned<C>(*plan, buf, buf, tw, scratch, leafScratch, inverse)) << n;
      EXPECT_EQ(std::memcmp(buf.data(), want.data(), sizeof(C) * buf.size()), 0) << "in place, n=" << n;
    }
  }
}

std::atomic<int> leafCalls{0};
template <class C, bool kInverse>
bool CountingLeaf(std::span<C> dst, std::span<const C> src, std::span<const C> tw, std::span<C> scratch) {
  ++leafCalls;
  if constexpr (std::is_same_v<C, Complex64>) {
    return (kInverse ? kernels::InverseDITComplex64 : kernels::ForwardDITComplex64)(dst, src, tw, scratch);
  } else {
    return (kInverse ? kernels::InverseDITComplex128 : kernels::ForwardDITComplex128)(dst, src, tw, scratch);
  }
}

// An AVX2-level codelet pair of size n in the test registries.
template <class C>
void RegisterAVX2Leaf(int n, CodeletFunc<C> forward, CodeletFunc<C> inverse, const char* signature) {
  registry::CodeletEntry<C> e;
  e.Size = n;
  e.Forward = forward;
  e.Inverse = inverse;
  e.SIMDLevel = registry::SIMDAVX2;
  e.Signature = signature;
  registry::GetRegistry<C>()->Register(e);
}

// With vector-level codelets of 8 to 64 points registered, schedules end in
// one leaf that the codelet transforms whole; results stay the DFT.
TYPED_TEST(MixedRadixTyped, LeafCodeletsServeTheLastLevel) {
  using C = TypeParam;
  quandra::EnsureStartedForTesting();
  // The forced AVX2 description also opens the vector multiplication gate.
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no AVX2 and FMA";
  registry::ScopedTestRegistries registries;
  cpu::ScopedForcedFeatures avx2(registry::SIMDAVX2);
  for (int n : {8, 16, 32, 64}) RegisterAVX2Leaf<C>(n, &CountingLeaf<C, false>, &CountingLeaf<C, true>, "leaf_test");
  const double tol = std::is_same_v<C, Complex64> ? 2e-6 : 4e-15;
  for (int64_t n : {24, 48, 192, 360, 1536, 64}) {
    const std::vector<C> x = testing::RandomSignal<C>(n, 9);
    const std::vector<C> tw = TwiddleFactors<C>(n);
    for (bool inverse : {false, true}) {
      leafCalls = 0;
      std::vector<C> out(n), scratch(n);
      ASSERT_TRUE(MixedRadixTransform<C>(out, x, tw, scratch, inverse));
      EXPECT_GT(leafCalls.load(), 0) << n;
      EXPECT_LT(testing::RelativeError<C>(out, testing::NaiveDFT<C>(x, inverse)), tol * std::log2(double(n))) << n;
      std::vector<C> buf = x;
      ASSERT_TRUE(MixedRadixTransform<C>(buf, buf, tw, scratch, inverse));
      EXPECT_EQ(testing::MaxAbsDiff<C>(buf, out), 0.0) << n;
    }
  }
  // A generic-level winner is not a leaf.
  cpu::ScopedForcedFeatures generic(registry::SIMDNone);
  leafCalls = 0;
  std::vector<C> x = testing::RandomSignal<C>(48, 1), out(48), scratch(48);
  const std::vector<C> tw = TwiddleFactors<C>(48);
  ASSERT_TRUE(MixedRadixTransform<C>(out, x, tw, scratch, false));
  EXPECT_EQ(leafCalls.load(), 0);
}

// A leaf codelet that declines every third call: a resolved plan's levels
// fall back to the engine for those leaves and rescale only the others.
template <class C, bool kInverse>
bool FickleLeaf(std::span<C> dst, std::span<const C> src, std::span<const C> tw, std::span<C> scratch) {
  if (leafCalls++ % 3 == 2) return false;
  return CountingLeaf<C, kInverse>(dst, src, tw, scratch);
}

TYPED_TEST(MixedRadixTyped, ResolvedPlanSurvivesDecliningLeaves) {
  using C = TypeParam;
  quandra::EnsureStartedForTesting();
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no AVX2 and FMA";
  registry::ScopedTestRegistries registries;
  cpu::ScopedForcedFeatures avx2(registry::SIMDAVX2);
  // 8 points: a declined leaf runs as one radix-8 last level
  RegisterAVX2Leaf<C>(8, &FickleLeaf<C, false>, &FickleLeaf<C, true>, "fickle_leaf_test");
  const double tol = std::is_same_v<C, Complex64> ? 2e-6 : 4e-15;
  // 360, 1000 and 120: parents of leaves under one more level; 24: under the top.
  for (int64_t n : {24, 120, 360, 1000}) {
    const std::vector<C> x = testing::RandomSignal<C>(n, 3);
    const std::vector<C> tw = TwiddleFactors<C>(n);
    const auto plan = NewMixedRadixPlan<C>(n, tw);
    ASSERT_NE(plan, nullptr);
    ASSERT_NE(plan->leaf, nullptr) << n;
    std::vector<C> leafScratch(static_cast<size_t>(plan->leafScratchLen));
    for (bool inverse : {false, true}) {
      leafCalls = 0;
      std::vector<C> out(n), scratch(n);
      ASSERT_TRUE(MixedRadixTransformPlanned<C>(*plan, out, x, tw, scratch, leafScratch, inverse));
      EXPECT_GT(leafCalls.load(), 2) << n;
      EXPECT_LT(testing::RelativeError<C>(out, testing::NaiveDFT<C>(x, inverse)), tol * std::log2(double(n)))
          << n << " inverse " << inverse;
    }
  }
}

}  // namespace
}  // namespace quandra::fft
