// The 128- and 256-point AVX-512 codelets against a scalar model of their
// stages (bit for bit) and a naive long-double DFT.
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/fft/dft_testing.h"

#include "quandra/internal/asm/amd64/levels_testing.h"
#include "quandra/internal/asm/amd64/radix8_then2_avx512.h"

namespace quandra::amd64 {
namespace {

using C = Complex64;


// Checks the AVX-512 codelets bit for bit against a scalar model that repeats their stages, and
// checks that model against a naive DFT. Mul, Add and Sub fix the rounding of one element, and
// Model strings them together from bit reversal to the inverse's scaling, reading the same
// embedded tables as the codelets. The parameterized tests pick a pair by its index in kPairs and
// also cover in-place calls, refused lengths and writes outside the result.
C Mul(C x, C w, bool inverse) {
  if (inverse) return {std::fma(x.re, w.re, x.im * w.im), std::fma(x.im, w.re, -(x.re * w.im))};
  return {std::fma(x.re, w.re, -(x.im * w.im)), std::fma(x.im, w.re, x.re * w.im)};
}
C Add(C a, C b) { return {a.re + b.re, a.im + b.im}; }
C Sub(C a, C b) { return {a.re - b.re, a.im - b.im}; }

int Bitrev(int x, int bits) {
  int r = 0;
  for (int i = 0; i < bits; ++i) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

std::vector<C> PlainTwiddle(int n) {
  std::vector<C> t(n);
  for (int k = 0; k < n; ++k) {
    // At k = 0 the angle is -0.0, so the first entry is (1, -0). The sign of that zero can reach
    // the output bits.
    double a = -2.0 * std::numbers::pi * k / n;
    t[k] = C{static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))};
  }
  return t;
}

// The codelets' steps, one element at a time.
std::vector<C> Model(const std::vector<C>& src, const std::vector<C>& twiddle, bool inverse) {
  const int n = static_cast<int>(src.size());
  const int m = n == 128 ? 7 : 8;
  const auto& t = kRadix8Then2Tables;
  std::vector<C> w(n);
  for (int p = 0; p < n; ++p) w[p] = src[Bitrev(p, m)];
  for (int blk = 0; blk < n; blk += 8) {
    C* x = w.data() + blk;
    C y[8];
    for (int j = 0; j < 8; j += 2) {
      y[j] = Add(x[j], x[j + 1]);
      y[j + 1] = Sub(x[j], x[j + 1]);
    }
    C p[8];
    // All eight elements are multiplied, even where the twiddle is 1, because the codelet does so.
    // Skipping those products could change the sign of a zero and break the bitwise match.
    for (int j = 0; j < 8; ++j) p[j] = Mul(y[j], t.w4[j], inverse);
    for (int j = 0; j < 8; ++j) y[j] = (j & 2) ? Sub(p[j - 2], p[j]) : Add(p[j], p[j + 2]);
    for (int j = 0; j < 8; ++j) p[j] = Mul(y[j], t.w8[j], inverse);
    for (int j = 0; j < 8; ++j) x[j] = (j & 4) ? Sub(p[j - 4], p[j]) : Add(p[j], p[j + 4]);
  }
  // Indexed by s - 4. For 128 points the last stage is s = 7 and takes entry 3, the caller's
  // table; for 256 points entry 3 is the embedded w128 and s = 8 takes the caller's table from
  // entry 4.
  const C* tables[] = {t.w16, t.w32, t.w64, n == 128 ? twiddle.data() : t.w128, twiddle.data()};
  for (int s = 4; s <= m; ++s) {
    const int len = 1 << s, h = len / 2;
    const C* table = tables[s - 4];
    for (int g = 0; g < n; g += len) {
      for (int j = 0; j < h; ++j) {
        C tt = Mul(w[g + j + h], table[j], inverse);
        C a = w[g + j];
        w[g + j] = Add(a, tt);
        w[g + j + h] = Sub(a, tt);
      }
    }
  }
  if (inverse) {
    for (auto& v : w) v = C{v.re * (1.0f / n), v.im * (1.0f / n)};
  }
  return w;
}

struct Pair {
  int n;
  CodeletFunc<C> forward, inverse;
};
const Pair kPairs[] = {
    {128, ForwardAVX512Size128Radix8Then2Complex64Asm, InverseAVX512Size128Radix8Then2Complex64Asm},
    {256, ForwardAVX512Size256Radix8Then2Complex64Asm, InverseAVX512Size256Radix8Then2Complex64Asm},
};

class Radix8Then2 : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!Runs(Level::kAvx512)) GTEST_SKIP() << "CPU lacks AVX-512";
  }
};

TEST_P(Radix8Then2, MatchesModelAndDft) {
  const Pair& pair = kPairs[GetParam()];
  const int n = pair.n;
  // Not const, because the upper half is overwritten with NaN: a codelet that used one of those
  // entries would spread NaN into its output and fail the comparison.
  auto twiddle = PlainTwiddle(n);
  // Entries from n/2 on are never read.
  for (int k = n / 2; k < n; ++k) twiddle[k] = C{NAN, NAN};
  const auto src = testing::RandomSignal<C>(n, 11);
  for (bool inverse : {false, true}) {
    auto fn = inverse ? pair.inverse : pair.forward;
    const auto want = Model(src, twiddle, inverse);
    // dst is longer than either size, so its tail shows a write past n.
    std::vector<C> dst(300, C{3, 3}), scratch(n, C{5, 5});
    ASSERT_TRUE(fn(dst, src, twiddle, scratch));
    EXPECT_EQ(0, std::memcmp(dst.data(), want.data(), n * sizeof(C))) << n << " inverse=" << inverse;
    for (int i = n; i < 300; ++i) EXPECT_EQ(dst[i], (C{3, 3}));
    // This must come before the in-place call below, since the 256-point pair then uses scratch as
    // its work array.
    for (const auto& s : scratch) EXPECT_EQ(s, (C{5, 5}));
    std::vector<C> buf = src;
    ASSERT_TRUE(fn(buf, buf, twiddle, scratch));
    EXPECT_EQ(0, std::memcmp(buf.data(), want.data(), n * sizeof(C))) << "in place " << n;
    // The bound grows with the number of stages: for n = 128 it is 2.4e-7 * 7 = 1.68e-6. Testing
    // the model is enough, as the codelet's output has just been matched to it.
    EXPECT_LT(testing::RelativeError<C>(want, testing::NaiveDFT<C>(src, inverse)), 6e-8 * 4 * std::log2(n));
  }
}

TEST_P(Radix8Then2, ImpulseGivesOnes) {
  const Pair& pair = kPairs[GetParam()];
  const int n = pair.n;
  const auto twiddle = PlainTwiddle(n);
  std::vector<C> src(n, C{0, 0}), dst(n), scratch(n);
  src[0] = C{1, 0};
  ASSERT_TRUE(pair.forward(dst, src, twiddle, scratch));
  for (const auto& v : dst) EXPECT_EQ(v, (C{1, 0}));
  ASSERT_TRUE(pair.inverse(dst, src, twiddle, scratch));
  // 1 / n is exact for a power of two, so no tolerance is needed.
  for (const auto& v : dst) EXPECT_EQ(v, (C{1.0f / n, 0}));
}

TEST_P(Radix8Then2, RefusesBeforeTouchingAnything) {
  const Pair& pair = kPairs[GetParam()];
  const size_t n = pair.n;
  const auto twiddle = PlainTwiddle(static_cast<int>(n));
  std::vector<C> src(n + 1, C{1, 1}), dst(n, C{9, 9}), scratch(n);
  struct Case {
    size_t src_len, dst_len, twiddle_len, scratch_len;
  };
  // src must match n exactly, so it is tried one short and one long; the other spans are only
  // tried one short.
  const Case cases[] = {{n - 1, n, n, n}, {n + 1, n, n, n}, {n, n - 1, n, n}, {n, n, n - 1, n}, {n, n, n, n - 1}};
  for (const auto& c : cases) {
    EXPECT_FALSE(pair.forward(std::span(dst).first(c.dst_len), std::span(src).first(c.src_len),
                              std::span(twiddle).first(c.twiddle_len), std::span(scratch).first(c.scratch_len)));
    for (const auto& d : dst) ASSERT_EQ(d, (C{9, 9}));
  }
}

// The range is half open and yields the indices 0 and 1 of kPairs, so a further pair needs a
// higher bound.
INSTANTIATE_TEST_SUITE_P(Sizes, Radix8Then2, ::testing::Range(0, 2));

TEST(Radix8Then2TablesTest, ExactAndRoundedEntries) {
  const auto& t = kRadix8Then2Tables;
  EXPECT_EQ(t.w4[3], (C{0.0f, -1.0f}));
  EXPECT_EQ(t.w4[2], (C{1.0f, 0.0f}));
  EXPECT_TRUE(std::signbit(t.w16[0].im));
  // The angle is -pi/2, whose cosine in double precision is a tiny nonzero number. The table keeps
  // that rounded value, whereas w4[3] holds a zero real part.
  EXPECT_EQ(t.w32[8].re, static_cast<float>(std::cos(-2.0 * std::numbers::pi * 8 / 32)));
  EXPECT_NE(t.w32[8].re, 0.0f);
}

}  // namespace
}  // namespace quandra::amd64
