// Plan construction seen from inside the library: a CPU description of the
// caller's choice (tests force tiers with it) and the padding rule of
// Bluestein plans.
#pragma once

#include <cstdint>
#include <memory>

#include "quandra/internal/fft/deps.h"
#include "quandra/plan.h"
#include "quandra/plan_options.h"

namespace quandra::plans {

template <class C>
base::Result<std::unique_ptr<PlanT<C>>> NewPlanWithFeatures(int n, fft::Features features);
// The same with planning options (NewPlan uses the zero options).
template <class C>
base::Result<std::unique_ptr<PlanT<C>>> NewPlanWithOptions(int n, fft::Features features, const PlanOptions& opts);
template <class C>
base::Result<std::unique_ptr<FastPlanT<C>>> NewFastPlanWithFeatures(int n, fft::Features features);

// The cheapest convolution length of at least minM: a power of two, or for
// larger lengths 3·2^k or 15·2^k when one of those lies in [p/2, p).
int64_t CheapestPaddedLength(int64_t minM);

// What a plan holds, for tests.
struct PlanShape {
  int64_t convolutionLength = 0;  // Bluestein's m or Rader's n - 1; 0 otherwise
  bool rader = false;
  bool boundSubTransform = false;
  bool recursive = false;       // the recursive decomposition runs the transform
  bool packedStockham = false;  // the kernel executor holds packed Stockham twiddles
  size_t idleScratchSets = 0;  // sets in the cache (resident + free list)
};
template <class C>
PlanShape ShapeOf(const PlanT<C>& plan);

}  // namespace quandra::plans
