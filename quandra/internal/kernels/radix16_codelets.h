// The 16-point DFT kernel and the radix-16 codelets built on it.
//
// The kernel takes sixteen values in bit-reversed argument order (x[0], x[8],
// x[4], x[12], ...) and answers the sixteen DFT values in natural order,
// unscaled, by four radix-2 stages with the twiddles written in as constants.
// The decomposed 512- and 1024-point codelets call it for every 16-point
// sub-transform, so its operation order is part of their results too.
//
// The codelets gather src through bitrevSize16Radix2, run the kernel and
// store; the inverse scales by 1/16. They read no twiddle entry and no
// scratch element (only the lengths are tested).
#pragma once

#include <array>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

using Values16Complex64 = std::array<Complex64, 16>;
using Values16Complex128 = std::array<Complex128, 16>;

Values16Complex64 fft16Complex64(const Values16Complex64& v) noexcept;
Values16Complex64 fft16Complex64Inverse(const Values16Complex64& v) noexcept;
Values16Complex128 fft16Complex128(const Values16Complex128& v) noexcept;
Values16Complex128 fft16Complex128Inverse(const Values16Complex128& v) noexcept;

QUANDRA_CODELET_PAIR(DIT16Radix16Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT16Radix16Complex128, Complex128);

}  // namespace quandra::kernels
