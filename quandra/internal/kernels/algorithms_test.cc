// The any-size transform algorithms against a naive DFT in long double, in
// both precisions and directions, in place and out of place.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/kernels/butterflies.h"
#include "quandra/internal/kernels/pass_bindings.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/internal/kernels/radix4.h"
#include "quandra/internal/kernels/radix8_ladder.h"
#include "quandra/internal/kernels/sixstep.h"
#include "quandra/internal/kernels/splitradix.h"
#include "quandra/internal/kernels/stockham.h"
#include "quandra/internal/math/math.h"
#include "quandra/startup.h"

namespace quandra::kernels {
namespace {

using testing::LComplex;

// Called once for each direction, because a prepared table may differ between forward and inverse.
template <class C>
using TwiddleMaker = std::function<std::vector<C>(int n, bool inverse)>;

// Ignores the direction: the plain forward table serves both, as the kernel contract says.
template <class C>
std::vector<C> Plain(int n, bool) {
  return math::ComputeTwiddleFactors<C>(n).value();
}

// A prepared table of `size` entries from the preparer of C's precision.
template <class C>
std::vector<C> Prepared(int size, registry::PrepareTwiddleFunc<Complex64> prepare64,
                        registry::PrepareTwiddleFunc<Complex128> prepare128, int n, bool inverse) {
  std::vector<C> t(size);
  // The choice must be made at compile time, since each preparer accepts only its own element type
  // and the other call would not compile.
  if constexpr (std::is_same_v<C, Complex64>) {
    prepare64(n, inverse, t);
  } else {
    prepare128(n, inverse, t);
  }
  return t;
}
template <class C>
std::vector<C> PreparedRadix8(int n, bool inverse) {
  return Prepared<C>(twiddleSizeRadix8(n), prepareTwiddleRadix8Complex64, prepareTwiddleRadix8Complex128, n, inverse);
}
template <class C>
std::vector<C> PreparedRadix4(int n, bool inverse) {
  // Serves both the plain and the fused AVX2 radix-4 bindings, which read the same layout.
  return Prepared<C>(twiddleSizeRadix4AVX2(n), prepareTwiddleRadix4AVX2, prepareTwiddleRadix4AVX2Complex128, n,
                     inverse);
}

// ||got - want|| / ||want|| over the sampled bins (every bin up to 1024;
// the naive transform in long double dominates the test's time otherwise).
template <class C>
double Error(std::span<const C> got, std::span<const C> x, bool inverse) {
  const int64_t n = static_cast<int64_t>(x.size());
  std::vector<int64_t> bins;
  if (n > 1024) {
    // Seeding with n makes the sampled bins repeat from run to run, so a failure can be
    // reproduced. A bin drawn twice merely counts twice in both sums.
    std::mt19937 rng(static_cast<uint32_t>(n));
    for (int i = 0; i < 30; ++i) bins.push_back(static_cast<int64_t>(rng() % static_cast<uint32_t>(n)));
    bins.push_back(0);
    bins.push_back(n - 1);
  }
  std::vector<LComplex> want = testing::NaiveDFT<C>(x, inverse, bins);
  long double err = 0, ref = 0;
  for (size_t b = 0; b < want.size(); ++b) {
    // The reference is indexed by sample position but the result by bin. For n = 2048 the
    // reference has 32 entries, and its last one, want[31], is compared with got[2047].
    const size_t k = bins.empty() ? b : static_cast<size_t>(bins[b]);
    long double dr = got[k].re - want[b].re, di = got[k].im - want[b].im;
    err += dr * dr + di * di;
    ref += want[b].re * want[b].re + want[b].im * want[b].im;
  }
  // With an all-zero reference the ratio would divide by zero, so the absolute error is returned
  // instead.
  return ref == 0 ? static_cast<double>(std::sqrt(err)) : static_cast<double>(std::sqrt(err / ref));
}

// A few ulp per level of the transform.
template <class C>
double Tolerance(int n) {
  // For n = 1024 in single precision this is 4 * 1.19e-7 * 10, about 4.8e-6. The lower bound of 1
  // keeps n = 1 from getting a tolerance of zero.
  return 4.0 * std::numeric_limits<Real<C>>::epsilon() * std::max(1, math::Log2(static_cast<uint64_t>(n)));
}

// Both parts are exactly representable in float, so an untouched element compares equal in either
// precision.
constexpr Complex64 kSentinel64{1234.5f, -999.0f};

template <class C>
C Sentinel() {
  return C{static_cast<Real<C>>(1234.5), static_cast<Real<C>>(-999.0)};
}

// Forward and inverse against the naive DFT, out of place and in place (the
// same bits), dst beyond n untouched, and forward then inverse back to x.
template <class C>
void CheckTransform(const std::string& name, CodeletFunc<C> fwd, CodeletFunc<C> inv, int n,
                    const TwiddleMaker<C>& twiddles) {
  SCOPED_TRACE(name + " n=" + std::to_string(n) + (std::is_same_v<C, Complex64> ? " single" : " double"));
  // The seed varies with n, so each length gets its own signal, yet the same one in every run.
  const std::vector<C> x = testing::RandomSignal<C>(n, 17u + static_cast<uint32_t>(n));
  const std::vector<C> twF = twiddles(n, false), twI = twiddles(n, true);
  std::vector<C> scratch(std::max(n, 1));
  for (bool inverse : {false, true}) {
    CodeletFunc<C> k = inverse ? inv : fwd;
    const std::vector<C>& tw = inverse ? twI : twF;
    // The three extra elements make dst longer than src, so a kernel that took its length from dst
    // would be caught by the next loop.
    std::vector<C> dst(n + 3, Sentinel<C>());
    // A failed ASSERT leaves only this function, so the caller's loop goes on to its next length.
    ASSERT_TRUE(k(dst, x, tw, scratch));
    for (int i = n; i < n + 3; ++i) ASSERT_EQ(dst[i], Sentinel<C>()) << "wrote beyond n";
    EXPECT_LE(Error<C>(std::span<const C>(dst).first(n), x, inverse), Tolerance<C>(n)) << "inverse " << inverse;
    std::vector<C> buf = x;
    ASSERT_TRUE(k(buf, buf, tw, scratch));
    // Compared with ==, so a NaN fails even when both runs produce it, while zeros of either sign
    // match.
    for (int i = 0; i < n; ++i) ASSERT_EQ(buf[i], dst[i]) << "in place differs at " << i;
  }
  // Each direction could pass on its own with a small shared bias, so the two are also chained.
  // The inverse reads the computed spectrum, not an exact one.
  std::vector<C> spectrum(n), back(n);
  ASSERT_TRUE(fwd(spectrum, x, twF, scratch));
  ASSERT_TRUE(inv(back, spectrum, twI, scratch));
  long double err = 0, ref = 0;
  for (int i = 0; i < n; ++i) {
    err += std::pow(static_cast<long double>(back[i].re) - x[i].re, 2) +
           std::pow(static_cast<long double>(back[i].im) - x[i].im, 2);
    ref += static_cast<long double>(x[i].re) * x[i].re + static_cast<long double>(x[i].im) * x[i].im;
  }
  // A missing 1/n would give n times x, a relative error of n - 1; applying it twice would give x
  // / n. For n = 4 these are 3 and 0.75, far above the bound, which is doubled because two
  // transforms add their rounding errors.
  EXPECT_LE(std::sqrt(err / ref), 2 * Tolerance<C>(n)) << "round trip (1/n exactly once)";
}

// True only if the kernel answers false and leaves dst alone. The table and scratch contents have
// no meaning here, since the call must be turned down on its lengths. It returns a bool so that
// callers can add n to the failure message.
template <class C>
bool Refuses(CodeletFunc<C> k, int n, int dstLen, int twLen, int scratchLen) {
  std::vector<C> src(n, C{1, 2}), dst(dstLen, Sentinel<C>()), tw(twLen, C{1, 0}), scratch(scratchLen);
  bool served = k(dst, src, tw, scratch);
  for (const C& v : dst) {
    if (!(v == Sentinel<C>())) return false;  // written although refused
  }
  return !served;
}

class Algorithms : public ::testing::Test {
 protected:
  // Start-up comes first because some kernels read tables prepared there, such as the AVX-512
  // radix-2 one below.
  void SetUp() override { EnsureStartedForTesting(); }
};

// CheckTransform in both precisions: FWD and INV are the members' stems
// (FWD##Complex64, ...), MAKER the template that makes their tables.
#define CHECK_BOTH(NAME, FWD, INV, N, MAKER)                                                 \
  do {                                                                                       \
    CheckTransform<Complex64>(NAME, FWD##Complex64, INV##Complex64, N, MAKER<Complex64>);    \
    CheckTransform<Complex128>(NAME, FWD##Complex128, INV##Complex128, N, MAKER<Complex128>); \
  } while (false)

TEST_F(Algorithms, Butterflies) {
  // The tag's value is never used; its type tells the generic lambda which precision to run.
  auto check = [](auto tag, int p, auto run) {
    using C = decltype(tag);
    std::vector<C> x = testing::RandomSignal<C>(p, 3u + p);
    std::vector<C> y = x;
    run(y, false);
    EXPECT_LE(Error<C>(y, x, false), Tolerance<C>(p)) << p;
    // Feeds the forward result back in, so both directions are tested against each other without a
    // second reference.
    run(y, true);  // unscaled inverse: p times x
    for (int i = 0; i < p; ++i) {
      // The bound is absolute, so it grows with p like the values it checks. For p = 8 in single
      // precision it is 64 * 1.43e-6, about 9.2e-5.
      EXPECT_NEAR(y[i].re, p * x[i].re, 8 * p * Tolerance<C>(p)) << p;
      EXPECT_NEAR(y[i].im, p * x[i].im, 8 * p * Tolerance<C>(p)) << p;
    }
  };
  auto all = [&](auto tag) {
    using C = decltype(tag);
    check(tag, 3, [](std::vector<C>& a, bool inv) {
      // The direction is a template argument of the butterfly, so the run-time flag has to choose
      // between two instantiations.
      auto y = inv ? Butterfly3<C, true>(a[0], a[1], a[2]) : Butterfly3<C, false>(a[0], a[1], a[2]);
      std::copy(y.begin(), y.end(), a.begin());
    });
    check(tag, 4, [](std::vector<C>& a, bool inv) {
      auto y = inv ? butterfly4Inverse(a[0], a[1], a[2], a[3]) : butterfly4Forward(a[0], a[1], a[2], a[3]);
      std::copy(y.begin(), y.end(), a.begin());
    });
    check(tag, 8, [](std::vector<C>& a, bool inv) {
      Points<C, 8> in;
      std::copy(a.begin(), a.end(), in.begin());
      auto y = inv ? Butterfly8<C, true>(in) : Butterfly8<C, false>(in);
      std::copy(y.begin(), y.end(), a.begin());
    });
    check(tag, 5, [](std::vector<C>& a, bool inv) {
      // The odd butterflies overwrite their span, so nothing is copied back, unlike the ones that
      // return their points.
      inv ? ButterflyOddTabled<C, 5, true>(std::span<C, 5>(a.data(), 5))
          : ButterflyOddTabled<C, 5, false>(std::span<C, 5>(a.data(), 5));
    });
    check(tag, 7, [](std::vector<C>& a, bool inv) {
      inv ? ButterflyOddTabled<C, 7, true>(std::span<C, 7>(a.data(), 7))
          : ButterflyOddTabled<C, 7, false>(std::span<C, 7>(a.data(), 7));
    });
    check(tag, 11, [](std::vector<C>& a, bool inv) {
      inv ? ButterflyOddTabled<C, 11, true>(std::span<C, 11>(a.data(), 11))
          : ButterflyOddTabled<C, 11, false>(std::span<C, 11>(a.data(), 11));
    });
  };
  all(Complex64{});
  all(Complex128{});
  auto impulse = Butterfly4ForwardComplex64({1, 0}, {0, 0}, {0, 0}, {0, 0});
  for (const Complex64& v : impulse) EXPECT_EQ(v, (Complex64{1, 0}));
  // An impulse at position 1 yields the twiddles themselves: 1, -i, -1, i. A wrong sign in the
  // exponent would swap bins 1 and 3. The comparison can be exact because a 4-point butterfly
  // needs only additions, subtractions and swaps of parts.
  auto shifted = Butterfly4ForwardComplex64({0, 0}, {1, 0}, {0, 0}, {0, 0});
  EXPECT_EQ(shifted[0], (Complex64{1, 0}));
  EXPECT_EQ(shifted[1], (Complex64{0, -1}));
  EXPECT_EQ(shifted[2], (Complex64{-1, 0}));
  EXPECT_EQ(shifted[3], (Complex64{0, 1}));
  // Entry j holds the angle of harmonic j + 1, so index 0 is cos(2 pi / 7) and index 4 below is
  // harmonic 5. The float table is expected to be the double value rounded once.
  EXPECT_EQ(radix7Cos128[0], std::cos(2.0 * M_PI / 7));
  EXPECT_EQ(radix11Sin64[4], static_cast<float>(std::sin(5 * (2.0 * M_PI) / 11)));
}

TEST_F(Algorithms, Radix4) {
  for (int n : {1, 4, 16, 64, 256, 1024, 4096, 16384, 65536}) {
    CHECK_BOTH("radix4", ForwardRadix4, InverseRadix4, n, Plain);
  }
  // 2, 8 and 32 are powers of two but not of four, and 12 is neither.
  for (int n : {2, 8, 32, 12}) EXPECT_TRUE(Refuses<Complex64>(ForwardRadix4Complex64, n, n, n, n)) << n;
  // Each of these three calls leaves one span a single element short: first the table, then dst,
  // then scratch.
  EXPECT_TRUE(Refuses<Complex64>(ForwardRadix4Complex64, 16, 16, 15, 16));
  EXPECT_TRUE(Refuses<Complex128>(InverseRadix4Complex128, 16, 15, 16, 16));
  EXPECT_TRUE(Refuses<Complex128>(InverseRadix4Complex128, 16, 16, 16, 15));
}

TEST_F(Algorithms, Stockham) {
  for (int n = 1; n <= 65536; n *= 2) {
    CHECK_BOTH("stockham", ForwardStockham, InverseStockham, n, Plain);
  }
  EXPECT_TRUE(Refuses<Complex64>(forwardStockhamComplex64, 6, 6, 6, 6));
  EXPECT_TRUE(Refuses<Complex64>(forwardStockhamComplex64, 8, 8, 8, 7));  // short scratch, out of place
  std::vector<Complex64> none;
  // An empty transform counts as served here, although a selected pair answers false for n = 0.
  EXPECT_TRUE(forwardStockhamComplex64(none, none, none, none));
  // n = 2 writes dst directly: scratch is not touched.
  std::vector<Complex64> src{{1, 0}, {2, 0}}, dst(2), scratch(2, kSentinel64);
  auto tw = Plain<Complex64>(2, false);
  ASSERT_TRUE(forwardStockhamComplex64(dst, src, tw, scratch));
  // The sentinel shows that scratch was left alone; the butterfly itself gives 1 + 2 = 3 and 1 - 2
  // = -1.
  EXPECT_EQ(scratch[0], kSentinel64);
  EXPECT_EQ(dst[1], (Complex64{-1, 0}));
}

TEST_F(Algorithms, SixStepAndFourStep) {
  // Steps by four because six-step needs a square length whose side is a power of two.
  for (int n = 1; n <= 65536; n *= 4) {
    CHECK_BOTH("sixstep", ForwardSixStep, InverseSixStep, n, Plain);
  }
  // 8 and 2048 are not squares; 36 is one, but its side 6 is not a power of two.
  for (int n : {8, 36, 2048}) EXPECT_TRUE(Refuses<Complex64>(ForwardSixStepComplex64, n, n, n, n)) << n;
  for (int n = 1; n <= 65536; n *= 2) {
    // Four-step declines 2, which the refusal loop below checks.
    if (n == 2) continue;
    CHECK_BOTH("fourstep", ForwardFourStep, InverseFourStep, n, Plain);
  }
  for (int n : {2, 3, 12}) EXPECT_TRUE(Refuses<Complex128>(InverseFourStepComplex128, n, n, n, n)) << n;

  // Fixed cache sizes keep the expected splits independent of the machine running the test.
  const cpu::CacheInfo caches{32768, 262144};
  struct Split {
    int64_t n;
    int elem;
    int64_t n1, n2;
  };
  // In each row n1 * n2 = n and n1 is at most n2. The element size matters: 1048576 points split
  // evenly at 8 bytes each, but into 512 by 2048 at 16 bytes.
  const Split splits[] = {{1024, 8, 32, 32},          {2048, 8, 32, 64},        {1048576, 8, 1024, 1024},
                          {1048576, 16, 512, 2048},   {4194304, 16, 2048, 2048}, {4, 8, 2, 2}};
  for (const Split& s : splits) {
    EXPECT_EQ(fourStepSplit(s.n, s.elem, caches), std::make_pair(s.n1, s.n2)) << s.n << " elem " << s.elem;
  }
}

TEST_F(Algorithms, SplitRadix) {
  for (int n = 1; n <= 65536; n *= 2) {
    CHECK_BOTH("splitradix", ForwardSplitRadix, InverseSplitRadix, n, Plain);
  }
  for (int n : {6, 12, 384}) EXPECT_TRUE(Refuses<Complex64>(ForwardSplitRadixComplex64, n, n, n, n)) << n;
  // Scratch must be long enough even out of place, although the check at the end of this test
  // finds it untouched.
  EXPECT_TRUE(Refuses<Complex64>(ForwardSplitRadixComplex64, 16, 16, 16, 15));
  // A table of 2n read with step 2 gives the same bits; out of place leaves scratch alone.
  const int n = 256;
  auto x = testing::RandomSignal<Complex64>(n, 5);
  // Entry 2k of the table for 512 is e^(-2 pi i 2k / 512), the same angle as entry k of the table
  // for 256.
  auto tw1 = Plain<Complex64>(n, false), tw2 = Plain<Complex64>(2 * n, false);
  std::vector<Complex64> a(n), b(n), scratch(n, kSentinel64);
  ASSERT_TRUE(ForwardSplitRadixComplex64(a, x, tw1, scratch));
  ASSERT_TRUE(ForwardSplitRadixComplex64(b, x, tw2, scratch));
  EXPECT_EQ(a, b);
  EXPECT_EQ(scratch[0], kSentinel64);
}

TEST_F(Algorithms, Radix8Ladder) {
  for (int n = 8; n <= 65536; n *= 2) {
    CHECK_BOTH("ladder", forwardRadix8, inverseRadix8, n, PreparedRadix8);
  }
  // The plain table (n entries) is refused; so are sizes outside 8..65536.
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix8Complex64, 256, 256, 256, 256));
  // In these three calls the table has n + 8 entries, more than the plain one, so that the refusal
  // comes from the length (4 and 24) or from the short scratch (255), not from the table.
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix8Complex64, 4, 4, 12, 4));
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix8Complex64, 24, 24, 32, 24));
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix8Complex64, 256, 256, 264, 255));
}

// The vector pass kernels through their bindings, where this CPU runs them.
TEST_F(Algorithms, PassBindings) {
  // Asks the real CPU, because running a vector kernel without its instruction set would end the
  // process.
  const cpu::Features f = cpu::DetectFeatures();
  if (f.HasAVX2 && f.HasFMA) {
    for (int n = 16; n <= 65536; n *= 2) {
      CHECK_BOTH("radix4 avx2", forwardRadix4AVX2, inverseRadix4AVX2, n, PreparedRadix4);
      CHECK_BOTH("radix4 fused", forwardRadix4AVX2Fused, inverseRadix4AVX2Fused, n, PreparedRadix4);
      // The radix-8 AVX2 binding starts at 32 and declines 16, as checked further down.
      if (n >= 32) {
        CHECK_BOTH("radix8 avx2", forwardRadix8AVX2, inverseRadix8AVX2, n, PreparedRadix8);
      }
    }
  }
  if (f.HasAVX512) {
    for (int n = 32; n <= 65536; n *= 2) {
      // Single precision starts one size later than double: a 512-bit register holds eight
      // Complex64 but only four Complex128.
      if (n >= 64) {
        CheckTransform<Complex64>("radix8 avx512", forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, n,
                                  PreparedRadix8<Complex64>);
      }
      CheckTransform<Complex128>("radix8 avx512", forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128,
                                 n, PreparedRadix8<Complex128>);
    }
  }
  // Size rules, decided before any kernel runs (safe on every CPU).
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix4AVX2Complex64, 8, 8, 12, 8));
  // One doubling past the largest served length, 65536. The table again has room for the prepared
  // layout, here n + 4 entries, so only the length can cause the refusal.
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix4AVX2Complex64, 131072, 131072, 131076, 131072));
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix8AVX2Complex64, 16, 16, 24, 16));
  EXPECT_TRUE(Refuses<Complex64>(forwardRadix8AVX512Complex64, 32, 32, 40, 32));
  // The two limits differ at 32 in the same way as the loops above: double precision has work for
  // the vector kernel there, single precision has none.
  EXPECT_EQ(radix8AVX512Limit128(32), 8);
  EXPECT_EQ(radix8AVX512Limit64(32), 0);
  EXPECT_TRUE(radix4AVX2SizeOK(16) && radix4AVX2SizeOK(32) && !radix4AVX2SizeOK(96));
  if (f.HasAVX2 && f.HasFMA) {
    // The plain table is too short for the prepared layout.
    EXPECT_TRUE(Refuses<Complex64>(forwardRadix4AVX2Complex64, 64, 64, 64, 64));
    EXPECT_TRUE(Refuses<Complex128>(inverseRadix8AVX2Complex128, 64, 64, 64, 64));
  }
  // These are 2^11 and 2^15, odd powers of two. The check stands outside the CPU test because the
  // length is turned down before any vector instruction runs.
  for (int n : {2048, 32768}) EXPECT_TRUE(Refuses<Complex64>(forwardAVX512Radix2Complex64, n, n, n, n));
  if (f.HasAVX512) {
    // A served length runs the kernel with the start-up table: an impulse
    // gives all ones.
    std::vector<Complex64> src(4096, Complex64{0, 0}), dst(4096), tw(4096, Complex64{1, 0}), scratch(4096);
    src[0] = Complex64{1, 0};
    ASSERT_TRUE(forwardAVX512Radix2Complex64(dst, src, tw, scratch));
    // Every output is x[0] times 1, with all other terms zero, so exact equality is a fair demand.
    for (const auto& v : dst) ASSERT_EQ(v, (Complex64{1, 0}));
    // The caller's table is still checked for length: 1023 entries are one too few for 1024
    // points.
    EXPECT_TRUE(Refuses<Complex64>(forwardAVX512Radix2Complex64, 1024, 1024, 1023, 1024));
  }
}

#undef CHECK_BOTH

}  // namespace
}  // namespace quandra::kernels
