/*
 * Checks how a plan's algorithm is chosen by timing: which candidates a mode and length give,
 * which one wins each direction and what is recorded. The fixture starts the library, then swaps
 * in a scoped registry with a few 64-point entries and fixed CPU features, so the expected names
 * do not depend on the machine. Selection runs on made-up times fed through the timer hook, and
 * the resulting estimate is compared with what a recorder collected. One test times real kernels
 * and checks structure alone; the last removes the registries and expects a fault.
 */
#include "quandra/internal/fft/measured_planning.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "internal/base/error.h"
#include "quandra/internal/kernels/dit_dispatch.h"
#include "quandra/startup.h"

namespace quandra::fft {
namespace {

using registry::CodeletEntry;
using registry::SIMDLevel;

// Gives 68 for 64 points. The tests check whether this pointer reaches the estimate, not the size
// it returns.
int TestTwiddleSize(int n) { return n + 4; }
void TestPrepare(int, bool, std::span<Complex64> dst) {
  for (auto& v : dst) v = Complex64{1, 0};
}

// Builds a 64-point entry. The DIT kernels are the same whatever level is given, so entries differ
// just in level, signature, priority and twiddle hooks, the properties that selection is tested
// on.
CodeletEntry<Complex64> Entry(const char* signature, SIMDLevel level, int priority, bool prepares = false) {
  CodeletEntry<Complex64> e;
  e.Size = 64;
  e.Forward = kernels::ForwardDITComplex64;
  e.Inverse = kernels::InverseDITComplex64;
  e.SIMDLevel = level;
  e.Signature = signature;
  e.Priority = priority;
  // The two hooks are set together. A non-null hook in an estimate therefore shows that a
  // preparing codelet, and not a strategy, was chosen for that direction.
  if (prepares) {
    e.TwiddleSize = TestTwiddleSize;
    e.PrepareTwiddle = TestPrepare;
  }
  return e;
}

// Keeps stored entries in call order and answers each lookup with nothing, so no earlier choice
// can stand in for a measurement.
class Recorder : public WisdomRecorder {
 public:
  std::optional<std::string> LookupWisdom(int, uint8_t, uint64_t) const override { return std::nullopt; }
  void Store(const planner::WisdomEntry& e) override { stored.push_back(e); }
  std::vector<planner::WisdomEntry> stored;
};
// The second base is what makes recordToWisdom fill in the key's CPU identifier; a plain Recorder
// gets an empty one.
class MicroRecorder : public Recorder, public planner::MicroarchitectureWisdomStore {
 public:
  std::optional<std::string> LookupWisdom(int, uint8_t, uint64_t) const override { return std::nullopt; }
  std::optional<std::string> LookupWisdomForCPU(int, uint8_t, uint64_t, const std::string&) const override {
    return std::nullopt;
  }
};

// A registry of 64-point entries: Lookup picks "dit64_b_avx2" on an AVX2
// CPU; "dit64_hidden_generic" is never a candidate.
class MeasuredPlanning : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureStartedForTesting();
    // Must come before Registry64() is asked for, so that the entries below land in the scoped
    // registry and the candidate lists hold nothing else.
    registries_.emplace();
    auto* reg = registry::Registry64();
    reg->Register(Entry("dit64_a_generic", SIMDLevel::None, 10));
    reg->Register(Entry("dit64_b_avx2", SIMDLevel::AVX2, 5, true));
    // The negative priority is what hides this entry: it runs on any CPU, yet must be missing from
    // the patient and exhaustive lists.
    reg->Register(Entry("dit64_hidden_generic", SIMDLevel::None, -1));
    reg->Register(Entry("dit64_c_sse2", SIMDLevel::SSE2, 1));
  }
  void TearDown() override { registries_.reset(); }

  // Times per name: {forward, inverse}; a name not listed declines (0).
  CandidateTimer<Complex64> Times(std::map<std::string, std::pair<int64_t, int64_t>> times) {
    // The times are captured by value because the returned timer outlives the parameter. The
    // fixture is captured by pointer, so the timer must not be used after the test ends.
    return [this, times](const measureCandidate<Complex64>& c, bool inverse) {
      // Logged before the lookup, so a candidate that declines still counts as timed.
      timed_.push_back(c.algorithm);
      auto it = times.find(c.algorithm);
      if (it == times.end()) return int64_t{0};
      return inverse ? it->second.second : it->second.first;
    };
  }

  std::optional<registry::ScopedTestRegistries> registries_;
  std::vector<std::string> timed_;
  const cpu::Features avx2_ = cpu::FeaturesForLevel(SIMDLevel::AVX2);
};

// Keeps the order, so comparing names also checks the order of the candidates, which decides ties.
std::vector<std::string> Names(const std::vector<measureCandidate<Complex64>>& cands) {
  std::vector<std::string> out;
  for (const auto& c : cands) out.push_back(c.algorithm);
  return out;
}

TEST_F(MeasuredPlanning, CandidatesByMode) {
  using V = std::vector<std::string>;
  auto measure = selectStrategiesToTest(PlannerMeasure, 64);
  EXPECT_EQ(Names(measureCandidates<Complex64>(PlannerMeasure, 64, avx2_, measure)),
            (V{"dit_fallback", "stockham", "dit64_b_avx2"}));
  for (PlannerMode mode : {PlannerPatient, PlannerExhaustive}) {
    auto all = selectStrategiesToTest(mode, 64);
    // Level outranks priority in registry order: the generic entry has priority 10 but comes after
    // AVX2 with 5 and SSE2 with 1.
    EXPECT_EQ(Names(measureCandidates<Complex64>(mode, 64, avx2_, all)),
              (V{"dit_fallback", "stockham", "sixstep", "splitradix", "fourstep", "dit64_b_avx2", "dit64_c_sse2",
                 "dit64_a_generic"}));
  }
  const cpu::Features sse2 = cpu::FeaturesForLevel(SIMDLevel::SSE2);
  const auto entries = codeletCandidates<Complex64>(PlannerPatient, 64, sse2);
  // The AVX2 entry drops out on an SSE2 CPU and the hidden one stays out, which leaves two of the
  // four.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]->Signature, "dit64_c_sse2");
  const auto cands = measureCandidates<Complex64>(PlannerMeasure, 64, avx2_, measure);
  EXPECT_EQ(cands[0].strategy, registry::KernelDIT);
  EXPECT_EQ(cands[0].entry, nullptr);
  EXPECT_EQ(cands[2].entry->Signature, "dit64_b_avx2");
  EXPECT_TRUE(codeletCandidates<Complex64>(PlannerMeasure, 96, avx2_).empty());
  // 1000 = 2·2·2·5·5·5 has a mixed-radix schedule, while 1001 = 7·11·13 has none because no stage
  // handles 13. Length 0 must also get an answer, and it is Bluestein.
  EXPECT_EQ(selectStrategiesToTest(PlannerMeasure, 1000), std::vector{registry::KernelMixedRadix});
  EXPECT_EQ(selectStrategiesToTest(PlannerExhaustive, 1001), std::vector{registry::KernelBluestein});
  EXPECT_EQ(selectStrategiesToTest(PlannerMeasure, 0), std::vector{registry::KernelBluestein});
}

TEST_F(MeasuredPlanning, SelectionRules) {
  struct Case {
    const char* what;
    std::map<std::string, std::pair<int64_t, int64_t>> times;
    const char* algorithm;
    bool forwardCodelet, inverseCodelet;
    registry::KernelStrategy strategy;
  };
  // In the first case the forward minimum is 300 and the inverse minimum 100; both winners are of
  // the DIT family, so the names are joined by a slash. In the second, Stockham's inverse 100
  // cannot be paired with a DIT forward, so the codelet serves both directions despite its 400. In
  // the last, the codelet's inverse 0 means declined rather than fastest, so 900 beats 950.
  const Case cases[] = {
      {"codelet forward, DIT strategy inverse",
       {{"dit_fallback", {900, 100}}, {"stockham", {800, 800}}, {"dit64_b_avx2", {300, 400}}},
       "dit64_b_avx2/dit_fallback", true, false, registry::KernelDIT},
      {"inverse winner of another family falls back to the forward winner",
       {{"dit_fallback", {900, 900}}, {"stockham", {800, 100}}, {"dit64_b_avx2", {300, 400}}},
       "dit64_b_avx2", true, true, registry::KernelDIT},
      {"ties keep the earlier candidate",
       {{"dit_fallback", {300, 300}}, {"stockham", {300, 300}}, {"dit64_b_avx2", {300, 300}}},
       "dit_fallback", false, false, registry::KernelDIT},
      {"strategy winner in both directions",
       {{"dit_fallback", {900, 900}}, {"stockham", {200, 200}}, {"dit64_b_avx2", {300, 300}}},
       "stockham", false, false, registry::KernelStockham},
      {"only the inverse of the codelet declines",
       {{"dit_fallback", {900, 900}}, {"stockham", {800, 950}}, {"dit64_b_avx2", {100, 0}}},
       "dit64_b_avx2/dit_fallback", true, false, registry::KernelDIT},
  };
  for (const Case& c : cases) {
    // A new recorder for each case, so that the check for exactly one stored entry holds.
    Recorder rec;
    const auto est =
        measureAndSelectWith<Complex64>(64, avx2_, PlannerMeasure, &rec, registry::KernelAuto, Times(c.times));
    EXPECT_EQ(est.Algorithm, c.algorithm) << c.what;
    EXPECT_EQ(est.ForwardCodelet != nullptr, c.forwardCodelet) << c.what;
    EXPECT_EQ(est.InverseCodelet != nullptr, c.inverseCodelet) << c.what;
    // The AVX2 entry is the one codelet timed here and it has twiddle hooks, so this pointer must
    // be set exactly when the forward direction uses the codelet.
    EXPECT_EQ(est.ForwardTwiddleSize != nullptr, c.forwardCodelet) << c.what;
    EXPECT_EQ(est.Strategy, c.strategy) << c.what;
    // Ties the per-direction names to the single combined string, which is what gets recorded.
    const auto parts = planner::SplitDirectionalAlgorithm(est.Algorithm);
    EXPECT_EQ(est.ForwardAlgorithm, parts.forward) << c.what;
    EXPECT_EQ(est.InverseAlgorithm, parts.inverse) << c.what;
    ASSERT_EQ(rec.stored.size(), 1u) << c.what;
    EXPECT_EQ(rec.stored[0].Algorithm, c.algorithm);
    EXPECT_EQ(rec.stored[0].Key.Size, 64);
    // The key holds the lower levels' bits as well: features for AVX2 also report SSE2 and SSE3.
    EXPECT_EQ(rec.stored[0].Key.CPUFeatures, planner::featSSE2 | planner::featSSE3 | planner::featAVX2);
    EXPECT_EQ(rec.stored[0].Key.CPUIdentifier, "");
  }

  // Every candidate declines: the untimed estimate, nothing recorded.
  Recorder rec;
  const auto fallback =
      measureAndSelectWith<Complex64>(64, avx2_, PlannerMeasure, &rec, registry::KernelAuto, Times({}));
  EXPECT_EQ(fallback.Algorithm, "dit64_b_avx2");  // the registry's choice
  EXPECT_TRUE(rec.stored.empty());

  // One candidate, or a forced strategy: nothing is timed.
  timed_.clear();
  EXPECT_EQ(measureAndSelectWith<Complex64>(1001, avx2_, PlannerExhaustive, &rec, registry::KernelAuto,
                                            Times({}))
                .Algorithm,
            "bluestein");
  EXPECT_EQ(measureAndSelectWith<Complex64>(1000, avx2_, PlannerMeasure, &rec, registry::KernelAuto, Times({}))
                .Strategy,
            registry::KernelMixedRadix);
  // Forcing Stockham also keeps the codelet out, though the registry has one for 64 points that
  // would win an untimed choice.
  const auto forced =
      measureAndSelectWith<Complex64>(64, avx2_, PlannerMeasure, &rec, registry::KernelStockham, Times({}));
  EXPECT_EQ(forced.Algorithm, "stockham");
  EXPECT_EQ(forced.ForwardCodelet, nullptr);
  EXPECT_TRUE(timed_.empty());
  EXPECT_TRUE(rec.stored.empty());
}

TEST_F(MeasuredPlanning, EstimateWithStrategy) {
  // Asking for DIT gives the registry's codelet where one exists for the length; dit_fallback is
  // the name when none does, as for 32 below.
  const auto codelet = estimateWithStrategy<Complex64>(64, avx2_, registry::KernelDIT);
  EXPECT_EQ(codelet.Algorithm, "dit64_b_avx2");
  EXPECT_NE(codelet.InversePrepareTwiddle, nullptr);
  EXPECT_EQ(estimateWithStrategy<Complex64>(64, avx2_, registry::KernelSixStep).Algorithm, "sixstep");
  // 64 = 8·8 is a square and keeps six-step; 32 is not, and the request gives way to the DIT
  // family.
  EXPECT_EQ(estimateWithStrategy<Complex64>(32, avx2_, registry::KernelSixStep).Algorithm, "dit_fallback");
  EXPECT_EQ(estimateWithStrategy<Complex64>(2048, avx2_, registry::KernelAuto).Algorithm, "stockham");
  // No family but Bluestein's serves 1001, whatever is asked for.
  EXPECT_EQ(estimateWithStrategy<Complex64>(1001, avx2_, registry::KernelDIT).Strategy, registry::KernelBluestein);
}

TEST_F(MeasuredPlanning, RecordingKeysAndConfig) {
  MicroRecorder micro;
  // Recording needs no codelet: the fixture registers neither 256-point nor Complex128 entries.
  // The element type shows up in the key's precision.
  recordToWisdom<Complex128>(256, avx2_, &micro, "stockham");
  ASSERT_EQ(micro.stored.size(), 1u);
  EXPECT_EQ(micro.stored[0].Key.Precision, planner::PrecisionComplex128);
  EXPECT_EQ(micro.stored[0].Key.CPUIdentifier, cpu::WisdomCPUIdentifier(avx2_));
  EXPECT_GT(micro.stored[0].Timestamp.time_since_epoch().count(), 0);
  recordToWisdom<Complex64>(256, avx2_, nullptr, "stockham");  // no recorder: nothing happens

  std::vector<int64_t> even{5, 1, 4, 2}, odd{3, 1, 2};
  // Sorted, the samples are 1, 2, 4, 5; the lower of the two middle ones is taken, not their mean
  // of 3.
  EXPECT_EQ(medianInt64(even), 2);
  EXPECT_EQ(medianInt64(odd), 2);
  EXPECT_EQ(getMeasureConfig(PlannerMeasure), (measureConfig{5, 30, 5}));
  EXPECT_EQ(getMeasureConfig(PlannerPatient), (measureConfig{5, 50, 7}));
  EXPECT_EQ(getMeasureConfig(PlannerExhaustive), (measureConfig{10, 100, 9}));
  // The estimate mode stands for any mode without settings of its own.
  EXPECT_EQ(getMeasureConfig(PlannerEstimate), (measureConfig{3, 30, 5}));
}

// Real timing: structure only. Every candidate of 64 runs; a declining
// kernel times 0.
TEST_F(MeasuredPlanning, BenchmarksRunTheCandidates) {
  const cpu::Features generic = cpu::FeaturesForLevel(SIMDLevel::None);  // runs on any CPU
  // One warm-up and 2·2 timed transforms for each candidate and direction, enough to show that a
  // kernel runs.
  const measureConfig quick{1, 2, 2};
  const auto cands =
      measureCandidates<Complex64>(PlannerPatient, 64, generic, selectStrategiesToTest(PlannerPatient, 64));
  // Five strategies plus the generic codelet; the AVX2 and SSE2 entries need more than these
  // features offer, and the hidden one is left out.
  ASSERT_EQ(cands.size(), 6u);
  for (const auto& c : cands) {
    for (bool inverse : {false, true}) {
      EXPECT_GT(benchmarkCandidateDirection<Complex64>(64, generic, c, quick, inverse), 0) << c.algorithm;
    }
  }
  // Built by hand, since a single candidate would not be timed by the selection. Its kernel
  // declines here, which must come back as 0 and not as a short time.
  const measureCandidate<Complex64> bluestein{nullptr, "bluestein", registry::KernelBluestein};
  EXPECT_EQ(benchmarkCandidateDirection<Complex64>(1001, generic, bluestein, quick, false), 0);
  Recorder rec;
  const auto est = MeasureAndSelect<Complex64>(64, generic, PlannerMeasure, &rec, registry::KernelAuto);
  const std::vector<std::string> names{"dit_fallback", "stockham", "dit64_a_generic"};
  // Real times may pick any of the three. The forward name is checked because the combined one can
  // be a pair with a slash.
  EXPECT_NE(std::find(names.begin(), names.end(), est.ForwardAlgorithm), names.end()) << est.Algorithm;
  ASSERT_EQ(rec.stored.size(), 1u);
  EXPECT_EQ(rec.stored[0].Algorithm, est.Algorithm);
}

// Candidates without the library's registries are a broken contract, in
// every mode and for both element types.
TEST(MeasuredPlanningContract, MissingRegistryFaults) {
  EnsureStartedForTesting();
  const cpu::Features f = cpu::FeaturesForLevel(SIMDLevel::AVX2);
  // Set up after start-up, so the registries are gone while the calls below run; the scope ends
  // with the test.
  registry::ScopedTestRegistries none(registry::ScopedTestRegistries::Missing);
  // The measure mode asks for the Lookup winner and the patient mode walks the entries, so the two
  // reach the registry in different ways.
  for (PlannerMode mode : {PlannerMeasure, PlannerPatient}) {
    struct Case {
      std::function<void()> call;
      const char* text;
    } cases[] = {
        {[&] { (void)codeletCandidates<Complex64>(mode, 64, f); }, "quandra: internal consistency error (Registry64)"},
        {[&] { (void)codeletCandidates<Complex128>(mode, 64, f); },
         "quandra: internal consistency error (Registry128)"},
    };
    for (const auto& c : cases) {
      try {
        c.call();
        // Reached when the call returns normally; without it a missing fault would pass unnoticed.
        ADD_FAILURE() << "no fault: " << c.text;
      } catch (const ::base::Fault& e) {
        EXPECT_EQ(e.message(), c.text);
      }
    }
  }
}

}  // namespace
}  // namespace quandra::fft
