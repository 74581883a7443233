// Iterative radix-2 decimation-in-time transforms of any power of two.
//
// Kernel contract (fftypes.h) with n = src.size(): n = 0 answers true and
// touches nothing; false when dst, twiddle or scratch holds fewer than n
// elements or n is not a power of two; n = 1 copies src[0] unscaled.
// Otherwise the input is gathered in bit-reversed order into dst (or into
// scratch when dst starts at src's first element, copied back at the end),
// log2 n stages run with twiddle[j·n/s] (conjugated for the inverse), j = 0
// included, and the inverse scales by 1/n.
//
// The plain forms compute the bit reversal as they gather; the Bitrev forms
// take the caller's table when it holds at least n entries. The plain inverse
// scales each part by 1/n; the Bitrev inverse multiplies by the complex
// value (1/n, 0), which differs only in signed zeros.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_DECLARE_MEMBERS(QUANDRA_CODELET, ditForward, ditInverse);

template <class C>
bool ditForwardBitrev(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                      std::span<C> scratch, std::span<const std::int64_t> bitrev) noexcept;
template <class C>
bool ditInverseBitrev(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                      std::span<C> scratch, std::span<const std::int64_t> bitrev) noexcept;

extern template bool ditForwardBitrev<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                                 std::span<const Complex64>, std::span<Complex64>,
                                                 std::span<const std::int64_t>) noexcept;
extern template bool ditForwardBitrev<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                                  std::span<const Complex128>, std::span<Complex128>,
                                                  std::span<const std::int64_t>) noexcept;
extern template bool ditInverseBitrev<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                                 std::span<const Complex64>, std::span<Complex64>,
                                                 std::span<const std::int64_t>) noexcept;
extern template bool ditInverseBitrev<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                                  std::span<const Complex128>, std::span<Complex128>,
                                                  std::span<const std::int64_t>) noexcept;

}  // namespace quandra::kernels
