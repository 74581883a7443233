// The planner: how a transform of length n should be done, decided without
// running anything. Its answer, a PlanEstimate, names either a registered
// codelet pair (possibly one a wisdom store remembered) or an algorithm
// family for the execution engine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace quandra::planner {

using registry::KernelStrategy;

inline constexpr int64_t ditAutoThreshold = 1024;
inline constexpr int64_t maxExactLength = int64_t{1} << 61;
inline constexpr uint8_t PrecisionComplex64 = 0;
inline constexpr uint8_t PrecisionComplex128 = 1;
inline constexpr uint64_t featSSE2 = 1, featSSE3 = 2, featAVX2 = 4, featAVX512 = 8, featNEON = 16;

template <class C>
struct PlanEstimate {
  CodeletFunc<C> ForwardCodelet = nullptr;
  CodeletFunc<C> InverseCodelet = nullptr;
  // A codelet signature, "forward/inverse" for two codelets, or a strategy name.
  std::string Algorithm;
  std::string ForwardAlgorithm;
  std::string InverseAlgorithm;
  KernelStrategy Strategy = registry::KernelAuto;
  registry::TwiddleSizeFunc ForwardTwiddleSize = nullptr;
  registry::PrepareTwiddleFunc<C> ForwardPrepareTwiddle = nullptr;
  registry::TwiddleSizeFunc InverseTwiddleSize = nullptr;
  registry::PrepareTwiddleFunc<C> InversePrepareTwiddle = nullptr;
};

// A store of remembered planning choices (algorithm names by size,
// precision and CPU feature mask). A store that can also key by CPU model
// derives from MicroarchitectureWisdomStore; the planner asks that form
// when it is offered.
class WisdomStore {
 public:
  virtual ~WisdomStore() = default;
  virtual std::optional<std::string> LookupWisdom(int size, uint8_t precision, uint64_t cpuFeatures) const = 0;
};

class MicroarchitectureWisdomStore : public WisdomStore {
 public:
  virtual std::optional<std::string> LookupWisdomForCPU(int size, uint8_t precision, uint64_t cpuFeatures,
                                                        const std::string& cpuIdentifier) const = 0;
};

// The strategy for n given a requested default (see the .cc for the rules).
KernelStrategy ResolveKernelStrategyWithDefault(int64_t n, KernelStrategy d);
inline KernelStrategy ResolveKernelStrategy(int64_t n) { return ResolveKernelStrategyWithDefault(n, registry::KernelAuto); }

// n has only the factors 2, 3, 5, 7, 11 and the mixed-radix engine beats
// Bluestein for it.
bool MixedRadixEligible(int64_t n);
bool MixedRadix7And11Wins(int64_t n);

// The estimate for length n (0 < n; callers validate). `wisdom` may be null.
template <class C>
PlanEstimate<C> EstimatePlan(int64_t n, const WisdomStore* wisdom, KernelStrategy forced,
                             const cpu::Features& features);

// The estimate that runs a registered codelet pair as it stands.
template <class C>
PlanEstimate<C> EstimateFromEntry(const registry::CodeletEntry<C>& e);

struct DirectionalSplit {
  std::string forward;
  std::string inverse;
  bool split = false;
};
// At the first "/": forward before, inverse after; not split when there is
// none or it stands first or last.
DirectionalSplit SplitDirectionalAlgorithm(std::string_view text);
// The forward name when both are equal, else "forward/inverse".
std::string DirectionalAlgorithm(std::string_view forward, std::string_view inverse);

// "dit_fallback", "stockham", ...; "unknown" for a strategy without a name.
const char* StrategyToAlgorithmName(KernelStrategy strategy);
std::optional<KernelStrategy> AlgorithmNameToStrategy(std::string_view name);

uint64_t CPUFeatureMask(bool sse2, bool sse3, bool avx2, bool avx512, bool neon);

// Start-up step: builds the strategy-name tables.
void InitStrategyNames();

}  // namespace quandra::planner
