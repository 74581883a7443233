// The pass kernels against a scalar model that follows the same steps in the
// same order (bit for bit), and against a naive long-double DFT.
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/fft/dft_testing.h"

#include "quandra/internal/asm/amd64/levels_testing.h"
#include "quandra/internal/asm/amd64/pass_kernels.h"

namespace quandra::amd64 {
namespace {

// Counts trailing zeros, so it is the exact logarithm only for a power of two; zero has no defined
// result.
int Log2(size_t n) { return __builtin_ctzll(n); }

// Takes digits off the low end of x and pushes them into r, so the lowest digit ends up highest.
// With two base-4 digits, 6 is 12 in base 4: r becomes 2, then 2 * 4 + 1 = 9, which is 21 in base
// 4. Zero digits give 0.
size_t ReverseDigits(size_t x, int digits, int bits_per_digit) {
  size_t r = 0;
  for (int d = 0; d < digits; ++d) {
    r = (r << bits_per_digit) | (x & ((size_t{1} << bits_per_digit) - 1));
    x >>= bits_per_digit;
  }
  return r;
}

// Source index of work position i for a radix-R first stage (R = 2^bits) with
// `tail` interleaved sub-transforms.
size_t PermEntry(size_t i, size_t n, int bits, size_t tail) {
  // Work positions are split into `tail` runs of sub elements; run t takes the source elements
  // congruent to t modulo tail, in digit-reversed order. For n = 32 and radix 4, tail is 2 and sub
  // 16, so position 4 reads 2 * 1 = 2 and position 16 reads 1.
  size_t sub = n / tail;
  int digits = Log2(sub) / bits;
  return i / sub + tail * ReverseDigits(i % sub, digits, bits);
}

// Lists only input 0 of each first-stage butterfly. Position radix * b has a lowest digit of 0,
// which reversal moves to the top, so the entries stay below n / radix and form a permutation of
// that range; input p is then p * (n / radix) further on. For n = 32 and radix 4 the result is 0,
// 2, 4, 6, 1, 3, 5, 7.
std::vector<int32_t> Groups(size_t n, int radix) {
  int bits = radix == 4 ? 2 : 3;
  int k = Log2(n);
  size_t tail = size_t{1} << (k % bits);
  std::vector<int32_t> g(n / radix);
  for (size_t b = 0; b < g.size(); ++b) g[b] = static_cast<int32_t>(PermEntry(radix * b, n, bits, tail));
  return g;
}

// The factor exp(∓2πi·d/n), minus for the forward direction. The angle is worked out in double and
// rounded once to the element's precision.
template <class C>
C Root(size_t d, size_t n, bool inverse) {
  double s = inverse ? 1.0 : -1.0;
  double angle = s * 2.0 * std::numbers::pi * static_cast<double>(d) / static_cast<double>(n);
  using R = Real<C>;
  return C{static_cast<R>(std::cos(angle)), static_cast<R>(std::sin(angle))};
}

// Lays the factors out in the order Run consumes them: for each stage m, radix - 1 runs of m
// factors, then tail - 1 runs of n / tail for the finishing stage. limit must be nonzero, since n
// is divided by it.
template <class C>
std::vector<C> Prepared(size_t n, int radix, int64_t limit, bool inverse) {
  // The factors fill n - radix entries; the rest stay zero and bring the table up to the n + radix
  // entries the kernels insist on.
  std::vector<C> t(n + radix, C{0, 0});
  size_t at = 0;
  const size_t lim = static_cast<size_t>(limit);
  for (size_t m = radix; radix * m <= lim; m *= radix) {
    for (int r = 1; r < radix; ++r) {
      // The stage needs roots of order radix * m, so the exponent r * j is stretched by n / (radix
      // * m) to express them as n-th roots.
      for (size_t j = 0; j < m; ++j) t[at++] = Root<C>((r * j * (n / (radix * m))) % n, n, inverse);
    }
  }
  size_t tail = n / lim;
  for (size_t d = 1; d < tail; ++d) {
    for (size_t k = 0; k < n / tail; ++k) t[at++] = Root<C>((d * k) % n, n, inverse);
  }
  // The stages add up to lim - radix and the tail to n - lim. For n = 32, radix 4 and limit 16
  // that is 12 + 16 = 28.
  EXPECT_EQ(at, n - radix);
  return t;
}

// Scalar arithmetic with the roundings spelled out, because the results are compared bit for bit:
// reordering an operation or rounding it differently here could make a correct kernel fail.
template <class C>
struct Model {
  using R = Real<C>;
  static C Add(C a, C b) { return {a.re + b.re, a.im + b.im}; }
  static C Sub(C a, C b) { return {a.re - b.re, a.im - b.im}; }
  // One product of each part is rounded by itself and the other is fused into the sum. Two plain
  // products, or fusing the other one, would round differently.
  static C Mul(C x, C w) { return {std::fma(x.re, w.re, -(x.im * w.im)), std::fma(x.im, w.re, x.re * w.im)}; }
  static C Scale(C x, R s) { return {x.re * s, x.im * s}; }
  // Multiplies by -i forward and by +i inverse; swapping parts and flipping a sign is exact, so no
  // rounding enters.
  static C Rho(C x, bool inverse) { return inverse ? C{-x.im, x.re} : C{x.im, -x.re}; }

  // Four-point transform with outputs in natural order. Forward, the input 0, 1, 0, 0 gives 1, -i,
  // -1, i.
  static void B4(const C* a, bool inv, C* y) {
    C t0 = Add(a[0], a[2]), t1 = Sub(a[0], a[2]), t2 = Add(a[1], a[3]), t3 = Sub(a[1], a[3]);
    C r = Rho(t3, inv);
    y[0] = Add(t0, t2);
    y[1] = Add(t1, r);
    y[2] = Sub(t0, t2);
    y[3] = Sub(t1, r);
  }
  // Runs a four-point transform on the even inputs (e) and one on the odd inputs (o), turns o[k]
  // by k eighths of a circle, and joins them by sums and differences.
  static void B8(const C* a, bool inv, R root2, C* y) {
    C s0 = Add(a[0], a[4]), d0 = Sub(a[0], a[4]), s2 = Add(a[2], a[6]), d2 = Sub(a[2], a[6]);
    C s1 = Add(a[1], a[5]), d1 = Sub(a[1], a[5]), s3 = Add(a[3], a[7]), d3 = Sub(a[3], a[7]);
    C e[4] = {Add(s0, s2), Add(d0, Rho(d2, inv)), Sub(s0, s2), Sub(d0, Rho(d2, inv))};
    C o0 = Add(s1, s3), o2 = Sub(s1, s3), o1 = Add(d1, Rho(d3, inv)), o3 = Sub(d1, Rho(d3, inv));
    // The odd eighth-turns are made by adding or subtracting the quarter-turned value first and
    // scaling by root2 once afterwards. Forward, Rho(o1) + o1 is o1 * (1 - i), which root2 brings
    // back to unit size.
    C o[4] = {o0, Scale(Add(Rho(o1, inv), o1), root2), Rho(o2, inv), Scale(Sub(Rho(o3, inv), o3), root2)};
    for (int k = 0; k < 4; ++k) {
      y[k] = Add(e[k], o[k]);
      y[k + 4] = Sub(e[k], o[k]);
    }
  }

  // The kernels' steps with separate finish; fusing must not change a bit.
  static std::vector<C> Run(const std::vector<C>& src, const std::vector<C>& tw, const std::vector<int32_t>& groups,
                            int radix, int64_t limit, bool inv, R scale) {
    const size_t n = src.size();
    // The constant is chosen per precision, as its last bit reaches the outputs of each radix-8
    // butterfly.
    const R root2 = sizeof(R) == 4 ? R(0.70710677f) : R(0.7071067811865476);
    std::vector<C> w(n);
    const size_t stride = n / radix;
    for (size_t b = 0; b < stride; ++b) {
      C a[8], y[8];
      for (int p = 0; p < radix; ++p) a[p] = src[groups[b] + p * stride];
      radix == 4 ? B4(a, inv, y) : B8(a, inv, root2, y);
      // Scaling comes before the later stages, so its rounding falls at the same step as in the
      // kernels.
      for (int q = 0; q < radix; ++q) w[radix * b + q] = Scale(y[q], scale);
    }
    size_t cursor = 0;
    const size_t lim = static_cast<size_t>(limit);
    // m is the size of the blocks already built, and each pass merges radix of them until lim is
    // reached. For n = 128 and radix 8, lim is 64: only m = 8 runs, leaving two halves for the
    // finish.
    for (size_t m = radix; radix * m <= lim; m *= radix) {
      for (size_t s = 0; s < n; s += radix * m) {
        for (size_t j = 0; j < m; ++j) {
          C x[8], y[8];
          x[0] = w[s + j];
          // Input 0 has factor 1 and skips the product. The factor index leaves out s, so the
          // blocks of a stage share one set of factors.
          for (int r = 1; r < radix; ++r) x[r] = Mul(w[s + j + r * m], tw[cursor + (r - 1) * m + j]);
          radix == 4 ? B4(x, inv, y) : B8(x, inv, root2, y);
          for (int q = 0; q < radix; ++q) w[s + j + q * m] = y[q];
        }
      }
      // Steps past this stage's runs, in step with the order Prepared wrote them; after the last
      // stage cursor stands at the finishing factors.
      cursor += (radix - 1) * m;
    }
    // Radix 4 can only be left with two halves, while radix 8 can be left with two halves or four
    // quarters, told apart by 2 * lim == n. When lim equals n neither branch runs.
    if (lim < n && (radix == 4 || 2 * lim == n)) {
      for (size_t k = 0; k < n / 2; ++k) {
        C a = w[k], t = Mul(w[k + n / 2], tw[cursor + k]);
        w[k] = Add(a, t);
        w[k + n / 2] = Sub(a, t);
      }
    } else if (lim < n) {
      // The three factor runs of q entries belong to quarters 1, 2 and 3. For n = 32 and radix 8,
      // cursor is 0 and they start at 0, 8 and 16.
      const size_t q = n / 4;
      for (size_t k = 0; k < q; ++k) {
        C x[4] = {w[k], Mul(w[k + q], tw[cursor + k]), Mul(w[k + 2 * q], tw[cursor + q + k]),
                  Mul(w[k + 3 * q], tw[cursor + 2 * q + k])};
        C y[4];
        B4(x, inv, y);
        for (int p = 0; p < 4; ++p) w[k + p * q] = y[p];
      }
    }
    return w;
  }
};

// One signature for both radices, so a single table and check can drive them; it carries the fused
// flag although only radix 4 takes it.
template <class C>
using PassFn = bool (*)(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>, std::span<const int32_t>,
                        int64_t, bool, bool, Real<C>);

// min_n is where CheckKernel starts its sizes and what CheckRefusals derives its lengths from, so
// it must equal the kernel's own minimum.
template <class C>
struct Kernel {
  const char* name;
  int radix;
  size_t min_n;
  Level level;
  PassFn<C> run;
};

bool R4F32(std::span<Complex64> d, std::span<const Complex64> s, std::span<const Complex64> t, std::span<Complex64> x,
           std::span<const int32_t> g, int64_t l, bool inv, bool f, float sc) {
  return Radix4Complex64Asm(d, s, t, x, g, l, inv, f, sc);
}
// Drops the fused flag, which the radix-8 kernels do not have.
bool R8F32(std::span<Complex64> d, std::span<const Complex64> s, std::span<const Complex64> t, std::span<Complex64> x,
           std::span<const int32_t> g, int64_t l, bool inv, bool, float sc) {
  return Radix8Complex64Asm(d, s, t, x, g, l, inv, sc);
}
bool R8zF32(std::span<Complex64> d, std::span<const Complex64> s, std::span<const Complex64> t, std::span<Complex64> x,
            std::span<const int32_t> g, int64_t l, bool inv, bool, float sc) {
  return Radix8AVX512Complex64Asm(d, s, t, x, g, l, inv, sc);
}
bool R4F64(std::span<Complex128> d, std::span<const Complex128> s, std::span<const Complex128> t,
           std::span<Complex128> x, std::span<const int32_t> g, int64_t l, bool inv, bool f, double sc) {
  return Radix4Complex128Asm(d, s, t, x, g, l, inv, f, sc);
}
bool R8F64(std::span<Complex128> d, std::span<const Complex128> s, std::span<const Complex128> t,
           std::span<Complex128> x, std::span<const int32_t> g, int64_t l, bool inv, bool, double sc) {
  return Radix8Complex128Asm(d, s, t, x, g, l, inv, sc);
}
bool R8zF64(std::span<Complex128> d, std::span<const Complex128> s, std::span<const Complex128> t,
            std::span<Complex128> x, std::span<const int32_t> g, int64_t l, bool inv, bool, double sc) {
  return Radix8AVX512Complex128Asm(d, s, t, x, g, l, inv, sc);
}

// A checked entry, which plans call, in the checking entries' form (called
// only with arguments those accept): out of place its first stage gathers,
// in place it reads by position through the owner table, the same bits
// either way. Its lengths take the forms fixed at compile time, the one
// for lengths known only at run time, and the large transforms that
// another file builds.
template <class C, int R, auto kEntry>
bool CheckedEntry(std::span<C> d, std::span<const C> s, std::span<const C> t, std::span<C> x,
                  std::span<const int32_t> g, int64_t l, bool inv, bool f, Real<C> sc) {
  // Choosing by aliasing lets the two calls in CheckKernel cover both ways of reading without
  // another parameter.
  const bool by_position = d.data() == s.data();
  std::vector<int32_t> owner(g.size());
  // A groups table that is no permutation comes back as false and so fails the caller's
  // ASSERT_TRUE.
  if (by_position && !InvertPassGroups(g.data(), g.size(), owner.data())) return false;
  const int32_t* owners = by_position ? owner.data() : nullptr;
  if constexpr (R == 4) {
    kEntry(d.data(), s.data(), t.data(), x.data(), s.size(), g.data(), owners, l, inv, f, sc);
  } else {
    kEntry(d.data(), s.data(), t.data(), x.data(), s.size(), g.data(), owners, l, inv, sc);
  }
  return true;
}

// Must return void, because GTEST_SKIP and the ASSERT macros return from the function they stand
// in.
template <class C>
void CheckKernel(const Kernel<C>& k) {
  if (!Runs(k.level)) GTEST_SKIP() << k.name << ": CPU lacks the instruction set";
  // 65536 is the largest n for which the limit functions give a nonzero value, and Prepared
  // divides by that value.
  for (size_t n = k.min_n; n <= 65536; n *= 2) {
    const int64_t limit = k.radix == 4 ? Radix4PassLimit(n) : Radix8PassLimit(n);
    const auto groups = Groups(n, k.radix);
    const auto src = testing::RandomSignal<C>(static_cast<int64_t>(n), static_cast<uint32_t>(n));
    for (bool inverse : {false, true}) {
      const auto tw = Prepared<C>(n, k.radix, limit, inverse);
      // n is a power of two, so 1 / n is represented exactly.
      const Real<C> scale = inverse ? Real<C>(1) / static_cast<Real<C>>(n) : Real<C>(1);
      const auto want = Model<C>::Run(src, tw, groups, k.radix, limit, inverse, scale);
      for (bool fused : {false, true}) {
        // The radix-8 adapters ignore the flag, so a second round would repeat the first.
        if (fused && k.radix != 4) continue;
        // Out of place: scratch stays untouched.
        std::vector<C> dst(n + 3, C{7, 7}), scratch(n, C{5, 5});
        ASSERT_TRUE(k.run(std::span(dst).first(n), src, tw, scratch, groups, limit, inverse, fused, scale));
        // Compares bytes rather than values, so a zero of the wrong sign counts as a difference.
        // Both fused settings are held to the same want.
        ASSERT_EQ(0, std::memcmp(dst.data(), want.data(), n * sizeof(C))) << k.name << " n=" << n << " inv=" << inverse
                                                                          << " fused=" << fused;
        // The three extra elements past n catch a store beyond the span.
        for (size_t i = n; i < n + 3; ++i) EXPECT_EQ(dst[i], (C{7, 7}));
        for (const auto& s : scratch) ASSERT_EQ(s, (C{5, 5}));
        // In place gives the same bits.
        std::vector<C> buf = src;
        ASSERT_TRUE(k.run(buf, buf, tw, scratch, groups, limit, inverse, fused, scale));
        ASSERT_EQ(0, std::memcmp(buf.data(), want.data(), n * sizeof(C))) << k.name << " in place n=" << n;
      }
      // The naive sum's cost grows with the square of n, so larger sizes rest on the model alone.
      // Testing want is enough, as the kernel's output has just been shown to have the same bits.
      if (n <= 1024) {
        // The allowance grows with the number of stages: in single precision at n = 1024 it is
        // 6e-8 * 4 * 10 = 2.4e-6.
        const double tolerance = (sizeof(Real<C>) == 4 ? 6e-8 : 1.2e-16) * 4 * std::log2(double(n));
        EXPECT_LT(testing::RelativeError<C>(want, testing::NaiveDFT<C>(src, inverse)), tolerance) << k.name << " n=" << n << " inv=" << inverse;
      }
    }
  }
}

template <class C>
void CheckRefusals(const Kernel<C>& k) {
  if (!Runs(k.level)) GTEST_SKIP();
  // Twice the minimum leaves room for the last case: n - R is not a power of two yet still above
  // the minimum (28 against 16 for radix 4), so the size test alone cannot refuse it.
  const size_t n = 2 * k.min_n;
  const int64_t limit = k.radix == 4 ? Radix4PassLimit(n) : Radix8PassLimit(n);
  const auto groups = Groups(n, k.radix);
  const auto tw = Prepared<C>(n, k.radix, limit, false);
  const auto src = testing::RandomSignal<C>(static_cast<int64_t>(n), 3);
  std::vector<C> dst(n, C{9, 9}), scratch(n);
  // Looks at the whole of dst, including the part outside a shortened span.
  auto untouched = [&] {
    for (const auto& d : dst) ASSERT_EQ(d, (C{9, 9}));
  };
  struct Case {
    const char* what;
    size_t src_len, dst_len, scratch_len, tw_len, groups_len;
    int64_t limit;
  };
  const size_t R = k.radix;
  // src_len plays the part of n. Apart from the first row, which also halves the limit, each row
  // changes a single argument of an otherwise acceptable call, so a refusal points to one test.
  const Case cases[] = {
      {"below minimum", k.min_n / 2, n, n, n + R, n / R, limit / 2},
      {"short dst", n, n - 1, n, n + R, n / R, limit},
      {"short scratch", n, n, n - 1, n + R, n / R, limit},
      {"short twiddle", n, n, n, n + R - 1, n / R, limit},
      {"short groups", n, n, n, n + R, n / R - 1, limit},
      {"wrong limit", n, n, n, n + R, n / R, limit * 2},
      {"not a power of two", n - R, n, n, n + R, n / R, limit},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(k.run(std::span(dst).first(c.dst_len), std::span(src).first(c.src_len), std::span(tw).first(c.tw_len),
                       std::span(scratch).first(c.scratch_len), std::span(groups).first(c.groups_len), c.limit, false,
                       false, 1))
        << k.name << ": " << c.what;
    untouched();
  }
}

// Rows are picked by the test parameter, so the Range that instantiates the suite must match the
// row count.
const Kernel<Complex64> kF32[] = {
    {"Radix4Complex64Asm", 4, 16, Level::kAvx2, R4F32},
    {"Radix8Complex64Asm", 8, 32, Level::kAvx2, R8F32},
    {"Radix8AVX512Complex64Asm", 8, 64, Level::kAvx512, R8zF32},
};
const Kernel<Complex128> kF64[] = {
    {"Radix4Complex128Asm", 4, 16, Level::kAvx2, R4F64},
    {"Radix8Complex128Asm", 8, 32, Level::kAvx2, R8F64},
    {"Radix8AVX512Complex128Asm", 8, 32, Level::kAvx512, R8zF64},
};

// These are run through CheckKernel only: the entries make no tests of their own, and refusing bad
// lengths is left to PassAccepts.
const Kernel<Complex64> kF32Checked[] = {
    {"Radix4Complex64Checked", 4, 16, Level::kAvx2, CheckedEntry<Complex64, 4, Radix4Complex64Checked>},
    {"Radix8Complex64Checked", 8, 32, Level::kAvx2, CheckedEntry<Complex64, 8, Radix8Complex64Checked>},
};
const Kernel<Complex128> kF64Checked[] = {
    {"Radix4Complex128Checked", 4, 16, Level::kAvx2, CheckedEntry<Complex128, 4, Radix4Complex128Checked>},
    {"Radix8Complex128Checked", 8, 32, Level::kAvx2, CheckedEntry<Complex128, 8, Radix8Complex128Checked>},
};

// Each precision has its own fixture because the Kernel tables differ in type; the int parameter
// is a row index.
class PassF32 : public ::testing::TestWithParam<int> {};
class PassF64 : public ::testing::TestWithParam<int> {};
TEST_P(PassF32, MatchesModelAndDft) { CheckKernel(kF32[GetParam()]); }
TEST_P(PassF32, RefusesBeforeWriting) { CheckRefusals(kF32[GetParam()]); }
TEST_P(PassF64, MatchesModelAndDft) { CheckKernel(kF64[GetParam()]); }
TEST_P(PassF64, RefusesBeforeWriting) { CheckRefusals(kF64[GetParam()]); }
// The end of Range is exclusive, so this gives rows 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(Kernels, PassF32, ::testing::Range(0, 3));
INSTANTIATE_TEST_SUITE_P(Kernels, PassF64, ::testing::Range(0, 3));

class CheckedPassF32 : public ::testing::TestWithParam<int> {};
class CheckedPassF64 : public ::testing::TestWithParam<int> {};
TEST_P(CheckedPassF32, MatchesModelAndDft) { CheckKernel(kF32Checked[GetParam()]); }
TEST_P(CheckedPassF64, MatchesModelAndDft) { CheckKernel(kF64Checked[GetParam()]); }
INSTANTIATE_TEST_SUITE_P(Kernels, CheckedPassF32, ::testing::Range(0, 2));
INSTANTIATE_TEST_SUITE_P(Kernels, CheckedPassF64, ::testing::Range(0, 2));

}  // namespace
}  // namespace quandra::amd64
