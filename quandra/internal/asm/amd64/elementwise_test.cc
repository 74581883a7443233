// Element-wise kernels against scalar models of their stated arithmetic.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "quandra/internal/fft/dft_testing.h"

#include "quandra/internal/asm/amd64/levels_testing.h"
#include "quandra/internal/asm/amd64/elementwise.h"

namespace quandra::amd64 {
namespace {

// a duplicated times b, the products with im(a) rounded first.
template <class C>
C Fused(C a, C b) {
  // Each part rounds twice, once for the product with im(a) and once for the fused sum. Negating
  // the rounded product is exact, so this equals a vector fused add-subtract bit for bit.
  return {std::fma(b.re, a.re, -(b.im * a.im)), std::fma(b.im, a.re, b.re * a.im)};
}
template <class C>
C Plain(C a, C b) {
  // Three roundings per part, as in the single-precision tail; contracting these expressions into
  // fused operations would change the expected bits.
  return {b.re * a.re - b.im * a.im, b.im * a.re + b.re * a.im};
}
TEST(Elementwise, ComplexMultiplicationVectorThenTail) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  // For vectors of four, 0 to 3 run no full vector, 4 exactly one, and 5 and 17 leave one element
  // to the tail.
  for (size_t n : {0u, 1u, 3u, 4u, 5u, 17u}) {
    auto a = testing::RandomSignal<Complex64>(static_cast<int64_t>(n), 1), b = testing::RandomSignal<Complex64>(static_cast<int64_t>(n), 2);
    // The extra element at index n holds a sentinel, so comparing n + 1 elements also catches a
    // write past the end.
    std::vector<Complex64> dst(n + 1, Complex64{9, 9}), want(n + 1, Complex64{9, 9});
    // n / 4 * 4 is where the tail begins: for n = 17 elements 0 to 15 are fused and element 16 is
    // plain.
    for (size_t i = 0; i < n; ++i) want[i] = i < n / 4 * 4 ? Fused(a[i], b[i]) : Plain(a[i], b[i]);
    ComplexMulArrayComplex64AVX2Asm(std::span(dst).first(n), a, b);
    EXPECT_TRUE(testing::SameBits(dst, want, n + 1)) << n;
    std::vector<Complex64> in_place = a;
    ComplexMulArrayInPlaceComplex64AVX2Asm(in_place, b);
    EXPECT_TRUE(testing::SameBits(in_place, want, n)) << n;

    auto a2 = testing::RandomSignal<Complex128>(static_cast<int64_t>(n), 3), b2 = testing::RandomSignal<Complex128>(static_cast<int64_t>(n), 4);
    std::vector<Complex128> d2(n), w2(n);
    // The double-precision tail is fused like its vectors, so one model covers every index.
    for (size_t i = 0; i < n; ++i) w2[i] = Fused(a2[i], b2[i]);
    ComplexMulArrayComplex128AVX2Asm(d2, a2, b2);
    EXPECT_TRUE(testing::SameBits(d2, w2, n)) << n;
    // This overwrites a2, so it has to follow the out-of-place call that reads it.
    ComplexMulArrayInPlaceComplex128AVX2Asm(a2, b2);
    EXPECT_TRUE(testing::SameBits(a2, w2, n)) << n;
  }
  // A shorter a writes only its length.
  auto a = testing::RandomSignal<Complex64>(static_cast<int64_t>(4), 5), b = testing::RandomSignal<Complex64>(static_cast<int64_t>(8), 6);
  std::vector<Complex64> dst(8, Complex64{9, 9});
  ComplexMulArrayComplex64AVX2Asm(dst, a, b);
  EXPECT_EQ(dst[4], (Complex64{9, 9}));
}

TEST(Elementwise, ScalingIsExactlyRoundedEverywhere) {
  // In single precision 7 gives the 256-bit loop one vector and three tail elements, the 128-bit
  // loop three vectors and one.
  for (size_t n : {0u, 1u, 7u, 9u}) {
    auto x = testing::RandomSignal<Complex64>(static_cast<int64_t>(n), 7);
    auto y = testing::RandomSignal<Complex128>(static_cast<int64_t>(n), 8);
    std::vector<Complex64> want(n);
    std::vector<Complex128> want2(n);
    for (size_t i = 0; i < n; ++i) {
      want[i] = Complex64{x[i].re * 0.3f, x[i].im * 0.3f};
      want2[i] = Complex128{y[i].re * 0.3, y[i].im * 0.3};
    }
    // The 128-bit kernels scale copies, which leaves x and y unscaled for the 256-bit kernels
    // below.
    auto x1 = x;
    auto y1 = y;
    ScaleComplex64SSE2Asm(x1, 0.3f);
    ScaleComplex128SSE2Asm(y1, 0.3);
    EXPECT_TRUE(testing::SameBits(x1, want, n));
    EXPECT_TRUE(testing::SameBits(y1, want2, n));
    // Only the 256-bit half depends on the CPU, so the loop goes on instead of skipping the test.
    if (!Runs(Level::kAvx2)) continue;
    ScaleComplex64AVX2Asm(x, 0.3f);
    ScaleComplex128AVX2Asm(y, 0.3);
    EXPECT_TRUE(testing::SameBits(x, want, n));
    EXPECT_TRUE(testing::SameBits(y, want2, n));
  }
}

template <class C>
void Radix3Model(std::vector<C>& w, bool inverse, Real<C> half, Real<C> root) {
  for (size_t j = 0; j < 128; ++j) {
    C a = w[j], b = w[j + 128], c = w[j + 256];
    C s{b.re + c.re, b.im + c.im}, d{b.re - c.re, b.im - c.im};
    w[j] = C{a.re + s.re, a.im + s.im};
    C t{a.re + s.re * half, a.im + s.im * half};
    // Multiplies d by -i forward and by i inverse: d = (1, 2) becomes (2, -1) or (-2, 1).
    C rho = inverse ? C{-d.im, d.re} : C{d.im, -d.re};
    C r{rho.re * root, rho.im * root};
    w[j + 128] = C{t.re + r.re, t.im + r.im};
    w[j + 256] = C{t.re - r.re, t.im - r.im};
  }
}

template <class C>
void TwiddleModel(std::vector<C>& w, const std::vector<C>& tw, bool conj) {
  for (size_t j = 0; j < 128; ++j) {
    C f = tw[j], g = tw[2 * j];
    if (conj) f.im = -f.im, g.im = -g.im;
    // The element of w goes first because Fused rounds the products with its first argument's
    // imaginary part; swapping the arguments could change the last bit.
    w[128 + j] = Fused(w[128 + j], f);
    w[256 + j] = Fused(w[256 + j], g);
  }
}

template <class C>
void Check384(void (*fwd)(std::span<C>), void (*inv)(std::span<C>), void (*tw)(std::span<C>, std::span<const C>),
              void (*ctw)(std::span<C>, std::span<const C>), Real<C> half, Real<C> root) {
  // 400 elements leave 16 past the 384 that the steps work on, and the comparisons over all 400
  // show that these stay unchanged.
  const auto base = testing::RandomSignal<C>(static_cast<int64_t>(400), 9);
  const auto table = testing::RandomSignal<C>(static_cast<int64_t>(384), 10);
  for (bool inverse : {false, true}) {
    auto got = base, want = base;
    (inverse ? inv : fwd)(got);
    Radix3Model(want, inverse, half, root);
    EXPECT_TRUE(testing::SameBits(got, want, 400));
  }
  for (bool conj : {false, true}) {
    auto got = base, want = base;
    (conj ? ctw : tw)(got, table);
    TwiddleModel(want, table, conj);
    EXPECT_TRUE(testing::SameBits(got, want, 400));
  }
  // One element short of 384, the kernels must return without touching the data.
  auto short_work = testing::RandomSignal<C>(static_cast<int64_t>(383), 11), copy = short_work;
  fwd(short_work);
  tw(short_work, table);
  EXPECT_TRUE(testing::SameBits(short_work, copy, 383));
}

TEST(Elementwise, Steps384MatchTheirModels) {
  if (!Runs(Level::kAvx2)) GTEST_SKIP();
  Check384<Complex64>(Radix3Butterflies384ForwardComplex64Asm, Radix3Butterflies384InverseComplex64Asm,
                      ApplyTwiddle384Complex64Asm, ApplyConjTwiddle384Complex64Asm, -0.5f, 0.8660254f);
  Check384<Complex128>(Radix3Butterflies384ForwardComplex128Asm, Radix3Butterflies384InverseComplex128Asm,
                       ApplyTwiddle384Complex128Asm, ApplyConjTwiddle384Complex128Asm, -0.5, 0.8660254037844386);
}

}  // namespace
}  // namespace quandra::amd64
