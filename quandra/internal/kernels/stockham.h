// The Stockham autosort transform: radix-2 decimation in frequency that
// writes each pass into the other of dst and scratch, so the result comes
// out in natural order without a permutation. Any power of two; CodeletFunc
// contract with n = len(src), the plain forward twiddle table, the inverse
// scaled by 1/n. false, nothing written, for a span shorter than n or a
// length that is not a power of two.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

template <class C>
bool stockhamForward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);
// Inverse: conjugated twiddles, outputs times (1/n, 0) as a complex product.
template <class C>
bool stockhamInverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);

QUANDRA_DECLARE_MEMBERS(QUANDRA_KERNEL, forwardStockham, inverseStockham);

// The exported kernels (bound at load, never reassigned).
inline constexpr CodeletFunc<Complex64> ForwardStockhamComplex64 = forwardStockhamComplex64;
inline constexpr CodeletFunc<Complex64> InverseStockhamComplex64 = inverseStockhamComplex64;
inline constexpr CodeletFunc<Complex128> ForwardStockhamComplex128 = forwardStockhamComplex128;
inline constexpr CodeletFunc<Complex128> InverseStockhamComplex128 = inverseStockhamComplex128;

}  // namespace quandra::kernels
