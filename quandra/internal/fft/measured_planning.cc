/*
 * Picks the algorithm for a transform length by timing candidates on the running machine.
 * Strategies and registered codelets are gathered into one list, each is timed forward and
 * inverse, and the fastest pair of one strategy becomes the plan estimate and is recorded as
 * wisdom. A forced strategy or a lone candidate skips the timing and the recording. The timer is
 * passed in as a callable, so the selection logic can run without the real benchmark.
 */
#include "quandra/internal/fft/measured_planning.h"

#include <malloc.h>

#include <algorithm>

#include "internal/base/error.h"
#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fft/selection.h"

namespace quandra::fft {

namespace {

using registry::CodeletEntry;

// The registry takes sizes as int, so this must hold before each narrowing cast of n.
bool fitsInt(int64_t n) { return n > 0 && n <= INT32_MAX; }

template <class C>
const CodeletEntry<C>* lookupWinner(int64_t n, const Features& features) {
  const auto* reg = registry::GetRegistry<C>();
  if (!reg || !fitsInt(n)) return nullptr;
  return reg->Lookup(static_cast<int>(n), features);
}

// The kernel a candidate runs and the table it takes: a codelet with its
// prepared table (owned by `prepared`) or the plain one; a strategy through
// the engine's kernels for it.
template <class C>
struct candidateKernel {
  Kernel<C> kernel;
  // A view into either the caller's plain table or prepared below; whichever it is must stay alive
  // while the kernel runs.
  std::span<const C> table;
  memory::AlignedBuffer<C> prepared;
};

template <class C>
candidateKernel<C> candidateTransform(int64_t n, const Features& features, const measureCandidate<C>& cand,
                                      std::span<const C> twiddle, bool inverse) {
  candidateKernel<C> k;
  k.table = twiddle;
  if (const CodeletEntry<C>* e = cand.entry) {
    k.kernel = inverse ? e->Inverse : e->Forward;
    // A codelet missing either hook counts as size 0 and runs on the plain table. Otherwise its
    // own table is built for the requested direction.
    const int size = e->TwiddleSize != nullptr && e->PrepareTwiddle != nullptr ? e->TwiddleSize(static_cast<int>(n)) : 0;
    if (size > 0) {
      k.prepared = AlignedOf<C>(size);
      e->PrepareTwiddle(static_cast<int>(n), inverse, k.prepared.span());
      k.table = k.prepared.span();
    }
    return k;
  }
  Kernels<C> pair = SelectKernelsWithStrategy<C>(features, cand.strategy);
  k.kernel = inverse ? std::move(pair.Inverse) : std::move(pair.Forward);
  return k;
}

// Unreferenced heap memory goes back to the system before each timed trial,
// so one candidate's garbage does not shape the next one's timing.
void reclaimMemory() { (void)malloc_trim(0); }

}  // namespace

// No count gets smaller from measure to patient to exhaustive. The selection divides by iters from
// this same function, so a timer must run that many transforms per sample.
measureConfig getMeasureConfig(PlannerMode mode) {
  switch (mode) {
    case PlannerMeasure: return {5, 30, 5};
    case PlannerPatient: return {5, 50, 7};
    case PlannerExhaustive: return {10, 100, 9};
    default: return {3, 30, 5};
  }
}

// Sorts the caller's samples in place and needs at least one. An even count gives the lower middle
// value: for four samples, index (4 - 1) / 2 = 1.
int64_t medianInt64(std::span<int64_t> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[(samples.size() - 1) / 2];
}

// Never empty, which the single-candidate shortcut relies on when it reads the first strategy.
// Lengths that are not powers of two have just one strategy, so only codelets can compete with it.
std::vector<registry::KernelStrategy> selectStrategiesToTest(PlannerMode mode, int64_t n) {
  if (n < 1 || !IsPowerOf2(n)) return {planner::MixedRadixEligible(n) ? KernelMixedRadix : KernelBluestein};
  if (mode == PlannerPatient || mode == PlannerExhaustive) {
    return {KernelDIT, KernelStockham, KernelSixStep, KernelSplitRadix, KernelFourStep};
  }
  return {KernelDIT, KernelStockham};
}

template <class C>
std::vector<const CodeletEntry<C>*> codeletCandidates(PlannerMode mode, int64_t n, const Features& features) {
  std::vector<const CodeletEntry<C>*> out;
  const auto* reg = registry::GetRegistry<C>();
  // Measuring without the library's codelets would time the strategies
  // alone and record a wrong winner.
  if (!reg) {
    base::Panic(std::is_same_v<C, Complex64> ? "quandra: internal consistency error (Registry64)"
                                             : "quandra: internal consistency error (Registry128)");
  }
  if (!fitsInt(n)) return out;
  // The thorough modes time each codelet this CPU can run, leaving out negative priorities; the
  // other modes time only the registry's own pick.
  if (mode == PlannerPatient || mode == PlannerExhaustive) {
    for (const CodeletEntry<C>* e : reg->GetAllForSize(static_cast<int>(n))) {
      if (e->Priority >= 0 && registry::CPUSupports(features, e->SIMDLevel)) out.push_back(e);
    }
    return out;
  }
  if (const CodeletEntry<C>* e = reg->Lookup(static_cast<int>(n), features)) out.push_back(e);
  return out;
}

template <class C>
std::vector<measureCandidate<C>> measureCandidates(PlannerMode mode, int64_t n, const Features& features,
                                                   std::span<const registry::KernelStrategy> strategies) {
  std::vector<measureCandidate<C>> out;
  // Strategies come before codelets, and the selection replaces its best only on a strictly
  // smaller time, so a tie goes to the strategy.
  for (registry::KernelStrategy s : strategies) out.push_back({nullptr, planner::StrategyToAlgorithmName(s), s});
  for (const CodeletEntry<C>* e : codeletCandidates<C>(mode, n, features)) {
    out.push_back({e, e->Signature, e->Algorithm});
  }
  return out;
}

// Returns the median time in nanoseconds of one sample, meaning config.iters transforms and not a
// single one. Zero is reserved for a kernel that refused the input.
template <class C>
int64_t benchmarkCandidateDirection(int64_t n, const Features& features, const measureCandidate<C>& cand,
                                    const measureConfig& config, bool inverse) {
  memory::AlignedBuffer<C> src = AlignedOf<C>(n), dst = AlignedOf<C>(n), scratch = AlignedOf<C>(n);
  const std::vector<C> twiddle = TwiddleFactors<C>(n);
  for (int64_t k = 0; k < n; ++k) {
    src.data()[k] = C{static_cast<Real<C>>(static_cast<double>(k % 16) / 16.0),
                      static_cast<Real<C>>(static_cast<double>((k + 1) % 16) / 16.0)};
  }
  const candidateKernel<C> k = candidateTransform<C>(n, features, cand, twiddle, inverse);
  const std::span<const C> in(src.data(), src.size());
  // A refusal is noticed only here, since the timed loop ignores the result; without a warmup run,
  // a refusing kernel would look very fast.
  for (int64_t i = 0; i < config.warmup; ++i) {
    if (!k.kernel(dst.span(), in, k.table, scratch.span())) return 0;
  }
  std::vector<int64_t> samples(static_cast<size_t>(std::max<int64_t>(config.trials, 1)));
  for (int64_t& sample : samples) {
    reclaimMemory();
    const uint64_t start = cpu::ReadCycleCounter();
    for (int64_t i = 0; i < config.iters; ++i) (void)k.kernel(dst.span(), in, k.table, scratch.span());
    // Clamped to 1 so that a reading too short for the counter is not taken for the zero that
    // marks a refusal.
    sample = std::max<int64_t>(cpu::CyclesToNanoseconds(static_cast<int64_t>(cpu::CyclesSince(start))), 1);
  }
  return medianInt64(samples);
}

template <class C>
planner::PlanEstimate<C> estimateWithStrategy(int64_t n, const Features& features, registry::KernelStrategy strategy) {
  const CodeletEntry<C>* e = lookupWinner<C>(n, features);
  // The registry's pick serves only when the strategy is open or matches its own. If Stockham is
  // requested and the pick is a DIT codelet, the estimate below names a strategy and carries no
  // codelet.
  if (e && (strategy == KernelAuto || strategy == e->Algorithm)) return planner::EstimateFromEntry(*e);
  // Only Bluestein's convolution serves a length that is neither a power of
  // two nor made of the engine's radices; no requested strategy changes that.
  const registry::KernelStrategy s =
      n >= 1 && !IsPowerOf2(n) && !planner::MixedRadixEligible(n) ? KernelBluestein
                                                                   : ResolveKernelStrategyWithDefault(n, strategy);
  planner::PlanEstimate<C> est;
  est.Strategy = s;
  est.Algorithm = est.ForwardAlgorithm = est.InverseAlgorithm = planner::StrategyToAlgorithmName(s);
  return est;
}

template <class C>
void recordToWisdom(int64_t n, const Features& features, WisdomRecorder* wisdom, const std::string& algorithm) {
  if (!wisdom) return;
  planner::WisdomEntry entry;
  entry.Key.Size = n;
  entry.Key.Precision = std::is_same_v<C, Complex128> ? planner::PrecisionComplex128 : planner::PrecisionComplex64;
  entry.Key.CPUFeatures = planner::CPUFeatureMask(features.HasSSE2, features.HasSSE3, features.HasAVX2,
                                                  features.HasAVX512, features.HasNEON);
  // The CPU identifier enters the key only for a recorder that also implements the
  // microarchitecture interface; for others the field keeps its default.
  if (dynamic_cast<const planner::MicroarchitectureWisdomStore*>(wisdom) != nullptr) {
    entry.Key.CPUIdentifier = cpu::WisdomCPUIdentifier(features);
  }
  entry.Algorithm = algorithm;
  entry.Timestamp = std::chrono::system_clock::now();
  wisdom->Store(entry);
}

template <class C>
planner::PlanEstimate<C> measureAndSelectWith(int64_t n, const Features& features, PlannerMode mode,
                                              WisdomRecorder* wisdom, registry::KernelStrategy forced,
                                              const CandidateTimer<C>& timer) {
  if (forced != KernelAuto) return estimateWithStrategy<C>(n, features, forced);
  const std::vector<registry::KernelStrategy> strategies = selectStrategiesToTest(mode, n);
  const std::vector<measureCandidate<C>> candidates = measureCandidates<C>(mode, n, features, strategies);
  // With one candidate there is nothing to compare, and since strategies are listed first, that
  // candidate is strategies[0].
  if (candidates.size() == 1) return estimateWithStrategy<C>(n, features, strategies[0]);

  const double iters = static_cast<double>(std::max<int64_t>(getMeasureConfig(mode).iters, 1));
  // Both point into candidates, which must not change while they are in use.
  const measureCandidate<C>* fwd = nullptr;
  const measureCandidate<C>* inv = nullptr;
  double fwdBest = 0, invBest = 0;
  for (const measureCandidate<C>& cand : candidates) {
    if (const int64_t t = timer(cand, false); t > 0) {
      // A sample of 3000 ns over 30 iterations counts as 100 ns per transform. The divisor is the
      // same for all candidates, so it does not affect their order.
      const double per = static_cast<double>(t) / iters;
      if (!fwd || per < fwdBest) fwd = &cand, fwdBest = per;
    }
    if (const int64_t t = timer(cand, true); t > 0) {
      const double per = static_cast<double>(t) / iters;
      if (!inv || per < invBest) inv = &cand, invBest = per;
    }
  }
  // No kernel ran forward, so the planner's unmeasured estimate is used and nothing is recorded,
  // even if an inverse was timed.
  if (!fwd) return planner::EstimatePlan<C>(n, nullptr, KernelAuto, features);
  // The two directions must run one algorithm family: the plan builds one
  // executor for both.
  if (!inv || inv->strategy != fwd->strategy) inv = fwd;
  // The directions may still differ within one strategy, such as a DIT codelet forward and the
  // plain DIT kernels inverse, so the name is built from both.
  const std::string algorithm = planner::DirectionalAlgorithm(fwd->algorithm, inv->algorithm);
  recordToWisdom<C>(n, features, wisdom, algorithm);

  planner::PlanEstimate<C> est;
  est.Algorithm = algorithm;
  est.ForwardAlgorithm = fwd->algorithm;
  est.InverseAlgorithm = inv->algorithm;
  est.Strategy = fwd->strategy;
  // A winning strategy has no entry, and its codelet fields stay at their defaults. For a codelet,
  // the table hooks must come from the same entry, because it was timed with the table they
  // prepare.
  if (fwd->entry) {
    est.ForwardCodelet = fwd->entry->Forward;
    est.ForwardTwiddleSize = fwd->entry->TwiddleSize;
    est.ForwardPrepareTwiddle = fwd->entry->PrepareTwiddle;
  }
  if (inv->entry) {
    est.InverseCodelet = inv->entry->Inverse;
    est.InverseTwiddleSize = inv->entry->TwiddleSize;
    est.InversePrepareTwiddle = inv->entry->PrepareTwiddle;
  }
  return est;
}

template <class C>
planner::PlanEstimate<C> MeasureAndSelect(int64_t n, const Features& features, PlannerMode mode,
                                          WisdomRecorder* wisdom, registry::KernelStrategy forced) {
  const measureConfig config = getMeasureConfig(mode);
  return measureAndSelectWith<C>(n, features, mode, wisdom, forced, [&](const measureCandidate<C>& c, bool inverse) {
    return benchmarkCandidateDirection<C>(n, features, c, config, inverse);
  });
}

// The template bodies live in this source file, so other files can link only against the instances
// listed here; a new template used elsewhere needs its own line.
#define QUANDRA_MEASURE_INSTANTIATE(C)                                                                              \
  template planner::PlanEstimate<C> MeasureAndSelect<C>(int64_t, const Features&, PlannerMode, WisdomRecorder*,     \
                                                        registry::KernelStrategy);                                  \
  template planner::PlanEstimate<C> measureAndSelectWith<C>(int64_t, const Features&, PlannerMode, WisdomRecorder*, \
                                                            registry::KernelStrategy, const CandidateTimer<C>&);    \
  template std::vector<measureCandidate<C>> measureCandidates<C>(PlannerMode, int64_t, const Features&,             \
                                                                 std::span<const registry::KernelStrategy>);        \
  template std::vector<const CodeletEntry<C>*> codeletCandidates<C>(PlannerMode, int64_t, const Features&);         \
  template int64_t benchmarkCandidateDirection<C>(int64_t, const Features&, const measureCandidate<C>&,             \
                                                  const measureConfig&, bool);                                      \
  template planner::PlanEstimate<C> estimateWithStrategy<C>(int64_t, const Features&, registry::KernelStrategy);    \
  template void recordToWisdom<C>(int64_t, const Features&, WisdomRecorder*, const std::string&);

QUANDRA_MEASURE_INSTANTIATE(Complex64)
QUANDRA_MEASURE_INSTANTIATE(Complex128)

}  // namespace quandra::fft
