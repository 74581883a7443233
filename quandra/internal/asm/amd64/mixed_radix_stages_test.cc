// The mixed-radix stage kernels against a scalar model of their steps and
// against a long-double DFT.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "internal/base/hash_testing.h"

#include "quandra/internal/fft/dft_testing.h"

#include "quandra/internal/asm/amd64/levels_testing.h"
#include "quandra/internal/asm/amd64/mixed_radix_stages.h"

namespace quandra::amd64 {
namespace {

template <class C>
using Stage = void (*)(std::span<C>, std::span<const C>, std::span<const C>, int64_t, bool);

// The product with w.im (real part) or w.re (imaginary part) is rounded first and the other is
// fused into the sum. The results are compared bit for bit, so swapping which product is fused
// could change the last bit. For x = 1+2i and w = 3+4i it gives 3-8 = -5 and 4+6 = 10.
template <class C>
C Twiddle(C x, C w) {
  return {std::fma(w.re, x.re, -(w.im * x.im)), std::fma(w.im, x.re, w.re * x.im)};
}

// Computes one stage a column at a time with the operations in a fixed order, so that its output
// can be compared by memcmp. Columns from `columns` up to span are left as the caller filled them.
template <class C>
void Model(int p, std::vector<C>& dst, const std::vector<C>& in, const std::vector<C>& table, size_t span,
           size_t columns, bool inverse) {
  using R = Real<C>;
  const int h = (p - 1) / 2;
  auto add = [](C a, C b) { return C{a.re + b.re, a.im + b.im}; };
  auto sub = [](C a, C b) { return C{a.re - b.re, a.im - b.im}; };
  for (size_t j = 0; j < columns; ++j) {
    // Slot 0 of s and d stays unused so that their indices equal m.
    std::vector<C> x(p), s(h + 1), d(h + 1);
    x[0] = in[j];
    for (int r = 1; r < p; ++r) x[r] = Twiddle(in[r * span + j], table[r * span + j]);
    // Rows m and p-m have conjugate butterfly factors, so their sum meets only the cosines and
    // their difference only the sines.
    for (int m = 1; m <= h; ++m) s[m] = add(x[m], x[p - m]), d[m] = sub(x[m], x[p - m]);
    C out0 = x[0];
    // Radix 5 adds s[1] and s[2] before x[0], while the other radices start from x[0].
    // Floating-point addition is not associative, so merging the two branches could change bits.
    if (p == 5) {
      out0 = add(add(s[1], s[2]), x[0]);
    } else {
      for (int m = 1; m <= h; ++m) out0 = add(out0, s[m]);
    }
    dst[j] = out0;
    for (int k = 1; k <= h; ++k) {
      C a = x[0], b{0, 0};
      for (int m = 1; m <= h; ++m) {
        // Folds the angle k*m into 1..h, where the constants are defined. For p = 7, k = 2, m = 2,
        // e is 4, above h = 3, so index is 3: the cosine is the same and the sine changes sign,
        // which the last branch below applies. As p is prime, e is never 0.
        int e = (k * m) % p, index = e <= h ? e : p - e;
        R c = static_cast<R>(MixedRadixCos(p, index)), sn = static_cast<R>(MixedRadixSin(p, index));
        a = C{std::fma(c, s[m].re, a.re), std::fma(c, s[m].im, a.im)};
        // The first term is a plain product, not a multiply-add onto zero, which would turn a -0
        // product into +0. It needs no sign case, since e = k <= h when m is 1.
        if (m == 1) {
          b = C{sn * d[m].re, sn * d[m].im};
        } else if (e <= h) {
          b = C{std::fma(sn, d[m].re, b.re), std::fma(sn, d[m].im, b.im)};
        } else {
          b = C{std::fma(-sn, d[m].re, b.re), std::fma(-sn, d[m].im, b.im)};
        }
      }
      // Multiplies b by i for the inverse and by -i for the forward direction. Outputs k and p-k
      // then differ only in the sign of this term.
      C rb = inverse ? C{-b.im, b.re} : C{b.im, -b.re};
      dst[k * span + j] = add(a, rb);
      dst[(p - k) * span + j] = sub(a, rb);
    }
  }
}

// Row 0 is filled with NaN because its factor would be 1 and the stage should not multiply by it.
// A kernel that used those entries would spread NaN into its results.
template <class C>
std::vector<C> StageTable(int p, size_t span, bool inverse) {
  const size_t n = p * span;
  std::vector<C> t(n);
  for (int r = 0; r < p; ++r) {
    for (size_t j = 0; j < span; ++j) {
      // With p = 3, span = 4, r = 1 and j = 3 the forward angle is -2 pi * 3/12 = -pi/2, so the
      // entry is about -i.
      double a = (inverse ? 2 : -2) * std::numbers::pi * static_cast<double>(r * j) / static_cast<double>(n);
      t[r * span + j] = r == 0 ? C{NAN, NAN} : C{static_cast<Real<C>>(std::cos(a)), static_cast<Real<C>>(std::sin(a))};
    }
  }
  return t;
}

// Runs two checks per radix: bit equality with Model in both directions, then closeness to a
// directly computed forward DFT, which would expose an error that Model and the kernels share.
template <class C>
void CheckStages(const Stage<C>* stages, size_t lanes) {
  // The callers' arrays must list their kernels in this order, since stages[i] is run with
  // radices[i].
  const int radices[] = {3, 5, 7, 11};
  for (int i = 0; i < 4; ++i) {
    const int p = radices[i];
    // The first span is below one vector, so nothing may be written. With four lanes, 6 and 13
    // leave partial vectors of 2 columns and 1 column.
    for (size_t span : {lanes - 1, lanes, lanes + 2, 3 * lanes + 1, 16 * lanes}) {
      for (bool inverse : {false, true}) {
        const size_t n = p * span;
        const auto in = testing::RandomSignal<C>(static_cast<int64_t>(n), static_cast<uint32_t>(n));
        const auto table = StageTable<C>(p, span, inverse);
        // Both buffers start with the same filler, so columns the kernel must leave alone compare
        // equal, and a stray write there shows up.
        std::vector<C> got(n, C{7, 7}), want(n, C{7, 7});
        stages[i](got, in, table, static_cast<int64_t>(span), inverse);
        // Rounds the span down to whole vectors: 13 / 4 * 4 = 12 columns.
        Model<C>(p, want, in, table, span, span / lanes * lanes, inverse);
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), n * sizeof(C))) << "p=" << p << " span=" << span;
      }
    }
    // Rows holding the sub-transforms of the decimated samples give the DFT of n.
    const size_t span = 4 * lanes;
    const size_t n = p * span;
    const auto x = testing::RandomSignal<C>(static_cast<int64_t>(n), 99);
    std::vector<C> rows(n);
    for (int r = 0; r < p; ++r) {
      std::vector<C> sub(span);
      // Row r takes every p-th sample starting at r, so for p = 3 row 1 transforms x[1], x[4],
      // x[7] and so on. The stage expects its rows to be the transforms of these decimated
      // sequences.
      for (size_t j = 0; j < span; ++j) sub[j] = x[r + p * j];
      const auto t = testing::NaiveDFT<C>(sub, false);
      for (size_t k = 0; k < span; ++k) {
        rows[r * span + k] = C{static_cast<Real<C>>(t[k].re), static_cast<Real<C>>(t[k].im)};
      }
    }
    std::vector<C> out(n);
    stages[i](out, rows, StageTable<C>(p, span, false), static_cast<int64_t>(span), false);
    const auto want = testing::NaiveDFT<C>(x, false);
    // The tolerance is scaled by n below. For radix 3 in single precision n is 48, which allows
    // 4.8e-4.
    const double eps = sizeof(Real<C>) == 4 ? 1e-5 : 1e-13;
    for (size_t k = 0; k < n; ++k) {
      EXPECT_NEAR(out[k].re, want[k].re, eps * n) << "p=" << p << " k=" << k;
      EXPECT_NEAR(out[k].im, want[k].im, eps * n);
    }
  }
}

TEST(MixedRadixStages, SinglePrecision) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  const Stage<Complex64> stages[] = {MixedRadixStage3Complex64AVX2Asm, MixedRadixStage5Complex64AVX2Asm,
                                     MixedRadixStage7Complex64AVX2Asm, MixedRadixStage11Complex64AVX2Asm};
  CheckStages<Complex64>(stages, 4);
}

TEST(MixedRadixStages, DoublePrecision) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  const Stage<Complex128> stages[] = {MixedRadixStage3Complex128AVX2Asm, MixedRadixStage5Complex128AVX2Asm,
                                      MixedRadixStage7Complex128AVX2Asm, MixedRadixStage11Complex128AVX2Asm};
  CheckStages<Complex128>(stages, 2);
}

// The AVX2 level's stage reading the table's parts exchanged from a second
// table gives the model's bits, on two stages in one call; with the
// inverse's scalings folded in, the bits of the model between the engine's
// separate passes (each input times (pre, pre) first, each result times
// (post, 0) in the portable product last), over one, two, three and
// sixteen steps of four columns.
TEST(MixedRadixStages, LevelStageWithSwappedTable) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  // A level with this flag false ignores the swapped table, and the test would then pass without
  // exercising it.
  ASSERT_TRUE(kMixedRadixAVX2.swappedTables);
  struct Scaling {
    float pre, post;  // 0: none
  };
  for (const Scaling scaling : {Scaling{0, 0}, Scaling{64, 0}, Scaling{0, 1.0f / 3072}, Scaling{64, 1.0f / 3072}}) {
    for (int p : {3, 5, 7, 11}) {
      for (size_t span : {4, 8, 12, 64}) {
        for (bool inverse : {false, true}) {
          const size_t n = p * span;
          // Two stages lie back to back, n elements each, and both use the one table of n entries.
          const auto in = testing::RandomSignal<Complex64>(static_cast<int64_t>(2 * n), static_cast<uint32_t>(n + p));
          const auto table = StageTable<Complex64>(p, span, inverse);
          std::vector<Complex64> swapped(n);
          for (size_t i = 0; i < n; ++i) swapped[i] = {table[i].im, table[i].re};
          std::vector<Complex64> got(2 * n, Complex64{7, 7}), want(2 * n, Complex64{7, 7});
          kMixedRadixAVX2.tableStage(got.data(), in.data(), table.data(), static_cast<int64_t>(span), p, inverse,
                                     scaling.pre, scaling.post, 2, swapped.data());
          for (size_t k = 0; k < 2; ++k) {
            std::vector<Complex64> part(in.begin() + k * n, in.begin() + (k + 1) * n), out(n);
            if (scaling.pre != 0) {
              for (Complex64& x : part) x = {x.re * scaling.pre, x.im * scaling.pre};
            }
            Model<Complex64>(p, out, part, table, span, span, inverse);
            if (scaling.post != 0) {
              const float s = scaling.post;
              // The terms with 0 are kept because they can change the bits: when s * y.re is -0
              // and y.im is negative, subtracting -0 gives +0.
              for (Complex64& y : out) y = {s * y.re - 0.0f * y.im, 0.0f * y.re + s * y.im};
            }
            std::copy(out.begin(), out.end(), want.begin() + k * n);
          }
          EXPECT_EQ(0, std::memcmp(got.data(), want.data(), 2 * n * sizeof(Complex64)))
              << "p=" << p << " span=" << span << " inverse=" << inverse << " pre=" << scaling.pre
              << " post=" << scaling.post;
        }
      }
    }
  }
}

// Where two NaNs meet, x86 keeps the first operand's, so the order of each
// sum's operands and the form of each multiply-add show in the outputs (and
// GCC may change them when the code around a loop changes). NaNs of
// distinct payloads and signs, dense and sparse, through the AVX2 level's
// stage with each of the inverse's scalings, hashed as recorded from the
// reference build.
TEST(MixedRadixStages, LevelStageKeepsWhichNaNSurvives) {
#ifndef QUANDRA_SHIPPED_BUILD
  GTEST_SKIP() << "recorded from the shipped build's code; other builds order some sums' operands otherwise";
#endif
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  if (!base::testing::KeepsFirstOperandNaN()) GTEST_SKIP() << "this CPU (or emulator) picks NaNs by another rule";
  // Each hash covers 48 outputs: 4 scalings, 3 spans, 2 directions and 2 NaN densities. The hash
  // depends on order, so reordering the loops or editing their lists changes every value here.
  constexpr struct {
    int p;
    uint64_t want;
  } kRows[] = {{3, 0x1eb8c8ca500dd0b1}, {5, 0x3532c0be10399495}, {7, 0x16677b306a753950}, {11, 0x2d64cb2c2a41c8cb}};
  struct Scaling {
    float pre, post;  // 0: none
  };
  for (const auto& row : kRows) {
    base::testing::Fnv1a hash;
    for (const Scaling scaling : {Scaling{0, 0}, Scaling{64, 0}, Scaling{0, 1.0f / 3072}, Scaling{64, 1.0f / 3072}}) {
      for (size_t span : {4, 12, 64}) {
        for (bool inverse : {false, true}) {
          for (uint64_t oneIn : {3, 16}) {
            const size_t n = row.p * span;
            // The seed leaves out the scaling, so all four scalings see the same inputs for a
            // given size, density and direction.
            base::testing::PinSequence seq(n * oneIn + inverse);
            std::vector<Complex64> in(n), out(n);
            for (Complex64& v : in) {
              for (float* part : {&v.re, &v.im}) {
                // One draw both decides whether this part is a NaN and supplies the value the NaN
                // is made from.
                const uint64_t r = seq.Next();
                *part = r % oneIn == 0 ? base::testing::QuietNaNOf(r) : seq.Unit<float>();
              }
            }
            const auto table = StageTable<Complex64>(row.p, span, inverse);
            std::vector<Complex64> swapped(n);
            for (size_t i = 0; i < n; ++i) swapped[i] = {table[i].im, table[i].re};
            kMixedRadixAVX2.tableStage(out.data(), in.data(), table.data(), static_cast<int64_t>(span), row.p,
                                       inverse, scaling.pre, scaling.post, 1, swapped.data());
            // All the spans are multiples of the four-column vector, so the stage writes every
            // element hashed here.
            hash.Add<Complex64>(out);
          }
        }
      }
    }
    EXPECT_EQ(hash.Value(), row.want) << "radix " << row.p << " now hashes 0x" << std::hex << hash.Value();
  }
}

}  // namespace
}  // namespace quandra::amd64
