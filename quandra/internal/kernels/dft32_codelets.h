// The direct 32-point transform: X[k] = Σ_j x[j]·twiddle[(k·j) mod 32], summed
// term by term in increasing j from +0 (1024 products per call). It reads
// all 32 twiddle entries. In place (dst and src starting at the same element)
// the sums go to scratch and are copied; the inverse scales dst after the
// copy by 1/32.
#pragma once

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT32Radix32Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT32Radix32Complex128, Complex128);

}  // namespace quandra::kernels
