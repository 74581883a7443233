// AVX-512 single-precision codelets of 128 and 256 points: radix-2
// decimation in time on bit-reversed input, the first three stages inside
// each 512-bit vector (every block of eight elements becomes its own 8-point
// transform), the remaining stages between whole blocks.
//
// Codelet contract: false unless src holds exactly n elements and dst,
// twiddle and scratch at least n; then dst[0..n) holds the transform. The
// twiddle table is the plain forward table of n points, of which only
// entries 0..n/2-1 are read. The 128-point pair keeps everything in
// registers and never touches scratch; the 256-point pair uses scratch as its
// work array only in place. Needs AVX-512 Foundation and FMA.
#pragma once

#include <span>

#include "quandra/internal/asm/amd64/codelet_pair.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

QUANDRA_AMD64_CODELET_PAIR(AVX512, 128, Radix8Then2, Complex64)
QUANDRA_AMD64_CODELET_PAIR(AVX512, 256, Radix8Then2, Complex64)

// The embedded twiddle vectors of the block stages (W_L^j in single
// precision, rounded from double-precision cosine and sine), exposed for tests.
struct Radix8Then2Tables {
  Complex64 w4[8];
  Complex64 w8[8];
  Complex64 w16[8];
  Complex64 w32[16];
  Complex64 w64[32];
  Complex64 w128[64];
};
extern const Radix8Then2Tables kRadix8Then2Tables;

}  // namespace quandra::amd64
