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
#include "quandra/internal/kernels/sixstep.h"
#include "quandra/internal/kernels/splitradix.h"
#include "quandra/internal/kernels/stockham.h"
#include "quandra/internal/math/math.h"
#include "quandra/internal/memory/aligned.h"
#include "quandra/internal/planner/planner.h"
#include "quandra/internal/registry/registry.h"

namespace quandra::fft {

using Features = cpu::Features;
using registry::KernelStrategy;
using namespace registry::strategies;

using math::IsMixedRadixSmooth;
using math::IsPowerOf2;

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

using planner::PlanEstimate;
using planner::ResolveKernelStrategyWithDefault;

// The estimate with no wisdom store: plans of this system pass none.
template <class C>
PlanEstimate<C> EstimatePlan(int64_t n, KernelStrategy forced, const Features& features) {
  return planner::EstimatePlan<C>(n, nullptr, forced, features);
}

// ---- The scalar kernels of the resolved strategies. ----

template <class C>
struct ScalarKernels {
  CodeletFunc<C> forwardDIT, inverseDIT, forwardStockham, inverseStockham, forwardSixStep, inverseSixStep,
      forwardSplitRadix, inverseSplitRadix, forwardFourStep, inverseFourStep;
};

template <class C>
ScalarKernels<C> CurrentScalarKernels() {
  if constexpr (std::is_same_v<C, Complex64>) {
    return {kernels::ForwardDITComplex64,       kernels::InverseDITComplex64,      kernels::ForwardStockhamComplex64,
            kernels::InverseStockhamComplex64,  kernels::ForwardSixStepComplex64,  kernels::InverseSixStepComplex64,
            kernels::ForwardSplitRadixComplex64, kernels::InverseSplitRadixComplex64, kernels::ForwardFourStepComplex64,
            kernels::InverseFourStepComplex64};
  } else {
    return {kernels::ForwardDITComplex128,       kernels::InverseDITComplex128,
            kernels::ForwardStockhamComplex128,  kernels::InverseStockhamComplex128,
            kernels::ForwardSixStepComplex128,   kernels::InverseSixStepComplex128,
            kernels::ForwardSplitRadixComplex128, kernels::InverseSplitRadixComplex128,
            kernels::ForwardFourStepComplex128,  kernels::InverseFourStepComplex128};
  }
}

}  // namespace quandra::fft
