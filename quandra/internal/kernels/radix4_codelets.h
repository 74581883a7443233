// Radix-4 codelets of 4 to 65536 points, both directions and precisions.
//
// Each function has the CodeletFunc shape: false (nothing written) when any
// span holds fewer than n elements, otherwise the transform of src[0..n) in
// dst[0..n). twiddle is the plain forward table of n entries for both
// directions; inverse members scale by 1/n. dst may be src. scratch must
// not overlap dst or src; its contents are undefined afterwards.
//
// - 4: one butterfly; the inverse scales by the complex product with
//   (0.25, 0) before the store.
// - 8: two 4-point butterflies and a radix-2 join (radix 4 then 2),
//   bit-identical to the radix-8 codelet of the same length.
// - 16 ... 1024: stages in one small local array, the last one into dst (or
//   scratch, then copied, in place); the inverse scales dst afterwards.
// - 4096, 16384, 65536: stages alternate between dst and scratch, so no
//   codelet keeps more than a few KiB on the stack; 16384 and 65536 fold the
//   inverse scale into their last stage.
#pragma once

#include <span>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT4Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT4Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT8Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT8Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT16Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT16Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT64Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT64Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT256Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT256Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT1024Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT1024Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT4096Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT4096Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT16384Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT16384Radix4Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT65536Radix4Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT65536Radix4Complex128, Complex128);

// The unscaled 64-point inverse (no 1/64), the row transform of the inverse
// six-step codelet.
QUANDRA_CODELET(inverseDIT64Radix4Complex64NoScale, Complex64);
QUANDRA_CODELET(inverseDIT64Radix4Complex128NoScale, Complex128);

}  // namespace quandra::kernels
