// Cost per 64-sample block of one ear's filter: the partitioned convolution
// against zita-convolver at the same latency (64-sample partitions, all work
// in the calling thread), with the spatialiser's 512 taps and with 8192, and
// against a direct-form FIR of the 512 taps. Contenders run in interleaved
// rounds (bench/rounds.h); the ratios are ours over theirs, so below 1 means
// faster.
#include <zita-convolver.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/rounds.h"
#include "hollin/dsp/conv/partitioned.h"
#include "hollin/dsp/conv/signal_testing.h"
#include "quandra/startup.h"

namespace {

using hollin::dsp::conv::RandomSignal;

// The partition size and the samples that each one-ear contender handles per call, so their times
// compare directly.
constexpr int kBlock = 64;

// Holds 64 blocks, 4096 samples, built on the first call and then shared by every Feed. Feeds hand
// out spans into it, so it must stay unmodified.
const std::vector<float>& input() {
  static const std::vector<float> x = RandomSignal(kBlock * 64, 2);
  return x;
}

// Walks the input signal one block per call.
struct Feed {
  // Stays a multiple of kBlock. The signal is a whole number of blocks long, so after the block at
  // 4032 the position wraps to exactly 0 and no block runs past the end.
  size_t pos = 0;
  std::span<const float> Next() {
    const std::span<const float> block = std::span(input()).subspan(pos, kBlock);
    pos = (pos + kBlock) % input().size();
    return block;
  }
};

struct Partitioned {
  std::unique_ptr<hollin::dsp::conv::PartitionedConvolution32> c;
  std::vector<float> out = std::vector<float>(kBlock);
  Feed feed;

  explicit Partitioned(const std::vector<float>& kernel) {
    auto made = hollin::dsp::conv::NewPartitionedConvolution32WithKernelUpdates(kernel, 6, 13);
    if (!made.ok()) {
      std::fprintf(stderr, "convolver: %s\n", made.error().Text().c_str());
      std::exit(1);
    }
    c = std::move(*made);
  }
  void Block() {
    (void)c->ProcessBlock(feed.Next(), out);
    // The empty asm takes the output's address and clobbers memory, so the compiler must assume
    // the samples are read and cannot drop the work.
    asm volatile("" : : "r"(out.data()) : "memory");
  }
};

struct Zita {
  Convproc conv;
  Feed feed;

  // Taken by value because impdata_create wants a pointer to non-const samples.
  explicit Zita(std::vector<float> kernel) {
    const unsigned taps = static_cast<unsigned>(kernel.size());
    // The calls run in this order, and the || chain stops at the first nonzero status. Quantum,
    // smallest and largest partition are all kBlock, so no larger partitions are left for
    // background threads.
    if (conv.configure(1, 1, taps, kBlock, kBlock, kBlock, 0) != 0 ||
        conv.impdata_create(0, 0, 1, kernel.data(), 0, static_cast<int>(taps)) != 0 ||
        conv.start_process(0, 0) != 0) {
      std::fprintf(stderr, "zita-convolver set-up failed\n");
      std::exit(1);
    }
  }
  ~Zita() {
    // stop_process only asks for the stop, so the loop polls until it has happened; cleanup then
    // releases the buffers.
    conv.stop_process();
    while (!conv.check_stop()) {
    }
    conv.cleanup();
  }
  void Block() {
    const std::span<const float> in = feed.Next();
    // The library reads from a buffer of its own, so this copy counts towards its time.
    std::copy(in.begin(), in.end(), conv.inpdata(0));
    conv.process(true);
    asm volatile("" : : "r"(conv.outdata(0)) : "memory");
  }
};

// A direct-form FIR over a doubled history line (no wrap inside the sum).
struct DirectFIR {
  std::vector<float> h, line, out = std::vector<float>(kBlock);
  size_t head = 0;
  Feed feed;

  explicit DirectFIR(const std::vector<float>& kernel) : h(kernel), line(2 * kernel.size(), 0) {}
  void Block() {
    const std::span<const float> in = feed.Next();
    const size_t taps = h.size();
    for (int i = 0; i < kBlock; ++i) {
      // The head moves backwards, so x[0] is the newest sample. With 512 taps, head 0 steps to 511
      // and the sample lands at 511 and 1023; x[1] is then line[512], the second copy of the
      // previous sample, and the window ends at 1022.
      head = head == 0 ? taps - 1 : head - 1;
      line[head] = line[head + taps] = in[static_cast<size_t>(i)];
      const float* x = line.data() + head;
      float s = 0;
      for (size_t k = 0; k < taps; ++k) s += h[k] * x[k];
      out[static_cast<size_t>(i)] = s;
    }
    asm volatile("" : : "r"(out.data()) : "memory");
  }
};

}  // namespace

int main(int argc, char** argv) {
  bench::RoundOptions options;
  if (!bench::ParseRoundOptions(argc, argv, options)) return 2;
  quandra::RunStartup();

  // Contenders of one length share a kernel, so they compute the same filter.
  const std::vector<float> k512 = RandomSignal(512, 1), k8192 = RandomSignal(8192, 1);
  Partitioned p512(k512), p8192(k8192), left(RandomSignal(512, 3)), right(RandomSignal(512, 4));
  Zita z512(k512), z8192(k8192);
  DirectFIR fir(k512);
  // The ratios below pick contenders by position, so a new row belongs at the end, or the indices
  // must change with it.
  const std::vector<bench::Contender> contenders = {
      {"partitioned-512", [&] { p512.Block(); }},   {"zita-512", [&] { z512.Block(); }},
      {"partitioned-8192", [&] { p8192.Block(); }}, {"zita-8192", [&] { z8192.Block(); }},
      {"direct-fir-512", [&] { fir.Block(); }},
      {"partitioned-512-two-ears", [&] {
         left.Block();
         right.Block();
       }},
  };
  if (!options.countName.empty()) return bench::RunCount(contenders, options) ? 0 : 2;

  const bench::RoundTimes t = bench::RunRounds(contenders, options);
  std::printf("one ear, 64-sample blocks, %s, %d rounds of %d blocks:\n",
              p512.c->stagesView()[0].fft.fast ? "on FastPlans" : "on general Plans", options.rounds,
              options.blocks);
  bench::PrintTimes(contenders, t);
  std::printf("  partitioned / zita, 512 taps:  median %.3f  (of minima %.3f)\n", t.MedianRatio(0, 1),
              t.Min(0) / t.Min(1));
  std::printf("  partitioned / zita, 8192 taps: median %.3f  (of minima %.3f)\n", t.MedianRatio(2, 3),
              t.Min(2) / t.Min(3));
  std::printf("  partitioned / direct FIR, 512 taps: median %.3f\n", t.MedianRatio(0, 4));
  // Row 5 filters two blocks per call and row 0 one, hence the halving: a raw ratio of 2.1 prints
  // as 1.050, five percent over twice one ear.
  std::printf("  two ears / twice one ear (a stereo instance's working set): median %.3f\n",
              t.MedianRatio(5, 0) / 2);
  return 0;
}
