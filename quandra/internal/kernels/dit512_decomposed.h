// The decomposed 512-point codelets: 512 = 16 × 32. Forward: 16 column
// transforms of 32 points (two 16-point kernels and a combine with
// twiddle[16·k]), a product with twiddle[c·r], then 32 row kernels of 16
// points. The inverse runs rows first, then columns, and scales the final
// values by the complex product with (2^-9, 0).
//
// CodeletFunc shape and frame for n = 512 (false with nothing written for a
// short span). src is read only in the first pass and dst written only in
// the second, so dst may be src; scratch must not overlap dst or src.
#pragma once

#include <span>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT512Mixed16x32Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT512Mixed16x32Complex128, Complex128);

}  // namespace quandra::kernels
