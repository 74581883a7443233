/*
 * Checks the element-wise products and scaling against small hand-computed values, including
 * aliasing, short operands, NaN and infinity, and checks that concurrent callers of the
 * bit-reversal cache receive the same table.
 */
#include "quandra/internal/fft/elementwise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "internal/base/error.h"
#include "quandra/internal/cpu/cpu.h"

namespace quandra::fft {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(Elementwise, MultiplyTouchesExactlyDstAndAllowsAliasing) {
  const std::vector<Complex64> a = {{1, 2}, {3, -1}, {0.5f, 0.5f}, {9, 9}};
  const std::vector<Complex64> b = {{2, 0}, {0, 1}, {-2, 4}, {9, 9}};
  std::vector<Complex64> dst(4, Complex64{7, 7});
  // Operands of four elements with a dst of three: only the first three products may be written,
  // for example (3 - i)·i = 1 + 3i.
  ComplexMulArray<Complex64>(std::span<Complex64>(dst).first(3), a, b);
  EXPECT_EQ(dst[0], (Complex64{2, 4}));
  EXPECT_EQ(dst[1], (Complex64{1, 3}));
  EXPECT_EQ(dst[2], (Complex64{-3, 1}));
  EXPECT_EQ(dst[3], (Complex64{7, 7}));  // beyond len(dst): untouched
  std::vector<Complex64> x = a;
  ComplexMulArray<Complex64>(std::span<Complex64>(x).first(3), x, b);  // dst is a
  EXPECT_EQ(x[1], (Complex64{1, 3}));
  // x[0] already holds (2, 4) from the aliased product above, so a further factor of 2 gives (4,
  // 8).
  ComplexMulArrayInPlace<Complex64>(std::span<Complex64>(x).first(1), b);
  EXPECT_EQ(x[0], (Complex64{4, 8}));
  // A short operand is a broken contract: a fault, nothing written.
  std::vector<Complex64> out(4, Complex64{7, 7});
  // A dst of four is long enough for the vector path, so this also needs the length check to come
  // before the kernel is chosen.
  EXPECT_THROW(ComplexMulArray<Complex64>(out, std::span<const Complex64>(a).first(3), b), base::Fault);
  EXPECT_THROW(ComplexMulArrayInPlace<Complex64>(out, std::span<const Complex64>(b).first(2)), base::Fault);
  EXPECT_EQ(out[0], (Complex64{7, 7}));
}

TEST(Elementwise, Scaling) {
  std::vector<Complex64> v = {{kNaN, 1}, {std::numeric_limits<float>::infinity(), 2}};
  ScaleInPlace<Complex64>(v, 1.0);  // by exactly 1: untouched, NaN included
  EXPECT_TRUE(std::isnan(v[0].re));
  EXPECT_EQ(v[0].im, 1);
  ScaleInPlace<Complex64>(v, 0.5);
  EXPECT_EQ(v[1].im, 1);
  // NaN differs from 1, so the early return is not taken and finite parts become NaN too.
  ScaleInPlace<Complex64>(v, std::nan(""));
  for (const auto& c : v) EXPECT_TRUE(std::isnan(c.re) && std::isnan(c.im));
  // Double precision scalar path: a complex product with (s, 0) ...
  std::vector<Complex128> d = {{kInf, 1}, {1, -2}};
  {
    // Forces the scalar path only until the end of this block; the vector check below needs the
    // real features back.
    cpu::ScopedForcedFeatures generic(registry::SIMDNone);
    ScaleComplex128InPlace(d, 2);
  }
  EXPECT_EQ(d[0].re, kInf);
  EXPECT_TRUE(std::isnan(d[0].im));
  EXPECT_EQ(d[1], (Complex128{2, -4}));
  // ... the vector kernels scale each part alone.
  if (cpu::DetectFeatures().HasSSE2) {
    std::vector<Complex128> v2 = {{kInf, 1}, {1, -2}};
    ScaleComplex128InPlace(v2, 2);
    EXPECT_EQ(v2[0], (Complex128{kInf, 2}));
  }
}

TEST(BitReversalCache, ConcurrentCallersShareOneTable) {
  constexpr int64_t n = 1 << 12;
  std::vector<const std::vector<int64_t>*> seen(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // Even t asks for 4096 and odd t for 8192, so four threads compete for each table. Each thread
    // writes only its own slot of seen.
    threads.emplace_back([&seen, t] { seen[t] = &CachedBitReversalIndices(n + t % 2 * n); });
  }
  for (auto& t : threads) t.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(seen[t], &CachedBitReversalIndices(n + t % 2 * n));
  const auto& p = CachedBitReversalIndices(16);
  // Index 1 is 0001 in four bits and reverses to 1000, which is 8; index 3 goes from 0011 to 1100,
  // which is 12.
  EXPECT_EQ(p, (std::vector<int64_t>{0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}));
  EXPECT_TRUE(CachedBitReversalIndices(0).empty());
}

}  // namespace
}  // namespace quandra::fft
