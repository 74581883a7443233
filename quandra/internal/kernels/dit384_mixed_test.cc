// The 384-point codelet against a long-double DFT, with its refusals.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/kernels/dit384_mixed.h"
#include "quandra/startup.h"

namespace quandra::kernels {
namespace {

// Puts both precisions through one shared check: accuracy against a reference DFT, an in-place
// rerun, an impulse, and finally refusals. Processor support is asked of the compiler's builtins,
// independently of the library's own detection, and the tests skip without it because the codelet
// would answer false and the success assertions would fail.
bool HasAvx2Fma() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }

template <class C>
void Check(CodeletFunc<C> forward, CodeletFunc<C> inverse, double tolerance) {
  // The sub-transform tables are filled at start-up, so the codelet cannot give correct results
  // before this call.
  EnsureStartedForTesting();
  const auto tw = testing::Twiddle<C>(384);
  const auto x = testing::RandomSignal<C>(384, 7);
  for (bool inv : {false, true}) {
    auto fn = inv ? inverse : forward;
    // dst has six extra elements holding a marker; the codelet is given the first 384, so a change
    // at index 384 reveals a write past the end.
    std::vector<C> dst(390, C{5, 5}), scratch(384);
    ASSERT_TRUE(fn(std::span(dst).first(384), x, tw, scratch));
    EXPECT_EQ(dst[384], (C{5, 5}));
    EXPECT_LT(testing::RelativeError<C>(dst, testing::NaiveDFT<C>(x, inv)), tolerance) << "inverse=" << inv;
    std::vector<C> buf = x;
    ASSERT_TRUE(fn(buf, buf, tw, scratch));
    // Compared byte for byte and without tolerance: in-place use must not alter the arithmetic,
    // not even the sign of a zero.
    EXPECT_EQ(0, std::memcmp(buf.data(), dst.data(), 384 * sizeof(C)));
  }
  // An impulse gives 384 ones.
  std::vector<C> impulse(384, C{0, 0}), out(384), scratch(384);
  impulse[0] = C{1, 0};
  ASSERT_TRUE(forward(out, impulse, tw, scratch));
  for (const auto& v : out) {
    EXPECT_NEAR(v.re, 1, 1e-6);
    EXPECT_NEAR(v.im, 0, 1e-6);
  }
  // Short arrays, and a CPU without the vector steps: false, nothing written.
  std::vector<C> dst(384, C{9, 9});
  // The four calls shorten one span each by a single element, dst and src through forward, twiddle
  // and scratch through inverse.
  EXPECT_FALSE(forward(std::span(dst).first(383), x, tw, scratch));
  EXPECT_FALSE(forward(dst, std::span(x).first(383), tw, scratch));
  EXPECT_FALSE(inverse(dst, x, std::span(tw).first(383), scratch));
  EXPECT_FALSE(inverse(dst, x, tw, std::span(scratch).first(383)));
  {
    // The inner block limits the forced setting to these two calls.
    cpu::ScopedForcedFeatures generic(registry::SIMDNone);
    EXPECT_FALSE(forward(dst, x, tw, scratch));
    EXPECT_FALSE(inverse(dst, x, tw, scratch));
  }
  for (const auto& v : dst) ASSERT_EQ(v, (C{9, 9}));
}

TEST(DIT384Mixed, SinglePrecision) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "needs AVX2 and FMA";
  // The bound works out to 1.8e-6, and to 3.6e-15 in the double precision test.
  Check<Complex64>(forwardDIT384MixedComplex64, inverseDIT384MixedComplex64, 6e-8 * 30);
}

TEST(DIT384Mixed, DoublePrecision) {
  if (!HasAvx2Fma()) GTEST_SKIP() << "needs AVX2 and FMA";
  Check<Complex128>(forwardDIT384MixedComplex128, inverseDIT384MixedComplex128, 1.2e-16 * 30);
}

}  // namespace
}  // namespace quandra::kernels
