/*
 * Checks the numeric helpers against short known lists, naive recomputation and values at the
 * edges of the 64-bit range. The cases share no state and can run in any order. Twiddles and
 * transposes are compared at sizes that reach both their simple and tiled paths or both element
 * types, and the last case also covers the complex products and the aligned buffers.
 */
#include "quandra/internal/math/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "quandra/internal/math/complex.h"
#include "quandra/internal/memory/aligned.h"

namespace quandra::math {
namespace {

// Unwraps the result, so it suits only sizes whose allocation is expected to succeed.
Permutation Perm(int64_t n, int radix) { return ComputePermutationIndices(n, radix).value(); }

TEST(MathPermutation, KnownLists) {
  EXPECT_EQ(Perm(1, 2), (Permutation{0}));
  EXPECT_EQ(Perm(8, 2), (Permutation{0, 4, 2, 6, 1, 5, 3, 7}));
  EXPECT_EQ(Perm(16, 4), (Permutation{0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15}));
  EXPECT_EQ(Perm(8, 4), (Permutation{0, 2, 4, 6, 1, 3, 5, 7}));
  EXPECT_EQ(Perm(32, 4), Perm(32, -24));
  EXPECT_EQ(Perm(4, 0), (Permutation{0, 1, 2, 3}));
  // 64 is 8^2, and index 1 is 01 in base 8, which reverses to 10, that is 8.
  EXPECT_EQ(Perm(64, 8)[1], 8);
  EXPECT_EQ(ComputeSplitThenDigitReversal(32, 8, 4).value(),
            (Permutation{0, 4, 8, 12, 16, 20, 24, 28, 1, 5, 9, 13, 17, 21, 25, 29,
                         2, 6, 10, 14, 18, 22, 26, 30, 3, 7, 11, 15, 19, 23, 27, 31}));
  // Each pair has no table: 12 and 24 are not powers of the radix, 2 has no whole base-4 digit,
  // two lengths are not positive, and radix 3 is not a power of two although 9 is 3^2.
  for (auto [n, radix] : {std::pair<int64_t, int>{12, 4}, {0, 2}, {2, 4}, {-4, 0}, {24, 8}, {9, 3}}) {
    EXPECT_TRUE(Perm(n, radix).empty()) << n << " radix " << radix;
  }
  // Every form is a permutation of 0..n-1.
  for (auto [n, radix] : {std::pair<int64_t, int>{1024, 2}, {1024, 4}, {2048, 4}, {4096, 8}}) {
    Permutation p = Perm(n, radix);
    // Sorting gives 0..n-1 only if no index is repeated or out of range.
    std::sort(p.begin(), p.end());
    Permutation id(n);
    std::iota(id.begin(), id.end(), 0);
    EXPECT_EQ(p, id) << n;
  }
  EXPECT_EQ(ReverseBits(1, 3), 4u);
  EXPECT_EQ(ReverseBits(5, 0), 0u);
}

TEST(MathInteger, Tests) {
  // The last two, 2^61 - 1 and the largest prime below 2^63, would overflow 64-bit products inside
  // the test.
  for (int64_t p : {int64_t{2}, int64_t{3}, int64_t{97}, (int64_t{1} << 61) - 1, int64_t{9223372036854775783}}) {
    EXPECT_TRUE(IsPrime(p)) << p;
  }
  // 561 is a Carmichael number. 3215031751 passes bases 2, 3, 5 and 7, and the last value passes
  // all bases up to 31, so these guard the length of the base list.
  for (int64_t c : {int64_t{-7}, int64_t{0}, int64_t{1}, int64_t{4}, int64_t{561}, int64_t{3215031751},
                    int64_t{3825123056546413051}}) {
    EXPECT_FALSE(IsPrime(c)) << c;
  }
  EXPECT_EQ(PrimitiveRoot(3), 2);
  EXPECT_EQ(PrimitiveRoot(7), 3);
  EXPECT_EQ(PrimitiveRoot(97), 5);
  // 128-bit intermediates: (2^64 - 1)^2 mod (2^64 - 59).
  const uint64_t m = 18446744073709551557ull;
  // Each operand is m + 58, so both calls must reduce to 58 squared.
  EXPECT_EQ(MulMod(~0ull, ~0ull, m), 3364u);  // (58)^2
  EXPECT_EQ(PowMod(~0ull, 2, m), 3364u);
  EXPECT_EQ(PowMod(5, 3, 1), 0u);

  EXPECT_TRUE(IsPowerOf4(1) && IsPowerOf4(16) && !IsPowerOf4(8) && !IsPowerOf4(0));
  EXPECT_TRUE(IsPowerOf2(1) && !IsPowerOf2(0) && !IsPowerOf2(-8) && !IsPowerOf2(12));
  EXPECT_EQ(NextPowerOfTwo(0), 1);
  EXPECT_EQ(NextPowerOfTwo(1025), 2048);
  EXPECT_EQ(NextPowerOfTwo((int64_t{1} << 62) + 1), 0);
  EXPECT_TRUE(IsMixedRadixSmooth(1) && IsMixedRadixSmooth(77 * 1000) && !IsMixedRadixSmooth(13) &&
              !IsMixedRadixSmooth(0));
  EXPECT_TRUE(IsHighlyComposite(1000) && !IsHighlyComposite(7) && !IsHighlyComposite(0));
  EXPECT_EQ(IntSqrt(4194304), 2048);
  EXPECT_EQ(IntSqrt(35), 5);
  // INT64_MAX becomes 2^63 as a double, so the estimate starts from a rounded input.
  EXPECT_EQ(IntSqrt(INT64_MAX), 3037000499);
}

TEST(MathTwiddle, Values) {
  auto t = ComputeTwiddleFactors<Complex128>(4).value();
  ASSERT_EQ(t.size(), 4u);
  const double want[4][2] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
  for (int k = 0; k < 4; ++k) {
    // cos(pi / 2) in double is tiny but not zero, hence a tolerance instead of equality.
    EXPECT_NEAR(t[k].re, want[k][0], 1e-15);
    EXPECT_NEAR(t[k].im, want[k][1], 1e-15);
  }
  // Single precision is the double-precision angle rounded once.
  auto f = ComputeTwiddleFactors<Complex64>(1024).value();
  for (int k = 0; k < 1024; ++k) {
    // The angle is formed in the same order as in FillTwiddleFactors, which is what allows exact
    // equality.
    double theta = (k * (-2.0 * M_PI)) / 1024.0;
    ASSERT_EQ(f[k].re, static_cast<float>(std::cos(theta)));
    ASSERT_EQ(f[k].im, static_cast<float>(std::sin(theta)));
  }
  EXPECT_TRUE(ComputeTwiddleFactors<Complex64>(0).value().empty());
  // 2^61 elements of 16 bytes make 2^65 bytes, beyond a 64-bit count.
  auto huge = ComputeTwiddleFactors<Complex128>(int64_t{1} << 61);
  EXPECT_TRUE(huge.error().Is(memory::ErrOutOfMemory()));
}

TEST(MathTranspose, AgainstNaive) {
  // 32 is the last single-tile size; 33 and 70 leave edge tiles 1 and 6 wide.
  for (int64_t n : {1, 2, 5, 32, 33, 70}) {
    std::vector<Complex64> a(n * n);
    for (int64_t i = 0; i < n * n; ++i) a[i] = Complex64{float(i), -float(i)};
    auto b = a;
    TransposeSquare<Complex64>(b, n);
    for (int64_t i = 0; i < n; ++i)
      for (int64_t j = 0; j < n; ++j) ASSERT_EQ(b[i * n + j], a[j * n + i]) << n;
  }
  // 2 x 3 is one tile, 1 x 5 and 7 x 1 take the copy path, and 40 x 30 is tiled with a last column
  // tile 6 wide.
  for (auto [rows, cols] : {std::pair<int64_t, int64_t>{2, 3}, {40, 30}, {1, 5}, {7, 1}, {64, 32}}) {
    std::vector<Complex128> src(rows * cols), dst(rows * cols);
    for (int64_t i = 0; i < rows * cols; ++i) src[i] = Complex128{double(i), 1};
    TransposeRect<Complex128>(dst, src, rows, cols);
    for (int64_t i = 0; i < rows; ++i)
      for (int64_t j = 0; j < cols; ++j) ASSERT_EQ(dst[i + rows * j], src[cols * i + j]);
  }
}

TEST(MathComplex, ProductsAndBuffers) {
  // 1 * 3 - 2 * 4 = -5 and 1 * 4 + 2 * 3 = 10.
  EXPECT_EQ(Mul(Complex128{1, 2}, Complex128{3, 4}), (Complex128{-5, 10}));
  EXPECT_EQ(MulNegI(Complex64{1, 2}), (Complex64{2, -1}));
  EXPECT_EQ(MulI(Complex64{1, 2}), (Complex64{-2, 1}));
  // The wide product rounds once: 1 + 2^-12 squared loses its low term in float.
  float e = 1.0f + 1.0f / 4096;
  EXPECT_EQ(MulComplex64Wide({e, 0}, {e, 0}).re, static_cast<float>(double(e) * double(e)));

  // A zero count is a success with an empty buffer, not an error.
  auto empty = memory::AllocAlignedComplex64(0);
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->empty());
  auto one = memory::AllocAlignedComplex128(1).value();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(one.data()) % 64, 0u);
  EXPECT_EQ(one.span()[0], (Complex128{0, 0}));
  // A byte count that overflows is an error, never a short buffer.
  EXPECT_TRUE(memory::AllocAlignedComplex128(int64_t{1} << 60).error().Is(memory::ErrOutOfMemory()));
  EXPECT_TRUE(memory::AllocAlignedComplex128(INT64_MAX).error().Is(memory::ErrOutOfMemory()));
}

}  // namespace
}  // namespace quandra::math
