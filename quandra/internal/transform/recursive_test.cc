#include "quandra/internal/transform/recursive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "internal/base/error.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/startup.h"

namespace quandra::transform {
namespace {

const std::span<const int64_t> kSizes(recursiveCodeletSizes);

std::unique_ptr<DecomposeStrategy> Plan(int64_t n) { return PlanDecomposition(n, kSizes, recursiveCacheBytes); }

// The chain of String() texts down to the leaf, with the leaf's length.
std::string Chain(const DecomposeStrategy& s) {
  if (s.UseCodelet) return "Codelet" + std::to_string(s.Size);
  return s.String() + "/" + (s.Recursive ? Chain(*s.Recursive) : "none");
}

TEST(RecursiveDecomposition, ShapesOfThePlannedLengths) {
  struct Case {
    int64_t n;
    const char* chain;
    int64_t twiddle, scratch;
  };
  const Case cases[] = {
      {1, "Codelet1", 1, 1},
      {2, "Codelet2", 2, 2},
      {256, "Codelet256", 256, 256},
      {512, "Codelet512", 512, 512},
      {1024, "Split-4/Codelet256", 2048, 1536},
      {2048, "Split-4/Codelet512", 4096, 3072},
      {4096, "Split-4/Split-4/Codelet256", 12288, 6656},
      {8192, "Split-4/Split-4/Codelet512", 3 * 8192, 13312},
  };
  for (const Case& c : cases) {
    auto s = Plan(c.n);
    ASSERT_NE(s, nullptr) << c.n;
    EXPECT_EQ(Chain(*s), c.chain) << c.n;
    EXPECT_EQ(estimateTwiddleSize(s.get()), c.twiddle) << c.n;
    EXPECT_EQ(ScratchSizeRecursive(s.get()), c.scratch) << c.n;
    EXPECT_EQ(TwiddleFactorsRecursive<Complex64>(*s).size(), static_cast<size_t>(c.twiddle)) << c.n;
  }
  auto leaf = Plan(256);
  ASSERT_EQ(leaf->LeafBitrev.size(), 256u);
  EXPECT_EQ(leaf->LeafBitrev[1], 128);
  auto split = Plan(1024);
  EXPECT_EQ(split->SplitFactor, 4);
  EXPECT_EQ(split->SubSize, 256);
  EXPECT_EQ(split->NumSubs, 4);
  EXPECT_TRUE(split->LeafBitrev.empty());

  EXPECT_EQ(scoreStrategy(4, 256, kSizes, 32768), 10640);
  EXPECT_EQ(scoreStrategy(2, 512, kSizes, 32768), 10520);
  EXPECT_EQ(scoreStrategy(2, 4096, kSizes, 32768), 20);
  EXPECT_EQ(scoreStrategy(16, 4096, kSizes, 1 << 20), 160 + 500 - 800);
  EXPECT_EQ(ScratchSizeRecursive(nullptr), 0);

  // Odd lengths and too-short lengths with an empty list cannot be split.
  EXPECT_EQ(Plan(1000 * 3 + 1), nullptr);
  EXPECT_EQ(PlanDecomposition(2, {}, 32768), nullptr);
  // A sub-length that cannot be split gives a split node without child;
  // short odd sub-lengths become leaves of their own length.
  auto childless = Plan(10);
  ASSERT_NE(childless, nullptr);
  EXPECT_EQ(Chain(*childless), "Split-2/none");
  EXPECT_EQ(estimateTwiddleSize(childless.get()), 10);
  EXPECT_EQ(ScratchSizeRecursive(childless.get()), 10);
  EXPECT_EQ(Chain(*Plan(24)), "Split-4/Split-2/Codelet3");
}

TEST(RecursiveDecomposition, TwiddleBufferLayout) {
  auto s = Plan(1024);
  const auto tw = TwiddleFactorsRecursive<Complex128>(*s);
  const double twoPi = 2 * std::numbers::pi;
  for (int r = 0; r < 4; ++r) {
    for (int k = 0; k < 256; k += 37) {
      const double a = static_cast<double>(r * k) * -twoPi / 1024;
      EXPECT_EQ(tw[r * 256 + k].re, std::cos(a));
      EXPECT_EQ(tw[r * 256 + k].im, std::sin(a));
    }
  }
  for (int copy = 0; copy < 4; ++copy) {
    for (int k = 0; k < 256; k += 31) {
      const double a = static_cast<double>(k) * -twoPi / 256;
      EXPECT_EQ(tw[1024 + copy * 256 + k].re, std::cos(a)) << copy << " " << k;
      EXPECT_EQ(tw[1024 + copy * 256 + k].im, std::sin(a));
    }
  }
}

// Forward and inverse of each tree against the long-double DFT, in and out
// of place (bit-equal), and the round trip.
template <class C>
void CheckTree(const DecomposeStrategy& s, const cpu::Features& features, double tol) {
  const int64_t n = s.Size;
  const auto tw = TwiddleFactorsRecursive<C>(s);
  std::vector<C> scratch(static_cast<size_t>(ScratchSizeRecursive(&s)));
  const auto& reg = *registry::GetRegistry<C>();
  const auto x = testing::RandomSignal<C>(n, static_cast<uint32_t>(n) + 7);
  std::vector<int64_t> bins;  // every bin up to 1024 points, a sample above
  if (n > 1024) {
    for (int64_t k = 0; k < n; k += n / 64 + 1) bins.push_back(k);
    bins.push_back(n - 1);
  }
  std::vector<C> spectrum;
  for (bool inverse : {false, true}) {
    std::vector<C> out(static_cast<size_t>(n), C{9, 9});
    (inverse ? RecursiveInverse<C> : RecursiveForward<C>)(out, x, s, tw, scratch, reg, features);
    EXPECT_LT(testing::RelativeError<C>(out, testing::NaiveDFT<C>(x, inverse, bins), bins), tol)
        << n << " inverse " << inverse;
    std::vector<C> buf = x;
    (inverse ? RecursiveInverse<C> : RecursiveForward<C>)(buf, buf, s, tw, scratch, reg, features);
    EXPECT_EQ(buf, out) << "in place " << n << " inverse " << inverse;
    if (!inverse) spectrum = out;
  }
  std::vector<C> back(static_cast<size_t>(n));
  RecursiveInverse<C>(back, spectrum, s, tw, scratch, reg, features);
  EXPECT_LT(testing::MaxAbsDiff<C>(back, x), 4 * tol) << "round trip " << n;
}

class RecursiveTransform : public ::testing::TestWithParam<registry::SIMDLevel> {
 protected:
  void SetUp() override { EnsureStartedForTesting(); }
};

// Every power of two the plans give it, on each tier's leaf winners: AVX2's
// and AVX-512's winners for 256 and 512 need prepared tables, so their leaves
// run the radix-2 transform.
TEST_P(RecursiveTransform, MatchesTheDFTForEveryPowerOfTwo) {
  if (!registry::CPUSupports(cpu::DetectFeatures(), GetParam())) GTEST_SKIP() << "the CPU lacks this tier";
  const cpu::Features f = cpu::FeaturesForLevel(GetParam());
  if (GetParam() == registry::SIMDAVX2) {
    EXPECT_EQ(leafCodelet(*registry::Registry64(), 256, f), nullptr);  // "dit256_radix8ladder_avx2" prepares
  }
  for (int64_t n = 1; n <= (int64_t{1} << 15); n *= 2) {
    auto s = Plan(n);
    ASSERT_NE(s, nullptr);
    const double log = std::log2(static_cast<double>(n)) + 2;
    CheckTree<Complex64>(*s, f, 2e-7 * log);
    CheckTree<Complex128>(*s, f, 1e-15 * log);
  }
}

INSTANTIATE_TEST_SUITE_P(Tiers, RecursiveTransform,
                         ::testing::Values(registry::SIMDNone, registry::SIMDAVX2, registry::SIMDAVX512),
                         [](const auto& p) { return std::string(registry::String(p.param)); });

// The radix-8 and general combines, which planning never picks, on trees
// built by hand.
TEST(RecursiveTransformByHand, Radix8AndGeneralCombines) {
  EnsureStartedForTesting();
  const cpu::Features f = cpu::FeaturesForLevel(registry::SIMDNone);
  for (auto [radix, leaf] : {std::pair<int64_t, int64_t>{8, 8}, {3, 16}, {5, 4}, {2, 64}}) {
    DecomposeStrategy s;
    s.Size = radix * leaf;
    s.SplitFactor = s.NumSubs = radix;
    s.SubSize = leaf;
    s.Recursive = newLeafStrategy(leaf);
    CheckTree<Complex64>(s, f, 1e-6);
    CheckTree<Complex128>(s, f, 1e-14);
  }
}

TEST(RecursiveTransformByHand, BrokenTreesFault) {
  EnsureStartedForTesting();
  const cpu::Features f = cpu::FeaturesForLevel(registry::SIMDNone);
  for (int64_t n : {10, 24}) {  // a split node without child; a leaf of 3 with no transform
    auto s = Plan(n);
    const auto tw = TwiddleFactorsRecursive<Complex64>(*s);
    std::vector<Complex64> x(static_cast<size_t>(n)), scratch(static_cast<size_t>(ScratchSizeRecursive(s.get())));
    EXPECT_THROW(RecursiveForward<Complex64>(x, x, *s, tw, scratch, *registry::Registry64(), f), ::base::Fault) << n;
    EXPECT_THROW(RecursiveInverse<Complex64>(x, x, *s, tw, scratch, *registry::Registry64(), f), ::base::Fault) << n;
  }
  // A leaf that neither a codelet nor the radix-2 transform serves would
  // answer success over unwritten output.
  auto leaf = newLeafStrategy(12);
  const auto tw12 = TwiddleFactorsRecursive<Complex64>(*leaf);
  std::vector<Complex64> z(12), scratch12(12);
  try {
    RecursiveForward<Complex64>(z, z, *leaf, tw12, scratch12, *registry::Registry64(), f);
    ADD_FAILURE() << "no fault for a 12-point leaf";
  } catch (const ::base::Fault& e) {
    EXPECT_EQ(e.message(), "quandra: internal error: recursive leaf transform rejected size 12");
  }
  auto ok = Plan(1024);
  const auto tw1024 = TwiddleFactorsRecursive<Complex64>(*ok);
  std::vector<Complex64> y(1024), shortScratch(1535);
  EXPECT_THROW(RecursiveForward<Complex64>(y, y, *ok, tw1024, shortScratch, *registry::Registry64(), f),
               ::base::Fault);
}

}  // namespace
}  // namespace quandra::transform
