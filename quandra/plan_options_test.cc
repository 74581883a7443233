// Plans built with options: the recursive decomposition, packed Stockham
// twiddles, measured planning and wisdom through a store of the test's own.
#include "quandra/plan_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/planner/planner.h"
#include "quandra/internal/plans/plans.h"
#include "quandra/internal/transform/stockham_packed.h"
#include "quandra/plan.h"
#include "quandra/startup.h"

namespace quandra {
namespace {

// Remembers entries by size, precision and feature mask (and CPU model when
// it is a MicroarchitectureWisdomStore).
template <class Base>
class MemoryStore : public Base {
 public:
  using Key = std::tuple<int64_t, uint8_t, uint64_t>;
  std::optional<WisdomEntry> Lookup(const WisdomKey& key) const override {
    auto it = entries.find({key.Size, key.Precision, key.CPUFeatures});
    if (it == entries.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> LookupWisdom(int size, uint8_t precision, uint64_t features) const override {
    ++plainLookups;
    auto e = Lookup({size, precision, features, ""});
    if (!e) return std::nullopt;
    return e->Algorithm;
  }
  void Store(const WisdomEntry& entry) override {
    entries[{entry.Key.Size, entry.Key.Precision, entry.Key.CPUFeatures}] = entry;
    stored.push_back(entry);
  }
  void Put(int64_t n, const std::string& algorithm, const cpu::Features& f, uint8_t precision = 0) {
    WisdomEntry e;
    e.Key = {n, precision, planner::CPUFeatureMask(f.HasSSE2, f.HasSSE3, f.HasAVX2, f.HasAVX512, f.HasNEON), ""};
    e.Algorithm = algorithm;
    entries[{n, precision, e.Key.CPUFeatures}] = e;
  }
  std::map<Key, WisdomEntry> entries;
  std::vector<WisdomEntry> stored;
  mutable int plainLookups = 0;
};

class MicroStore : public MemoryStore<MicroarchitectureWisdomStore> {
 public:
  std::optional<std::string> LookupWisdomForCPU(int size, uint8_t precision, uint64_t features,
                                                const std::string& id) const override {
    identifiers.push_back(id);
    return LookupWisdom(size, precision, features);
  }
  mutable std::vector<std::string> identifiers;
};
using PlainStore = MemoryStore<WisdomStore>;

template <class C>
void ExpectMatchesDFT(PlanT<C>& plan, double tol) {
  const int n = plan.Len();
  const auto x = testing::RandomSignal<C>(n, 99);
  std::vector<int64_t> bins;
  if (n > 1024) {
    for (int64_t k = 0; k < n; k += n / 48 + 1) bins.push_back(k);
  }
  for (bool inverse : {false, true}) {
    std::vector<C> out(n), inPlace = x;
    ASSERT_FALSE(inverse ? plan.Inverse(out, x) : plan.Forward(out, x));
    EXPECT_LT(testing::RelativeError<C>(out, testing::NaiveDFT<C>(x, inverse, bins), bins), tol)
        << plan.String() << " inverse " << inverse;
    ASSERT_FALSE(inverse ? plan.Inverse(inPlace, inPlace) : plan.Forward(inPlace, inPlace));
    EXPECT_EQ(inPlace, out) << plan.String();
  }
}

class PlanOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { EnsureStartedForTesting(); }
  const cpu::Features features_ = cpu::DetectFeatures();
};

TEST_F(PlanOptionsTest, RequestedRecursivePlans) {
  PlanOptions opts;
  opts.Strategy = KernelStrategy::Recursive;
  for (int n : {2, 256, 1024, 2048, 4096}) {
    auto plan = plans::NewPlanWithOptions<Complex64>(n, features_, opts);
    ASSERT_TRUE(plan.ok()) << n;
    EXPECT_EQ((*plan)->String(), "Plan[complex64](" + std::to_string(n) + ", Recursive)");
    EXPECT_EQ((*plan)->Algorithm(), "recursive");
    EXPECT_TRUE(plans::ShapeOf(**plan).recursive);
    ExpectMatchesDFT<Complex64>(**plan, 3e-6);
    auto wide = plans::NewPlanWithOptions<Complex128>(n, features_, opts);
    ASSERT_TRUE(wide.ok());
    ExpectMatchesDFT<Complex128>(**wide, 1e-13);
  }
  // Lengths it cannot decompose are refused when asked for explicitly.
  auto mixed = plans::NewPlanWithOptions<Complex64>(1000, features_, opts);
  ASSERT_FALSE(mixed.ok());
  EXPECT_TRUE(mixed.error().Is(ErrInvalidLength()));
}

TEST_F(PlanOptionsTest, RememberedAlgorithmsBindThroughTheStore) {
  PlainStore store;
  store.Put(1024, "recursive", features_);
  store.Put(1000, "recursive", features_);  // stale: 1000 has no decomposition
  store.Put(2048, "stockham", features_);
  PlanOptions opts;
  opts.Wisdom = &store;
  auto rec = plans::NewPlanWithOptions<Complex64>(1024, features_, opts);
  ASSERT_TRUE(rec.ok());
  EXPECT_EQ((*rec)->Algorithm(), "recursive");
  ExpectMatchesDFT<Complex64>(**rec, 3e-6);
  auto stale = plans::NewPlanWithOptions<Complex64>(1000, features_, opts);
  ASSERT_TRUE(stale.ok());
  EXPECT_EQ((*stale)->Algorithm(), "mixedradix");
  auto stockham = plans::NewPlanWithOptions<Complex64>(2048, features_, opts);
  ASSERT_TRUE(stockham.ok());
  EXPECT_EQ((*stockham)->Algorithm(), "stockham");
  EXPECT_GT(store.plainLookups, 0);

  MicroStore micro;
  micro.Put(1024, "recursive", features_);
  opts.Wisdom = &micro;
  auto viaCPU = plans::NewPlanWithOptions<Complex64>(1024, features_, opts);
  ASSERT_TRUE(viaCPU.ok());
  EXPECT_EQ((*viaCPU)->Algorithm(), "recursive");
  ASSERT_FALSE(micro.identifiers.empty());
  EXPECT_EQ(micro.identifiers.back(), cpu::WisdomCPUIdentifier(features_));
}

// Under ForceGeneric every Stockham length without a codelet takes the
// packed table; requesting Stockham keeps the codelets out of the way.
TEST_F(PlanOptionsTest, GenericStockhamPlansTakePackedTwiddles) {
  const cpu::Features generic = cpu::FeaturesForLevel(registry::SIMDNone);
  PlanOptions opts;
  opts.Strategy = KernelStrategy::Stockham;
  for (int n : {4, 8, 2048, 4096}) {
    auto plan = plans::NewPlanWithOptions<Complex64>(n, generic, opts);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ((*plan)->Algorithm(), "stockham");
    EXPECT_TRUE(plans::ShapeOf(**plan).packedStockham) << n;
    ExpectMatchesDFT<Complex64>(**plan, 3e-6);
    auto wide = plans::NewPlanWithOptions<Complex128>(n, generic, opts);
    ASSERT_TRUE(wide.ok());
    EXPECT_TRUE(plans::ShapeOf(**wide).packedStockham) << n;
    ExpectMatchesDFT<Complex128>(**wide, 1e-13);
  }
  // The default road: a power of two above the registry's sizes.
  auto big = plans::NewPlanWithFeatures<Complex64>(1 << 17, generic);
  ASSERT_TRUE(big.ok());
  EXPECT_TRUE(plans::ShapeOf(**big).packedStockham);
  ExpectMatchesDFT<Complex64>(**big, 4e-6);
  // Never on this tier for single precision below 2^20, nor with the override off.
  if (registry::CPUSupports(features_, registry::SIMDAVX2)) {
    const cpu::Features avx2 = cpu::FeaturesForLevel(registry::SIMDAVX2);
    EXPECT_FALSE(plans::ShapeOf(**plans::NewPlanWithOptions<Complex64>(4096, avx2, opts)).packedStockham);
  }
  transform::SetPackedStockhamOverride(transform::PackedOverrideForceOff);
  EXPECT_FALSE(plans::ShapeOf(**plans::NewPlanWithOptions<Complex64>(4096, generic, opts)).packedStockham);
  transform::SetPackedStockhamOverride(transform::PackedOverrideDefault);
}

TEST_F(PlanOptionsTest, MeasuredPlansRecordWisdomThatLaterPlansBind) {
  for (int n : {64, 1000, 1001}) {
    PlainStore store;
    PlanOptions opts;
    opts.Planner = PlannerMeasure;
    opts.Wisdom = &store;
    auto measured = plans::NewPlanWithOptions<Complex64>(n, features_, opts);
    ASSERT_TRUE(measured.ok()) << n;
    ExpectMatchesDFT<Complex64>(**measured, 3e-6);
    if (n != 64) {  // a single candidate is taken untimed and not recorded
      EXPECT_TRUE(store.stored.empty()) << n;
      continue;
    }
    ASSERT_EQ(store.stored.size(), 1u);
    const WisdomEntry& e = store.stored[0];
    EXPECT_EQ(e.Key.Size, 64);
    EXPECT_EQ(e.Key.Precision, PrecisionComplex64);
    EXPECT_EQ(e.Key.CPUIdentifier, "");  // a plain store does not key by CPU model
    EXPECT_EQ(e.Algorithm, (*measured)->Algorithm());
    const auto parts = planner::SplitDirectionalAlgorithm(e.Algorithm);
    EXPECT_EQ(planner::DirectionalAlgorithm(parts.forward, parts.inverse), e.Algorithm);

    opts.Planner = PlannerEstimate;
    auto bound = plans::NewPlanWithOptions<Complex64>(n, features_, opts);
    ASSERT_TRUE(bound.ok());
    EXPECT_EQ((*bound)->Algorithm(), e.Algorithm);
    EXPECT_EQ(store.stored.size(), 1u);  // looking up records nothing
  }
  MicroStore micro;
  PlanOptions opts;
  opts.Planner = PlannerPatient;
  opts.Wisdom = &micro;
  ASSERT_TRUE(plans::NewPlanWithOptions<Complex128>(32, features_, opts).ok());
  ASSERT_EQ(micro.stored.size(), 1u);
  EXPECT_EQ(micro.stored[0].Key.Precision, PrecisionComplex128);
  EXPECT_EQ(micro.stored[0].Key.CPUIdentifier, cpu::WisdomCPUIdentifier(features_));
}

TEST_F(PlanOptionsTest, ForcedStrategiesAndOddModes) {
  PlainStore store;
  PlanOptions opts;
  opts.Wisdom = &store;
  opts.Planner = PlannerMeasure;
  opts.Strategy = KernelStrategy::DIT;
  // A forced strategy is never timed or recorded; a length only Bluestein
  // serves stays Bluestein whatever was asked for.
  for (int n : {1024, 1001}) {
    auto plan = plans::NewPlanWithOptions<Complex64>(n, features_, opts);
    ASSERT_TRUE(plan.ok());
    ExpectMatchesDFT<Complex64>(**plan, 3e-6);
  }
  EXPECT_TRUE(store.stored.empty());
  EXPECT_EQ((*plans::NewPlanWithOptions<Complex64>(1001, features_, opts))->Algorithm(), "bluestein");
  // Modes above exhaustive plan by estimate; a strategy value without a member is Auto.
  opts = PlanOptions{static_cast<PlannerMode>(9), static_cast<KernelStrategy>(4), &store};
  auto plan = plans::NewPlanWithOptions<Complex64>(256, features_, opts);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ((*plan)->Algorithm(), (*NewPlan(256))->Algorithm());
  EXPECT_TRUE(store.stored.empty());
  // Bluestein on request: no Rader plan for a Rader prime.
  opts = PlanOptions{};
  opts.Strategy = KernelStrategy::Bluestein;
  auto blue = plans::NewPlanWithOptions<Complex64>(97, features_, opts);
  ASSERT_TRUE(blue.ok());
  EXPECT_EQ((*blue)->Algorithm(), "bluestein");
  ExpectMatchesDFT<Complex64>(**blue, 3e-6);
}

// The caller's strategy values and the registry's are the published ones,
// each form checked against numbers written here.
TEST(PlanOptionsValues, StrategiesKeepTheirNumbers) {
  struct Case {
    KernelStrategy caller;
    registry::KernelStrategy library;
    int value;
  };
  const Case cases[] = {
      {KernelStrategy::Auto, registry::KernelAuto, 0},
      {KernelStrategy::DIT, registry::KernelDIT, 1},
      {KernelStrategy::Stockham, registry::KernelStockham, 2},
      {KernelStrategy::SixStep, registry::KernelSixStep, 3},
      {KernelStrategy::Bluestein, registry::KernelBluestein, 5},
      {KernelStrategy::Recursive, registry::KernelRecursive, 6},
      {KernelStrategy::SplitRadix, registry::KernelSplitRadix, 7},
      {KernelStrategy::FourStep, registry::KernelFourStep, 8},
      {KernelStrategy::MixedRadix, registry::KernelMixedRadix, 9},
  };
  static_assert(sizeof(KernelStrategy) == 1 && sizeof(registry::KernelStrategy) == 4);
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<int>(c.caller), c.value);
    EXPECT_EQ(static_cast<int>(c.library), c.value);
  }
}

}  // namespace
}  // namespace quandra
