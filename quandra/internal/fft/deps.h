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
#include "quandra/internal/planner/planner.h"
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

// ---- Planner. ----

using planner::MixedRadixEligible;
using planner::PlanEstimate;
using planner::ResolveKernelStrategyWithDefault;
using planner::StrategyToAlgorithmName;

// The estimate with no wisdom store: plans of this system pass none.
template <class C>
PlanEstimate<C> EstimatePlan(int64_t n, KernelStrategy forced, const Features& features) {
  return planner::EstimatePlan<C>(n, nullptr, forced, features);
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
