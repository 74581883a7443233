// The radix-4 decimation-in-time transform for any power-of-four length,
// under the CodeletFunc contract with n = len(src): the plain forward twiddle
// table (at least n entries) for both directions, scratch of at least n,
// the inverse scaled by 1/n. false, nothing written, for a span shorter than
// n or a length that is not a power of four.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

template <class C>
bool radix4Transform(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                     bool inverse);

bool radix4TransformComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                              std::span<const Complex64> twiddle, std::span<Complex64> scratch, bool inverse);
bool radix4TransformComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                               std::span<const Complex128> twiddle, std::span<Complex128> scratch, bool inverse);

// The same in the codelet shape.
QUANDRA_DECLARE_MEMBERS(QUANDRA_KERNEL, ForwardRadix4, InverseRadix4);

}  // namespace quandra::kernels
