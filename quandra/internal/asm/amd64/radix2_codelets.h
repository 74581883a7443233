// Fixed-size radix-2 decimation-in-time codelets of 8 to 512 points: the
// 128-bit levels (SSE3 single precision, SSE2 double precision) and the
// AVX2 level.
//
// Input in bit-reversed order, log2 n radix-2 stages, for the inverse
// conjugated factors and a scaling by 1/n. The members differ in which
// butterflies skip the factor 1 or take the exact quarter turn instead of
// a product, and in the product's rounding (SSE: each partial product
// rounded; AVX2: fused, except the single-precision 128-point pair), so the
// last bits can differ between members of one size.
//
// Codelet contract: false, nothing written, unless src holds exactly n
// elements and dst, twiddle and scratch at least n. Only twiddle entries
// below n/2 are read. Reentrant. The SSE3 members need SSE3, the SSE2 ones
// SSE2, the AVX2 ones AVX2 and FMA.
#pragma once

#include <span>

#include "quandra/internal/asm/amd64/codelet_pair.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

// The double-precision 32-point AVX2 pair carries no radix in its name.
#define QUANDRA_RADIX2_FAMILY(X)      \
  X(SSE3, 8, Radix2, Complex64)       \
  X(SSE3, 16, Radix2, Complex64)      \
  X(SSE3, 32, Radix2, Complex64)      \
  X(SSE3, 64, Radix2, Complex64)      \
  X(SSE3, 128, Radix2, Complex64)     \
  X(SSE3, 256, Radix2, Complex64)     \
  X(SSE3, 512, Radix2, Complex64)     \
  X(SSE2, 8, Radix2, Complex128)      \
  X(SSE2, 16, Radix2, Complex128)     \
  X(SSE2, 32, Radix2, Complex128)     \
  X(SSE2, 64, Radix2, Complex128)     \
  X(SSE2, 128, Radix2, Complex128)    \
  X(SSE2, 256, Radix2, Complex128)    \
  X(SSE2, 512, Radix2, Complex128)    \
  X(AVX2, 8, Radix2, Complex64)       \
  X(AVX2, 16, Radix2, Complex64)      \
  X(AVX2, 32, Radix2, Complex64)      \
  X(AVX2, 64, Radix2, Complex64)      \
  X(AVX2, 128, Radix2, Complex64)     \
  X(AVX2, 256, Radix2, Complex64)     \
  X(AVX2, 512, Radix2, Complex64)     \
  X(AVX2, 8, Radix2, Complex128)      \
  X(AVX2, 16, Radix2, Complex128)     \
  X(AVX2, 32, , Complex128)           \
  X(AVX2, 64, Radix2, Complex128)     \
  X(AVX2, 512, Radix2, Complex128)

QUANDRA_RADIX2_FAMILY(QUANDRA_AMD64_CODELET_PAIR)

// A level file's definition of the pair of N points that runs
// Radix2Elements (radix2_codelets_impl.h) over the level's element lanes,
// with the input order `table` and the member `plan` of radix2_members.
#define QUANDRA_RADIX2_ELEMENTS_PAIR(Level, Elem, Lanes, N, table, plan)                                      \
  QUANDRA_AMD64_DEFINE_CODELET_PAIR(                                                                         \
      Level, N, Radix2, Elem, if (!Radix2Serves(N, dst, src, twiddle, scratch)) return false;                \
      Radix2Elements<Lanes, N, radix2_members::plan, kInverse>::Run(dst.data(), src.data(), twiddle.data(),  \
                                                                    scratch.data(), table.data());           \
      return true;)

}  // namespace quandra::amd64
