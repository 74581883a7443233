// Cost per 64-sample block of one ear's 512-tap filter: the partitioned
// convolution against a direct-form FIR of the same taps and against
// zita-convolver at the same latency (64-sample partitions, all work in the
// calling thread). Prints the time ratios after the runs.
#include <benchmark/benchmark.h>
#include <zita-convolver.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/row_times.h"
#include "hollin/dsp/conv/partitioned.h"
#include "hollin/dsp/conv/signal_testing.h"
#include "quandra/startup.h"

namespace {

using hollin::dsp::conv::RandomSignal;

constexpr int kTaps = 512;
constexpr int kBlock = 64;

const std::vector<float>& kernel() {
  static const std::vector<float> k = RandomSignal(kTaps, 1);
  return k;
}

const std::vector<float>& input() {
  static const std::vector<float> x = RandomSignal(kBlock * 64, 2);
  return x;
}

void BM_Partitioned(benchmark::State& state) {
  auto c = hollin::dsp::conv::NewPartitionedConvolution32WithKernelUpdates(kernel(), 6, 13);
  if (!c.ok()) {
    state.SkipWithError(c.error().Text().c_str());
    return;
  }
  state.SetLabel((*c)->stagesView()[0].fft.fast ? "on FastPlans" : "on general Plans");
  std::vector<float> out(kBlock);
  size_t pos = 0;
  for (auto _ : state) {
    (void)(*c)->ProcessBlock(std::span(input()).subspan(pos, kBlock), out);
    benchmark::DoNotOptimize(out.data());
    pos = (pos + kBlock) % input().size();
  }
}

// A direct-form FIR over a doubled history line (no wrap inside the sum).
void BM_DirectFIR(benchmark::State& state) {
  const std::vector<float>& h = kernel();
  std::vector<float> line(2 * kTaps, 0);
  std::vector<float> out(kBlock);
  size_t head = 0, pos = 0;
  for (auto _ : state) {
    for (int i = 0; i < kBlock; ++i) {
      head = head == 0 ? kTaps - 1 : head - 1;
      line[head] = line[head + kTaps] = input()[pos + i];
      const float* x = line.data() + head;
      float s = 0;
      for (int k = 0; k < kTaps; ++k) s += h[k] * x[k];
      out[i] = s;
    }
    benchmark::DoNotOptimize(out.data());
    pos = (pos + kBlock) % input().size();
  }
}

void BM_Zita(benchmark::State& state) {
  Convproc conv;
  if (conv.configure(1, 1, kTaps, kBlock, kBlock, kBlock, 0) != 0) {
    state.SkipWithError("zita configure failed");
    return;
  }
  std::vector<float> h = kernel();
  conv.impdata_create(0, 0, 1, h.data(), 0, kTaps);
  if (conv.start_process(0, 0) != 0) {
    state.SkipWithError("zita start_process failed");
    return;
  }
  size_t pos = 0;
  for (auto _ : state) {
    std::copy_n(input().begin() + static_cast<long>(pos), kBlock, conv.inpdata(0));
    conv.process(true);
    benchmark::DoNotOptimize(conv.outdata(0)[kBlock - 1]);
    pos = (pos + kBlock) % input().size();
  }
  conv.stop_process();
  while (!conv.check_stop()) {
  }
  conv.cleanup();
}

BENCHMARK(BM_Partitioned);
BENCHMARK(BM_DirectFIR);
BENCHMARK(BM_Zita);

class RatioReporter : public bench::RowTimesReporter {
 public:
  void PrintRatios() const {
    const auto ours = times_.find("BM_Partitioned");
    if (ours == times_.end()) return;
    std::printf("\nper 64-sample block, one ear, 512 taps: partitioned %.0f ns\n", ours->second);
    for (const char* other : {"BM_DirectFIR", "BM_Zita"}) {
      const auto it = times_.find(other);
      if (it != times_.end()) std::printf("  %s / partitioned = %.2f\n", other + 3, it->second / ours->second);
    }
  }

 private:
  // Plain runs, or the medians when repetitions are aggregated.
  void Keep(const Run& r, double ns) override {
    if (r.run_type == Run::RT_Iteration) times_[r.run_name.function_name] = ns;
    if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") times_[r.run_name.function_name] = ns;
  }
};

}  // namespace

int main(int argc, char** argv) {
  quandra::RunStartup();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
