// Radix-4-then-2 codelets of 32 to 32768 points (lengths 2·4^k), both
// directions and precisions.
//
// The input is read in split-then-digit-reversed order (even samples in the
// first half, odd in the second, each half base-4 digit reversed), radix-4
// stages turn each half into its own transform and one radix-2 stage joins
// them. CodeletFunc shape and frame as the radix-4 codelets: false with
// nothing written for a short span; plain forward twiddle table for both
// directions; inverse members scale dst by 1/n at the end. dst may be src.
//
// - 32: every stage in dst (scratch when in place); j = 0 of the twiddled
//   radix-4 stage forms no product. In place, scratch must not overlap src.
// - 128: no table (the loads are written into the code); stages alternate
//   scratch, dst, scratch, dst. scratch may be dst itself, not src.
// - 512: radix-4 stages in one local array, the radix-2 stage into dst.
// - 2048, 8192, 32768: stages alternate between dst and scratch (no large
//   local arrays); scratch is always overwritten.
#pragma once

#include <span>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT32Radix4Then2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT32Radix4Then2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT128Radix4Then2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT128Radix4Then2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT512Radix4Then2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT512Radix4Then2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT2048Radix4Then2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT2048Radix4Then2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT8192Radix4Then2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT8192Radix4Then2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT32768Radix4Then2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT32768Radix4Then2Complex128, Complex128);

}  // namespace quandra::kernels
