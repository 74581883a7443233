// The generic power-of-two vector transforms against a long-double DFT:
// accepted lengths, the prologue's answers, in place, and the round trip;
// and every member bit for bit against the scalar model of its arithmetic.
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/asm/amd64/generic_members_testing.h"
#include "quandra/internal/fft/dft_testing.h"

namespace quandra::amd64 {
namespace {

// Takes each member through the contract in order: n = 0, n = 1, a length of 24, then the powers
// of two from 2 to 2048 in both directions, and last a forward and inverse pair. Destinations
// start out filled with `mark`, so a refused call that wrote anything shows up as a changed
// element.
template <class C>
void CheckMembers(const std::vector<GenericMember<C>>& members) {
  const C mark{9, 9};
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    // A member whose level Runs rejects is passed over without a failure, so a green run says
    // nothing about that member.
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
      // Every buffer holds 24 elements and the permutation is one for 32, so the refusal has to
      // come from the length test: 24 & 23 = 16, not zero.
      EXPECT_FALSE(m.call(inverse, dst24, src24, tw24, s24, BitReversalOf(32)));
      for (const auto& v : dst24) ASSERT_EQ(v, mark);

      for (size_t n = 2; n <= 2048; n *= 2) {
        SCOPED_TRACE(n);
        const auto tw = Twiddle<C>(n);
        const auto src = testing::RandomSignal<C>(n, static_cast<unsigned>(n));
        const auto perm = BitReversalOf(n);
        // One element more than the kernel is given; it must still hold `mark` after the call,
        // which catches a full-width store running past n.
        std::vector<C> dst(n + 1, mark), scratch(n);
        if (!m.accepts(n)) {
          EXPECT_FALSE(m.call(inverse, std::span(dst).first(n), src, tw, scratch, perm));
          for (const auto& v : dst) ASSERT_EQ(v, mark);
          continue;
        }
        ASSERT_TRUE(m.call(inverse, std::span(dst).first(n), src, tw, scratch, perm));
        EXPECT_EQ(dst[n], mark);
        // Drops the guard element so that dst is exactly the n results compared below.
        dst.resize(n);
        const double eps = sizeof(Real<C>) == 4 ? 6e-8 : 1.2e-16;
        EXPECT_LT(testing::RelativeErrorOfDFT<C>(dst, src, inverse, n <= 256 ? 1 : n / 64 + 1), eps * 2 * Bits(n));
        std::vector<C> buf = src;
        // With dst and src the same array the kernels work in scratch and copy back; the
        // arithmetic is unchanged, so the bytes must equal the out-of-place result.
        ASSERT_TRUE(m.call(inverse, buf, buf, tw, scratch, perm));
        EXPECT_EQ(0, std::memcmp(buf.data(), dst.data(), n * sizeof(C))) << "in place differs";
        // Refusals, nothing written.
        std::vector<C> none(n, mark);
        EXPECT_FALSE(m.call(inverse, std::span(none).first(n - 1), src, tw, scratch, perm));
        EXPECT_FALSE(m.call(inverse, none, src, std::span(tw).first(n - 1), scratch, perm));
        EXPECT_FALSE(m.call(inverse, none, src, tw, std::span(scratch).first(n - 1), perm));
        // Must stay the last call on `none`: a member that ignores the permutation succeeds here
        // and fills the array, so the marks are only checked for members that test its length.
        EXPECT_EQ(m.call(inverse, none, src, tw, scratch, std::span(perm).first(n - 1)), !m.tests_permutation);
        if (m.tests_permutation) {
          for (const auto& v : none) ASSERT_EQ(v, mark);
        }
      }
    }
    // Round trip.
    const size_t n = m.accepts(512) ? 512 : 1024;
    const auto tw = Twiddle<C>(n);
    const auto src = testing::RandomSignal<C>(n, 1);
    const auto perm = BitReversalOf(n);
    std::vector<C> mid(n), back(n), scratch(n);
    ASSERT_TRUE(m.call(false, mid, src, tw, scratch, perm));
    // Takes the same forward table as the call before and needs no scaling here, since the inverse
    // itself multiplies by 1/n.
    ASSERT_TRUE(m.call(true, back, mid, tw, scratch, perm));
    for (size_t i = 0; i < n; ++i) {
      ASSERT_NEAR(back[i].re, src[i].re, 1e-5);
      ASSERT_NEAR(back[i].im, src[i].im, 1e-5);
    }
  }
}

// Every member against its model, both directions, out of place and in
// place, on random values against the true and a random table and on signed
// zeros against a table of signed zeros and ones.
template <class C>
void CheckAgainstModel(const std::vector<GenericMember<C>>& members) {
  using R = Real<C>;
  for (const auto& m : members) {
    SCOPED_TRACE(m.name);
    if (!Runs(m.level)) continue;
    for (size_t n = 2; n <= 4096; n *= 2) {
      if (!m.accepts(n)) continue;
      SCOPED_TRACE(n);
      // Seeded by n alone, so every member sees the same zeros and table at a given length and a
      // failure can be repeated.
      std::mt19937 rng(static_cast<unsigned>(n));
      // The order matters: % 3 below reaches only the zeros, with -0 about twice as likely as +0,
      // while % 5 also reaches 1 and -1 for the table.
      const R parts[] = {-R(0), -R(0), R(0), R(1), R(-1)};
      std::vector<C> zeros(n), zero_table(n);
      for (auto& v : zeros) v = C{parts[rng() % 3], parts[rng() % 3]};
      for (auto& v : zero_table) v = C{parts[rng() % 5], parts[rng() % 5]};
      // With the random table the result is no DFT; only agreement with the model counts, so a
      // kernel that assumed the first twiddle is one and skipped its product would differ from a
      // model that multiplies.
      const std::pair<std::vector<C>, std::vector<C>> inputs[] = {
          {testing::RandomSignal<C>(n, 2), Twiddle<C>(n)}, {testing::RandomSignal<C>(n, 3), testing::RandomSignal<C>(n, 4)}, {zeros, zero_table}};
      const auto perm = BitReversalOf(n);
      for (const auto& [src, tw] : inputs) {
        for (bool inverse : {false, true}) {
          std::vector<C> want(n), got(n), scratch(n);
          ASSERT_TRUE(m.model(inverse, want, src, tw, scratch, perm));
          ASSERT_TRUE(m.call(inverse, got, src, tw, scratch, perm));
          // Compares bytes because == treats -0 and +0 as equal and would hide a difference in how
          // a sign is flipped.
          ASSERT_EQ(0, std::memcmp(got.data(), want.data(), n * sizeof(C))) << "inverse=" << inverse;
          std::vector<C> buf = src;
          ASSERT_TRUE(m.call(inverse, buf, buf, tw, scratch, perm));
          ASSERT_EQ(0, std::memcmp(buf.data(), want.data(), n * sizeof(C))) << "in place, inverse=" << inverse;
        }
      }
    }
  }
}

TEST(GenericTransforms, SinglePrecisionMatchesTheModel) { CheckAgainstModel(GenericSingles()); }
TEST(GenericTransforms, DoublePrecisionMatchesTheModel) { CheckAgainstModel(GenericDoubles()); }

TEST(GenericTransforms, SinglePrecision) { CheckMembers(GenericSingles()); }
TEST(GenericTransforms, DoublePrecision) { CheckMembers(GenericDoubles()); }

// The buffers are long enough and 8 is a power of two, so nothing but the pair itself can cause
// the refusal. It also answers false for n = 0, where CheckMembers expects true.
TEST(GenericTransforms, Sse2DoublePairAlwaysDeclines) {
  std::vector<Complex128> a(8), d(8, Complex128{9, 9}), t(8), s(8);
  EXPECT_FALSE(ForwardSSE2Complex128Asm(d, a, t, s));
  EXPECT_FALSE(InverseSSE2Complex128Asm(d, a, t, s));
  EXPECT_FALSE(ForwardSSE2Complex128Asm({}, {}, {}, {}));
  EXPECT_EQ(d[0], (Complex128{9, 9}));
}

// Worked by hand: (1,2) + (3,5) = (4,7) and (1,2) - (3,5) = (-2,-3). The single stage has half =
// 1, too narrow for two elements per vector, so this exercises the one-element path.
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
