// Radix-8 codelets of 8 and 512 points, both precisions (CodeletFunc
// contract, fftypes.h).
//
// - 8: two 4-point transforms of the even and odd samples and a radix-2 join
//   with twiddle[1..3]; bit-identical to the 8-point radix-4-then-2 codelet.
// - 512: base-8 digit-reversed gather (bitrevSize512Radix8) and three radix-8
//   stages through two local arrays (8 KiB single, 16 KiB double precision);
//   reads twiddle entries 0..441, the eighth roots at 64, 128 and 192 as stored.
//
// Both count a call as in place when dst and src start at the same element;
// the last stage then goes to scratch and is copied to dst. The inverse scales
// dst after the copy, so scratch keeps the unscaled values.
#pragma once

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT8Radix8Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT8Radix8Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT512Radix8Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT512Radix8Complex128, Complex128);

}  // namespace quandra::kernels
