// The SSE and AVX2 radix-4 family against a naive long-double DFT, with the
// contract's refusals, in-place behaviour and the exact cases.
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/fft/dft_testing.h"

#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

enum class Level { kSse2, kSse3, kAvx2 };

bool Runs(Level level) {
  switch (level) {
    case Level::kSse2: return __builtin_cpu_supports("sse2");
    case Level::kSse3: return __builtin_cpu_supports("sse3");
    case Level::kAvx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  }
  return false;
}

template <class C>
struct Member {
  std::string name;
  Level level;
  size_t n;
  CodeletFunc<C> forward, inverse;
};

std::vector<int64_t> Split32768() {
  std::vector<int64_t> p(32768);
  for (int64_t i = 0; i < 32768; ++i) p[i] = i / 16384 + 2 * ReverseBase4(i % 16384, 7);
  return p;
}
const std::vector<int64_t>& Bitrev32768() {
  static const std::vector<int64_t> table = Split32768();
  return table;
}
bool Forward32768F32(std::span<Complex64> d, std::span<const Complex64> s, std::span<const Complex64> t,
                     std::span<Complex64> x) {
  return ForwardSSE3Size32768Radix4Then2Complex64Asm(d, s, t, x, Bitrev32768());
}
bool Inverse32768F32(std::span<Complex64> d, std::span<const Complex64> s, std::span<const Complex64> t,
                     std::span<Complex64> x) {
  return InverseSSE3Size32768Radix4Then2Complex64Asm(d, s, t, x, Bitrev32768());
}
bool Forward32768F64(std::span<Complex128> d, std::span<const Complex128> s, std::span<const Complex128> t,
                     std::span<Complex128> x) {
  return ForwardSSE2Size32768Radix4Then2Complex128Asm(d, s, t, x, Bitrev32768());
}
bool Inverse32768F64(std::span<Complex128> d, std::span<const Complex128> s, std::span<const Complex128> t,
                     std::span<Complex128> x) {
  return InverseSSE2Size32768Radix4Then2Complex128Asm(d, s, t, x, Bitrev32768());
}

template <class C>
std::vector<Member<C>> Members();

#define QUANDRA_MEMBER(Level_, N, Kind, Elem) \
  {#Level_ "Size" #N #Kind #Elem, Level::k##Level_, N, Forward##Level_##Size##N##Kind##Elem##Asm, \
   Inverse##Level_##Size##N##Kind##Elem##Asm},
#define QUANDRA_MEMBER64(Level_, Size, Kind, Elem) QUANDRA_MEMBER_IF_##Elem(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER_IF_Complex64(Level_, Size, Kind, Elem) QUANDRA_MEMBER(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER_IF_Complex128(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER128(Level_, Size, Kind, Elem) QUANDRA_MEMBER128_IF_##Elem(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER128_IF_Complex128(Level_, Size, Kind, Elem) QUANDRA_MEMBER(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER128_IF_Complex64(Level_, Size, Kind, Elem)
#define kAVX2 kAvx2
#define kSSE2 kSse2
#define kSSE3 kSse3

template <>
std::vector<Member<Complex64>> Members<Complex64>() {
  std::vector<Member<Complex64>> m = {QUANDRA_RADIX4_FAMILY(QUANDRA_MEMBER64)};
  m.push_back({"SSE3Size32768Radix4Then2Complex64", Level::kSse3, 32768, Forward32768F32, Inverse32768F32});
  return m;
}
template <>
std::vector<Member<Complex128>> Members<Complex128>() {
  std::vector<Member<Complex128>> m = {QUANDRA_RADIX4_FAMILY(QUANDRA_MEMBER128)};
  m.push_back({"SSE2Size32768Radix4Then2Complex128", Level::kSse2, 32768, Forward32768F64, Inverse32768F64});
  return m;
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

// Error against the exact DFT at every bin for small n, at a spread of bins for large n.
template <class C>
void CheckMembers() {
  for (const auto& m : Members<C>()) {
    SCOPED_TRACE(m.name);
    if (!Runs(m.level)) continue;
    const size_t n = m.n;
    const auto tw = Twiddle<C>(n);
    const auto src = testing::RandomSignal<C>(static_cast<int64_t>(n), static_cast<uint32_t>(n));
    for (bool inverse : {false, true}) {
      auto fn = inverse ? m.inverse : m.forward;
      std::vector<C> dst(n + 2, C{7, 7}), scratch(n, C{5, 5});
      ASSERT_TRUE(fn(std::span(dst).first(n), src, tw, scratch));
      EXPECT_EQ(dst[n], (C{7, 7}));
      EXPECT_EQ(scratch[0], (C{5, 5}));
      dst.resize(n);
      const double eps = sizeof(Real<C>) == 4 ? 6e-8 : 1.2e-16;
      std::vector<int64_t> bins;
      for (size_t k = 0; k < n; k += n <= 2048 ? 1 : n / 512 + 1) bins.push_back(static_cast<int64_t>(k));
      EXPECT_LT(testing::RelativeError<C>(dst, testing::NaiveDFT<C>(src, inverse, bins), bins), eps * 3 * std::log2(double(n)))
          << "inverse=" << inverse;
      std::vector<C> buf = src;
      ASSERT_TRUE(fn(buf, buf, tw, scratch));
      EXPECT_EQ(0, std::memcmp(buf.data(), dst.data(), n * sizeof(C))) << "in place differs";
    }
    // Impulse: n ones forward; ones back to an impulse, exactly.
    std::vector<C> impulse(n, C{0, 0}), out(n), ones(n, C{1, 0}), scratch(n);
    impulse[0] = C{1, 0};
    ASSERT_TRUE(m.forward(out, impulse, tw, scratch));
    for (const auto& v : out) ASSERT_EQ(v, (C{1, 0}));
    ASSERT_TRUE(m.inverse(out, ones, tw, scratch));
    EXPECT_EQ(out[0], (C{1, 0}));
    for (size_t i = 1; i < n; ++i) ASSERT_EQ(std::abs(out[i].re) + std::abs(out[i].im), Real<C>(0));
    // Refusals, nothing written.
    std::vector<C> longer(n + 1), dst(n, C{9, 9});
    EXPECT_FALSE(m.forward(dst, std::span<const C>(longer), tw, scratch));
    EXPECT_FALSE(m.forward(dst, std::span<const C>(longer).first(n - 1), tw, scratch));
    EXPECT_FALSE(m.forward(std::span(dst).first(n - 1), src, tw, scratch));
    EXPECT_FALSE(m.forward(dst, src, std::span(tw).first(3 * n / 4), scratch));
    EXPECT_FALSE(m.forward(dst, src, tw, std::span(scratch).first(n - 1)));
    for (const auto& v : dst) ASSERT_EQ(v, (C{9, 9}));
  }
}

TEST(Radix4Family, SinglePrecision) { CheckMembers<Complex64>(); }
TEST(Radix4Family, DoublePrecision) { CheckMembers<Complex128>(); }

TEST(Radix4Family, ImpulseAtOneGivesTheTwiddlesExactly) {
  if (!Runs(Level::kSse3)) GTEST_SKIP();
  const size_t n = 128;
  const auto tw = Twiddle<Complex64>(n);
  std::vector<Complex64> src(n, Complex64{0, 0}), dst(n), scratch(n);
  src[1] = Complex64{1, 0};
  ASSERT_TRUE(ForwardSSE3Size128Radix4Then2Complex64Asm(dst, src, tw, scratch));
  for (size_t k = 0; k < n / 2; ++k) {
    EXPECT_EQ(dst[k], tw[k]);
    EXPECT_EQ(dst[k + n / 2], (Complex64{-tw[k].re, -tw[k].im}));
  }
}

TEST(Radix4Family, Size32768RefusesAShortPermutation) {
  if (!Runs(Level::kSse3)) GTEST_SKIP();
  const auto tw = Twiddle<Complex64>(32768);
  std::vector<Complex64> src(32768), dst(32768, Complex64{9, 9}), scratch(32768);
  EXPECT_FALSE(ForwardSSE3Size32768Radix4Then2Complex64Asm(dst, src, tw, scratch,
                                                           std::span(Bitrev32768()).first(32767)));
  EXPECT_EQ(dst[0], (Complex64{9, 9}));
}

}  // namespace
}  // namespace quandra::amd64
