#include "quandra/plan.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include "quandra/startup.h"

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/plans/plans.h"
#include "quandra/internal/registry/registry.h"

namespace quandra {
namespace {

using testing::LComplex;

// Reference spectrum: the naive long-double DFT up to 256 points, FFTW in
// double precision above.
std::vector<LComplex> Reference(const std::vector<Complex64>& x, bool inverse) {
  const auto n = static_cast<int>(x.size());
  if (n <= 256) return testing::NaiveDFT<Complex64>(x, inverse);
  fftw_complex* buf = fftw_alloc_complex(n);
  fftw_plan p = fftw_plan_dft_1d(n, buf, buf, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_ESTIMATE);
  for (int i = 0; i < n; ++i) {
    buf[i][0] = x[i].re;
    buf[i][1] = x[i].im;
  }
  fftw_execute(p);
  std::vector<LComplex> out(n);
  for (int i = 0; i < n; ++i) {
    out[i] = {buf[i][0], buf[i][1]};
    if (inverse) {
      out[i].re /= n;
      out[i].im /= n;
    }
  }
  fftw_destroy_plan(p);
  fftw_free(buf);
  return out;
}

std::vector<int> AccuracyLengths() {
  std::vector<int> lengths;
  for (int n = 1; n <= 1 << 17; n *= 2) lengths.push_back(n);
  for (int n : {1000, 1536, 3 << 14, 12, 96, 100, 384, 360, 2310, 4096 + 1024, 4800, 5000, 77, 1155, 3600})
    lengths.push_back(n);
  for (int n : {17, 97, 113, 193, 257, 2113}) lengths.push_back(n);           // Rader
  for (int n : {3, 5, 7, 13, 521, 1001, 1025, 4999}) lengths.push_back(n);  // Bluestein
  // Every fifth {2,3,5,7,11}-smooth length up to 5000 that is no power of two.
  int seen = 0;
  for (int n = 3; n <= 5000; ++n) {
    int m = n;
    for (int p : {2, 3, 5, 7, 11}) {
      while (m % p == 0) m /= p;
    }
    if (m == 1 && (n & (n - 1)) != 0 && seen++ % 5 == 0) lengths.push_back(n);
  }
  return lengths;
}

class PlanAccuracy : public ::testing::TestWithParam<int> {};

TEST_P(PlanAccuracy, MatchesReferenceBothWaysInAndOutOfPlace) {
  quandra::EnsureStartedForTesting();
  {
    const int n = GetParam();
    auto plan = NewPlan(n);
    ASSERT_TRUE(plan.ok()) << n;
    const auto x = testing::RandomSignal<Complex64>(n, static_cast<uint32_t>(n));
    const double tol = 1.5e-7 * (std::log2(double(n)) + 2);
    for (bool inverse : {false, true}) {
      const auto want = Reference(x, inverse);
      std::vector<Complex64> out(n, Complex64{9, 9});
      const base::Error err = inverse ? (*plan)->Inverse(out, x) : (*plan)->Forward(out, x);
      ASSERT_FALSE(err) << err.Text();
      EXPECT_LT(testing::RelativeError<Complex64>(out, want), tol) << (*plan)->String() << " inverse " << inverse;
      std::vector<Complex64> buf = x;
      ASSERT_FALSE(inverse ? (*plan)->Inverse(buf, buf) : (*plan)->Forward(buf, buf));
      EXPECT_EQ(testing::MaxAbsDiff<Complex64>(buf, out), 0.0) << "in place differs " << n;
    }
    std::vector<Complex64> spectrum(n), back(n);
    ASSERT_FALSE((*plan)->Forward(spectrum, x));
    ASSERT_FALSE((*plan)->Inverse(back, spectrum));
    EXPECT_LT(testing::MaxAbsDiff<Complex64>(back, x), 2 * tol) << "round trip " << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, PlanAccuracy, ::testing::ValuesIn(AccuracyLengths()));

TEST(Plan, DoublePrecisionRoundTrips) {
  quandra::EnsureStartedForTesting();
  for (int n : {1, 8, 1000, 97, 1001, 4096}) {
    auto plan = NewPlanT<Complex128>(n);
    ASSERT_TRUE(plan.ok());
    const auto x = testing::RandomSignal<Complex128>(n, 4);
    std::vector<Complex128> spectrum(n), back(n);
    ASSERT_FALSE((*plan)->Forward(spectrum, x));
    EXPECT_LT(testing::RelativeError<Complex128>(spectrum, testing::NaiveDFT<Complex128>(x, false)), 1e-12) << n;
    ASSERT_FALSE((*plan)->Inverse(back, spectrum));
    EXPECT_LT(testing::MaxAbsDiff<Complex128>(back, x), 1e-12) << n;
  }
}

TEST(Plan, ConstructionErrorsAndCallChecks) {
  for (int n : {0, -1, -1024}) {
    auto plan = NewPlan(n);
    ASSERT_FALSE(plan.ok());
    EXPECT_TRUE(plan.error().Is(ErrInvalidLength()));
  }
  EXPECT_EQ(ErrInvalidLength().Text(), "Quandra: invalid FFT length");
  EXPECT_EQ(ErrNilSlice().Text(), "Quandra: nil slice");
  EXPECT_EQ(ErrLengthMismatch().Text(), "Quandra: slice length mismatch");
  EXPECT_EQ(ErrNotImplemented().Text(), "Quandra: not implemented");

  auto plan = NewPlan(16);
  ASSERT_TRUE(plan.ok());
  std::vector<Complex64> src(16, Complex64{1, 0}), dst(15, Complex64{3, 3});
  EXPECT_TRUE((*plan)->Forward(dst, src).Is(ErrLengthMismatch()));
  EXPECT_EQ(dst[0], (Complex64{3, 3}));
  EXPECT_TRUE((*plan)->Inverse(std::span<Complex64>(), std::span<const Complex64>(src).first(3)).Is(ErrNilSlice()));
  EXPECT_EQ((*plan)->Len(), 16);
}

TEST(Plan, ShapesNamesAndPadding) {
  quandra::EnsureStartedForTesting();
  struct Case {
    int n;
    const char* string;
    const char* algorithm;
    int64_t conv;
  };
  const Case cases[] = {
      {1000, "Plan[complex64](1000, MixedRadix)", "mixedradix", 0},
      {97, "Plan[complex64](97, Bluestein)", "rader", 96},
      {17, "Plan[complex64](17, Bluestein)", "rader", 16},
      {7, "Plan[complex64](7, Bluestein)", "bluestein", 16},
      {1001, "Plan[complex64](1001, Bluestein)", "bluestein", 2048},
      {1025, "Plan[complex64](1025, Bluestein)", "bluestein", 3072},
      {131072, "Plan[complex64](131072, Stockham)", "stockham", 0},
  };
  for (const Case& c : cases) {
    auto plan = NewPlan(c.n);
    ASSERT_TRUE(plan.ok());
    EXPECT_EQ((*plan)->String(), c.string);
    EXPECT_EQ((*plan)->Algorithm(), c.algorithm) << c.n;
    EXPECT_EQ(plans::ShapeOf(**plan).convolutionLength, c.conv) << c.n;
  }
  const std::pair<int64_t, int64_t> pads[] = {{13, 16},      {1025, 1536},   {2001, 2048},
                                              {9999, 12288}, {12289, 15360}, {15361, 16384}};
  for (auto [in, want] : pads) EXPECT_EQ(plans::CheapestPaddedLength(in), want) << in;
  EXPECT_EQ((*NewPlanT<Complex128>(64))->String(), "Plan[complex128](64, DIT)");
}

TEST(Plan, RaderOutputZeroIsTheSum) {
  quandra::EnsureStartedForTesting();
  auto plan = NewPlan(97);
  ASSERT_TRUE(plan.ok());
  const auto x = testing::RandomSignal<Complex64>(97, 8);
  Complex64 sum = x[0];
  for (int i = 1; i < 97; ++i) sum = {sum.re + x[i].re, sum.im + x[i].im};
  std::vector<Complex64> out(97);
  ASSERT_FALSE((*plan)->Forward(out, x));
  EXPECT_NEAR(out[0].re, sum.re, 1e-5);
  EXPECT_NEAR(out[0].im, sum.im, 1e-5);
}

// Several threads on one plan: each gets its own scratch set, results are exact.
TEST(Plan, SharedByThreads) {
  quandra::EnsureStartedForTesting();
  for (int n : {1024, 1000, 97, 1001}) {
    auto plan = NewPlan(n);
    ASSERT_TRUE(plan.ok());
    const auto x = testing::RandomSignal<Complex64>(n, 11);
    std::vector<Complex64> want(n);
    ASSERT_FALSE((*plan)->Forward(want, x));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&] {
        std::vector<Complex64> out(n), back(n);
        for (int i = 0; i < 20; ++i) {
          if ((*plan)->Forward(out, x) || out != want) ++wrong;
          if ((*plan)->Inverse(back, out)) ++wrong;
        }
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0) << n;
    EXPECT_GE(plans::ShapeOf(**plan).idleScratchSets, 1u);
  }
}

TEST(FastPlan, Refusals) {
  quandra::EnsureStartedForTesting();
  EXPECT_TRUE(NewFastPlan(96).error().Is(ErrInvalidLength()));
  EXPECT_TRUE(NewFastPlan(0).error().Is(ErrInvalidLength()));
  EXPECT_TRUE(NewFastPlan(2).error().Is(ErrNotImplemented()));
  EXPECT_TRUE(NewFastPlan(1 << 17).error().Is(ErrNotImplemented()));
}

// In place (dst and src one span) the plan works through its scratch: the
// same bits as out of place, both directions, on the ladder's lengths.
template <class C>
void ExpectInPlaceSameBits(int n) {
  auto plan = NewFastPlanT<C>(n);
  ASSERT_TRUE(plan.ok()) << n;
  const auto x = testing::RandomSignal<C>(n, 5);
  for (bool inverse : {false, true}) {
    std::vector<C> out(x.size()), same = x;
    if (inverse) {
      (*plan)->Inverse(out, x);
      (*plan)->Inverse(same, same);
    } else {
      (*plan)->Forward(out, x);
      (*plan)->Forward(same, same);
    }
    EXPECT_EQ(std::memcmp(out.data(), same.data(), out.size() * sizeof(C)), 0) << n << " inverse " << inverse;
  }
}

TEST(FastPlan, InPlaceSameBitsAsOutOfPlace) {
  quandra::EnsureStartedForTesting();
  for (int n : {64, 256, 512, 1024, 4096, 8192}) {
    ExpectInPlaceSameBits<Complex64>(n);
    ExpectInPlaceSameBits<Complex128>(n);
  }
}

// Spans of other lengths than n are answered as the plan's codelet answers
// them when called on its own: what it accepts gives its bits (a longer dst
// keeps everything past n), what it refuses faults with the plan's text and
// leaves dst as it was. One table of lengths per size road: a fixed-size
// codelet (64), the radix-4 pass (128, 4096) and the radix-8 ladder (256,
// 1024), on every level this CPU runs.
template <class C>
void ExpectLengthsAnsweredAsTheCodelet(int n, cpu::Features features) {
  auto made = plans::NewFastPlanWithFeatures<C>(n, features);
  ASSERT_TRUE(made.ok()) << n;
  FastPlanT<C>& plan = **made;
  const std::string text = plan.String();
  const std::string algorithm = text.substr(text.find(", ") + 2, text.size() - text.find(", ") - 3);
  const auto* entry = registry::GetRegistry<C>()->LookupBySignature(n, algorithm);
  ASSERT_NE(entry, nullptr) << algorithm;
  const C mark{7, -7};
  struct Case {
    int dst, src;  // lengths: n plus these
  };
  const Case cases[] = {{-1, 0}, {0, 0}, {1, 0}, {8, 0}, {0, -1}, {0, 1}, {0, -n / 2}, {n, n}};
  for (bool inverse : {false, true}) {
    // The codelet's own table of the direction, as the plan prepares it.
    std::vector<C> table = fft::TwiddleFactors<C>(n);
    const int size = entry->TwiddleSize != nullptr ? entry->TwiddleSize(n) : 0;
    if (size > 0) {
      table.assign(size, C{});
      entry->PrepareTwiddle(n, inverse, table);
    }
    for (const Case& c : cases) {
      const auto src = testing::RandomSignal<C>(n + c.src, 9);
      std::vector<C> want(n + c.dst, mark), got = want, scratch(n);
      const bool accepted = (inverse ? entry->Inverse : entry->Forward)(want, src, table, scratch);
      std::string fault;
      try {
        inverse ? plan.Inverse(got, src) : plan.Forward(got, src);
      } catch (const base::Fault& f) {
        fault = f.message();
      }
      const std::string at = algorithm + " dst " + std::to_string(n + c.dst) + " src " +
                             std::to_string(n + c.src) + (inverse ? " inverse" : " forward");
      EXPECT_EQ(fault, accepted ? "" : "quandra: FastPlan codelet rejected its input (caller contract violated?)")
          << at;
      EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(C)), 0) << at;
    }
  }
}

TEST(FastPlan, LengthsAnsweredAsTheCodeletAnswersThem) {
  quandra::EnsureStartedForTesting();
  for (registry::SIMDLevel level :
       {registry::SIMDNone, registry::SIMDSSE3, registry::SIMDAVX2, registry::SIMDAVX512}) {
    if (!registry::CPUSupports(cpu::DetectFeatures(), level)) continue;
    for (int n : {64, 128, 256, 1024, 4096}) {
      ExpectLengthsAnsweredAsTheCodelet<Complex64>(n, cpu::FeaturesForLevel(level));
      ExpectLengthsAnsweredAsTheCodelet<Complex128>(n, cpu::FeaturesForLevel(level));
    }
  }
}

}  // namespace
}  // namespace quandra

namespace quandra {
namespace {

// The codelet that plan construction picks per CPU tier for the product's
// sizes. Rows whose codelet is not registered in this build are reported,
// not asserted; every registered one must win on its tier.
TEST(Plan, ProductSizesTakeTheTierCodelet) {
  EnsureStartedForTesting();
  struct Row {
    registry::SIMDLevel level;
    const char* names[3];  // 128, 256, 1024
  };
  const Row rows[] = {
      {registry::SIMDAVX512, {"dit128_radix8_then2_avx512", "dit256_radix8ladder_avx512", "dit1024_radix8ladder_avx512"}},
      {registry::SIMDAVX2, {"dit128_radix4fused_avx2", "dit256_radix8ladder_avx2", "dit1024_radix8ladder_avx2"}},
      {registry::SIMDSSE3, {"dit128_radix4_then2_sse3", "dit256_radix4_sse3", "dit1024_radix4_sse3"}},
      {registry::SIMDNone, {"dit128_radix4_then2_generic", "dit256_radix8ladder_generic", "dit1024_radix8ladder_generic"}},
  };
  const int sizes[] = {128, 256, 1024};
  int checked = 0;
  for (const Row& row : rows) {
    // Building a plan runs it once: only tiers this CPU can execute.
    if (!registry::CPUSupports(cpu::DetectFeatures(), row.level)) continue;
    for (int i = 0; i < 3; ++i) {
      auto plan = plans::NewPlanWithFeatures<Complex64>(sizes[i], cpu::FeaturesForLevel(row.level));
      ASSERT_TRUE(plan.ok());
      EXPECT_EQ((*plan)->String(), "Plan[complex64](" + std::to_string(sizes[i]) + ", DIT)");
      if (registry::Registry64()->LookupBySignature(sizes[i], row.names[i]) == nullptr) {
        std::printf("not registered yet: %s\n", row.names[i]);
        continue;
      }
      EXPECT_EQ((*plan)->Algorithm(), row.names[i]);
      ++checked;
    }
  }
  std::printf("tier codelets checked: %d of 12\n", checked);
}

}  // namespace
}  // namespace quandra
