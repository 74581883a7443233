// Plans over a registry of the test's own making: codelet plans, FastPlan,
// the bound Bluestein sub-transform and the choice by CPU tier.
#include <gtest/gtest.h>

#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/kernels/dit_dispatch.h"
#include "quandra/internal/plans/plans.h"
#include "quandra/internal/registry/registry.h"
#include "quandra/plan.h"
#include "quandra/startup.h"

namespace quandra {
namespace {

using registry::CodeletEntry;

int declines = 0;
bool Declining(std::span<Complex64>, std::span<const Complex64>, std::span<const Complex64>, std::span<Complex64>) {
  ++declines;
  return false;
}

CodeletEntry<Complex64> Entry(int n, const char* signature, registry::SIMDLevel level = registry::SIMDNone,
                              CodeletFunc<Complex64> forward = kernels::ForwardDITComplex64,
                              CodeletFunc<Complex64> inverse = kernels::InverseDITComplex64) {
  CodeletEntry<Complex64> e;
  e.Size = n;
  e.Forward = forward;
  e.Inverse = inverse;
  e.Algorithm = registry::KernelDIT;
  e.SIMDLevel = level;
  e.Signature = signature;
  return e;
}

// Start-up must run before the test registries replace the real ones, or its
// registration tables would fill the test's registries.
struct StartedFirst {
  StartedFirst() { EnsureStartedForTesting(); }
};

class PlanRegistry : public ::testing::Test {
 protected:
  StartedFirst started_;
  registry::ScopedTestRegistries registries_;
};

TEST_F(PlanRegistry, CodeletPlanAndFastPlan) {
  registry::Registry64()->Register(Entry(64, "dit64_test_generic"));
  auto plan = NewPlan(64);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ((*plan)->String(), "Plan[complex64](64, DIT)");
  EXPECT_EQ((*plan)->Algorithm(), "dit64_test_generic");

  auto fast = NewFastPlan(64);
  ASSERT_TRUE(fast.ok()) << fast.error().Text();
  EXPECT_EQ((*fast)->String(), "FastPlan[complex64](64, dit64_test_generic)");
  EXPECT_EQ((*fast)->Len(), 64);
  const auto x = testing::RandomSignal<Complex64>(64, 1);
  std::vector<Complex64> y(64), back(64);
  (*fast)->Forward(y, x);
  EXPECT_LT(testing::RelativeError<Complex64>(y, testing::NaiveDFT<Complex64>(x, false)), 1e-6);
  (*fast)->Inverse(back, y);
  EXPECT_LT(testing::MaxAbsDiff<Complex64>(back, x), 1e-6);
  std::vector<Complex64> z = x;
  (*fast)->Forward(z, z);  // in place
  EXPECT_EQ(z, y);

  // Spans of the wrong length fault instead of being written past their end.
  std::vector<Complex64> shortDst(63, Complex64{5, 5}), longSrc(65);
  EXPECT_THROW((*fast)->Forward(shortDst, x), base::Fault);
  EXPECT_THROW((*fast)->Inverse(y, longSrc), base::Fault);
  EXPECT_EQ(shortDst[0], (Complex64{5, 5}));
  EXPECT_TRUE(NewFastPlan(32).error().Is(ErrNotImplemented()));
}

TEST_F(PlanRegistry, BluesteinBindsAVerifiedSubTransform) {
  registry::Registry64()->Register(Entry(16, "dit16_test_generic"));
  auto plan = NewPlan(7);  // m = 16
  ASSERT_TRUE(plan.ok());
  EXPECT_TRUE(plans::ShapeOf(**plan).boundSubTransform);
  const auto x = testing::RandomSignal<Complex64>(7, 2);
  std::vector<Complex64> y(7), back(7);
  ASSERT_FALSE((*plan)->Forward(y, x));
  EXPECT_LT(testing::RelativeError<Complex64>(y, testing::NaiveDFT<Complex64>(x, false)), 1e-6);
  ASSERT_FALSE((*plan)->Inverse(back, y));
  EXPECT_LT(testing::MaxAbsDiff<Complex64>(back, x), 1e-6);

  // A pair that fails the probe is not bound; the plan works without it.
  registry::Registry64()->Register(Entry(32, "dit32_declines_generic", registry::SIMDNone, Declining, Declining));
  auto unbound = NewPlan(13);  // m = 32
  ASSERT_TRUE(unbound.ok());
  EXPECT_FALSE(plans::ShapeOf(**unbound).boundSubTransform);
  EXPECT_GT(declines, 0);
  const auto x13 = testing::RandomSignal<Complex64>(13, 3);
  std::vector<Complex64> y13(13);
  ASSERT_FALSE((*unbound)->Forward(y13, x13));
  EXPECT_LT(testing::RelativeError<Complex64>(y13, testing::NaiveDFT<Complex64>(x13, false)), 1e-6);
}

TEST_F(PlanRegistry, TheCodeletFollowsTheCPUTier) {
  registry::Registry64()->Register(Entry(128, "dit128_t_generic"));
  registry::Registry64()->Register(Entry(128, "dit128_t_sse3", registry::SIMDSSE3));
  registry::Registry64()->Register(Entry(128, "dit128_t_avx2", registry::SIMDAVX2));
  registry::Registry64()->Register(Entry(128, "dit128_t_avx512", registry::SIMDAVX512));
  const std::pair<registry::SIMDLevel, const char*> cases[] = {{registry::SIMDNone, "dit128_t_generic"},
                                                               {registry::SIMDSSE2, "dit128_t_generic"},
                                                               {registry::SIMDSSE3, "dit128_t_sse3"},
                                                               {registry::SIMDAVX2, "dit128_t_avx2"},
                                                               {registry::SIMDAVX512, "dit128_t_avx512"}};
  for (auto [level, want] : cases) {
    auto plan = plans::NewPlanWithFeatures<Complex64>(128, cpu::FeaturesForLevel(level));
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ((*plan)->Algorithm(), want);
    EXPECT_EQ((*plan)->String(), "Plan[complex64](128, DIT)");
    auto fast = plans::NewFastPlanWithFeatures<Complex64>(128, cpu::FeaturesForLevel(level));
    ASSERT_TRUE(fast.ok());
    EXPECT_EQ((*fast)->String(), std::string("FastPlan[complex64](128, ") + want + ")");
  }
}

}  // namespace
}  // namespace quandra
