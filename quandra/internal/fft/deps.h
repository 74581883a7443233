// What the engine and the plans read of the library's foundation, in one
// place: the CPU description, numeric helpers, aligned buffers, the codelet
// registry, the kernel vocabulary, the planner's rules and the scalar
// algorithms the automatic kernels dispatch to.
#pragma once

#include <cmath>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/dit_dispatch.h"
#include "quandra/internal/math/math.h"
#include "quandra/internal/memory/aligned.h"
#include "quandra/internal/registry/registry.h"

namespace quandra::fft {

using Features = cpu::Features;
using registry::KernelStrategy;
using registry::KernelAuto;
using registry::KernelBluestein;
using registry::KernelDIT;
using registry::KernelFourStep;
using registry::KernelMixedRadix;
using registry::KernelRecursive;
using registry::KernelSixStep;
using registry::KernelSplitRadix;
using registry::KernelStockham;

using math::IsHighlyComposite;
using math::IsMixedRadixSmooth;
using math::IsPowerOf2;
using math::IsPrime;
using math::PrimitiveRoot;

// Both factors are non-negative below m here.
inline int64_t MulMod(int64_t a, int64_t b, int64_t m) {
  return static_cast<int64_t>(math::MulMod(static_cast<uint64_t>(a), static_cast<uint64_t>(b),
                                           static_cast<uint64_t>(m)));
}

// The vector gates read these flags on each call (a forced set in tests).
struct ScaleFeatures {
  bool forceGeneric = false;
  bool avx2 = false;
  bool sse2 = false;
};
inline ScaleFeatures CurrentScaleFeatures() {
  const cpu::Features f = cpu::DetectFeatures();
  return {f.ForceGeneric, f.HasAVX2, f.HasSSE2};
}
inline bool HasAVX2() { return cpu::DetectFeatures().HasAVX2; }
inline bool HasAVX2AndFMA() {
  const cpu::Features f = cpu::DetectFeatures();
  return f.HasAVX2 && f.HasFMA;
}
inline bool VectorMulAllowed() { return HasAVX2AndFMA(); }
inline Features CurrentFeatures() { return cpu::DetectFeatures(); }

// Tables are built at plan construction; running out of memory there
// unwinds to the constructor, which answers the allocation error.
template <class T>
T Must(base::Result<T> r) {
  if (!r.ok()) throw std::bad_alloc();
  return std::move(r).value();
}
template <class C>
std::vector<C> TwiddleFactors(int64_t n) {
  return Must(math::ComputeTwiddleFactors<C>(n));
}
inline std::vector<int64_t> BitReversal(int64_t n) { return Must(math::ComputeBitReversalIndices(n)); }
template <class C>
memory::AlignedBuffer<C> AlignedOf(int64_t n) {
  return Must(memory::AllocAligned<C>(n));
}

// ---- Planner rules. ----

inline bool MixedRadix7And11Wins(int64_t n) {
  if (n > (int64_t{1} << 61) || n % 8 == 0) return true;
  const int64_t pad = math::NextPowerOfTwo(2 * n - 1);
  return pad - 2 * n >= (n + 1) / 2;
}

inline bool MixedRadixEligible(int64_t n) {
  if (n <= 0 || !IsMixedRadixSmooth(n)) return false;
  return IsHighlyComposite(n) || MixedRadix7And11Wins(n);
}

inline KernelStrategy ResolveKernelStrategyWithDefault(int64_t n, KernelStrategy d) {
  if (!IsPowerOf2(n) && MixedRadixEligible(n) && d != KernelBluestein && d != KernelRecursive) {
    return KernelMixedRadix;
  }
  const KernelStrategy fallback = n > 1024 ? KernelStockham : KernelDIT;
  const int64_t root = n > 0 ? math::IntSqrt(n) : 0;
  if (d == KernelAuto) return fallback;
  if (d == KernelSixStep && !(n > 0 && root * root == n)) return fallback;
  if (d == KernelFourStep && !(IsPowerOf2(n) && n >= 4)) return fallback;
  if (d == KernelMixedRadix) return fallback;
  return d;
}

inline const char* StrategyToAlgorithmName(KernelStrategy s) {
  switch (s) {
    case KernelDIT: return "dit_fallback";
    case KernelStockham: return "stockham";
    case KernelSixStep: return "sixstep";
    case KernelBluestein: return "bluestein";
    case KernelRecursive: return "recursive";
    case KernelSplitRadix: return "splitradix";
    case KernelFourStep: return "fourstep";
    case KernelMixedRadix: return "mixedradix";
    default: return "unknown";
  }
}

template <class C>
struct PlanEstimate {
  CodeletFunc<C> ForwardCodelet = nullptr;
  CodeletFunc<C> InverseCodelet = nullptr;
  std::string Algorithm, ForwardAlgorithm, InverseAlgorithm;
  KernelStrategy Strategy = KernelAuto;
  registry::TwiddleSizeFunc ForwardTwiddleSize = nullptr;
  registry::PrepareTwiddleFunc<C> ForwardPrepareTwiddle = nullptr;
  registry::TwiddleSizeFunc InverseTwiddleSize = nullptr;
  registry::PrepareTwiddleFunc<C> InversePrepareTwiddle = nullptr;
};

template <class C>
PlanEstimate<C> EstimatePlan(int64_t n, KernelStrategy forced, const Features& features) {
  PlanEstimate<C> e;
  e.Strategy = ResolveKernelStrategyWithDefault(n, forced);
  if (!IsPowerOf2(n) && !MixedRadixEligible(n)) {
    e.Strategy = KernelBluestein;
  } else if (const registry::CodeletRegistry<C>* reg = registry::GetRegistry<C>();
             reg != nullptr && n <= (int64_t{1} << 30)) {
    const registry::CodeletEntry<C>* entry = reg->Lookup(static_cast<int>(n), features);
    if (entry != nullptr && (forced == KernelAuto || forced == entry->Algorithm)) {
      e.ForwardCodelet = entry->Forward;
      e.InverseCodelet = entry->Inverse;
      e.Algorithm = e.ForwardAlgorithm = e.InverseAlgorithm = entry->Signature;
      e.Strategy = entry->Algorithm;
      e.ForwardTwiddleSize = e.InverseTwiddleSize = entry->TwiddleSize;
      e.ForwardPrepareTwiddle = e.InversePrepareTwiddle = entry->PrepareTwiddle;
      return e;
    }
  }
  e.Algorithm = e.ForwardAlgorithm = e.InverseAlgorithm = StrategyToAlgorithmName(e.Strategy);
  return e;
}

}  // namespace quandra::fft

#include "quandra/internal/fft/mixed_radix.h"

namespace quandra::fft {

// ---- The scalar kernels of the resolved strategies. ----

template <class C>
bool ForwardRadix2Stand(std::span<C> dst, std::span<const C> src, std::span<const C> tw, std::span<C> scratch) {
  if (!src.empty() && !IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  return MixedRadixTransform<C>(dst, src, tw, scratch, false);
}
template <class C>
bool InverseRadix2Stand(std::span<C> dst, std::span<const C> src, std::span<const C> tw, std::span<C> scratch) {
  if (!src.empty() && !IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  return MixedRadixTransform<C>(dst, src, tw, scratch, true);
}

template <class C>
struct ScalarKernels {
  CodeletFunc<C> forwardDIT, inverseDIT, forwardStockham, inverseStockham, forwardSixStep, inverseSixStep,
      forwardSplitRadix, inverseSplitRadix, forwardFourStep, inverseFourStep;
};

template <class C>
ScalarKernels<C> CurrentScalarKernels() {
  ScalarKernels<C> k{&ForwardRadix2Stand<C>, &InverseRadix2Stand<C>, &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>,
                     &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>, &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>,
                     &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>};
  if constexpr (std::is_same_v<C, Complex64>) {
    k.forwardDIT = kernels::ForwardDITComplex64;
    k.inverseDIT = kernels::InverseDITComplex64;
  } else {
    k.forwardDIT = kernels::ForwardDITComplex128;
    k.inverseDIT = kernels::InverseDITComplex128;
  }
  return k;
}

// The radix-2 path of the power-of-two convolutions: the DIT size dispatch.
template <class C>
bool Radix2Forward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return CurrentScalarKernels<C>().forwardDIT(dst, src, twiddle, scratch);
}
template <class C>
bool Radix2Inverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return CurrentScalarKernels<C>().inverseDIT(dst, src, twiddle, scratch);
}

}  // namespace quandra::fft
