// AVX-512 single-precision codelets of 8, 16, 32 and 64 points (two pairs of
// 64 points that give identical results). Each holds the whole transform in
// 512-bit vectors between one read of src and one write of dst, with input
// and output in natural order.
//
// Codelet contract: false, nothing read or written, unless src holds exactly
// n elements and dst, twiddle and scratch at least n. scratch is never
// touched; the 8- and 16-point pairs read no twiddle entry, the 32-point
// pairs entries 0..15 and 18, the 64-point pairs entries 8 and 24 of the
// plain forward table. dst may be src. Needs AVX-512 Foundation and FMA.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/asm/amd64/codelet_pair.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

#define QUANDRA_SMALL_F32_AVX512(X)   \
  X(AVX512, 8, Radix8, Complex64)     \
  X(AVX512, 16, Radix16, Complex64)   \
  X(AVX512, 32, Radix4Then2, Complex64) \
  X(AVX512, 64, Radix2, Complex64)    \
  X(AVX512, 64, Radix4, Complex64)

QUANDRA_SMALL_F32_AVX512(QUANDRA_AMD64_CODELET_PAIR)

// The constant vectors of these kernels (roots of unity are single-precision
// roundings of the double-precision cosine and sine).
struct SmallF32Avx512Tables {
  // 8 points: float indices into (x, -x), forward and inverse.
  int32_t permF1A[16], permF1B[16], permF2A[16], permF2B[16], permF3T[16];
  int32_t permI1A[16], permI1B[16], permI2A[16], permI2B[16], permI3T[16];
  uint32_t negAll[16], negHalf[16];
  float coefF[16], coefI[16];
  // 16 points: W16^j, W8^(j mod 4), W4^(j mod 2), parts apart, each in both
  // floats of element j; and the even/odd element gathers.
  float s16_w1_re[16], s16_w1_im[16], s16_w2_re[16], s16_w2_im[16], s16_w3_re[16], s16_w3_im[16];
  int64_t s16_pe[8], s16_po[8];
  // 32 points.
  uint32_t negImagPS512x32[16];
  int64_t deintEvenQ512x32[8], deintOddQ512x32[8];
  // 64 points: for k = 1..7 the real then the imaginary parts of W64^(k*c).
  float crossTw[14][16];
  int64_t transIdx[2][8];
};
extern const SmallF32Avx512Tables kSmallF32Avx512Tables;

}  // namespace quandra::amd64
