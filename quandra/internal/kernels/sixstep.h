// Matrix-form transforms for large powers of two, with the Stockham
// transform as their row transform:
// - six-step, n = m*m with m a power of two: transpose, rows, transpose,
//   twiddles, rows, transpose, all in dst;
// - four-step, any power of two n >= 4, split n = n1*n2 by a cost model of
//   the data caches.
// CodeletFunc contract with n = len(src), the plain forward twiddle table;
// the inverse's 1/n comes from the inverse row transforms. No allocation:
// row twiddles and row scratch are carved from scratch (and, in the
// four-step's second pass, from dst).
#pragma once

#include <cstdint>
#include <span>
#include <utility>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels {

inline constexpr int fourStepRowBuffers = 3;

template <class C>
bool sixStepForward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);
template <class C>
bool sixStepInverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);

// (n1, n2) for n by the cache cost model.
std::pair<int64_t, int64_t> fourStepSplit(int64_t n, int elemSize, const cpu::CacheInfo& caches);
template <class C>
bool fourStepTransform(std::span<C> dst, std::span<const C> src, int64_t n1, bool inverse,
                       std::span<const C> twiddle, std::span<C> scratch);
template <class C>
bool fourStepDispatch(std::span<C> dst, std::span<const C> src, bool inverse, std::span<const C> twiddle,
                      std::span<C> scratch);

#define QUANDRA_MATRIX_KERNEL(Name, C)                                                                   \
  bool Name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);
QUANDRA_MATRIX_KERNEL(ForwardSixStepComplex64, Complex64)
QUANDRA_MATRIX_KERNEL(InverseSixStepComplex64, Complex64)
QUANDRA_MATRIX_KERNEL(ForwardSixStepComplex128, Complex128)
QUANDRA_MATRIX_KERNEL(InverseSixStepComplex128, Complex128)
QUANDRA_MATRIX_KERNEL(ForwardFourStepComplex64, Complex64)
QUANDRA_MATRIX_KERNEL(InverseFourStepComplex64, Complex64)
QUANDRA_MATRIX_KERNEL(ForwardFourStepComplex128, Complex128)
QUANDRA_MATRIX_KERNEL(InverseFourStepComplex128, Complex128)
#undef QUANDRA_MATRIX_KERNEL

}  // namespace quandra::kernels
