// The six-step 4096-point codelets: 4096 = 64 × 64 as transpose, 64 row
// transforms, transpose, twiddle product, 64 row transforms, transpose.
//
// CodeletFunc shape and frame for n = 4096 (false with nothing written for a
// short span). The rows run the 64-point radix-4 transform (unscaled in the
// inverse, which scales once by 2^-12 at the end). src is read only by the
// first copy, so dst may be src; scratch must not overlap dst. Not
// registered: the DIT size dispatch calls it first for 4096 points.
#pragma once

#include <span>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT4096SixStepComplex64, Complex64);
QUANDRA_CODELET_PAIR(DIT4096SixStepComplex128, Complex128);

}  // namespace quandra::kernels
