/*
 * Decides how a transform of length n will run, answering either codelets bound from the registry
 * or a bare strategy. EstimatePlan drives it: lengths that are neither a power of two nor eligible
 * for mixed radix go straight to Bluestein, then stored wisdom is tried, then the registry, then
 * the strategy resolved from n. Wisdom text may name one algorithm or a forward/inverse pair, and
 * a name is tried as a codelet signature before it is tried as a strategy. The only shared state
 * is the name map that InitStrategyNames builds.
 */
#include "quandra/internal/planner/planner.h"

#include <limits>
#include <map>
#include <mutex>

#include "quandra/internal/math/math.h"

namespace quandra::planner {
namespace {

using registry::CodeletEntry;
using namespace registry::strategies;

struct StrategyName {
  KernelStrategy strategy;
  const char* name;
};

// Read both ways, name to strategy and back, so names and strategies must each stay unique.
// KernelAuto has no row and therefore prints as "unknown".
constexpr StrategyName strategyAlgorithmNames[] = {
    {registry::KernelDIT, "dit_fallback"},     {registry::KernelStockham, "stockham"},
    {registry::KernelSixStep, "sixstep"},      {registry::KernelBluestein, "bluestein"},
    {registry::KernelRecursive, "recursive"},  {registry::KernelSplitRadix, "splitradix"},
    {registry::KernelFourStep, "fourstep"},    {registry::KernelMixedRadix, "mixedradix"},
};

// Name to strategy, built at start-up from the table above.
std::map<std::string, KernelStrategy, std::less<>>* algorithmNameStrategies = nullptr;

KernelStrategy FallbackKernelStrategy(int64_t n) { return n > ditAutoThreshold ? KernelStockham : KernelDIT; }

// KernelAuto as the forced choice means no constraint.
bool FitsForced(KernelStrategy forced, KernelStrategy s) { return forced == KernelAuto || forced == s; }

// The choice for one direction before two are merged. A null codelet means that only a strategy
// was chosen.
template <class C>
struct DirectionBinding {
  CodeletFunc<C> codelet = nullptr;
  std::string algorithm;
  KernelStrategy strategy = KernelAuto;
  registry::TwiddleSizeFunc twiddleSize = nullptr;
  registry::PrepareTwiddleFunc<C> prepareTwiddle = nullptr;
};

template <class C>
PlanEstimate<C> FromStrategy(KernelStrategy s) {
  PlanEstimate<C> est;
  est.Strategy = s;
  est.Algorithm = est.ForwardAlgorithm = est.InverseAlgorithm = StrategyToAlgorithmName(s);
  return est;
}

// The registry and wisdom lookups take an int, so this must hold before n is cast, or a large n
// would be cut to another length.
bool FitsInt(int64_t n) { return n > 0 && n <= std::numeric_limits<int>::max(); }

template <class C>
std::optional<PlanEstimate<C>> TryRegistry(int64_t n, KernelStrategy forced, const cpu::Features& features) {
  auto* reg = registry::GetRegistry<C>();
  if (!reg || !FitsInt(n)) return std::nullopt;
  const CodeletEntry<C>* e = reg->Lookup(static_cast<int>(n), features);
  // When the entry found uses another algorithm than the forced one, it is dropped and no second
  // entry is sought.
  if (!e || (forced != KernelAuto && forced != e->Algorithm)) return std::nullopt;
  return EstimateFromEntry(*e);
}

template <class C>
const CodeletEntry<C>* WisdomEntry(int64_t n, std::string_view name, KernelStrategy forced,
                                   const cpu::Features& features) {
  auto* reg = registry::GetRegistry<C>();
  if (!reg || !FitsInt(n)) return nullptr;
  const CodeletEntry<C>* e = reg->LookupBySignature(static_cast<int>(n), name);
  // LookupBySignature is not given the CPU features, unlike Lookup, so support for the entry's
  // SIMD level has to be tested here.
  if (!e || !registry::CPUSupports(features, e->SIMDLevel) || !FitsForced(forced, e->Algorithm)) return nullptr;
  return e;
}

template <class C>
std::optional<PlanEstimate<C>> BindWisdomCodelet(int64_t n, std::string_view name, KernelStrategy forced,
                                                 const cpu::Features& features) {
  const CodeletEntry<C>* e = WisdomEntry<C>(n, name, forced, features);
  if (!e) return std::nullopt;
  return EstimateFromEntry(*e);
}

template <class C>
std::optional<DirectionBinding<C>> BindWisdomDirection(int64_t n, std::string_view name, KernelStrategy forced,
                                                       bool inverse, const cpu::Features& features) {
  if (const CodeletEntry<C>* e = WisdomEntry<C>(n, name, forced, features)) {
    DirectionBinding<C> b;
    b.codelet = inverse ? e->Inverse : e->Forward;
    b.algorithm = e->Signature;
    b.strategy = e->Algorithm;
    b.twiddleSize = e->TwiddleSize;
    b.prepareTwiddle = e->PrepareTwiddle;
    return b;
  }
  // No codelet matched, so the name is read as a strategy. It is then resolved for n: "sixstep" at
  // n = 32 turns into the fallback, because 32 is not a square, and the algorithm name follows the
  // resolved strategy.
  if (auto s = AlgorithmNameToStrategy(name); s && FitsForced(forced, *s)) {
    DirectionBinding<C> b;
    b.strategy = ResolveKernelStrategyWithDefault(n, *s);
    b.algorithm = StrategyToAlgorithmName(b.strategy);
    return b;
  }
  return std::nullopt;
}

template <class C>
std::optional<PlanEstimate<C>> BindDirectionalWisdom(int64_t n, std::string_view fwdName, std::string_view invName,
                                                     KernelStrategy forced, const cpu::Features& features) {
  auto fwd = BindWisdomDirection<C>(n, fwdName, forced, false, features);
  if (!fwd) return std::nullopt;
  auto inv = BindWisdomDirection<C>(n, invName, forced, true, features);
  // The estimate has a single Strategy field, so a pair whose directions resolve to different
  // strategies can't be expressed and is refused.
  if (!inv || inv->strategy != fwd->strategy) return std::nullopt;
  PlanEstimate<C> est;
  est.ForwardCodelet = fwd->codelet;
  est.InverseCodelet = inv->codelet;
  est.Algorithm = DirectionalAlgorithm(fwd->algorithm, inv->algorithm);
  est.ForwardAlgorithm = fwd->algorithm;
  est.InverseAlgorithm = inv->algorithm;
  est.Strategy = fwd->strategy;
  est.ForwardTwiddleSize = fwd->twiddleSize;
  est.ForwardPrepareTwiddle = fwd->prepareTwiddle;
  est.InverseTwiddleSize = inv->twiddleSize;
  est.InversePrepareTwiddle = inv->prepareTwiddle;
  return est;
}

template <class C>
std::optional<std::string> WisdomAlgorithm(int64_t n, const WisdomStore* wisdom, const cpu::Features& f) {
  if (!wisdom || !FitsInt(n)) return std::nullopt;
  uint8_t precision = std::is_same_v<C, Complex128> ? PrecisionComplex128 : PrecisionComplex64;
  uint64_t mask = CPUFeatureMask(f.HasSSE2, f.HasSSE3, f.HasAVX2, f.HasAVX512, f.HasNEON);
  // A store that keeps records per processor model is also given the CPU identifier; other stores
  // are asked by length, precision and feature mask alone.
  if (auto* micro = dynamic_cast<const MicroarchitectureWisdomStore*>(wisdom)) {
    return micro->LookupWisdomForCPU(static_cast<int>(n), precision, mask, cpu::WisdomCPUIdentifier(f));
  }
  return wisdom->LookupWisdom(static_cast<int>(n), precision, mask);
}

}  // namespace

void InitStrategyNames() {
  // Further calls do nothing. The pointer has no lock, so the first call must finish before other
  // threads look up names.
  if (algorithmNameStrategies) return;
  auto* names = new std::map<std::string, KernelStrategy, std::less<>>();  // kept for the process
  for (const StrategyName& s : strategyAlgorithmNames) names->emplace(s.name, s.strategy);
  // Published only once the map is full, so a lookup that sees the pointer on this thread never
  // finds a partial map.
  algorithmNameStrategies = names;
}

const char* StrategyToAlgorithmName(KernelStrategy strategy) {
  for (const StrategyName& s : strategyAlgorithmNames) {
    if (s.strategy == strategy) return s.name;
  }
  return "unknown";
}

std::optional<KernelStrategy> AlgorithmNameToStrategy(std::string_view name) {
  if (algorithmNameStrategies) {
    // The transparent comparator std::less<> lets a string_view be looked up without building a
    // string.
    auto it = algorithmNameStrategies->find(name);
    if (it == algorithmNameStrategies->end()) return std::nullopt;
    return it->second;
  }
  for (const StrategyName& s : strategyAlgorithmNames) {  // before start-up
    if (name == s.name) return s.strategy;
  }
  return std::nullopt;
}

// Weighs mixed radix with factors 7 or 11 against Bluestein, whose convolution needs at least 2n -
// 1 points. Mixed radix wins when padding to a power of two wastes at least half of n, rounded up.
// For n = 77 the pad is 256 and the waste 102, against 39; for n = 63 the pad is 128 and the waste
// 2, against 32.
bool MixedRadix7And11Wins(int64_t n) {
  if (n > maxExactLength || (n > 0 && n % 8 == 0)) return true;
  int64_t pad = math::NextPowerOfTwo(2 * n - 1);
  return pad - 2 * n >= (n + 1) / 2;
}

bool MixedRadixEligible(int64_t n) {
  if (n <= 0 || !math::IsMixedRadixSmooth(n)) return false;
  // Lengths built from 2, 3 and 5 alone qualify at once; only a factor of 7 or 11 leads to the
  // padding test. Powers of two qualify too, so callers test for them separately.
  if (math::IsHighlyComposite(n)) return true;
  return MixedRadix7And11Wins(n);
}

// Turns a requested strategy into one that can run at length n. An eligible length that is not a
// power of two, such as 60, becomes mixed radix unless Bluestein or recursive was asked for.
// Elsewhere KernelAuto takes the fallback, and the checks below replace requests whose length
// condition fails.
KernelStrategy ResolveKernelStrategyWithDefault(int64_t n, KernelStrategy d) {
  if (!math::IsPowerOf2(n) && MixedRadixEligible(n)) {
    if (d != KernelBluestein && d != KernelRecursive) return KernelMixedRadix;
  } else if (d == KernelAuto) {
    return FallbackKernelStrategy(n);
  }
  // IntSqrt is exact, so squaring it back is a reliable test: 16 keeps six-step, 32 does not.
  bool square = n > 0 && math::IntSqrt(n) * math::IntSqrt(n) == n;
  if (d == KernelSixStep && !square) return FallbackKernelStrategy(n);
  if (d == KernelFourStep && !(math::IsPowerOf2(n) && n >= 4)) return FallbackKernelStrategy(n);
  // An eligible length has already returned above, so here n is a power of two or unsuited to
  // mixed radix.
  if (d == KernelMixedRadix) return FallbackKernelStrategy(n);
  return d;
}

DirectionalSplit SplitDirectionalAlgorithm(std::string_view text) {
  size_t slash = text.find('/');
  // Empty text also leaves here, before size() - 1 could wrap around.
  if (slash == std::string_view::npos) return {std::string(text), std::string(text), false};
  // A slash at either end leaves one side empty, so the text stays whole. Otherwise the first
  // slash divides: "a/b/c" gives "a" and "b/c".
  if (slash == 0 || slash == text.size() - 1) return {std::string(text), std::string(text), false};
  return {std::string(text.substr(0, slash)), std::string(text.substr(slash + 1)), true};
}

std::string DirectionalAlgorithm(std::string_view forward, std::string_view inverse) {
  // Equal names collapse to one, so a slash appears only when the directions differ.
  if (forward == inverse) return std::string(forward);
  return std::string(forward) + "/" + std::string(inverse);
}

uint64_t CPUFeatureMask(bool sse2, bool sse3, bool avx2, bool avx512, bool neon) {
  return (sse2 ? featSSE2 : 0) | (sse3 ? featSSE3 : 0) | (avx2 ? featAVX2 : 0) | (avx512 ? featAVX512 : 0) |
         (neon ? featNEON : 0);
}

template <class C>
PlanEstimate<C> EstimatePlan(int64_t n, const WisdomStore* wisdom, KernelStrategy forced,
                             const cpu::Features& features) {
  KernelStrategy strategy = ResolveKernelStrategyWithDefault(n, forced);
  // This comes before wisdom and the registry, so for a length such as 13 neither of them, nor a
  // forced strategy, changes the answer.
  if (!math::IsPowerOf2(n) && !MixedRadixEligible(n)) return FromStrategy<C>(KernelBluestein);
  bool consultRegistry = true;
  if (auto name = WisdomAlgorithm<C>(n, wisdom, features)) {
    DirectionalSplit parts = SplitDirectionalAlgorithm(*name);
    if (parts.split) {
      // If the pair can't be bound, control falls through and the whole text, slash included, is
      // tried as a single name.
      if (auto est = BindDirectionalWisdom<C>(n, parts.forward, parts.inverse, forced, features)) return *est;
    }
    if (auto est = BindWisdomCodelet<C>(n, *name, forced, features)) return *est;
    if (auto s = AlgorithmNameToStrategy(*name); s && FitsForced(forced, *s)) {
      strategy = ResolveKernelStrategyWithDefault(n, *s);
      // Wisdom chose a strategy and not a codelet, so the registry is skipped; otherwise its entry
      // for n could replace that choice.
      consultRegistry = false;
    }
  }
  if (consultRegistry) {
    // The registry is given the forced strategy and not the resolved one, so with KernelAuto an
    // entry of any algorithm is accepted.
    if (auto est = TryRegistry<C>(n, forced, features)) return *est;
  }
  return FromStrategy<C>(strategy);
}

// One registry entry serves both directions, so the names, twiddle size and twiddle preparation
// are the same for forward and inverse; only the codelets differ.
template <class C>
PlanEstimate<C> EstimateFromEntry(const CodeletEntry<C>& e) {
  PlanEstimate<C> est;
  est.ForwardCodelet = e.Forward;
  est.InverseCodelet = e.Inverse;
  est.Algorithm = est.ForwardAlgorithm = est.InverseAlgorithm = e.Signature;
  est.Strategy = e.Algorithm;
  est.ForwardTwiddleSize = est.InverseTwiddleSize = e.TwiddleSize;
  est.ForwardPrepareTwiddle = est.InversePrepareTwiddle = e.PrepareTwiddle;
  return est;
}

template PlanEstimate<Complex64> EstimateFromEntry<Complex64>(const CodeletEntry<Complex64>&);
template PlanEstimate<Complex128> EstimateFromEntry<Complex128>(const CodeletEntry<Complex128>&);
template PlanEstimate<Complex64> EstimatePlan<Complex64>(int64_t, const WisdomStore*, KernelStrategy,
                                                         const cpu::Features&);
template PlanEstimate<Complex128> EstimatePlan<Complex128>(int64_t, const WisdomStore*, KernelStrategy,
                                                           const cpu::Features&);

}  // namespace quandra::planner
