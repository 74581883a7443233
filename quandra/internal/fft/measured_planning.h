// Measured planning: a plan's algorithm chosen by timing. For a length it
// lists candidates (whole-transform strategies first, then the registered
// codelets of the length), times each one's forward and inverse transform on
// this CPU with the calibrated cycle counter, takes the fastest of each
// direction and records the choice with a wisdom recorder when one is given.
//
// Timing runs on the calling thread, starts no threads and allocates its own
// buffers per candidate and direction: warm-up + iters·trials transforms
// each (155, 355 and 910 in the measure, patient and exhaustive modes, the
// caller's PlannerMode of plan_options.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/planner/planner.h"
#include "quandra/internal/planner/wisdom.h"
#include "quandra/internal/registry/registry.h"
#include "quandra/plan_options.h"

namespace quandra::fft {

// Where a measured choice is recorded. A recorder that also derives from
// planner::MicroarchitectureWisdomStore receives entries keyed by CPU model.
class WisdomRecorder {
 public:
  virtual ~WisdomRecorder() = default;
  virtual std::optional<std::string> LookupWisdom(int size, uint8_t precision, uint64_t cpuFeatures) const = 0;
  virtual void Store(const planner::WisdomEntry& entry) = 0;
};

struct measureConfig {
  int64_t warmup = 0, iters = 0, trials = 0;
  friend bool operator==(const measureConfig&, const measureConfig&) = default;
};
// 1: 5/30/5, 2: 5/50/7, 3: 10/100/9, any other mode 3/30/5.
measureConfig getMeasureConfig(PlannerMode mode);

template <class C>
struct measureCandidate {
  const registry::CodeletEntry<C>* entry = nullptr;  // none for a strategy candidate
  std::string algorithm;                             // strategy name or codelet signature
  registry::KernelStrategy strategy = registry::KernelAuto;
};

// The estimate for plan construction.
template <class C>
planner::PlanEstimate<C> MeasureAndSelect(int64_t n, const cpu::Features& features, PlannerMode mode,
                                          WisdomRecorder* wisdom, registry::KernelStrategy forced);

// Nanoseconds that one candidate took for iters transforms in one direction
// (0: it declined).
template <class C>
using CandidateTimer = std::function<int64_t(const measureCandidate<C>& candidate, bool inverse)>;
// MeasureAndSelect with the timing of a candidate supplied by the caller
// (tests make the winners deterministic with it).
template <class C>
planner::PlanEstimate<C> measureAndSelectWith(int64_t n, const cpu::Features& features, PlannerMode mode,
                                              WisdomRecorder* wisdom, registry::KernelStrategy forced,
                                              const CandidateTimer<C>& timer);

// Powers of two: DIT and Stockham, plus six-step, split-radix and four-step
// in the patient and exhaustive modes; other lengths mixed radix when
// eligible, else Bluestein.
std::vector<registry::KernelStrategy> selectStrategiesToTest(PlannerMode mode, int64_t n);
template <class C>
std::vector<measureCandidate<C>> measureCandidates(PlannerMode mode, int64_t n, const cpu::Features& features,
                                                   std::span<const registry::KernelStrategy> strategies);
// The patient and exhaustive modes take every entry of the size that the CPU
// runs and that is not hidden, in registry order; the others the Lookup winner.
// Faults when the element type's registry is missing (before start-up).
template <class C>
std::vector<const registry::CodeletEntry<C>*> codeletCandidates(PlannerMode mode, int64_t n,
                                                                const cpu::Features& features);
template <class C>
int64_t benchmarkCandidateDirection(int64_t n, const cpu::Features& features, const measureCandidate<C>& candidate,
                                    const measureConfig& config, bool inverse);
// The lower median; sorts the samples. At least one sample.
int64_t medianInt64(std::span<int64_t> samples);
// The untimed estimate for one strategy.
template <class C>
planner::PlanEstimate<C> estimateWithStrategy(int64_t n, const cpu::Features& features,
                                              registry::KernelStrategy strategy);
template <class C>
void recordToWisdom(int64_t n, const cpu::Features& features, WisdomRecorder* wisdom, const std::string& algorithm);

}  // namespace quandra::fft
