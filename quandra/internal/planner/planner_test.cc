/*
 * Checks strategy resolution, name handling and plan estimates against fixed expected answers. The
 * first two tests call the planner's helper functions directly, while the estimate tests share a
 * fixture that swaps in fresh registries and registers two codelets of length 1024. Fake wisdom
 * stores then feed remembered names into EstimatePlan and record the key they were asked with. No
 * transform is run: results are judged by algorithm name, strategy and function address.
 */
#include "quandra/internal/planner/planner.h"

#include <gtest/gtest.h>

namespace quandra::planner {
namespace {

using namespace registry;  // the strategy and level constants

// Serves only as an address to compare: the tests check which pointer an estimate carries and
// never call it.
bool FakeCodelet(std::span<Complex64>, std::span<const Complex64>, std::span<const Complex64>, std::span<Complex64>) {
  return true;
}
bool FakeInverse(std::span<Complex64>, std::span<const Complex64>, std::span<const Complex64>, std::span<Complex64>) {
  return true;
}
// The generic entry carries this function and the AVX2 entry carries none, so the pointer in an
// estimate tells which entry was bound.
int FakeTwiddleSize(int n) { return n + 8; }

TEST(Planner, ResolveStrategy) {
  struct Case {
    int64_t n;
    KernelStrategy d, want;
  };
  // Auto switches after ditAutoThreshold, so 1024 is still DIT and 2048 is Stockham. Six-step
  // stands for 64 = 8 * 8, but not for 32, which is no square, nor for 36 = 6 * 6, which is no
  // power of two. Four-step stands for 4 but not for 2. A request for mixed radix on a power of
  // two is resolved by size instead. Lengths 13 and 1031 show that a length with a large prime
  // factor still gets DIT or Stockham here; the move to Bluestein shows up only in EstimatePlan.
  const Case cases[] = {
      {1024, KernelAuto, KernelDIT},          {2048, KernelAuto, KernelStockham},
      {1000, KernelAuto, KernelMixedRadix},   {1000, KernelBluestein, KernelBluestein},
      {1000, KernelRecursive, KernelRecursive}, {32, KernelSixStep, KernelDIT},
      {48, KernelSixStep, KernelMixedRadix},  {64, KernelSixStep, KernelSixStep},
      {2, KernelFourStep, KernelDIT},         {4, KernelFourStep, KernelFourStep},
      {1024, KernelMixedRadix, KernelDIT},    {4096, KernelMixedRadix, KernelStockham},
      {13, KernelAuto, KernelDIT},            {1031, KernelAuto, KernelStockham},
      {7, KernelAuto, KernelDIT},             {2048, KernelSplitRadix, KernelSplitRadix},
      {36, KernelSixStep, KernelMixedRadix},  {static_cast<int64_t>(1) << 40, KernelSixStep, KernelSixStep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ResolveKernelStrategyWithDefault(c.n, c.d), c.want) << c.n << " " << static_cast<int>(c.d);
  }
  EXPECT_EQ(ResolveKernelStrategy(1000), KernelMixedRadix);
  // 7 goes to Bluestein, 11 to the mixed-radix engine.
  const std::pair<int64_t, bool> wins[] = {{7, false}, {11, true}, {56, true}, {77, true}, {63, false}, {121, false}};
  for (auto [n, want] : wins) EXPECT_EQ(MixedRadix7And11Wins(n), want) << n;
  // 7 has an allowed factor but loses to Bluestein, 26 = 2 * 13 has a factor outside the set, and
  // 0 must be refused as well.
  EXPECT_FALSE(MixedRadixEligible(7));
  EXPECT_TRUE(MixedRadixEligible(1000));
  EXPECT_FALSE(MixedRadixEligible(26));
  EXPECT_FALSE(MixedRadixEligible(0));
}

TEST(Planner, Names) {
  // The name tables are built by this call, so it has to come before the lookups below.
  InitStrategyNames();
  EXPECT_STREQ(StrategyToAlgorithmName(KernelDIT), "dit_fallback");
  EXPECT_STREQ(StrategyToAlgorithmName(KernelAuto), "unknown");
  // The value 4 is a gap in the strategy numbering, so it has no name.
  EXPECT_STREQ(StrategyToAlgorithmName(static_cast<KernelStrategy>(4)), "unknown");
  for (KernelStrategy s : {KernelDIT, KernelStockham, KernelSixStep, KernelBluestein, KernelRecursive,
                           KernelSplitRadix, KernelFourStep, KernelMixedRadix}) {
    // Each named strategy must survive the trip to its name and back, since wisdom stores keep
    // strategies as text.
    EXPECT_EQ(AlgorithmNameToStrategy(StrategyToAlgorithmName(s)), s);
  }
  EXPECT_EQ(AlgorithmNameToStrategy("unknown"), std::nullopt);
  auto split = SplitDirectionalAlgorithm("a/b/c");
  EXPECT_TRUE(split.split);
  EXPECT_EQ(split.forward, "a");
  EXPECT_EQ(split.inverse, "b/c");
  EXPECT_FALSE(SplitDirectionalAlgorithm("/a").split);
  EXPECT_FALSE(SplitDirectionalAlgorithm("a/").split);
  // Without a slash both fields hold the whole name, so the inverse can be read even when split is
  // false.
  EXPECT_EQ(SplitDirectionalAlgorithm("a").inverse, "a");
  EXPECT_EQ(DirectionalAlgorithm("x", "x"), "x");
  EXPECT_EQ(DirectionalAlgorithm("x", "y"), "x/y");
  // All five bits give 1 + 2 + 4 + 8 + 16 = 31.
  EXPECT_EQ(CPUFeatureMask(true, true, true, true, true), 31u);
  EXPECT_EQ(CPUFeatureMask(false, true, false, true, false), featSSE3 | featAVX512);
}

// Answers each lookup with the same name, whatever the key, and keeps the last key. The recording
// fields are mutable because the lookup is const.
class FakeWisdom : public WisdomStore {
 public:
  explicit FakeWisdom(std::string name) : name_(std::move(name)) {}
  std::optional<std::string> LookupWisdom(int size, uint8_t precision, uint64_t mask) const override {
    lastSize = size;
    lastPrecision = precision;
    lastMask = mask;
    return name_;
  }
  std::string name_;
  mutable int lastSize = 0;
  // 9 is neither precision constant, so a match with PrecisionComplex64 proves that a lookup took
  // place.
  mutable uint8_t lastPrecision = 9;
  mutable uint64_t lastMask = 0;
};

// The two lookups answer with different strategies, so the resulting estimate shows which one the
// planner asked.
class FakeMicroWisdom : public MicroarchitectureWisdomStore {
 public:
  std::optional<std::string> LookupWisdom(int, uint8_t, uint64_t) const override { return "stockham"; }
  std::optional<std::string> LookupWisdomForCPU(int, uint8_t, uint64_t, const std::string& id) const override {
    identifier = id;
    return "sixstep";
  }
  mutable std::string identifier;
};

class PlannerEstimate : public ::testing::Test {
 protected:
  // registries_ is constructed before SetUp runs, so both entries land in the test's own registry.
  // Reusing e is fine because Register stores a copy. Priorities are equal at 10, which leaves the
  // SIMD level to decide the order.
  void SetUp() override {
    InitStrategyNames();
    CodeletEntry<Complex64> e;
    e.Size = 1024;
    e.Forward = FakeCodelet;
    e.Inverse = FakeInverse;
    e.Signature = "dit1024_radix8ladder_generic";
    e.Priority = 10;
    e.TwiddleSize = FakeTwiddleSize;
    Registry64()->Register(e);
    e.Signature = "dit1024_radix4_avx2";
    e.SIMDLevel = SIMDAVX2;
    e.TwiddleSize = nullptr;
    Registry64()->Register(e);
  }
  // Built anew for each test and restores the previous registries when the fixture is destroyed.
  ScopedTestRegistries registries_;
  cpu::Features generic_ = cpu::FeaturesForLevel(SIMDNone);
  cpu::Features avx2_ = cpu::FeaturesForLevel(SIMDAVX2);
};

TEST_F(PlannerEstimate, RegistryAndStrategies) {
  // Both entries can run on this CPU, and the AVX2 one wins by rank although it was registered
  // second.
  auto e = EstimatePlan<Complex64>(1024, nullptr, KernelAuto, avx2_);
  EXPECT_EQ(e.ForwardCodelet, &FakeCodelet);
  EXPECT_EQ(e.InverseCodelet, &FakeInverse);
  EXPECT_EQ(e.Strategy, KernelDIT);
  EXPECT_EQ(e.Algorithm, "dit1024_radix4_avx2");
  EXPECT_EQ(e.ForwardAlgorithm, e.Algorithm);
  auto g = EstimatePlan<Complex64>(1024, nullptr, KernelAuto, generic_);
  EXPECT_EQ(g.Algorithm, "dit1024_radix8ladder_generic");
  EXPECT_EQ(g.ForwardTwiddleSize, &FakeTwiddleSize);
  EXPECT_EQ(g.InverseTwiddleSize, &FakeTwiddleSize);

  struct Case {
    int64_t n;
    KernelStrategy forced;
    const char* name;
    KernelStrategy strategy;
  };
  // Only length 1024 has codelets, so the other lengths fall through to a strategy name. 1001 = 7
  // * 11 * 13 goes to Bluestein even when six-step is forced.
  const Case cases[] = {
      {2, KernelAuto, "dit_fallback", KernelDIT},        {1001, KernelAuto, "bluestein", KernelBluestein},
      {1001, KernelSixStep, "bluestein", KernelBluestein}, {1000, KernelAuto, "mixedradix", KernelMixedRadix},
      {1024, KernelStockham, "stockham", KernelStockham},  {1024, KernelSixStep, "sixstep", KernelSixStep},
      {4096, KernelAuto, "stockham", KernelStockham},
  };
  for (const Case& c : cases) {
    auto est = EstimatePlan<Complex64>(c.n, nullptr, c.forced, avx2_);
    EXPECT_EQ(est.Algorithm, c.name) << c.n;
    EXPECT_EQ(est.ForwardAlgorithm, c.name);
    EXPECT_EQ(est.Strategy, c.strategy);
    EXPECT_EQ(est.ForwardCodelet, nullptr);  // a forced non-DIT strategy never gets a codelet
  }
  // The double-precision registry is empty here.
  EXPECT_EQ(EstimatePlan<Complex128>(1024, nullptr, KernelAuto, avx2_).Algorithm, "dit_fallback");
}

TEST_F(PlannerEstimate, Wisdom) {
  // The forward half names the generic codelet although the AVX2 one ranks higher, so a remembered
  // name overrides registry order. Each direction also takes the twiddle function of its own
  // entry.
  FakeWisdom both("dit1024_radix8ladder_generic/dit1024_radix4_avx2");
  auto e = EstimatePlan<Complex64>(1024, &both, KernelAuto, avx2_);
  EXPECT_EQ(e.Algorithm, "dit1024_radix8ladder_generic/dit1024_radix4_avx2");
  EXPECT_EQ(e.ForwardAlgorithm, "dit1024_radix8ladder_generic");
  EXPECT_EQ(e.InverseAlgorithm, "dit1024_radix4_avx2");
  EXPECT_EQ(e.ForwardTwiddleSize, &FakeTwiddleSize);
  EXPECT_EQ(e.InverseTwiddleSize, nullptr);
  EXPECT_EQ(both.lastSize, 1024);
  EXPECT_EQ(both.lastPrecision, PrecisionComplex64);
  EXPECT_EQ(both.lastMask, featSSE2 | featSSE3 | featAVX2);

  // The avx2 codelet is not bound on a generic CPU: the registry decides.
  FakeWisdom vector("dit1024_radix4_avx2");
  // LookupBySignature ignores the CPU, so a signature match alone must not be enough to bind a
  // codelet.
  EXPECT_EQ(EstimatePlan<Complex64>(1024, &vector, KernelAuto, generic_).Algorithm, "dit1024_radix8ladder_generic");
  // A name with the slash first is taken whole and binds nothing.
  FakeWisdom leading("/dit1024_radix4_avx2");
  EXPECT_EQ(EstimatePlan<Complex64>(1024, &leading, KernelAuto, avx2_).Algorithm, "dit1024_radix4_avx2");
  // A remembered strategy skips the registry, unless the forced one contradicts it.
  FakeWisdom stockham("stockham");
  // 1024 has a registered codelet and Auto would resolve to DIT, yet the remembered name wins
  // here. Forcing DIT in the next check discards it and the registry answers again.
  EXPECT_EQ(EstimatePlan<Complex64>(1024, &stockham, KernelAuto, avx2_).Algorithm, "stockham");
  EXPECT_EQ(EstimatePlan<Complex64>(1024, &stockham, KernelDIT, avx2_).Algorithm, "dit1024_radix4_avx2");
  // A strategy per direction.
  FakeWisdom strategies("stockham/stockham");
  auto s = EstimatePlan<Complex64>(1024, &strategies, KernelAuto, avx2_);
  // Equal names for both directions collapse into one, without a slash.
  EXPECT_EQ(s.Algorithm, "stockham");
  EXPECT_EQ(s.Strategy, KernelStockham);
  EXPECT_EQ(s.ForwardCodelet, nullptr);
  // A codelet with a strategy of another family does not bind.
  FakeWisdom mixed("dit1024_radix4_avx2/stockham");
  EXPECT_EQ(EstimatePlan<Complex64>(1024, &mixed, KernelAuto, avx2_).Algorithm, "dit1024_radix4_avx2");

  FakeMicroWisdom micro;
  // Double precision has no codelets here, so the name must come from wisdom. "sixstep" rather
  // than "stockham" shows that the per-CPU lookup was used.
  EXPECT_EQ(EstimatePlan<Complex128>(1024, &micro, KernelAuto, avx2_).Algorithm, "sixstep");
  EXPECT_EQ(micro.identifier, cpu::WisdomCPUIdentifier(avx2_));
}

}  // namespace
}  // namespace quandra::planner
