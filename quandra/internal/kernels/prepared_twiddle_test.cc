#include "quandra/internal/kernels/prepared_twiddle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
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

// count blocks of len entries, block q (1 .. count) holding W^(q·step·j).
struct Stage {
  int count;
  int64_t len, step;
};
struct Layout {
  const char* family;
  int n;
  std::vector<Stage> stages;
  size_t end;  // where the blocks stop and the zero padding starts
};

// The forward table of the layout's family and size holds its stages in
// order, then zeros.
void ExpectLayout(const Layout& l) {
  const std::vector<Complex128> t = std::string(l.family) == "radix4" ? Radix4(l.n, false) : Radix8(l.n, false);
  size_t o = 0;
  for (const Stage& st : l.stages) {
    for (int q = 1; q <= st.count; ++q) o = Block(t, o, st.len, q * st.step, l.n);
  }
  EXPECT_EQ(o, l.end) << l.family << " " << l.n;
  ZerosFrom(t, o);
}

TEST(PreparedTwiddle, Sizes) {
  const std::pair<int, int> radix4[] = {{8, 0}, {16, 20}, {65536, 65540}, {131072, 0}, {96, 0}, {0, 0}};
  for (auto [n, want] : radix4) EXPECT_EQ(twiddleSizeRadix4AVX2(n), want) << n;
  const std::pair<int, int> radix8[] = {{4, 0}, {8, 16}, {65536, 65544}, {131072, 0}, {24, 0}};
  for (auto [n, want] : radix8) EXPECT_EQ(twiddleSizeRadix8(n), want) << n;
}

TEST(PreparedTwiddle, Radix4Layout) {
  const Layout layouts[] = {
      {"radix4", 16, {{3, 4, 1}}, 12},
      {"radix4", 32, {{3, 4, 2}, {1, 16, 1}}, 28},  // L = 16: one stage of 3 x 4 (stride 2), then radix 2
      {"radix4", 128, {{3, 4, 8}, {3, 16, 2}, {1, 64, 1}}, 124},  // L = 64: 3 x 4, 3 x 16, radix-2 block of 64
  };
  for (const Layout& l : layouts) ExpectLayout(l);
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
  const Layout layouts[] = {
      {"radix8", 8, {}, 0},
      {"radix8", 16, {{1, 8, 1}}, 8},                            // T = 2: one radix-2 block of 8
      {"radix8", 32, {{3, 8, 1}}, 24},                           // T = 4: three blocks of 8
      {"radix8", 1024, {{7, 8, 16}, {7, 64, 2}, {1, 512, 1}}, 1016},  // 7 x 8, 7 x 64, then 512
  };
  for (const Layout& l : layouts) ExpectLayout(l);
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
