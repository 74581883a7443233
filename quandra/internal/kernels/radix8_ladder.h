// The portable radix-8 ladder: every power of two from 8 to 65536 with one
// routine. The first stage gathers its 8-point DFTs through the size's
// group-index table (no separate permutation pass), radix-8 stages follow
// on the prepared radix-8 table of the call's direction, then a radix-2
// (log2 n mod 3 = 1) or radix-4 (= 2) tail.
//
// CodeletFunc contract with n = len(src); twiddle must be the prepared table
// (at least n + 8 entries) of the direction; scratch at least n. The inverse
// scales the first stage's inputs by 1/n. In place (same start) it works in
// scratch.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels {

template <class C, bool Inverse>
bool Radix8Ladder(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);

bool forwardRadix8Complex64(std::span<Complex64> dst, std::span<const Complex64> src,
                            std::span<const Complex64> twiddle, std::span<Complex64> scratch);
bool inverseRadix8Complex64(std::span<Complex64> dst, std::span<const Complex64> src,
                            std::span<const Complex64> twiddle, std::span<Complex64> scratch);
bool forwardRadix8Complex128(std::span<Complex128> dst, std::span<const Complex128> src,
                             std::span<const Complex128> twiddle, std::span<Complex128> scratch);
bool inverseRadix8Complex128(std::span<Complex128> dst, std::span<const Complex128> src,
                             std::span<const Complex128> twiddle, std::span<Complex128> scratch);

}  // namespace quandra::kernels
