// The radix-2, radix-8, radix-16 and direct codelets through the shared
// codelet checks, plus what each family promises beyond them.
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/startup.h"

#include "quandra/internal/kernels/codelet_testing.h"
#include "quandra/internal/kernels/dft32_codelets.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix16_codelets.h"
#include "quandra/internal/kernels/radix2_codelets.h"
#include "quandra/internal/kernels/radix8_codelets.h"

namespace quandra::kernels {
namespace {

using testing::BitEqual;
using testing::CodeletCase;
using testing::ReadsAll;
using testing::ReadsNone;
using testing::ReadsRange;
using testing::Run;
using testing::Twiddles;

bool Reads512Radix8(std::size_t k, std::size_t) { return k <= 441; }

template <class C>
std::vector<CodeletCase<C>> Cases();

#define PAIR(stem) forward##stem, inverse##stem

// The same list in both precisions; P is Complex64 or Complex128.
#define CASES(P)                                                                  \
  {"dit8_radix2", 8, PAIR(DIT8Radix2##P), ReadsRange<1, 2>},                      \
  {"dit16_radix2", 16, PAIR(DIT16Radix2##P), ReadsRange<1, 2>},                   \
  {"dit32_radix2", 32, PAIR(DIT32Radix2##P), ReadsRange<1, 2>},                   \
  {"dit64_radix2", 64, PAIR(DIT64Radix2##P), ReadsRange<1, 2>},                   \
  {"dit128_radix2", 128, PAIR(DIT128Radix2##P), ReadsRange<0, 2>},                \
  {"dit256_radix2", 256, PAIR(DIT256##P), ReadsRange<0, 2>},                      \
  {"dit512_radix2", 512, PAIR(DIT512##P), ReadsRange<0, 2>},                      \
  {"dit16_radix16", 16, PAIR(DIT16Radix16##P), ReadsNone},                        \
  {"dit8_radix8", 8, PAIR(DIT8Radix8##P), ReadsRange<1, 2>},                      \
  {"dit512_radix8", 512, PAIR(DIT512Radix8##P), Reads512Radix8},                  \
  {"dit32_radix32", 32, PAIR(DIT32Radix32##P), ReadsAll, false, true, 4.0}

template <>
std::vector<CodeletCase<Complex64>> Cases() {
  return {CASES(Complex64)};
}
template <>
std::vector<CodeletCase<Complex128>> Cases() {
  return {CASES(Complex128)};
}
#undef CASES

template <class C>
class SmallCodelets : public testing::StartedTest<C> {};
TYPED_TEST_SUITE(SmallCodelets, testing::Precisions);

TYPED_TEST(SmallCodelets, PassTheCommonChecks) {
  for (const auto& c : Cases<TypeParam>()) testing::CheckCodelet(c);
}

TYPED_TEST(SmallCodelets, RunOnA64KiBStack) {
  for (const auto& c : Cases<TypeParam>()) testing::CheckOnSmallStack(c);
}

// Which codelets multiply by twiddle[0] at j = 0: the stage loops and the
// radix-8 512 do, the unrolled radix-2 and the 8-point radix-8 never read it.
TYPED_TEST(SmallCodelets, TwiddleZeroRule) {
  using C = TypeParam;
  for (const auto& c : Cases<C>()) {
    std::vector<C> tw = Twiddles<C>(c.n);
    const std::vector<C> x = testing::RandomSignal<C>(c.n, 3);
    const std::vector<C> plain = Run(c.forward, x, tw);
    tw[0] = {Real<C>(0.5), Real<C>(0.25)};
    const bool changed = !BitEqual(plain.data(), Run(c.forward, x, tw).data(), c.n);
    const bool readsZero = c.n >= 128 || c.name == "dit32_radix32";
    EXPECT_EQ(changed, readsZero) << c.name;
  }
}

template <class C>
const CodeletCase<C>& Find(const std::string& name) {
  static const std::vector<CodeletCase<C>> cases = Cases<C>();
  for (const auto& c : cases) {
    if (c.name == name) return c;
  }
  throw std::logic_error(name);
}

// Where the inverse applies 1/n shows at the top of the range: the 16-point
// radix-2 folds it into its last stage and stays finite, 32 and 64 scale after
// the sums and overflow.
TYPED_TEST(SmallCodelets, InverseScalePlacement) {
  using C = TypeParam;
  using T = Real<C>;
  const T big = std::is_same_v<C, Complex64> ? T(2e38) : T(1e308);
  for (std::size_t n : {16, 32, 64}) {
    std::vector<C> x(n, C{0, 0});
    x[0] = x[1] = {big, 0};
    const auto& c = Find<C>("dit" + std::to_string(n) + "_radix2");
    const T got = Run(c.inverse, x, Twiddles<C>(n))[0].re;
    if (n == 16) {
      EXPECT_EQ(got, big / 8) << n;
    } else {
      EXPECT_EQ(got, std::numeric_limits<T>::infinity()) << n;
    }
  }
}

// Scratch use per codelet: out of place, only the 16-point radix-2 writes it;
// with dst and src starting at one element but differing in length, the
// 64-point radix-2 works in dst, the radix-16 codelet never needs scratch and
// the others go through it.
TYPED_TEST(SmallCodelets, ScratchUse) {
  using C = TypeParam;
  const C mark{Real<C>(7.5), Real<C>(-3.25)};
  for (const auto& c : Cases<C>()) {
    const std::size_t n = c.n;
    const std::vector<C> tw = Twiddles<C>(n);
    const std::vector<C> x = testing::RandomSignal<C>(n, 11);
    const std::vector<C> expected = Run(c.forward, x, tw);
    std::vector<C> dst(n), scratch(n, mark);
    ASSERT_TRUE(c.forward(dst, x, tw, scratch));
    const bool touched = !BitEqual(scratch.data(), std::vector<C>(n, mark).data(), n);
    EXPECT_EQ(touched, c.name == "dit16_radix2") << c.name << " out of place";

    std::vector<C> io(n + 1);
    std::copy(x.begin(), x.end(), io.begin());
    std::fill(scratch.begin(), scratch.end(), mark);
    ASSERT_TRUE(c.forward(io, std::span<const C>(io.data(), n), tw, scratch));
    EXPECT_TRUE(BitEqual(io.data(), expected.data(), n)) << c.name << " same start, longer dst";
    const bool used = !BitEqual(scratch.data(), std::vector<C>(n, mark).data(), n);
    EXPECT_EQ(used, c.name != "dit64_radix2" && c.name != "dit16_radix16") << c.name << " same start, longer dst";
  }
}

// In place, the stage-loop, radix-8 and direct inverses scale dst after the
// copy, so scratch keeps the unscaled transform.
TYPED_TEST(SmallCodelets, InPlaceInverseLeavesUnscaledScratch) {
  using C = TypeParam;
  for (const char* name : {"dit128_radix2", "dit256_radix2", "dit512_radix2", "dit8_radix8", "dit512_radix8",
                           "dit32_radix32"}) {
    const auto& c = Find<C>(name);
    const std::vector<C> tw = Twiddles<C>(c.n);
    std::vector<C> io = testing::RandomSignal<C>(c.n, 4), scratch(c.n);
    ASSERT_TRUE(c.inverse(io, io, tw, scratch));
    const Real<C> s = Real<C>(1) / static_cast<Real<C>>(c.n);
    for (std::size_t k = 0; k < c.n; ++k) {
      ASSERT_EQ(io[k].re, scratch[k].re * s) << name << " " << k;
      ASSERT_EQ(io[k].im, scratch[k].im * s) << name << " " << k;
    }
  }
}

// An impulse at 1 reproduces the 16-point kernel's constants exactly, and the
// direct 32-point transform's twiddle table.
TYPED_TEST(SmallCodelets, ImpulseAtOne) {
  using C = TypeParam;
  using T = Real<C>;
  std::vector<C> x(16, C{0, 0});
  x[1] = {1, 0};
  const std::vector<C> y = Run(Find<C>("dit16_radix16").forward, x, Twiddles<C>(16));
  const bool single = std::is_same_v<C, Complex64>;
  const T h = single ? T(0.70710677f) : T(0.7071067811865476);
  const T c = single ? T(0.9238795f) : T(0.9238795325112867);
  const T s = single ? T(0.38268343f) : T(0.3826834323650898);
  const std::pair<std::size_t, C> want[] = {{1, {c, -s}},  {2, {h, -h}}, {3, {s, -c}},  {4, {0, -1}},
                                            {8, {-1, 0}},  {9, {-c, s}}, {12, {0, 1}},  {15, {c, s}}};
  for (const auto& [k, v] : want) {
    EXPECT_EQ(y[k].re, v.re) << k;
    EXPECT_EQ(y[k].im, v.im) << k;
  }

  const std::vector<C> tw = Twiddles<C>(32);
  std::vector<C> x32(32, C{0, 0});
  x32[1] = {1, 0};
  const auto& direct = Find<C>("dit32_radix32");
  const std::vector<C> fwd = Run(direct.forward, x32, tw);
  const std::vector<C> inv = Run(direct.inverse, x32, tw);
  for (std::size_t k = 0; k < 32; ++k) {
    EXPECT_EQ(fwd[k].re, tw[k].re) << k;
    EXPECT_EQ(fwd[k].im, tw[k].im) << k;
    EXPECT_EQ(inv[k].re, tw[k].re / 32) << k;
    EXPECT_EQ(inv[k].im, -tw[k].im / 32) << k;
  }
}

// A deliberately plain model of the radix-2 codelets, compared bit for bit on
// random tables that are not roots of unity, so that any substituted index or
// reordered operation shows. productAtZero(s): whether butterfly j = 0 of the
// stage of group size s multiplies; fold: the inverse scale goes into the
// last stage (u and t scaled before the sum).
template <class C>
std::vector<C> Radix2Model(const std::vector<C>& x, const std::vector<C>& tw, bool inverse,
                           bool (*productAtZero)(std::size_t s), bool fold) {
  const std::size_t n = x.size();
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < n) ++bits;
  std::vector<C> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::size_t r = 0;
    for (std::size_t b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    v[i] = x[r];
  }
  const Real<C> s1 = Real<C>(1) / static_cast<Real<C>>(n);
  for (std::size_t s = 2; s <= n; s *= 2) {
    std::vector<C> next(n);
    const std::size_t h = s / 2;
    for (std::size_t g = 0; g < n; g += s) {
      for (std::size_t j = 0; j < h; ++j) {
        C u = v[g + j], t = v[g + j + h];
        if (s > 2 && (j > 0 || productAtZero(s))) {
          C w = tw[j * (n / s)];
          if (inverse) w.im = -w.im;
          const C b = t;
          t = {w.re * b.re - w.im * b.im, w.re * b.im + w.im * b.re};
        }
        if (inverse && fold && s == n) {
          u = {u.re * s1, u.im * s1};
          t = {t.re * s1, t.im * s1};
        }
        next[g + j] = {u.re + t.re, u.im + t.im};
        next[g + j + h] = {u.re - t.re, u.im - t.im};
      }
    }
    v = next;
  }
  if (inverse && !fold) {
    for (C& z : v) z = {z.re * s1, z.im * s1};
  }
  return v;
}

bool Never(std::size_t) { return false; }
bool Always(std::size_t) { return true; }
bool Above16(std::size_t s) { return s > 16; }

TYPED_TEST(SmallCodelets, Radix2MatchTheModelOnRandomTables) {
  using C = TypeParam;
  for (const auto& c : Cases<C>()) {
    if (c.name.find("_radix2") == std::string::npos) continue;
    bool (*rule)(std::size_t) = c.n < 128 ? Never : c.n == 256 ? Above16 : Always;
    const std::vector<C> tw = testing::RandomSignal<C>(c.n, 1000 + static_cast<std::uint32_t>(c.n));
    const std::vector<C> x = testing::RandomSignal<C>(c.n, 77);
    for (bool inverse : {false, true}) {
      const std::vector<C> got = Run(inverse ? c.inverse : c.forward, x, tw);
      const std::vector<C> want = Radix2Model(x, tw, inverse, rule, c.n == 16);
      EXPECT_TRUE(BitEqual(got.data(), want.data(), c.n)) << c.name << (inverse ? " inverse" : " forward");
    }
  }
}

}  // namespace
}  // namespace quandra::kernels
