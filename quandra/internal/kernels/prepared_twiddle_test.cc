#include "quandra/internal/kernels/prepared_twiddle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace quandra::kernels {
namespace {

Complex128 W(int64_t e, int64_t n, bool inverse) {
  double theta = (static_cast<double>(e % n) * ((inverse ? 1.0 : -1.0) * 2.0 * M_PI)) / static_cast<double>(n);
  return {std::cos(theta), std::sin(theta)};
}

std::vector<Complex128> Radix4(int n, bool inverse) {
  std::vector<Complex128> t(twiddleSizeRadix4AVX2Complex128(n), Complex128{7, 7});
  prepareTwiddleRadix4AVX2Complex128(n, inverse, t);
  return t;
}

std::vector<Complex128> Radix8(int n, bool inverse) {
  std::vector<Complex128> t(twiddleSizeRadix8(n), Complex128{7, 7});
  prepareTwiddleRadix8Complex128(n, inverse, t);
  return t;
}

// Expects t[from, from + len) == W^(mult * j) and returns from + len.
size_t Block(const std::vector<Complex128>& t, size_t from, int64_t len, int64_t mult, int n) {
  for (int64_t j = 0; j < len; ++j) {
    EXPECT_EQ(t[from + j], W(mult * j, n, false)) << "entry " << from + j << " of " << n;
  }
  return from + len;
}

void ZerosFrom(const std::vector<Complex128>& t, size_t from) {
  for (size_t i = from; i < t.size(); ++i) EXPECT_EQ(t[i], (Complex128{0, 0})) << i;
}

TEST(PreparedTwiddle, Sizes) {
  const std::pair<int, int> radix4[] = {{8, 0}, {16, 20}, {65536, 65540}, {131072, 0}, {96, 0}, {0, 0}};
  for (auto [n, want] : radix4) EXPECT_EQ(twiddleSizeRadix4AVX2(n), want) << n;
  const std::pair<int, int> radix8[] = {{4, 0}, {8, 16}, {65536, 65544}, {131072, 0}, {24, 0}};
  for (auto [n, want] : radix8) EXPECT_EQ(twiddleSizeRadix8(n), want) << n;
}

TEST(PreparedTwiddle, Radix4Layout) {
  auto t16 = Radix4(16, false);
  size_t o = Block(t16, 0, 4, 1, 16);
  o = Block(t16, o, 4, 2, 16);
  o = Block(t16, o, 4, 3, 16);
  ZerosFrom(t16, o);
  auto t32 = Radix4(32, false);  // L = 16: one stage of 3 x 4 (stride 2), then the radix-2 block
  o = Block(t32, 0, 4, 2, 32);
  o = Block(t32, o, 4, 4, 32);
  o = Block(t32, o, 4, 6, 32);
  o = Block(t32, o, 16, 1, 32);
  EXPECT_EQ(o, 28u);
  ZerosFrom(t32, o);
  auto t128 = Radix4(128, false);  // L = 64: 3 x 4, 3 x 16, radix-2 block of 64
  o = 0;
  for (int q = 1; q <= 3; ++q) o = Block(t128, o, 4, q * 8, 128);
  for (int q = 1; q <= 3; ++q) o = Block(t128, o, 16, q * 2, 128);
  o = Block(t128, o, 64, 1, 128);
  EXPECT_EQ(o, 124u);
  ZerosFrom(t128, o);
  // The inverse table is the conjugate of the forward one.
  for (int n : {256, 2048}) {
    auto f = Radix4(n, false), i = Radix4(n, true);
    for (size_t k = 0; k < f.size(); ++k) ASSERT_EQ(i[k], (Complex128{f[k].re, -f[k].im})) << n << " " << k;
  }
  // A destination that is too short is left alone.
  std::vector<Complex128> shortDst(19, Complex128{7, 7});
  prepareTwiddleRadix4AVX2Complex128(16, false, shortDst);
  EXPECT_EQ(shortDst[0], (Complex128{7, 7}));
  // Single precision is the same double values rounded.
  std::vector<Complex64> single(twiddleSizeRadix4AVX2(64));
  prepareTwiddleRadix4AVX2(64, true, single);
  auto dbl = Radix4(64, true);
  for (size_t k = 0; k < single.size(); ++k) {
    ASSERT_EQ(single[k], (Complex64{static_cast<float>(dbl[k].re), static_cast<float>(dbl[k].im)}));
  }
}

TEST(PreparedTwiddle, Radix8Layout) {
  auto t8 = Radix8(8, false);
  ZerosFrom(t8, 0);
  auto t16 = Radix8(16, false);  // T = 2: one radix-2 block of 8
  ZerosFrom(t16, Block(t16, 0, 8, 1, 16));
  auto t32 = Radix8(32, false);  // T = 4: three blocks of 8
  size_t o = Block(t32, 0, 8, 1, 32);
  o = Block(t32, o, 8, 2, 32);
  ZerosFrom(t32, Block(t32, o, 8, 3, 32));
  auto t1024 = Radix8(1024, false);  // 7 x 8, 7 x 64, then 512
  o = 0;
  for (int d = 1; d <= 7; ++d) o = Block(t1024, o, 8, d * 16, 1024);
  for (int d = 1; d <= 7; ++d) o = Block(t1024, o, 64, d * 2, 1024);
  o = Block(t1024, o, 512, 1, 1024);
  EXPECT_EQ(o, 1016u);
  ZerosFrom(t1024, o);
  auto f = Radix8(256, false), i = Radix8(256, true);
  for (size_t k = 0; k < f.size(); ++k) ASSERT_EQ(i[k], (Complex128{f[k].re, -f[k].im})) << k;
}

TEST(PreparedTwiddle, GroupIndices) {
  auto vec = [](std::span<const int32_t> s) { return std::vector<int32_t>(s.begin(), s.end()); };
  EXPECT_EQ(vec(radix4GroupIndices(16)), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(vec(radix4GroupIndices(32)), (std::vector<int32_t>{0, 2, 4, 6, 1, 3, 5, 7}));
  EXPECT_EQ(vec(radix8GroupIndices(8)), (std::vector<int32_t>{0}));
  EXPECT_EQ(vec(radix8GroupIndices(16)), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(radix8GroupIndices(1024).size(), 128u);
  EXPECT_EQ(radix4GroupIndices(65536).size(), 16384u);
  // Sizes outside a family get no table, never another size's.
  for (int64_t n : {int64_t{0}, int64_t{8}, int64_t{96}, int64_t{131072}}) EXPECT_TRUE(radix4GroupIndices(n).empty()) << n;
  for (int64_t n : {int64_t{4}, int64_t{24}, int64_t{131072}}) EXPECT_TRUE(radix8GroupIndices(n).empty()) << n;
  // Shared: the same storage every time.
  EXPECT_EQ(radix8GroupIndices(256).data(), radix8GroupIndices(256).data());
}

int SizeRadix8(int n) { return twiddleSizeRadix8(n); }
std::atomic<int> prepareCalls{0};
void CountingPrepare(int n, bool inverse, std::span<Complex64> dst) {
  prepareCalls.fetch_add(1);
  prepareTwiddleRadix8Complex64(n, inverse, dst);
}

TEST(PreparedTwiddleConcurrent, OneTableForAllThreads) {
  registry::CodeletEntry<Complex64> entry;
  entry.Size = 512;
  entry.Signature = "dit512_cache_test_generic";
  entry.TwiddleSize = SizeRadix8;
  entry.PrepareTwiddle = CountingPrepare;
  constexpr int kThreads = 16;
  std::vector<const Complex64*> seen(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      while (!go.load()) {
      }
      auto table = GetPreparedTwiddle64(entry, 512, false);
      EXPECT_EQ(table.size(), 520u);
      seen[i] = table.data();
      (void)radix4GroupIndices(4096 << (i % 4));  // first builds racing too
    });
  }
  go = true;
  for (auto& t : threads) t.join();
  for (const Complex64* p : seen) EXPECT_EQ(p, seen[0]);
  EXPECT_GE(prepareCalls.load(), 1);
  // Another direction and another signature are separate tables; no preparation, no table.
  EXPECT_NE(GetPreparedTwiddle64(entry, 512, true).data(), seen[0]);
  auto other = entry;
  other.Signature = "dit512_other_generic";
  EXPECT_NE(GetPreparedTwiddle64(other, 512, false).data(), seen[0]);
  EXPECT_EQ(GetPreparedTwiddle64(entry, 512, false).data(), seen[0]);
  other.PrepareTwiddle = nullptr;
  EXPECT_TRUE(GetPreparedTwiddle64(other, 512, false).empty());
  std::vector<Complex64> direct(520);
  prepareTwiddleRadix8Complex64(512, false, direct);
  EXPECT_EQ(std::vector<Complex64>(seen[0], seen[0] + 520), direct);
}

}  // namespace
}  // namespace quandra::kernels
