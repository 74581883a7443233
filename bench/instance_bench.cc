// Cost of one stereo instance of "Aurelon" (edition 0) at 48 kHz in
// 64-sample blocks with the direction steady, as a share of one core (time
// per block over the block's 64/48000 s):
//   module      the built module through its C entry points, as a host runs
//               it (factory, initialize, setupProcessing, process);
//   processor   the processor's ProcessAudio alone, on a context of its own;
//   convolvers  the two 512-tap convolvers alone, the filtering's floor.
// Contenders run in interleaved rounds (bench/rounds.h).
#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "bench/rounds.h"
#include "hollin/dsp/conv/partitioned.h"
#include "hollin/dsp/conv/signal_testing.h"
#include "korvan/bridge/testhost/host.h"
#include "korvan/pkg/framework/process/context.h"
#include "plugins/spatial/aurelon/processor.h"
#include "quandra/startup.h"

namespace {

namespace param = korvan::framework::param;
namespace process = korvan::framework::process;
namespace th = korvan::testhost;

constexpr int kBlock = 64;
// About 1333333 ns, the real time one block lasts; a block that takes 20000 ns therefore prints as
// 1.500 % of a core.
constexpr double kBlockNs = 1e9 * kBlock / 48000.0;

// The argument is an index, 0 or 1, into the two stored signals and not the generator's seed,
// which is 2 or 3. Both signals are 4096 samples long.
const std::vector<float>& signal(uint32_t seed) {
  static const std::vector<float> x[2] = {hollin::dsp::conv::RandomSignal(kBlock * 64, 2),
                                          hollin::dsp::conv::RandomSignal(kBlock * 64, 3)};
  return x[seed];
}

// Copies the next block of both channels' signals into `io`.
struct Feed {
  // One position serves both channels, which works because their signals have equal length. The
  // target vectors must already hold kBlock samples, since copy_n does not grow them.
  size_t pos = 0;
  void Next(std::vector<float>* io[2]) {
    for (uint32_t ch = 0; ch < 2; ++ch) {
      std::copy_n(signal(ch).begin() + static_cast<long>(pos), kBlock, io[ch]->begin());
    }
    pos = (pos + kBlock) % signal(0).size();
  }
};

th::IPluginFactory* bundledFactory() {
  ::unsetenv("KORVAN_AURELON_DATA_DIR");  // the bundle's own files
  return th::LoadModule(AURELON_MODULE).getFactory();
}

struct ModuleInstance {
  // Members initialise in declaration order, so the factory must stay above the instance created
  // from it.
  th::IPluginFactory* factory = bundledFactory();
  th::Instance in = th::CreateAt(factory, 0);
  th::Block block{{2}, {2}, kBlock};
  Feed feed;

  ModuleInstance() {
    if (in.audio == nullptr) {
      std::fprintf(stderr, "module: no instance of class 0\n");
      std::exit(1);
    }
    // An empty string means success; otherwise the text says what failed, and the process ends
    // because a constructor has no status to return.
    if (std::string failed = th::StartProcessing(in, kBlock); !failed.empty()) {
      std::fprintf(stderr, "module: %s\n", failed.c_str());
      std::exit(1);
    }
  }
  // Undoes the set-up from the inside out: processing off, component inactive, component
  // terminated, and the factory reference given up last.
  ~ModuleInstance() {
    in.audio->vtbl->setProcessing(in.audio, 0);
    in.component->vtbl->setActive(in.component, 0);
    in.component->vtbl->terminate(in.component);
    factory->vtbl->release(th::unknownOf(factory));
  }
  void Block() {
    std::vector<float>* io[2] = {&block.in[0][0], &block.in[0][1]};
    feed.Next(io);
    // A block that fails ends the run, so its time can't enter the results.
    if (in.audio->vtbl->process(in.audio, &block.data) != th::kResultOk) std::exit(1);
    asm volatile("" : : "r"(block.out[0][0].data()) : "memory");
  }
};

// The processor with the "Program" parameter the component adds, processing
// in place as hosts often do.
struct DirectProcessor {
  // Members are destroyed in reverse order, so the context, built on the processor's parameters,
  // goes before the processor.
  std::unique_ptr<aurelon::processor> p;
  std::unique_ptr<param::Parameter> program;
  std::unique_ptr<process::Context> ctx;
  std::vector<float> io[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  Feed feed;

  DirectProcessor() {
    ::setenv(aurelon::dataDirVariable, AURELON_DATA_DIR, 1);
    p = aurelon::newProcessor(aurelon::releaseEdition);
    std::vector<param::ChoiceOption> options;
    // Each program's option value is its index in names: the first is 0.0, the second 1.0.
    for (size_t i = 0; i < p->names.size(); ++i) options.push_back({static_cast<double>(i), p->names[i], {}});
    program = param::Choice(aurelon::programID, "Program", options).AddFlags(param::IsProgramChange).Build();
    // The parameter is added before Initialize, and a failed Add skips Initialize altogether.
    if (!p->GetParameters()->Add({program.get()}).ok() || !p->Initialize(48000, kBlock).ok()) {
      std::fprintf(stderr, "processor: set-up failed\n");
      std::exit(1);
    }
    ctx = std::make_unique<process::Context>(kBlock, p->GetParameters());
    // These spans point into the io vectors, which must not be resized afterwards.
    ctx->Input = {std::span<float>(io[0]), std::span<float>(io[1])};
    ctx->Output = ctx->Input;
  }
  void Block() {
    std::vector<float>* channels[2] = {&io[0], &io[1]};
    // Processing overwrites the input, so each call refills both channels first; otherwise the
    // processor would filter its own last output.
    feed.Next(channels);
    p->ProcessAudio(*ctx);
    asm volatile("" : : "r"(io[0].data()) : "memory");
  }
};

struct TwoConvolvers {
  std::unique_ptr<hollin::dsp::conv::PartitionedConvolution32> ears[2];
  std::vector<float> io[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
  Feed feed;

  TwoConvolvers() {
    // The ears get different kernels, from seeds 10 and 11, and a convolver each, so neither
    // shares the other's history.
    for (uint32_t ear = 0; ear < 2; ++ear) {
      auto c = hollin::dsp::conv::NewPartitionedConvolution32WithKernelUpdates(
          hollin::dsp::conv::RandomSignal(512, 10 + ear), 6, 13);
      if (!c.ok()) std::exit(1);
      ears[ear] = std::move(*c);
    }
  }
  void Block() {
    std::vector<float>* channels[2] = {&io[0], &io[1]};
    feed.Next(channels);
    // Input and output are the same buffer, as in DirectProcessor, so the two contenders handle
    // their audio alike.
    for (size_t ear = 0; ear < 2; ++ear) (void)ears[ear]->ProcessBlock(io[ear], io[ear]);
    asm volatile("" : : "r"(io[0].data()) : "memory");
  }
};

}  // namespace

int main(int argc, char** argv) {
  bench::RoundOptions options;
  if (!bench::ParseRoundOptions(argc, argv, options)) return 2;
  quandra::RunStartup();

  // Declared outside the inner scope so that the result survives it, while the module, processor
  // and convolvers are torn down before main returns.
  int status = 0;
  {
    ModuleInstance module;
    DirectProcessor direct;
    TwoConvolvers bare;
    // The lambdas hold references to the three objects above, and the ratios at the end use these
    // positions: 0 module, 1 processor, 2 convolvers.
    const std::vector<bench::Contender> contenders = {
        {"module", [&] { module.Block(); }},
        {"processor", [&] { direct.Block(); }},
        {"convolvers", [&] { bare.Block(); }},
    };
    // Naming a contender to count replaces the timed rounds; a false result from RunCount becomes
    // exit status 2, the same as bad options.
    if (!options.countName.empty()) {
      status = bench::RunCount(contenders, options) ? 0 : 2;
    } else {
      const bench::RoundTimes t = bench::RunRounds(contenders, options);
      std::printf("one stereo instance, edition 0, 48 kHz, 64-sample blocks, steady; %d rounds of %d blocks:\n",
                  options.rounds, options.blocks);
      bench::PrintTimes(contenders, t);
      for (size_t c = 0; c < contenders.size(); ++c) {
        std::printf("  %-12s %.3f %% of a core (median), %.3f %% (min)\n", contenders[c].name.c_str(),
                    100 * t.Median(c) / kBlockNs, 100 * t.Min(c) / kBlockNs);
      }
      // Each ratio is measured against the bare filtering, so 1.250 would mean a quarter more time
      // than the two convolvers alone.
      std::printf("  module / convolvers: median %.3f; processor / convolvers: median %.3f\n",
                  t.MedianRatio(0, 2), t.MedianRatio(1, 2));
    }
  }
  return status;
}
