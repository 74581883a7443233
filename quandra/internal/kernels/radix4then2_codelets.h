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

// The 32768-point transform on the 128-bit vector kernels (SSE3 in single,
// SSE2 in double precision), through the start-up permutation table. They
// test nothing themselves: the kernels answer false, writing nothing, unless
// src holds exactly 32768 elements (a longer src is refused, unlike the
// generic members) and dst, twiddle and scratch at least 32768. Call only
// on a CPU with the level.
QUANDRA_CODELET_PAIR(DIT32768Radix4Then2SSE3Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT32768Radix4Then2SSE2Complex128, Complex128);

}  // namespace quandra::kernels
