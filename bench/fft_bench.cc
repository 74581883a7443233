// Plan and FastPlan against FFTW (single precision, measured plans), forward
// and inverse, with the time ratio of each against FFTW printed at the end.
// FFTW is a reference here only; the module never links it.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "quandra/plan.h"
#include "quandra/startup.h"

namespace {

const int kSizes[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536,
                      96, 100, 384, 1000, 1536, 97, 521};

std::vector<quandra::Complex64> Signal(int n) {
  std::vector<quandra::Complex64> x(n);
  for (int i = 0; i < n; ++i) x[i] = {float(i % 7) - 3.0f, float(i % 5) * 0.25f};
  return x;
}

void BenchPlan(benchmark::State& state, int n, bool inverse) {
  auto plan = quandra::NewPlan(n);
  if (!plan.ok()) {
    state.SkipWithError(plan.error().Text().c_str());
    return;
  }
  std::vector<quandra::Complex64> x = Signal(n), y(n);
  for (auto _ : state) {
    (void)(inverse ? (*plan)->Inverse(y, x) : (*plan)->Forward(y, x));
    benchmark::DoNotOptimize(y.data());
  }
  state.SetLabel((*plan)->String());
}

void BenchFastPlan(benchmark::State& state, int n, bool inverse) {
  auto plan = quandra::NewFastPlan(n);
  if (!plan.ok()) {
    state.SkipWithError(plan.error().Text().c_str());
    return;
  }
  std::vector<quandra::Complex64> x = Signal(n), y(n);
  for (auto _ : state) {
    inverse ? (*plan)->Inverse(y, x) : (*plan)->Forward(y, x);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetLabel((*plan)->String());
}

void BenchFFTW(benchmark::State& state, int n, bool inverse) {
  fftwf_complex* in = fftwf_alloc_complex(n);
  fftwf_complex* out = fftwf_alloc_complex(n);
  fftwf_plan p = fftwf_plan_dft_1d(n, in, out, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE);
  const auto x = Signal(n);
  for (int i = 0; i < n; ++i) {
    in[i][0] = x[i].re;
    in[i][1] = x[i].im;
  }
  for (auto _ : state) {
    fftwf_execute(p);
    benchmark::DoNotOptimize(out);
  }
  fftwf_destroy_plan(p);
  fftwf_free(in);
  fftwf_free(out);
}

// Collects each benchmark's fastest repetition (run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving for
// alternating rounds) and prints quandra/FFTW ratios after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedRealTime();
      const auto it = times_.find(name);
      if (it == times_.end() || t < it->second) times_[name] = t;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\n%-8s %-8s %14s %14s\n", "n", "dir", "Plan/FFTW", "FastPlan/FFTW");
    for (int n : kSizes) {
      for (const char* dir : {"forward", "inverse"}) {
        const auto ref = times_.find(Name("fftw", dir, n));
        if (ref == times_.end() || ref->second <= 0) continue;
        std::printf("%-8d %-8s %14s %14s\n", n, dir, Ratio(Name("plan", dir, n), ref->second).c_str(),
                    Ratio(Name("fastplan", dir, n), ref->second).c_str());
      }
    }
  }
  static std::string Name(const char* impl, const char* dir, int n) {
    return std::string(impl) + "/" + dir + "/" + std::to_string(n);
  }

 private:
  std::string Ratio(const std::string& name, double ref) const {
    const auto it = times_.find(name);
    if (it == times_.end()) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", it->second / ref);
    return buf;
  }
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  quandra::RunStartup();
  for (int n : kSizes) {
    for (bool inverse : {false, true}) {
      const char* dir = inverse ? "inverse" : "forward";
      benchmark::RegisterBenchmark(RatioReporter::Name("plan", dir, n).c_str(), BenchPlan, n, inverse);
      benchmark::RegisterBenchmark(RatioReporter::Name("fastplan", dir, n).c_str(), BenchFastPlan, n, inverse);
      benchmark::RegisterBenchmark(RatioReporter::Name("fftw", dir, n).c_str(), BenchFFTW, n, inverse);
    }
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
