// The SSE and AVX2 radix-4 family against a naive long-double DFT, with the
// contract's refusals, in-place behaviour and the exact cases; and every
// member bit for bit against the scalar model of its arithmetic.
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/fft/dft_testing.h"

#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/radix4_members_testing.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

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

// Inputs that tell the arithmetic forms apart: random values against the
// true table (fused and rounded products differ in the last bits), random
// values against a random table, and signed zeros against a table of
// signed zeros and ones (the negations differ only in the sign of zeros).
template <class C>
std::vector<std::pair<std::vector<C>, std::vector<C>>> ModelInputs(size_t n) {
  std::mt19937 rng(static_cast<uint32_t>(n) * 7 + 1);
  // Mostly -0: a sum of zeros keeps the sign only when both are -0.
  const Real<C> parts[] = {-Real<C>(0), -Real<C>(0), -Real<C>(0), Real<C>(0), Real<C>(1), Real<C>(-1)};
  auto pick = [&](unsigned kinds) { return parts[rng() % kinds]; };
  std::vector<std::pair<std::vector<C>, std::vector<C>>> inputs = {
      {testing::RandomSignal<C>(static_cast<int64_t>(n), 3), Twiddle<C>(n)},
      {testing::RandomSignal<C>(static_cast<int64_t>(n), 4), testing::RandomSignal<C>(static_cast<int64_t>(n), 5)}};
  for (int k = 0; k < 8; ++k) {
    std::vector<C> zeros(n), zero_table(n);
    for (auto& v : zeros) v = C{pick(4), pick(4)};
    // Half the tables with +0 imaginary parts, where 0 - wi and -wi differ.
    for (auto& v : zero_table) v = C{pick(6), k % 2 ? Real<C>(0) : pick(6)};
    inputs.emplace_back(std::move(zeros), std::move(zero_table));
  }
  return inputs;
}

// Every member against the model, both directions, out of place and in
// place. The model run with any one choice changed must differ somewhere,
// so the inputs pin each choice the member makes.
template <class C>
void CheckAgainstModel() {
  constexpr Product R = Product::kRounded, F = Product::kFused;
  constexpr Negate Flip = Negate::kSignFlip, Zero = Negate::kFromZero;
  for (const auto& m : Members<C>()) {
    SCOPED_TRACE(m.name);
    if (!Runs(m.level)) continue;
    const size_t n = m.n;
    const bool radix2_128 = m.level == Level::kSse2 && n == 128;
    const auto perm = ModelPermutation(n, radix2_128);
    const Arith arith = MemberArith(m.level, n, sizeof(Real<C>) == 4);
    std::vector<Arith> changed;
    if (!radix2_128) {
      auto other = [](Product p) { return p == R ? F : R; };
      auto flip = [](Negate g) { return g == Flip ? Zero : Flip; };
      Arith a = arith;
      a.radix4_product = other(a.radix4_product), changed.push_back(a), a = arith;
      if (Log2(n) % 2 == 1) a.radix2_product = other(a.radix2_product), changed.push_back(a), a = arith;
      a.rotation = flip(a.rotation), changed.push_back(a), a = arith;
      if (arith.radix4_product == R) a.conjugate = flip(a.conjugate), changed.push_back(a), a = arith;
      a.skip_first_twiddle = !a.skip_first_twiddle, changed.push_back(a);
    }
    std::vector<bool> told_apart(changed.size(), false);
    for (const auto& [src, tw] : ModelInputs<C>(n)) {
      for (bool inverse : {false, true}) {
        auto fn = inverse ? m.inverse : m.forward;
        std::vector<C> want(n), scratch(n), got(n, C{9, 9});
        ASSERT_TRUE(RunModel<C>(arith, n, perm, radix2_128, want, src, tw, scratch, inverse));
        ASSERT_TRUE(fn(got, src, tw, scratch));
        ASSERT_EQ(0, std::memcmp(got.data(), want.data(), n * sizeof(C))) << "inverse=" << inverse;
        std::vector<C> buf = src;
        ASSERT_TRUE(fn(buf, buf, tw, scratch));
        ASSERT_EQ(0, std::memcmp(buf.data(), want.data(), n * sizeof(C))) << "in place, inverse=" << inverse;
        for (size_t c = 0; c < changed.size(); ++c) {
          std::vector<C> other(n);
          ASSERT_TRUE(RunModel<C>(changed[c], n, perm, false, other, src, tw, scratch, inverse));
          if (std::memcmp(other.data(), want.data(), n * sizeof(C)) != 0) told_apart[c] = true;
        }
      }
    }
    for (size_t c = 0; c < changed.size(); ++c) EXPECT_TRUE(told_apart[c]) << "choice " << c << " not pinned";
  }
}

TEST(Radix4Family, SinglePrecisionMatchesTheModel) { CheckAgainstModel<Complex64>(); }
TEST(Radix4Family, DoublePrecisionMatchesTheModel) { CheckAgainstModel<Complex128>(); }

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
