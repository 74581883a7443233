// AVX-512 double-precision codelets of 4, 8, 16, 32, 64 and 128 points.
//
// The 16- and 32-point pairs read twiddle entries 0, 1, 2, 3, 4, 6, 9 and
// 0..15, 18 of the plain forward table; the others carry their factors in
// constants of their own (the inverses of 8, 64 and 128 points with 1/n
// folded into their last factors) and only test the table's length.
// Codelet contract: false, nothing written, unless src holds exactly n
// elements and dst, twiddle and scratch at least n. Up to 64 points every
// input is loaded before the first store and scratch is never touched; the
// 128-point pair stages its halves through dst, or through scratch when dst
// and src are the same array. Needs AVX-512 Foundation and FMA.
#pragma once

#include <span>

#include "quandra/internal/asm/amd64/codelet_pair.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

#define QUANDRA_SMALL_F64_AVX512(X)       \
  X(AVX512, 4, Radix4, Complex128)        \
  X(AVX512, 8, Radix8, Complex128)        \
  X(AVX512, 16, Radix4, Complex128)       \
  X(AVX512, 32, Radix4Then2, Complex128)  \
  X(AVX512, 64, Radix4, Complex128)       \
  X(AVX512, 128, Radix4Then2, Complex128)

QUANDRA_SMALL_F64_AVX512(QUANDRA_AMD64_CODELET_PAIR)

// Roots of unity of the constant factor tables: w64[j] = e^(-2*pi*i*j/64),
// w128[j] = e^(-2*pi*i*j/128), cosine and sine evaluated in double precision.
struct SmallF64Avx512Roots {
  Complex128 w64[64];
  Complex128 w128[64];
};
extern const SmallF64Avx512Roots kSmallF64Avx512Roots;

}  // namespace quandra::amd64
