// Codelet-shaped bindings of the vector pass kernels: each applies its size
// rule, takes the size's shared group-index table and calls the kernel with
// the direction, the fused flag (radix 4) and the scale (1 or 1/n in the
// element precision). twiddle must be the prepared table of the direction
// (prepared_twiddle.h); the kernels refuse a shorter one.
//
// The bindings do not test the CPU: the registry rows that hold them carry
// the level their kernel needs (AVX2 with FMA, or AVX-512).
//
// The AVX-512 radix-2 binding has no kernel in this build yet and answers
// false for every input.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels {

#define QUANDRA_BINDING(Name, C)                                                                        \
  bool Name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);
QUANDRA_BINDING(forwardRadix4AVX2Complex64, Complex64)
QUANDRA_BINDING(inverseRadix4AVX2Complex64, Complex64)
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex64, Complex64)
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex64, Complex64)
QUANDRA_BINDING(forwardRadix4AVX2Complex128, Complex128)
QUANDRA_BINDING(inverseRadix4AVX2Complex128, Complex128)
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex128, Complex128)
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex128, Complex128)
QUANDRA_BINDING(forwardRadix8AVX2Complex64, Complex64)
QUANDRA_BINDING(inverseRadix8AVX2Complex64, Complex64)
QUANDRA_BINDING(forwardRadix8AVX2Complex128, Complex128)
QUANDRA_BINDING(inverseRadix8AVX2Complex128, Complex128)
QUANDRA_BINDING(forwardRadix8AVX512Complex64, Complex64)
QUANDRA_BINDING(inverseRadix8AVX512Complex64, Complex64)
QUANDRA_BINDING(forwardRadix8AVX512Complex128, Complex128)
QUANDRA_BINDING(inverseRadix8AVX512Complex128, Complex128)
QUANDRA_BINDING(forwardAVX512Radix2Complex64, Complex64)
QUANDRA_BINDING(inverseAVX512Radix2Complex64, Complex64)
#undef QUANDRA_BINDING

// Size rules (n = len(src)): radix 4 from 16 to 65536; radix 8 AVX2 from 32;
// radix 8 AVX-512 from 64 (single) or 32 (double); all up to 65536.
bool radix4AVX2SizeOK(int64_t n);
bool radix8SizeOK(int64_t n);
int64_t radix8AVX2Limit(int64_t n);
int64_t radix8AVX512Limit64(int64_t n);
int64_t radix8AVX512Limit128(int64_t n);

}  // namespace quandra::kernels
