// Radix-2 decimation-in-time codelets of 8 to 512 points, both precisions.
//
// Each has the CodeletFunc contract (fftypes.h): false and nothing written
// when dst, twiddle, scratch or src holds fewer than n elements; otherwise the
// transform of src[0..n) in dst[0..n), the inverse scaled by 1/n. Only the
// twiddle entries 0..n/2-1 are read.
//
// - 8, 32, 64: every stage held in the codelet's own storage, inputs gathered
//   in bit-reversed order, no product for butterfly j = 0 (twiddle[0] is never
//   read); the last stage goes to dst, or, in place, to scratch and is then
//   copied. 8 and 32 count a call as in place when dst and src start at the
//   same element and scale dst after the copy; 64 needs the same length as
//   well and scales before the copy.
// - 16: stages alternate between scratch and dst on every call; the inverse
//   scale is folded into the last stage.
// - 128, 256, 512: stage loops in dst (or scratch in place); every butterfly
//   multiplies by its twiddle, j = 0 included, except in the first three
//   stages of 256, which form no product at j = 0.
#pragma once

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT8Radix2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT8Radix2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT16Radix2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT16Radix2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT32Radix2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT32Radix2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT64Radix2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT64Radix2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT128Radix2Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT128Radix2Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT256Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT256Complex128, Complex128);
QUANDRA_CODELET_PAIR(DIT512Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT512Complex128, Complex128);

}  // namespace quandra::kernels
