/*
 * Compares the filter's stream with a convolution summed directly in long double, then checks that
 * block size leaves it unchanged, that reset restores the starting state and that a new kernel
 * waits for its transform. Signals come from fixed seeds. Filtered passes the same buffers as
 * input and output, so the tests also cover in-place use.
 */
#include "plugins/spatial/aurelon/overlapsave.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace aurelon {
namespace {

struct Stream {
  std::vector<float> left, right;
};

Stream Random(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  Stream s{std::vector<float>(n), std::vector<float>(n)};
  for (size_t i = 0; i < n; ++i) {
    s.left[i] = u(rng);
    s.right[i] = u(rng);
  }
  return s;
}

impulse RandomResponse(unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1, 1);
  impulse r;
  for (auto& ear : r.ears)
    for (float& t : ear) t = u(rng);
  return r;
}

// Runs `in` through the filter in blocks of `block` samples, in place.
Stream Filtered(overlapSave& f, Stream s, size_t block) {
  // s is a copy, so the caller's input survives for comparison. The last block is cut to what
  // remains.
  for (size_t at = 0; at < s.left.size(); at += block) {
    const size_t n = std::min(block, s.left.size() - at);
    const float* in[2] = {s.left.data() + at, s.right.data() + at};
    float* out[2] = {s.left.data() + at, s.right.data() + at};
    f.process(in, out, n);
  }
  return s;
}

std::unique_ptr<overlapSave> Filter(const impulse& r) {
  auto f = newOverlapSave();
  EXPECT_TRUE(f.ok());
  (*f)->setKernel(r);
  return std::move(*f);
}

TEST(OverlapSave, IsTheLinearConvolutionDelayedBy512AfterASilentStart) {
  const impulse r = RandomResponse(1);
  const Stream in = Random(5000, 2);
  auto f = Filter(r);
  // 700 is no multiple of the hop, so blocks straddle transforms; 5000 samples make seven full
  // blocks and one of 100.
  const Stream out = Filtered(*f, in, 700);
  for (size_t ear = 0; ear < 2; ++ear) {
    const auto& x = ear ? in.right : in.left;
    const auto& y = ear ? out.right : out.left;
    for (size_t t = 0; t < 1024; ++t) ASSERT_EQ(y[t], 0.0f) << t;
    for (size_t t = 1024; t < y.size(); ++t) {
      long double want = 0;
      // The 512 taken from t is the filter's delay: at t = 1024 this sums from x[512] back to
      // x[1].
      for (size_t k = 0; k < 512 && k <= t - 512; ++k) want += static_cast<long double>(r.ears[ear][k]) * x[t - 512 - k];
      ASSERT_NEAR(y[t], static_cast<double>(want), 2e-4) << ear << " " << t;
    }
  }

  // A single unit tap leaves a pure delay, so output 1024 is input 512.
  impulse unit{};
  unit.ears[0][0] = unit.ears[1][0] = 1;
  auto g = Filter(unit);
  const Stream delayed = Filtered(*g, in, 4096);
  for (size_t t = 1024; t < 5000; ++t) ASSERT_NEAR(delayed.left[t], in.left[t - 512], 1e-6);
}

TEST(OverlapSave, BlockSizesDoNotChangeTheStream) {
  const impulse r = RandomResponse(3);
  const Stream in = Random(6000, 4);
  auto ref = Filter(r);
  const Stream want = Filtered(*ref, in, 6000);
  // A single sample, the hop and its two neighbours, and more than a whole transform. Equality can
  // be exact because the transforms fall at the same stream positions and see the same samples.
  for (size_t block : {1, 511, 512, 513, 4096}) {
    auto f = Filter(r);
    const Stream got = Filtered(*f, in, block);
    EXPECT_EQ(got.left, want.left) << block;
    EXPECT_EQ(got.right, want.right) << block;
  }
}

TEST(OverlapSave, ResetSilencesAgainAndKeepsTheKernel) {
  const impulse r = RandomResponse(5);
  const Stream in = Random(3000, 6);
  auto f = Filter(r);
  const Stream first = Filtered(*f, in, 256);
  f->reset();
  const Stream again = Filtered(*f, in, 256);
  EXPECT_EQ(first.left, again.left);
  EXPECT_EQ(first.right, again.right);

  auto zero = Filter(impulse{});
  const Stream silent = Filtered(*zero, in, 1000);
  for (size_t t = 0; t < 3000; ++t) ASSERT_EQ(silent.left[t], 0.0f);
}

TEST(OverlapSave, ANewKernelWaitsForTheNextTransform) {
  const impulse a = RandomResponse(7), b = RandomResponse(8);
  const Stream in = Random(4096, 9);
  auto f = Filter(a);
  auto withA = Filter(a);
  const Stream refA = Filtered(*withA, in, 4096);
  Stream s = in;
  // Transforms run after 1024 and 1536 input samples; at 1300 the first
  // one's output is playing.
  const float* in0[2] = {s.left.data(), s.right.data()};
  float* out0[2] = {s.left.data(), s.right.data()};
  f->process(in0, out0, 1300);
  // After 1300 samples position is 788: the transform at 1024 moved it back to 512, and 276 more
  // followed. The next transform comes 236 samples later, at 1536, and is the first to use b.
  f->setKernel(b);
  const float* in1[2] = {s.left.data() + 1300, s.right.data() + 1300};
  float* out1[2] = {s.left.data() + 1300, s.right.data() + 1300};
  f->process(in1, out1, 4096 - 1300);
  for (size_t t = 0; t < 1536; ++t) ASSERT_EQ(s.left[t], refA.left[t]) << t;
  EXPECT_NE(s.left[1536], refA.left[1536]);
}

}  // namespace
}  // namespace aurelon
