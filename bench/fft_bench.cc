// Plan and FastPlan against FFTW (measured plans), forward and inverse, in
// single and double precision: the ratio table comes first. Its contenders
// are timed in the same rounds, one after the other in an order that turns
// each round (FFTW, Plan and FastPlan of one size, precision and direction
// against one FFTW measurement), and it prints per row the ratio of the
// fastest rounds (min) and the median of the rounds' own ratios. Pin the
// process to one core (taskset -c N). --rounds R sets the rounds (default
// 41); --sizes 64,128,... picks the table's lengths and --precision single
// or double one half of it; --ratios-only stops after the table.
//
// With --force LEVEL (generic, sse2, sse3, avx2, avx512) our plans are made
// as on a CPU of that level (FFTW is left alone), so a machine with AVX-512
// prints the AVX2 table too. Then the vector codelets of the levels this
// CPU runs against their scalar models (bench/codelet_models.h) and against
// the plan of their size on this CPU (unforced; the AVX-512 path on an
// AVX-512 machine), forward.
// FFTW is a reference here only; the module never links it.
//
// Also, in the same run: the product's FastPlan sizes under each forced
// vector level (fastplan@sse3/forward/128 ...), and every radix-4 codelet
// this CPU runs against the scalar model it is held to
// (radix4/SSE3Size128Radix4Then2Complex64/inverse/vector and .../model; the
// inverse runs in place, as the convolution calls it), and likewise every
// generic transform at 256, 1024 and 4096 points (generic/...).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "bench/codelet_models.h"
#include "bench/rounds.h"
#include "quandra/internal/asm/amd64/generic_members_testing.h"
#include "quandra/internal/asm/amd64/radix4_members_testing.h"
#include "bench/row_times.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/plan.h"
#include "quandra/startup.h"

namespace {

const int kSizes[] = {16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536,
                      96, 100, 360, 384, 1000, 1536, 4800, 97, 521};

std::vector<quandra::Complex64> Signal(int n) {
  std::vector<quandra::Complex64> x(n);
  for (int i = 0; i < n; ++i) x[i] = {float(i % 7) - 3.0f, float(i % 5) * 0.25f};
  return x;
}

// A Plan or a FastPlan of `n` points, as `make` (NewPlan, NewFastPlan) gives it.
template <auto make>
void BenchPlan(benchmark::State& state, int n, bool inverse) {
  auto plan = make(n);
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

// The level stays forced while the plan runs, so whatever it consults then
// sees the same features.
void BenchForcedFastPlan(benchmark::State& state, quandra::registry::SIMDLevel level, int n, bool inverse) {
  quandra::cpu::ScopedForcedFeatures forced(level);
  BenchPlan<quandra::NewFastPlan>(state, n, inverse);
}

template <class C>
void BenchRadix4(benchmark::State& state, quandra::amd64::Member<C> m, bool inverse, bool model) {
  using namespace quandra::amd64;
  using R = quandra::Real<C>;
  const size_t n = m.n;
  const bool radix2_128 = m.level == Level::kSse2 && n == 128;
  const auto perm = ModelPermutation(n, radix2_128);
  const Arith arith = MemberArith(m.level, n, sizeof(R) == 4);
  const auto tw = Twiddle<C>(n);
  std::vector<C> x(n), y(n), scratch(n);
  for (size_t i = 0; i < n; ++i) x[i] = C{R(i % 7) - 3, R(i % 5) * R(0.25)};
  for (auto _ : state) {
    // Forward from x into y; inverse in place on y.
    std::span<const C> src = inverse ? std::span<const C>(y) : std::span<const C>(x);
    if (model) RunModel<C>(arith, n, perm, radix2_128, y, src, tw, scratch, inverse);
    else (inverse ? m.inverse : m.forward)(y, src, tw, scratch);
    benchmark::DoNotOptimize(y.data());
  }
}

template <class C>
void RegisterRadix4() {
  for (const auto& m : quandra::amd64::Members<C>()) {
    if (!quandra::amd64::Runs(m.level)) continue;
    for (bool inverse : {false, true}) {
      for (bool model : {false, true}) {
        const std::string name = "radix4/" + m.name + (inverse ? "/inverse/" : "/forward/") + (model ? "model" : "vector");
        benchmark::RegisterBenchmark(name.c_str(), BenchRadix4<C>, m, inverse, model);
      }
    }
  }
}

template <class C>
void BenchGeneric(benchmark::State& state, quandra::amd64::GenericMember<C> m, size_t n, bool inverse, bool model) {
  using R = quandra::Real<C>;
  const auto tw = quandra::amd64::Twiddle<C>(n);
  const auto perm = quandra::amd64::BitReversalOf(n);
  std::vector<C> x(n), y(n), scratch(n);
  for (size_t i = 0; i < n; ++i) x[i] = C{R(i % 7) - 3, R(i % 5) * R(0.25)};
  for (auto _ : state) {
    std::span<const C> src = inverse ? std::span<const C>(y) : std::span<const C>(x);
    (model ? m.model : m.call)(inverse, y, src, tw, scratch, perm);
    benchmark::DoNotOptimize(y.data());
  }
}

template <class C>
void RegisterGeneric(const std::vector<quandra::amd64::GenericMember<C>>& members) {
  for (const auto& m : members) {
    if (!quandra::amd64::Runs(m.level)) continue;
    for (size_t n : {256, 1024, 4096}) {
      if (!m.accepts(n)) continue;
      for (bool inverse : {false, true}) {
        for (bool model : {false, true}) {
          const std::string name = "generic/" + m.name + "/" + std::to_string(n) +
                                   (inverse ? "/inverse/" : "/forward/") + (model ? "model" : "vector");
          benchmark::RegisterBenchmark(name.c_str(), BenchGeneric<C>, m, n, inverse, model);
        }
      }
    }
  }
}

template <class C>
std::vector<C> SignalOf(int n) {
  std::vector<C> x(n);
  for (int i = 0; i < n; ++i) x[i] = {static_cast<decltype(C::re)>(i % 7) - 3, static_cast<decltype(C::re)>(i % 5) / 4};
  return x;
}

template <class C>
std::vector<C> TwiddleOf(int n) {
  std::vector<C> t(n);
  for (int k = 0; k < n; ++k) {
    const double a = -2.0 * 3.141592653589793 * k / n;
    t[k] = {static_cast<decltype(C::re)>(std::cos(a)), static_cast<decltype(C::re)>(std::sin(a))};
  }
  return t;
}

template <class C>
void BenchCodelet(benchmark::State& state, int n, quandra::CodeletFunc<C> fn) {
  const std::vector<C> x = SignalOf<C>(n), tw = TwiddleOf<C>(n);
  std::vector<C> y(n), scratch(n);
  for (auto _ : state) {
    fn(y, x, tw, scratch);
    benchmark::DoNotOptimize(y.data());
  }
}

// The feature set of --force, if any.
const quandra::cpu::Features* forced_features = nullptr;

// The plan of the size on this CPU, whatever --force says.
template <class C>
void BenchNativePlan(benchmark::State& state, int n) {
  quandra::cpu::ForceFeaturesForTesting(nullptr);
  auto plan = quandra::NewPlanT<C>(n);
  quandra::cpu::ForceFeaturesForTesting(forced_features);
  if (!plan.ok()) {
    state.SkipWithError(plan.error().Text().c_str());
    return;
  }
  const std::vector<C> x = SignalOf<C>(n);
  std::vector<C> y(n);
  for (auto _ : state) {
    (void)(*plan)->Forward(y, x);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetLabel((*plan)->String());
}

// Collects each benchmark's fastest repetition (run with
// --benchmark_repetitions and --benchmark_enable_random_interleaving for
// alternating rounds) and prints quandra/FFTW ratios after the table.
class RatioReporter : public bench::RowTimesReporter {
 public:
  // Per codelet: vector and model times, and the native plan of its size.
  void PrintCodelets(const std::vector<std::pair<std::string, std::string>>& rows) const {
    std::printf("\n%-24s %-10s %10s %10s %8s %10s %12s\n", "codelet", "precision", "vector ns", "model ns",
                "speedup", "plan ns", "vector/plan");
    for (const auto& [name, precision] : rows) {
      const auto v = times_.find("codelet/" + precision + "/" + name + "/vector");
      const auto m = times_.find("codelet/" + precision + "/" + name + "/model");
      if (v == times_.end() || m == times_.end()) continue;
      const auto p = times_.find(PlanName(precision, name));
      const double plan = p == times_.end() ? 0 : p->second;
      std::printf("%-24s %-10s %10.1f %10.1f %8.2f %10.1f %12.2f\n", name.c_str(), precision.c_str(), v->second,
                  m->second, m->second / v->second, plan, plan > 0 ? v->second / plan : 0.0);
    }
  }
  static std::string PlanName(const std::string& precision, const std::string& codelet) {
    const size_t at = codelet.find("Size") + 4;
    return "nativeplan/" + precision + "/" + std::to_string(std::atoi(codelet.c_str() + at));
  }
 private:
  // With --benchmark_repetitions, the fastest repetition of each row.
  void Keep(const Run& r, double ns) override {
    if (r.run_type != Run::RT_Iteration) return;
    const std::string name = r.run_name.str();
    const auto it = times_.find(name);
    if (it == times_.end() || ns < it->second) times_[name] = ns;
  }
};


template <class C>
void RegisterCodelets(const std::vector<bench::ModelledKernel<C>>& kernels, const char* precision,
                      std::vector<std::pair<std::string, std::string>>& rows, std::map<std::string, bool>& plans) {
  for (const auto& k : kernels) {
    const std::string base = std::string("codelet/") + precision + "/" + k.name;
    benchmark::RegisterBenchmark((base + "/vector").c_str(), BenchCodelet<C>, k.n, k.vector);
    benchmark::RegisterBenchmark((base + "/model").c_str(), BenchCodelet<C>, k.n, k.model);
    rows.emplace_back(k.name, precision);
    const std::string plan = RatioReporter::PlanName(precision, k.name);
    if (!plans[plan]) {
      plans[plan] = true;
      benchmark::RegisterBenchmark(plan.c_str(), BenchNativePlan<C>, k.n);
    }
  }
}

// FFTW's plan of one precision.
template <class C>
struct Fftw;
template <>
struct Fftw<quandra::Complex64> {
  fftwf_complex *in, *out;
  fftwf_plan plan;
  Fftw(int n, bool inverse)
      : in(fftwf_alloc_complex(n)), out(fftwf_alloc_complex(n)),
        plan(fftwf_plan_dft_1d(n, in, out, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE)) {}
  ~Fftw() {
    fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  void Run() { fftwf_execute(plan); }
  float* Input() { return in[0]; }
};
template <>
struct Fftw<quandra::Complex128> {
  fftw_complex *in, *out;
  fftw_plan plan;
  Fftw(int n, bool inverse)
      : in(fftw_alloc_complex(n)), out(fftw_alloc_complex(n)),
        plan(fftw_plan_dft_1d(n, in, out, inverse ? FFTW_BACKWARD : FFTW_FORWARD, FFTW_MEASURE)) {}
  ~Fftw() {
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
  void Run() { fftw_execute(plan); }
  double* Input() { return in[0]; }
};

struct RatioRow {
  double plan_min = 0, plan_median = 0, fast_min = 0, fast_median = 0;  // 0: no such plan
  std::string plan_name, fast_name;
};

// One size, precision and direction: FFTW, Plan and FastPlan in the same
// rounds, each round's order turned by one.
// n elements at a 64-byte boundary, as FFTW aligns its own arrays.
template <class C>
struct AlignedArray {
  explicit AlignedArray(int n)
      : data(static_cast<C*>(std::aligned_alloc(64, (sizeof(C) * static_cast<size_t>(n) + 63) / 64 * 64))), n(n) {
    std::fill_n(data, n, C{});
  }
  ~AlignedArray() { std::free(data); }
  operator std::span<C>() const { return {data, static_cast<size_t>(n)}; }
  operator std::span<const C>() const { return {data, static_cast<size_t>(n)}; }
  C* data;
  int n;
};

template <class C>
RatioRow MeasureRow(int n, bool inverse, int rounds) {
  Fftw<C> fftw(n, inverse);
  const std::vector<C> signal = SignalOf<C>(n);
  AlignedArray<C> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) {
    x.data[i] = signal[i];
    fftw.Input()[2 * i] = signal[i].re;
    fftw.Input()[2 * i + 1] = signal[i].im;
  }
  auto plan = quandra::NewPlanT<C>(n);
  auto fast = quandra::NewFastPlanT<C>(n);
  std::vector<bench::Contender> runs = {{"fftw", [&] { fftw.Run(); }}};
  int plan_at = -1, fast_at = -1;
  RatioRow row;
  if (plan.ok()) {
    plan_at = static_cast<int>(runs.size());
    row.plan_name = (*plan)->Algorithm();
    runs.push_back({"plan", [&] { (void)(inverse ? (*plan)->Inverse(y, x) : (*plan)->Forward(y, x)); }});
  }
  if (fast.ok()) {
    fast_at = static_cast<int>(runs.size());
    const std::string s = (*fast)->String();
    row.fast_name = s.substr(s.find(", ") + 2, s.size() - s.find(", ") - 3);
    runs.push_back({"fastplan", [&] { inverse ? (*fast)->Inverse(z, x) : (*fast)->Forward(z, x); }});
  }
  // Calls per timing: about 20 microseconds of FFTW's.
  int calls = 1;
  auto fftwPerCall = [&](int k) { return bench::RunRounds({runs[0]}, {.rounds = 1, .blocks = k}).Min(0); };
  while (calls < (1 << 20) && fftwPerCall(calls) * calls < 20000) calls *= 2;
  const bench::RoundTimes t = bench::RunRounds(runs, {.rounds = rounds, .blocks = calls});
  auto fill = [&](int at, double& min, double& median) {
    if (at < 0) return;
    min = t.Min(static_cast<size_t>(at)) / t.Min(0);
    median = t.MedianRatio(static_cast<size_t>(at), 0);
  };
  fill(plan_at, row.plan_min, row.plan_median);
  fill(fast_at, row.fast_min, row.fast_median);
  return row;
}

std::string RatioText(double v) {
  if (v <= 0) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

template <class C>
void PrintRatioTable(const char* precision, int rounds, const std::vector<int>& sizes) {
  std::printf("\n%s precision, ours / FFTW_MEASURE, %d rounds: min ratio (fastest rounds), median ratio\n",
              precision, rounds);
  std::printf("%-7s %-8s %9s %9s %9s %9s  %s\n", "n", "dir", "Plan min", "Plan med", "Fast min", "Fast med",
              "algorithm (Plan / FastPlan)");
  for (int n : sizes) {
    for (bool inverse : {false, true}) {
      const RatioRow row = MeasureRow<C>(n, inverse, rounds);
      std::printf("%-7d %-8s %9s %9s %9s %9s  %s / %s\n", n, inverse ? "inverse" : "forward",
                  RatioText(row.plan_min).c_str(), RatioText(row.plan_median).c_str(),
                  RatioText(row.fast_min).c_str(), RatioText(row.fast_median).c_str(), row.plan_name.c_str(),
                  row.fast_name.empty() ? "-" : row.fast_name.c_str());
      std::fflush(stdout);
    }
  }
}

std::optional<quandra::registry::SIMDLevel> ParseLevel(const char* s) {
  if (std::strcmp(s, "generic") == 0) return quandra::registry::SIMDLevel::None;
  if (std::strcmp(s, "sse2") == 0) return quandra::registry::SIMDLevel::SSE2;
  if (std::strcmp(s, "sse3") == 0) return quandra::registry::SIMDLevel::SSE3;
  if (std::strcmp(s, "avx2") == 0) return quandra::registry::SIMDLevel::AVX2;
  if (std::strcmp(s, "avx512") == 0) return quandra::registry::SIMDLevel::AVX512;
  return std::nullopt;
}


// Takes the flag `name` (and its value, when `value` is given) out of argv.
bool TakeFlag(int& argc, char** argv, const char* name, const char** value) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) != 0) continue;
    const int width = value != nullptr ? 2 : 1;
    if (i + width > argc) return false;
    if (value != nullptr) *value = argv[i + 1];
    for (int j = i; j + width < argc; ++j) argv[j] = argv[j + width];
    argc -= width;
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  quandra::RunStartup();
  std::optional<quandra::registry::SIMDLevel> force;
  const char* level_text = nullptr;
  if (TakeFlag(argc, argv, "--force", &level_text)) {
    force = ParseLevel(level_text);
    if (!force) {
      std::fprintf(stderr, "fft_bench: --force generic|sse2|sse3|avx2|avx512\n");
      return 2;
    }
  }
  const char* rounds_text = nullptr;
  const int rounds = TakeFlag(argc, argv, "--rounds", &rounds_text) ? std::max(1, std::atoi(rounds_text)) : 41;
  const bool ratios_only = TakeFlag(argc, argv, "--ratios-only", nullptr);
  // Plans are made inside the runs: the forced set stays for the whole run.
  const quandra::cpu::Features forced = force ? quandra::cpu::FeaturesForLevel(*force) : quandra::cpu::Features{};
  if (force) forced_features = &forced;
  quandra::cpu::ForceFeaturesForTesting(forced_features);
  std::vector<int> sizes(std::begin(kSizes), std::end(kSizes));
  const char* sizes_text = nullptr;
  if (TakeFlag(argc, argv, "--sizes", &sizes_text)) {
    sizes.clear();
    for (const char* p = sizes_text; *p != 0;) {
      char* end = nullptr;
      const long n = std::strtol(p, &end, 10);
      if (end == p || n < 1) break;
      sizes.push_back(static_cast<int>(n));
      p = *end == ',' ? end + 1 : end;
    }
  }
  const char* precision = "both";
  TakeFlag(argc, argv, "--precision", &precision);
  if (std::strcmp(precision, "double") != 0) PrintRatioTable<quandra::Complex64>("single", rounds, sizes);
  if (std::strcmp(precision, "single") != 0) PrintRatioTable<quandra::Complex128>("double", rounds, sizes);
  if (ratios_only) return 0;
  std::vector<std::pair<std::string, std::string>> codelets;
  std::map<std::string, bool> plans;
  if (__builtin_cpu_supports("sse3")) RegisterCodelets(bench::Sse3SingleModels(), "single", codelets, plans);
  RegisterCodelets(bench::Sse2SingleModels(), "single", codelets, plans);
  RegisterCodelets(bench::Sse2DoubleModels(), "double", codelets, plans);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
    RegisterCodelets(bench::Avx2SingleModels(), "single", codelets, plans);
    RegisterCodelets(bench::Avx2DoubleModels(), "double", codelets, plans);
  }
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("fma")) {
    RegisterCodelets(bench::Avx512DoubleModels(), "double", codelets, plans);
  }
  const std::pair<const char*, quandra::registry::SIMDLevel> levels[] = {
      {"sse2", quandra::registry::SIMDLevel::SSE2},
      {"sse3", quandra::registry::SIMDLevel::SSE3},
      {"avx2", quandra::registry::SIMDLevel::AVX2},
      {"avx512", quandra::registry::SIMDLevel::AVX512}};
  for (const auto& [level_name, level] : levels) {
    for (int n : {128, 256, 1024}) {
      for (bool inverse : {false, true}) {
        const std::string name = std::string("fastplan@") + level_name + (inverse ? "/inverse/" : "/forward/") +
                                 std::to_string(n);
        benchmark::RegisterBenchmark(name.c_str(), BenchForcedFastPlan, level, n, inverse);
      }
    }
  }
  RegisterRadix4<quandra::Complex64>();
  RegisterRadix4<quandra::Complex128>();
  RegisterGeneric(quandra::amd64::GenericSingles());
  RegisterGeneric(quandra::amd64::GenericDoubles());
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintCodelets(codelets);
  benchmark::Shutdown();
  return 0;
}
