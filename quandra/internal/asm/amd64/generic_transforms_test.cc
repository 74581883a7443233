// The generic power-of-two vector transforms against a long-double DFT:
// accepted lengths, the prologue's answers, in place, and the round trip.
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/asm/amd64/generic_transforms.h"

namespace quandra::amd64 {
namespace {

enum class Level { kSse2, kSse3, kAvx2, kAvx512 };
bool Runs(Level level) {
  switch (level) {
    case Level::kSse2: return __builtin_cpu_supports("sse2");
    case Level::kSse3: return __builtin_cpu_supports("sse3");
    case Level::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    case Level::kAvx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma");
  }
  return false;
}

template <class C>
using Call = bool (*)(bool inverse, std::span<C>, std::span<const C>, std::span<const C>, std::span<C>,
                      std::span<const int64_t>);

template <class C>
struct Member {
  std::string name;
  Level level;
  Call<C> call;
  bool (*accepts)(size_t n);  // for powers of two from 2 on
  bool tests_permutation;
};

#define QUANDRA_CALL_P(Name)                                                                             \
  [](bool inv, auto d, auto s, auto t, auto x, std::span<const int64_t> p) {                             \
    return inv ? Inverse##Name##Asm(d, s, t, x, p) : Forward##Name##Asm(d, s, t, x, p);                 \
  }
#define QUANDRA_CALL(Name)                                                                               \
  [](bool inv, auto d, auto s, auto t, auto x, std::span<const int64_t>) {                               \
    return inv ? Inverse##Name##Asm(d, s, t, x) : Forward##Name##Asm(d, s, t, x);                       \
  }

int Bits(size_t n) { return static_cast<int>(std::log2(static_cast<double>(n)) + 0.5); }

std::vector<Member<Complex64>> Singles() {
  using C = Complex64;
  return {
      {"AVX2Complex64", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex64), [](size_t n) { return n >= 16; }, false},
      {"AVX2StockhamComplex64", Level::kAvx2, QUANDRA_CALL_P(AVX2StockhamComplex64),
       [](size_t n) { return n >= 16; }, true},
      {"AVX2Complex64Radix4", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex64Radix4),
       [](size_t n) { return n >= 64 && Bits(n) % 2 == 0; }, false},
      {"AVX2Complex64Radix4Mixed", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex64Radix4Mixed),
       [](size_t n) { return n >= 128 && Bits(n) % 2 == 1; }, false},
      {"AVX512Complex64", Level::kAvx512, QUANDRA_CALL_P(AVX512Complex64), [](size_t n) { return n >= 16; }, true},
      {"SSE2Complex64", Level::kSse2, Call<C>(QUANDRA_CALL(SSE2Complex64)), [](size_t) { return true; }, false},
      {"SSE3Complex64", Level::kSse3, Call<C>(QUANDRA_CALL(SSE3Complex64)), [](size_t) { return true; }, false},
  };
}
std::vector<Member<Complex128>> Doubles() {
  using C = Complex128;
  return {
      {"AVX2Complex128", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex128), [](size_t n) { return n >= 8; }, true},
      {"AVX2StockhamComplex128", Level::kAvx2, Call<C>(QUANDRA_CALL(AVX2StockhamComplex128)),
       [](size_t n) { return n >= 16; }, false},
      {"AVX512Complex128", Level::kAvx512, QUANDRA_CALL_P(AVX512Complex128), [](size_t n) { return n >= 16; }, true},
  };
}

std::vector<int64_t> BitReversal(size_t n) {
  std::vector<int64_t> p(n);
  const int bits = Bits(n);
  for (size_t i = 0; i < n; ++i) {
    size_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    p[i] = static_cast<int64_t>(r);
  }
  return p;
}

template <class C>
std::vector<C> Twiddle(size_t n) {
  std::vector<C> t(n);
  for (size_t k = 0; k < n; ++k) {
    double a = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n);
    t[k] = C{static_cast<Real<C>>(std::cos(a)), static_cast<Real<C>>(std::sin(a))};
  }
  return t;
}

template <class C>
std::vector<C> Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> d(-1, 1);
  std::vector<C> v(n);
  for (auto& x : v) x = C{static_cast<Real<C>>(d(rng)), static_cast<Real<C>>(d(rng))};
  return v;
}

template <class C>
double RelativeError(const std::vector<C>& got, const std::vector<C>& src, bool inverse) {
  const size_t n = src.size();
  const size_t step = n <= 256 ? 1 : n / 64 + 1;
  std::vector<long double> cosines(n), sines(n);
  for (size_t t = 0; t < n; ++t) {
    long double a = (inverse ? 2 : -2) * std::numbers::pi_v<long double> * static_cast<long double>(t) / n;
    cosines[t] = std::cos(a);
    sines[t] = std::sin(a);
  }
  long double worst = 0, norm = 0;
  for (size_t k = 0; k < n; k += step) {
    long double re = 0, im = 0;
    for (size_t j = 0, t = 0; j < n; ++j, t = (t + k) % n) {
      re += src[j].re * cosines[t] - src[j].im * sines[t];
      im += src[j].re * sines[t] + src[j].im * cosines[t];
    }
    if (inverse) re /= n, im /= n;
    worst = std::max(worst, std::hypot(re - got[k].re, im - got[k].im));
    norm = std::max(norm, std::hypot(re, im));
  }
  return static_cast<double>(worst / norm);
}

template <class C>
void CheckMembers(const std::vector<Member<C>>& members) {
  const C mark{9, 9};
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    if (!Runs(m.level)) continue;
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(inverse ? "inverse" : "forward");
      // n = 0: true with nothing at all; n = 1: a copy.
      EXPECT_TRUE(m.call(inverse, {}, {}, {}, {}, {}));
      std::vector<C> one{C{3, -2}}, out1{mark}, scratch1(1), tw1(1, C{1, 0});
      const std::vector<int64_t> p1{0};
      ASSERT_TRUE(m.call(inverse, out1, one, tw1, scratch1, p1));
      EXPECT_EQ(out1[0], one[0]);
      // A length that is no power of two.
      std::vector<C> src24(24), dst24(24, mark), tw24(24), s24(24);
      EXPECT_FALSE(m.call(inverse, dst24, src24, tw24, s24, BitReversal(32)));
      for (const auto& v : dst24) ASSERT_EQ(v, mark);

      for (size_t n = 2; n <= 2048; n *= 2) {
        SCOPED_TRACE(n);
        const auto tw = Twiddle<C>(n);
        const auto src = Random<C>(n, static_cast<unsigned>(n));
        const auto perm = BitReversal(n);
        std::vector<C> dst(n + 1, mark), scratch(n);
        if (!m.accepts(n)) {
          EXPECT_FALSE(m.call(inverse, std::span(dst).first(n), src, tw, scratch, perm));
          for (const auto& v : dst) ASSERT_EQ(v, mark);
          continue;
        }
        ASSERT_TRUE(m.call(inverse, std::span(dst).first(n), src, tw, scratch, perm));
        EXPECT_EQ(dst[n], mark);
        dst.resize(n);
        const double eps = sizeof(Real<C>) == 4 ? 6e-8 : 1.2e-16;
        EXPECT_LT(RelativeError(dst, src, inverse), eps * 2 * Bits(n));
        std::vector<C> buf = src;
        ASSERT_TRUE(m.call(inverse, buf, buf, tw, scratch, perm));
        EXPECT_EQ(0, std::memcmp(buf.data(), dst.data(), n * sizeof(C))) << "in place differs";
        // Refusals, nothing written.
        std::vector<C> none(n, mark);
        EXPECT_FALSE(m.call(inverse, std::span(none).first(n - 1), src, tw, scratch, perm));
        EXPECT_FALSE(m.call(inverse, none, src, std::span(tw).first(n - 1), scratch, perm));
        EXPECT_FALSE(m.call(inverse, none, src, tw, std::span(scratch).first(n - 1), perm));
        EXPECT_EQ(m.call(inverse, none, src, tw, scratch, std::span(perm).first(n - 1)), !m.tests_permutation);
        if (m.tests_permutation) {
          for (const auto& v : none) ASSERT_EQ(v, mark);
        }
      }
    }
    // Round trip.
    const size_t n = m.accepts(512) ? 512 : 1024;
    const auto tw = Twiddle<C>(n);
    const auto src = Random<C>(n, 1);
    const auto perm = BitReversal(n);
    std::vector<C> mid(n), back(n), scratch(n);
    ASSERT_TRUE(m.call(false, mid, src, tw, scratch, perm));
    ASSERT_TRUE(m.call(true, back, mid, tw, scratch, perm));
    for (size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(back[i].re, src[i].re, 1e-5);
      ASSERT_NEAR(back[i].im, src[i].im, 1e-5);
    }
  }
}

TEST(GenericTransforms, SinglePrecision) { CheckMembers(Singles()); }
TEST(GenericTransforms, DoublePrecision) { CheckMembers(Doubles()); }

TEST(GenericTransforms, Sse2DoublePairAlwaysDeclines) {
  std::vector<Complex128> a(8), d(8, Complex128{9, 9}), t(8), s(8);
  EXPECT_FALSE(ForwardSSE2Complex128Asm(d, a, t, s));
  EXPECT_FALSE(InverseSSE2Complex128Asm(d, a, t, s));
  EXPECT_FALSE(ForwardSSE2Complex128Asm({}, {}, {}, {}));
  EXPECT_EQ(d[0], (Complex128{9, 9}));
}

TEST(GenericTransforms, TwoPointsAreSumAndDifference) {
  if (!Runs(Level::kSse3)) GTEST_SKIP();
  const std::vector<Complex64> src{{1, 2}, {3, 5}}, tw{{1, 0}, {-1, 0}};
  std::vector<Complex64> dst(2), scratch(2);
  ASSERT_TRUE(ForwardSSE3Complex64Asm(dst, src, tw, scratch));
  EXPECT_EQ(dst[0], (Complex64{4, 7}));
  EXPECT_EQ(dst[1], (Complex64{-2, -3}));
  ASSERT_TRUE(ForwardSSE2Complex64Asm(dst, src, tw, scratch));
  EXPECT_EQ(dst[1], (Complex64{-2, -3}));
}

}  // namespace
}  // namespace quandra::amd64
