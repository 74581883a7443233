#include "quandra/internal/fft/bluestein.h"

#include <gtest/gtest.h>

#include "quandra/startup.h"

#include <string>
#include <vector>

#include "internal/base/error.h"

#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/kernels/bluestein_radix2.h"

namespace quandra::fft {
namespace {

TEST(Rader, EligibilityTable) {
  for (int64_t n : {7, 11, 13, 73, 29, 89, 65, 5, 1, 0}) EXPECT_FALSE(RaderEligible(n)) << n;
  for (int64_t n : {17, 97, 113, 193, 241, 257, 2113}) EXPECT_TRUE(RaderEligible(n)) << n;
  EXPECT_TRUE(RaderConvolutionWins(96));
  for (int64_t l : {90, 48, 28}) EXPECT_FALSE(RaderConvolutionWins(l)) << l;
  // The smallest eligible primes.
  std::vector<int64_t> first;
  for (int64_t n = 0; first.size() < 6; ++n) {
    if (RaderEligible(n)) first.push_back(n);
  }
  EXPECT_EQ(first, (std::vector<int64_t>{17, 97, 113, 193, 241, 257}));
}

TEST(Rader, TablesOf17) {
  quandra::EnsureStartedForTesting();
  std::vector<Complex64> scratch(16);
  const RaderTables<Complex64> t = ComputeRaderTables<Complex64>(17, scratch);
  EXPECT_EQ(t.permOut, (std::vector<int64_t>{1, 3, 9, 10, 13, 5, 15, 11, 16, 14, 8, 7, 4, 12, 2, 6}));
  EXPECT_EQ(t.permIn, (std::vector<int64_t>{1, 6, 2, 12, 4, 7, 8, 14, 16, 11, 15, 5, 13, 10, 9, 3}));
  EXPECT_EQ(t.bitrev, (std::vector<int64_t>{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}));
  EXPECT_EQ(t.twiddle.size(), 16u);
  // filter is the DFT of e^(-2πi·permOut[r]/17).
  std::vector<Complex64> b(16);
  for (int r = 0; r < 16; ++r) {
    const double a = -2 * M_PI * double(t.permOut[r]) / 17;
    b[r] = {float(std::cos(a)), float(std::sin(a))};
  }
  EXPECT_LT(testing::RelativeError<Complex64>(t.filter, testing::NaiveDFT<Complex64>(b, false)), 1e-6);
  std::vector<Complex64> scratch97(96);
  const RaderTables<Complex64> t97 = ComputeRaderTables<Complex64>(97, scratch97);
  EXPECT_TRUE(t97.bitrev.empty());
  EXPECT_EQ(t97.filter.size(), 96u);
}

// The Rader executor's steps over the tables reproduce the DFT.
template <class C>
std::vector<C> RaderDFT(std::span<const C> x, bool inverse) {
  const auto p = static_cast<int64_t>(x.size());
  std::vector<C> scratch(p), sub(p);
  const RaderTables<C> t = ComputeRaderTables<C>(p, std::span<C>(sub));
  C sum = x[0];
  for (int64_t q = 0; q < p - 1; ++q) {
    scratch[q] = x[t.permIn[q]];
    sum = C{sum.re + scratch[q].re, sum.im + scratch[q].im};
  }
  const std::span<C> conv(scratch.data(), static_cast<size_t>(p - 1));
  BluesteinConvolution<C>(conv, conv, inverse ? t.filterInv : t.filter, t.twiddle,
                          std::span<C>(sub).first(p - 1), t.bitrev, nullptr);
  std::vector<C> out(p);
  out[0] = sum;
  for (int64_t i = 0; i < p - 1; ++i) out[t.permOut[i]] = C{conv[i].re + x[0].re, conv[i].im + x[0].im};
  if (inverse) {
    for (auto& v : out) v = C{v.re / p, v.im / p};
  }
  return out;
}

TEST(Rader, ReproducesTheDFT) {
  quandra::EnsureStartedForTesting();
  for (int64_t p : {17, 97, 113}) {
    const auto x = testing::RandomSignal<Complex128>(p, 3);
    for (bool inverse : {false, true}) {
      const auto got = RaderDFT<Complex128>(x, inverse);
      EXPECT_LT(testing::RelativeError<Complex128>(got, testing::NaiveDFT<Complex128>(x, inverse)), 1e-13) << p;
    }
  }
}

TEST(Bluestein, ConvolutionWithUnitFilterAndAliasing) {
  quandra::EnsureStartedForTesting();
  for (int64_t m : {16, 24}) {
    const auto x = testing::RandomSignal<Complex64>(m, 5);
    std::vector<Complex64> ones(m, Complex64{1, 0}), tw = TwiddleFactors<Complex64>(m), scratch(m), out(m);
    BluesteinConvolution<Complex64>(out, x, ones, tw, scratch, {}, nullptr);
    EXPECT_LT(testing::MaxAbsDiff<Complex64>(out, x), 1e-6) << m;
    // A filter of a shifted impulse rotates; in place equals out of place.
    std::vector<Complex64> shifted(m, Complex64{0, 0});
    shifted[1] = {1, 0};
    const auto filter = testing::NaiveDFT<Complex64>(shifted, false);
    std::vector<Complex64> f(m);
    for (int64_t k = 0; k < m; ++k) f[k] = {float(filter[k].re), float(filter[k].im)};
    BluesteinConvolution<Complex64>(out, x, f, tw, scratch, {}, nullptr);
    std::vector<Complex64> inPlace = x;
    BluesteinConvolution<Complex64>(inPlace, inPlace, f, tw, scratch, {}, nullptr);
    EXPECT_EQ(testing::MaxAbsDiff<Complex64>(out, inPlace), 0.0);
    EXPECT_LT(std::abs(out[1].re - x[0].re), 1e-6);
  }
}

TEST(Bluestein, FilterAndVerify) {
  quandra::EnsureStartedForTesting();
  const int64_t n = 7, m = 16;
  const auto chirp = kernels::ComputeChirpSequence<Complex128>(n);
  const auto b = kernels::BuildBluesteinSequence<Complex128>(n, m, chirp);
  EXPECT_EQ(b[10], (Complex128{chirp[6].re, -chirp[6].im}));
  EXPECT_EQ(b[9], (Complex128{0, 0}));
  std::vector<Complex128> tw = TwiddleFactors<Complex128>(m), scratch(m);
  const auto filter = ComputeBluesteinFilter<Complex128>(n, m, chirp, tw, scratch, nullptr);
  EXPECT_LT(testing::RelativeError<Complex128>(filter, testing::NaiveDFT<Complex128>(b, false)), 1e-14);
  BluesteinSubFFT<Complex128> sub;
  std::vector<Complex128> probe(m - 1);
  EXPECT_FALSE(VerifyBluesteinSub<Complex128>(&sub, m, probe, scratch));
  EXPECT_FALSE(VerifyBluesteinSub<Complex128>(nullptr, m, probe, scratch));
}

bool Declines(std::span<Complex64>, std::span<const Complex64>, std::span<const Complex64>, std::span<Complex64>) {
  return false;
}

template <class F>
std::string FaultText(F&& f) {
  try {
    f();
  } catch (const base::Fault& fault) {
    return fault.message();
  }
  return "";
}

TEST(Bluestein, BrokenContractsFault) {
  quandra::EnsureStartedForTesting();
  BluesteinSubFFT<Complex64> sub;
  sub.Forward = sub.Inverse = &Declines;
  std::vector<Complex64> buf(32), scratch(32);
  EXPECT_EQ(FaultText([&] { sub.forward(buf, buf, scratch); }),
            "quandra: bound Bluestein sub-FFT kernel rejected size 32 (planner/kernel contract violation)");
  std::vector<Complex64> probe(32);
  EXPECT_FALSE(VerifyBluesteinSub<Complex64>(&sub, 32, probe, scratch));
  // A padded length the engine cannot transform.
  const auto chirp = kernels::ComputeChirpSequence<Complex64>(5);
  const std::vector<Complex64> tw13 = TwiddleFactors<Complex64>(13);
  EXPECT_EQ(FaultText([&] { (void)ComputeBluesteinFilter<Complex64>(5, 13, chirp, tw13, scratch, nullptr); }),
            "quandra: mixed-radix engine rejected Bluestein sub-FFT size 13 (planner/engine contract violation)");
}

}  // namespace
}  // namespace quandra::fft
