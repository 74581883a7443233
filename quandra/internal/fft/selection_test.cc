/*
 * Checks which kernels selection tries, in what order, and that the answers are correct
 * transforms. The SelectionTrace fixture swaps the single-precision transform table for one that
 * holds a few spies; these log their names to a shared trace, which a test compares with an
 * expected list. The second test uses the real table and compares results with a naive DFT on the
 * tiers this CPU can run. The table is process-wide, so the fixture must put it back before
 * another test reads it.
 */
#include "quandra/internal/fft/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/fft/simd.h"
#include "quandra/startup.h"

namespace quandra::fft {
namespace {

// Shared through a function because the table holds plain function pointers, so a spy cannot
// capture the vector it writes to.
std::vector<std::string>& Trace() {
  static std::vector<std::string> t;
  return t;
}

// A spy kernel: records its name, answers `serve` (and then fills dst with zeros).
template <const char* kName, bool kServe>
bool Spy(std::span<Complex64> dst, std::span<const Complex64> src, std::span<const Complex64>,
         std::span<Complex64>) {
  Trace().push_back(kName);
  if (kServe) std::fill(dst.begin(), dst.begin() + src.size(), Complex64{0, 0});
  return kServe;
}
// Adapts Spy to the table entries that take a permutation, which is dropped.
template <const char* kName, bool kServe>
bool SpyPermuted(std::span<Complex64> dst, std::span<const Complex64> src, std::span<const Complex64> tw,
                 std::span<Complex64> scratch, std::span<const int64_t>) {
  return Spy<kName, kServe>(dst, src, tw, scratch);
}

// Named arrays, because a string literal cannot be a template argument.
constexpr char kR32[] = "avx2-32-radix32", kR4T2[] = "avx2-32-radix4then2", kA512[] = "avx512",
               kL512[] = "avx2-512-radix4then2", kGen[] = "avx2-radix2";

class SelectionTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    quandra::EnsureStartedForTesting();
    saved_ = SimdTransforms64Table();
    SimdTransforms64& t = SimdTransforms64Table();
    // With the other entries null, an empty trace means that no spy was reached: either the scalar
    // path answered or nothing did.
    t = SimdTransforms64{};  // spies only
    // The first spy for length 32 declines and the second serves, so one call shows both their
    // order and the step from one to the next.
    t.avx2Size32Radix32.forward = &Spy<kR32, false>;
    t.avx2Size32Radix4Then2.forward = &Spy<kR4T2, true>;
    t.avx2Size512Radix4Then2.forward = &Spy<kL512, true>;
    t.avx512.forward = &SpyPermuted<kA512, true>;
    t.avx2Radix2.forward = &SpyPermuted<kGen, false>;
    Trace().clear();
  }
  void TearDown() override { SimdTransforms64Table() = saved_; }

  // Makes one forward call and returns the names logged by it. An empty trace cannot tell a scalar
  // answer from a refusal, so callers that care pass served.
  std::vector<std::string> Run(Features f, KernelStrategy s, int64_t n, bool* served = nullptr) {
    Trace().clear();
    const Kernels<Complex64> k = SelectKernelsWithStrategy<Complex64>(f, s);
    const auto x = testing::RandomSignal<Complex64>(n, 1);
    std::vector<Complex64> dst(n), tw = TwiddleFactors<Complex64>(n), scratch(n);
    const bool ok = k.Forward(dst, x, tw, scratch);
    if (served) *served = ok;
    return Trace();
  }

  SimdTransforms64 saved_;
};

const Features kAvx2 = cpu::FeaturesForLevel(registry::SIMDAVX2);
const Features kAvx512 = cpu::FeaturesForLevel(registry::SIMDAVX512);

TEST_F(SelectionTrace, TierOrderAndFallbacks) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Run(kAvx2, KernelAuto, 32), (V{kR32, kR4T2}));
  EXPECT_EQ(Run(kAvx512, KernelAuto, 1024), (V{kA512}));      // not covered by the AVX2 lists
  EXPECT_EQ(Run(kAvx512, KernelAuto, 512), (V{kL512}));          // covered: AVX2 list
  EXPECT_EQ(Run(kAvx512, KernelAuto, 2048), (V{kA512}));       // Stockham reached automatically
  EXPECT_EQ(Run(kAvx512, KernelStockham, 2048), (V{}));          // AVX2 Stockham (absent), then scalar
  EXPECT_EQ(Run(kAvx2, KernelSixStep, 256), (V{}));              // stays six-step: scalar only
  EXPECT_EQ(Run(kAvx2, KernelSixStep, 128), (V{kGen}));          // 128 is no square: DIT list (absent), generic
  // The AVX-512 flags stay set, so the empty trace shows that ForceGeneric overrides them.
  Features generic = kAvx512;
  generic.ForceGeneric = true;
  bool served = false;
  EXPECT_EQ(Run(generic, KernelAuto, 32, &served), (V{}));
  EXPECT_TRUE(served);
  EXPECT_EQ(Run(kAvx2, KernelAuto, 12, &served), (V{}));         // mixed radix
  EXPECT_TRUE(served);
  // 13 is a prime above 11, so mixed radix cannot take it, unlike 12 = 2 * 2 * 3.
  Run(kAvx2, KernelAuto, 13, &served);
  EXPECT_FALSE(served);
  Run(kAvx2, KernelAuto, 0, &served);
  EXPECT_FALSE(served);
  EXPECT_TRUE(Avx2SizeSpecificDITComplex64Covers(8192));
  EXPECT_FALSE(Avx2SizeSpecificDITComplex64Covers(1024));
  EXPECT_TRUE(Avx2SizeSpecificDITComplex128Covers(4));
  EXPECT_FALSE(Avx2SizeSpecificDITComplex128Covers(128));
}

// The tiers this CPU can run (the vector kernels behind them are real).
std::vector<Features> RunnableTiers() {
  std::vector<Features> tiers = {cpu::FeaturesForLevel(registry::SIMDNone), cpu::FeaturesForLevel(registry::SIMDSSE2),
                                 cpu::FeaturesForLevel(registry::SIMDSSE3)};
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) tiers.push_back(kAvx2);
  // AVX2 and FMA are needed too, since this tier also runs the AVX2 lists, as length 512 does
  // above.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    tiers.push_back(kAvx512);
  }
  return tiers;
}

TEST(Selection, EveryTierComputesTheDFT) {
  quandra::EnsureStartedForTesting();
  const std::vector<Features> tiers = RunnableTiers();
  // 12 and 1000 = 2^3 * 5^3 reach the mixed-radix engine; the others are powers of two.
  for (int64_t n : {1, 2, 4, 16, 32, 64, 512, 1024, 12, 1000}) {
    const auto x = testing::RandomSignal<Complex128>(n, 2);
    const auto want = testing::NaiveDFT<Complex128>(x, false);
    for (const Features& f : tiers) {
      std::vector<Complex128> dst(n), tw = TwiddleFactors<Complex128>(n), scratch(n);
      const Kernels<Complex128> k = SelectKernelsWithStrategy<Complex128>(f, KernelAuto);
      ASSERT_TRUE(k.Forward(dst, x, tw, scratch)) << n;
      EXPECT_LT(testing::RelativeError<Complex128>(dst, want), 1e-13) << n;
      // Runs in place over the forward result, so dst should hold x again.
      ASSERT_TRUE(k.Inverse(dst, dst, tw, scratch)) << n;
      EXPECT_LT(testing::MaxAbsDiff<Complex128>(dst, x), 1e-13) << n;
    }
  }
  for (int64_t n : {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384}) {
    const auto x = testing::RandomSignal<Complex64>(n, 3);
    // Only four bins are computed, because a full naive DFT costs n * n steps; for n = 16 they are
    // 0, 1, 5 and 15.
    const auto want = testing::NaiveDFT<Complex64>(x, false, std::vector<int64_t>{0, 1, n / 3, n - 1});
    for (const Features& f : tiers) {
      std::vector<Complex64> dst(n), tw = TwiddleFactors<Complex64>(n), scratch(n);
      const Kernels<Complex64> k = SelectKernelsWithStrategy<Complex64>(f, KernelAuto);
      ASSERT_TRUE(k.Forward(dst, x, tw, scratch)) << n;
      EXPECT_LT(testing::RelativeError<Complex64>(dst, want, std::vector<int64_t>{0, 1, n / 3, n - 1}), 2e-6) << n;
      ASSERT_TRUE(k.Inverse(dst, dst, tw, scratch)) << n;
      EXPECT_LT(testing::MaxAbsDiff<Complex64>(dst, x), 2e-6) << n;
    }
  }
}

}  // namespace
}  // namespace quandra::fft
