// Kernel selection: a plan's pair of bound kernels, chosen once from the
// CPU's instruction-set tier and the requested strategy.
//
// Selection does not know the length. Each kernel takes n = len(src) at every
// call, resolves the strategy against it and tries the tier's primary kernel;
// when that declines, the scalar kernel of the resolved strategy, or for
// lengths that are not powers of two the mixed-radix engine, answers. So the
// pair serves every power of two and every {2,3,5,7,11}-smooth length, and
// answers false only for other lengths (or n = 0). The kernels keep no state
// and may be called from any number of threads at once.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::fft {

// A kernel of the CodeletFunc shape that may capture the values it was
// built with.
template <class C>
using Kernel = std::function<bool(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                                  std::span<C> scratch)>;

template <class C>
struct Kernels {
  Kernel<C> Forward;
  Kernel<C> Inverse;
};

template <class C>
Kernels<C> SelectKernelsWithStrategy(Features features, KernelStrategy strategy);

// primary, then fallback when primary declines; fallback itself when primary is empty.
template <class C>
Kernel<C> FallbackKernel(Kernel<C> primary, Kernel<C> fallback);

// The scalar pair: every power of two by the resolved strategy, mixed radix otherwise.
template <class C>
Kernels<C> AutoKernels(KernelStrategy strategy);

// Sizes that have a per-size AVX2 list; these must match the lists.
bool Avx2SizeSpecificDITComplex64Covers(int64_t n);
bool Avx2SizeSpecificDITComplex128Covers(int64_t n);
// The SSE2 tier serves only the automatic and DIT strategies.
bool SimdTierServesStrategy(KernelStrategy strategy);

}  // namespace quandra::fft
