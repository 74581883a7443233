// Fixed-size radix-4 (n = 4^k) and radix-4-then-2 (n = 2*4^k) codelets of
// the 128-bit levels (SSE3 single precision, SSE2 double precision) and the
// AVX2 level.
//
// All run one scheme: permute the input into the work array (dst, or
// scratch when dst and src start at the same address), radix-4 stages in
// place reading the caller's full plain twiddle table, for the then-2 sizes
// one radix-2 stage joining the two halves, for the inverse a scaling by
// 1/n, and a final copy when the work array was scratch. They differ in the
// complex product (SSE: each product rounded; AVX2: fused multiply-add, so
// the last bits can differ from the SSE members) and in how a part is
// negated (which can change the sign of a zero result).
//
// Codelet contract: false, nothing written, unless src holds exactly n
// elements and dst, twiddle and scratch at least n (the 32768-point pairs
// also take a permutation `bitrev` of at least 32768 entries). Reentrant.
// The SSE3 kernels need SSE3; the AVX2 kernels AVX2 and FMA.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/asm/amd64/codelet_pair.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

// Names as ForwardSSE3Size1024Radix4Complex64Asm and its inverse.
#define QUANDRA_RADIX4_FAMILY(X)                                      \
  X(SSE3, 16, Radix4, Complex64)                                      \
  X(SSE3, 64, Radix4, Complex64)                                      \
  X(SSE3, 256, Radix4, Complex64)                                     \
  X(SSE3, 1024, Radix4, Complex64)                                    \
  X(SSE3, 4096, Radix4, Complex64)                                    \
  X(SSE3, 16384, Radix4, Complex64)                                   \
  X(SSE2, 16, Radix4, Complex128)                                     \
  X(SSE2, 64, Radix4, Complex128)                                     \
  X(SSE2, 256, Radix4, Complex128)                                    \
  X(SSE2, 1024, Radix4, Complex128)                                   \
  X(SSE2, 4096, Radix4, Complex128)                                   \
  X(SSE2, 16384, Radix4, Complex128)                                  \
  X(AVX2, 16, Radix4, Complex64)                                      \
  X(AVX2, 64, Radix4, Complex64)                                      \
  X(AVX2, 256, Radix4, Complex64)                                     \
  X(AVX2, 16, Radix4, Complex128)                                     \
  X(AVX2, 64, Radix4, Complex128)                                     \
  X(SSE3, 32, Radix4Then2, Complex64)                                 \
  X(SSE3, 128, Radix4Then2, Complex64)                                \
  X(SSE3, 512, Radix4Then2, Complex64)                                \
  X(SSE3, 2048, Radix4Then2, Complex64)                               \
  X(SSE3, 8192, Radix4Then2, Complex64)                               \
  X(SSE2, 32, Radix4Then2, Complex128)                                \
  X(SSE2, 128, Radix4Then2, Complex128)                               \
  X(SSE2, 512, Radix4Then2, Complex128)                               \
  X(SSE2, 2048, Radix4Then2, Complex128)                              \
  X(SSE2, 8192, Radix4Then2, Complex128)                              \
  X(AVX2, 32, Radix4Then2, Complex64)                                 \
  X(AVX2, 128, Radix4Then2, Complex64)                                \
  X(AVX2, 512, Radix4Then2, Complex64)                                \
  X(AVX2, 2048, Radix4Then2, Complex64)                               \
  X(AVX2, 8192, Radix4Then2, Complex64)                               \
  X(AVX2, 32, Radix4Then2, Complex128)                                \
  X(AVX2, 512, Radix4Then2, Complex128)

QUANDRA_RADIX4_FAMILY(QUANDRA_AMD64_CODELET_PAIR)

// The 32768-point radix-4-then-2 pairs take their split-then-digit-reversal
// permutation as a fifth argument.
QUANDRA_AMD64_PERMUTED_CODELET_PAIR(SSE3, 32768, Radix4Then2, Complex64)
QUANDRA_AMD64_PERMUTED_CODELET_PAIR(SSE2, 32768, Radix4Then2, Complex128)

}  // namespace quandra::amd64
