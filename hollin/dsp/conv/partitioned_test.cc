/*
 * Streams seeded signals through the partitioned convolver and compares the result with a direct
 * sum, with other runs of the convolver, or with recorded hashes. Most tests build a convolver,
 * push the input through it in chosen block lengths, and measure the output's largest deviation
 * from the direct convolution delayed by the latency. Against that reference a small relative
 * error is allowed, while two runs of the convolver over the same input must agree exactly. A
 * convolver carries state from call to call, so each comparison starts from a new or a reset one.
 * The FFT library is started by a global test environment before the first test runs.
 */
#include "hollin/dsp/conv/partitioned.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "hollin/dsp/conv/signal_testing.h"
#include "internal/base/format.h"
#include "internal/base/hash_testing.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"
#include "quandra/startup.h"

namespace hollin::dsp::conv {
namespace {

// The FFT library's registries must be filled before plans are built.
class QuandraStarted : public testing::Environment {
 public:
  void SetUp() override { quandra::EnsureStartedForTesting(); }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest
// takes ownership and deletes it.
const testing::Environment* const quandraStarted = testing::AddGlobalTestEnvironment(new QuandraStarted);

using Conv = PartitionedConvolution32;

// The linear convolution in long double, delayed by `delay` samples.
std::vector<double> directConvolution(const std::vector<float>& x, const std::vector<float>& h,
                                      size_t delay) {
  std::vector<double> y(x.size(), 0);
  for (size_t t = delay; t < x.size(); ++t) {
    // Input before the start counts as zero: k <= now ends the sum there and also keeps the
    // unsigned now - k from wrapping. With delay 64 and t = 66, now is 2 and the sum is h[0]x[2] +
    // h[1]x[1] + h[2]x[0].
    long double s = 0;
    const size_t now = t - delay;
    for (size_t k = 0; k < h.size() && k <= now; ++k) s += static_cast<long double>(h[k]) * x[now - k];
    y[t] = static_cast<double>(s);
  }
  return y;
}

// The default smallest order 6 gives a latency of 2^6 = 64 samples, the delay that the tests using
// the defaults count on.
std::unique_ptr<Conv> mustNew(const std::vector<float>& kernel, int minOrder = 6, int maxOrder = 13) {
  auto c = NewPartitionedConvolution32WithKernelUpdates(kernel, minOrder, maxOrder);
  EXPECT_TRUE(c.ok()) << c.error().Text();
  return std::move(c.value());
}

// Streams x through c in blocks of the given lengths (cycled), in place when asked.
std::vector<float> stream(Conv& c, const std::vector<float>& x, const std::vector<size_t>& blocks,
                          bool inPlace = false) {
  std::vector<float> y(x.size());
  // In place, y starts as a copy of the input and each call overwrites only the span it reads, so
  // later input is still intact when its turn comes.
  if (inPlace) y = x;
  size_t pos = 0;
  for (size_t i = 0; pos < x.size(); ++i) {
    // The last block is cut to what is left: 1000 samples in blocks of 37 make 27 full blocks and
    // one of 1. A zero length moves only i, so the cycle needs at least one non-zero length to
    // end.
    const size_t n = std::min(blocks[i % blocks.size()], x.size() - pos);
    std::span<const float> in =
        inPlace ? std::span<const float>(y).subspan(pos, n) : std::span<const float>(x).subspan(pos, n);
    EXPECT_TRUE(c.ProcessBlock(in, std::span<float>(y).subspan(pos, n)).ok());
    pos += n;
  }
  return y;
}

// Largest deviation from the reference relative to the reference's peak.
double relativeError(const std::vector<float>& got, const std::vector<double>& want, size_t from = 0) {
  // got sets the range, so want may be longer. The range needs a non-zero reference sample: an
  // empty one gives 0 / 0, a NaN, which fails any EXPECT_LT.
  double err = 0, peak = 0;
  for (size_t t = from; t < got.size(); ++t) {
    err = std::max(err, std::abs(got[t] - want[t]));
    peak = std::max(peak, std::abs(want[t]));
  }
  return err / peak;
}

struct Layout {
  size_t taps;
  std::vector<std::tuple<int, int, size_t>> stages;  // order, count, first tap
  int inputBufSize;
  size_t outputBuffer;
};

TEST(PartitionedConvolution, PartitionTables) {
  // The partitions cover the kernel, rounded up where it does not fit. 512 taps are 2 × 64 + 3 ×
  // 128 exactly; 1000 taps take 2 × 64 + 128 + 3 × 256 = 1024. In these cases the input buffer is
  // twice the largest partition and the output buffer is as long as the taps covered.
  const Layout cases[] = {
      {512, {{6, 2, 0}, {7, 3, 128}}, 256, 512},
      {1000, {{6, 2, 0}, {7, 1, 128}, {8, 3, 256}}, 512, 1024},
      {64, {{6, 1, 0}}, 128, 64},
      {65, {{6, 2, 0}}, 128, 128},
  };
  for (const Layout& want : cases) {
    SCOPED_TRACE(want.taps);
    auto c = mustNew(RandomSignal(want.taps, 1));
    EXPECT_EQ(c->Latency(), 64);
    std::vector<std::tuple<int, int, size_t>> got;
    for (const auto& s : c->stagesView()) {
      got.emplace_back(s.fftOrder, static_cast<int>(s.irSpectra.size()), s.outputPos);
      EXPECT_EQ(s.fftSize, 2 * s.partSize);
      // The number of 64-sample blocks in a partition, less one: 0 for 64, 1 for 128, 3 for 256.
      EXPECT_EQ(s.modAnd, s.partSize / 64 - 1);
      EXPECT_NE(s.fft.fast == nullptr, s.fft.plan == nullptr);  // exactly one of the two
      EXPECT_EQ(s.fft.fast != nullptr, quandra::NewFastPlan(s.fftSize).ok());  // fast whenever one exists
      // The history of input spectra belongs to the road without kernel updates, so here it stays
      // empty.
      EXPECT_TRUE(s.inputSpectra.empty());
    }
    EXPECT_EQ(got, want.stages);
    EXPECT_EQ(c->inputBufSizeView(), want.inputBufSize);
    EXPECT_EQ(c->outputBufferLen(), want.outputBuffer);
  }
}

TEST(PartitionedConvolution, ConstructionErrors) {
  const std::vector<float> k(8, 1);
  struct Case {
    std::vector<float> kernel;
    int minOrder, maxOrder;
    std::string text;
    // Each case breaks one rule, so the expected error does not hang on the order of the checks.
    // Orders 64 and 70 are in the right order, which leaves the upper limit to refuse them.
    base::Error is;
  } cases[] = {
      {{}, 6, 13, "conv: empty impulse response", ErrEmptyImpulseResponse},
      {k, 0, 13, "conv: invalid block order: minBlockOrder must be >= 1, got 0", ErrInvalidBlockOrder},
      {k, 6, 5, "conv: invalid block order: maxBlockOrder (5) must be >= minBlockOrder (6)",
       ErrInvalidBlockOrder},
      {k, 64, 70, "conv: invalid block order: minBlockOrder must be <= 29, got 64", ErrInvalidBlockOrder},
  };
  for (const Case& c : cases) {
    auto r = NewPartitionedConvolution32WithKernelUpdates(c.kernel, c.minOrder, c.maxOrder);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), c.text);
    EXPECT_TRUE(r.error().Is(c.is));
  }
}

// The whole output stream is the direct convolution delayed by exactly L,
// whatever the block lengths; the first L samples are exactly zero.
TEST(PartitionedConvolution, StreamsTheDelayedDirectConvolution) {
  const std::vector<float> kernel = RandomSignal(512, 2);
  const std::vector<float> x = RandomSignal(4000, 3);
  const std::vector<double> want = directConvolution(x, kernel, 64);
  std::vector<size_t> mix;
  std::mt19937 rng(4);
  // Lengths from 0 to 130 include empty blocks and blocks that cross one or two or more 64-sample
  // boundaries.
  for (int i = 0; i < 200; ++i) mix.push_back(std::uniform_int_distribution<size_t>(0, 130)(rng));
  const std::vector<std::vector<size_t>> schedules = {{1}, {63}, {64}, {65}, {1000}, {4000}, mix};
  std::vector<float> first;
  for (const auto& blocks : schedules) {
    for (bool inPlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "blocks " << blocks[0] << (blocks.size() > 1 ? "+mix" : "")
                                      << (inPlace ? " in place" : ""));
      auto c = mustNew(kernel);
      const std::vector<float> y = stream(*c, x, blocks, inPlace);
      EXPECT_THAT(std::vector<float>(y.begin(), y.begin() + 64), testing::Each(0.0f));
      // About 17 times the single-precision epsilon, relative to the peak of the reference.
      EXPECT_LT(relativeError(y, want), 2e-6);
      if (first.empty()) first = y;
      EXPECT_EQ(y, first);  // block lengths change nothing, not even rounding
    }
  }
}

// Other kernel lengths and block orders, and the road without kernel updates
// (a history of input spectra).
TEST(PartitionedConvolution, OtherLayoutsAndHistoryRoad) {
  struct Case {
    size_t taps;
    int minOrder, maxOrder;
    bool updates;
  } cases[] = {{1000, 6, 13, true}, {64, 6, 13, true}, {65, 6, 13, true},    {1, 6, 13, true},
               {3000, 6, 7, true},  {777, 2, 4, true}, {1000, 6, 13, false}, {3000, 5, 6, false}};
  const std::vector<float> x = RandomSignal(5000, 5);
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.taps << " taps, orders " << k.minOrder << ".." << k.maxOrder
                                    << (k.updates ? "" : " without updates"));
    const std::vector<float> kernel = RandomSignal(k.taps, 6);
    auto r = newPartitionedConvolution<float, quandra::Complex64>(kernel, k.minOrder, k.maxOrder, k.updates);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    // The latency follows the smallest order: for 777 taps with order 2 it is 4, so only four
    // leading zeros are expected there.
    const size_t l = size_t{1} << k.minOrder;
    const std::vector<float> y = stream(**r, x, {1, 17, l, 300});
    EXPECT_THAT(std::vector<float>(y.begin(), y.begin() + l), testing::Each(0.0f));
    EXPECT_LT(relativeError(y, directConvolution(x, kernel, l)), 2e-6);
  }
}

TEST(PartitionedConvolution, UnitImpulseIsAPureDelay) {
  std::vector<float> kernel(512, 0);
  kernel[0] = 1;
  auto c = mustNew(kernel);
  const std::vector<float> x = RandomSignal(1000, 7);
  const std::vector<float> y = stream(*c, x, {37});
  // The samples lie within [-1, 1), so an absolute bound serves. For t < 64 the conditional never
  // evaluates x[t - 64], whose index would wrap.
  for (size_t t = 0; t < x.size(); ++t) EXPECT_NEAR(y[t], t < 64 ? 0.0f : x[t - 64], 1e-6) << t;
}

TEST(PartitionedConvolution, ResetStartsOverWithTheSameKernel) {
  const std::vector<float> kernel = RandomSignal(512, 8);
  const std::vector<float> x = RandomSignal(3000, 9);
  const std::vector<float> want = stream(*mustNew(kernel), x, {64});

  auto c = mustNew(kernel);
  // 1234 samples are 19 blocks of 64 and 18 more, so Reset comes in the middle of a block.
  stream(*c, RandomSignal(1234, 10), {100});  // leaves history, output and counters mid-cycle
  c->Reset();
  const std::vector<float> y = stream(*c, x, {64});
  EXPECT_THAT(std::vector<float>(y.begin(), y.begin() + 64), testing::Each(0.0f));
  // Exact equality, since the same operations from the same state round alike; anything left from
  // the earlier signal would show.
  EXPECT_EQ(y, want);
}

// Before the call the output follows the old kernel; once what was already
// accumulated has played out (outputHistSize = 448 samples at most, the worst
// case being a call right at a boundary), it is the new kernel's convolution
// of the whole input history, old input included.
TEST(PartitionedConvolution, ReplaceKernel) {
  const std::vector<float> oldKernel = RandomSignal(512, 11), newKernel = RandomSignal(512, 12);
  const std::vector<float> x = RandomSignal(4000, 13);
  const std::vector<double> wantOld = directConvolution(x, oldKernel, 64);
  const std::vector<double> wantNew = directConvolution(x, newKernel, 64);
  // 1024 is a boundary for both 64- and 128-sample partitions, 1088 for 64 only. 1037 is 13
  // samples into a block, and 1 comes before the first block is full.
  for (size_t at : {1037, 1024, 1088, 1}) {
    SCOPED_TRACE(at);
    auto c = mustNew(oldKernel);
    std::vector<float> y(x.size());
    ASSERT_TRUE(c->ProcessBlock(std::span(x).first(at), std::span(y).first(at)).ok());
    ASSERT_TRUE(c->ReplaceKernel(newKernel).ok());
    // For 512 taps the output buffer is 512 long, so a call at 1037 has settled by 1037 + 512 - 64
    // = 1485. Samples between the call and that point are held to neither kernel.
    const size_t settled = at + c->outputBufferLen() - 64;
    for (size_t pos = at; pos < x.size(); pos += 50) {
      const size_t n = std::min<size_t>(50, x.size() - pos);
      ASSERT_TRUE(c->ProcessBlock(std::span(x).subspan(pos, n), std::span(y).subspan(pos, n)).ok());
    }
    EXPECT_THAT(std::vector<float>(y.begin(), y.begin() + 64), testing::Each(0.0f));
    // With a call at 1 there is no old output past the latency, and the error would be taken over
    // an empty range.
    if (at > 64) {
      EXPECT_LT(relativeError(std::vector<float>(y.begin(), y.begin() + at), wantOld, 64), 2e-6);
    }
    EXPECT_LT(relativeError(y, wantNew, settled), 2e-6);
  }
}

TEST(PartitionedConvolution, RefusedCallsChangeNothing) {
  const std::vector<float> kernel = RandomSignal(512, 14);
  const std::vector<float> x = RandomSignal(2000, 15);
  // Streamed in blocks of 100, while the run below uses 700 and 1300. They can be compared exactly
  // because block lengths do not affect rounding.
  const std::vector<float> want = stream(*mustNew(kernel), x, {100});

  auto c = mustNew(kernel);
  std::vector<float> y(x.size());
  ASSERT_TRUE(c->ProcessBlock(std::span(x).first(700), std::span(y).first(700)).ok());

  // Filled with a marker value, so that even a partial write by the refused call would show.
  std::vector<float> out(9, 5.0f);
  base::Error err = c->ProcessBlock(std::span(x).first(10), out);
  EXPECT_EQ(err.Text(), "conv: buffer length mismatch: input length 10 != output length 9");
  EXPECT_TRUE(err.Is(ErrLengthMismatch));
  EXPECT_THAT(out, testing::Each(5.0f));

  err = c->ReplaceKernel(RandomSignal(511, 16));
  EXPECT_EQ(err.Text(), "conv: buffer length mismatch: kernel length 511 != 512");
  EXPECT_TRUE(err.Is(ErrLengthMismatch));

  ASSERT_TRUE(c->ProcessBlock(std::span(x).subspan(700), std::span(y).subspan(700)).ok());
  EXPECT_EQ(y, want);

  auto fixed = newPartitionedConvolution<float, quandra::Complex64>(kernel, 6, 13, false);
  ASSERT_TRUE(fixed.ok());
  // Without kernel updates even the very kernel it was built with is refused.
  EXPECT_EQ((*fixed)->ReplaceKernel(kernel), ErrKernelUpdatesUnsupported);
}

// The recorded hashes below rest on these values, so a change to a seed, a length or the order of
// draws changes them. RandomSignal would not do: standard libraries may differ in how they draw
// uniform reals.
std::vector<float> pinSignal(size_t n, uint64_t seed) {
  base::testing::PinSequence seq(seed);
  std::vector<float> v(n);
  for (float& x : v) x = seq.Unit<float>();
  return v;
}

// The streamed output bit for bit at every CPU level this machine runs,
// against hashes recorded from the reference build: the product's road (512
// taps, latency 64, 64-sample blocks, a kernel replaced midway) and the
// history road with a longer kernel and uneven blocks.
TEST(PartitionedConvolution, OutputPinnedBitForBit) {
  const std::vector<float> kernel = pinSignal(512, 1), newKernel = pinSignal(512, 2), longKernel = pinSignal(3000, 3);
  const std::vector<float> x = pinSignal(8192, 4);
  // Generic, SSE2, SSE3, AVX2, AVX-512.
  const std::pair<quandra::registry::SIMDLevel, uint64_t> levels[] = {
      {quandra::registry::SIMDNone, 0xed9db4150bc89fac},   {quandra::registry::SIMDSSE2, 0xed9db4150bc89fac},
      {quandra::registry::SIMDSSE3, 0x5e24746499205c6d},   {quandra::registry::SIMDAVX2, 0x7bdb8935b92d3ab9},
      {quandra::registry::SIMDAVX512, 0xa9548678b99f9a32},
  };
  // Read before any level is forced, so the skip below goes by the machine itself.
  const quandra::cpu::Features detected = quandra::cpu::DetectFeatures();
  for (auto [level, want] : levels) {
    if (!quandra::registry::CPUSupports(detected, level)) continue;
    // Must come before the convolvers are built, because the vector form is picked at
    // construction. The forcing ends with each pass of the loop.
    quandra::cpu::ScopedForcedFeatures forced(level);
    base::testing::Fnv1a hash;
    auto c = mustNew(kernel);
    std::vector<float> y = stream(*c, std::vector<float>(x.begin(), x.begin() + 4096), {64});
    hash.Add<float>(y);
    // No Reset here: the second half carries on from the first, so the hash also covers the change
    // from the old kernel to the new.
    ASSERT_TRUE(c->ReplaceKernel(newKernel).ok());
    y = stream(*c, std::vector<float>(x.begin() + 4096, x.end()), {64});
    hash.Add<float>(y);
    auto history = newPartitionedConvolution<float, quandra::Complex64>(longKernel, 6, 13, false);
    ASSERT_TRUE(history.ok());
    y = stream(**history, x, {37, 64, 200, 1});
    hash.Add<float>(y);
    // Compared as hexadecimal text, so a failure prints both values in the form the table uses.
    EXPECT_EQ(base::Sprintf("0x%016x", hash.Value()), base::Sprintf("0x%016x", want))
        << quandra::registry::String(level);
  }
}

}  // namespace
}  // namespace hollin::dsp::conv
