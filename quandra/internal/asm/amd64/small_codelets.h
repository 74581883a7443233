// Fixed-size codelets of the four smallest power-of-two sizes, 4, 8, 16 and
// 32 points, for the 128-bit levels (SSE2, SSE3) and the AVX2 level.
//
//   4 points: one radix-4 butterfly, no twiddle entry read.
//   8 points: 4-point transforms of the even and the odd samples joined by one
//     radix-2 stage; the members differ in which entries they read, how each
//     product rounds and where they form their results.
//   16 points: a 4 x 4 decomposition held in registers.
//   32 points: a 4 x 8 four-step decomposition whose middle result always
//     goes through scratch[0..32).
//
// Codelet contract: false, nothing written, unless src holds exactly n
// elements and dst, twiddle and scratch at least n. twiddle is the forward
// table of n entries for both directions. Reentrant.
// The SSE2 members need SSE2, the SSE3 members SSE3, the AVX2 members AVX2
// and FMA.
#pragma once

#include <span>

#include "quandra/internal/asm/amd64/codelet_pair.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

#define QUANDRA_SMALL_CODELETS(X)   \
  X(SSE2, 4, Radix4, Complex64)     \
  X(SSE2, 4, Radix4, Complex128)    \
  X(AVX2, 4, Radix4, Complex64)     \
  X(AVX2, 4, Radix4, Complex128)    \
  X(SSE3, 8, Radix4, Complex64)     \
  X(SSE2, 8, Radix4, Complex128)    \
  X(AVX2, 8, Radix4, Complex64)     \
  X(AVX2, 8, Radix4, Complex128)    \
  X(SSE3, 8, Radix8, Complex64)     \
  X(SSE2, 8, Radix8, Complex128)    \
  X(AVX2, 8, Radix8, Complex64)     \
  X(AVX2, 8, Radix8, Complex128)    \
  X(SSE3, 16, Radix16, Complex64)   \
  X(AVX2, 16, Radix16, Complex64)   \
  X(SSE3, 32, Radix32, Complex64)   \
  X(AVX2, 32, Radix32, Complex64)

QUANDRA_SMALL_CODELETS(QUANDRA_AMD64_CODELET_PAIR)

}  // namespace quandra::amd64
