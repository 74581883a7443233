// Vector transforms of any power-of-two length n = len(src): radix-2
// decimation in time, Stockham, radix 4 (n = 4^k) and radix 4 then 2
// (n = 2*4^k), at the SSE2, SSE3, AVX2 and AVX-512 levels.
//
// Contract, in this order: n = 0 answers true and writes nothing; dst,
// twiddle or scratch shorter than n answers false; so does a permutation
// shorter than n for the kernels that test it; n = 1 copies the element;
// a non-power of two or an n below the kernel's minimum answers false.
// twiddle is the plain forward table of n entries for both directions. The
// inverse scales by 1/n. Kernels that read `bitrev` expect the bit-reversal
// permutation of n there. ForwardSSE2Complex128Asm and its inverse always
// answer false.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

#define QUANDRA_GENERIC_PAIR(Name, Elem)                                                                       \
  bool Forward##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,     \
                          std::span<Elem> scratch);                                                           \
  bool Inverse##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,     \
                          std::span<Elem> scratch);
#define QUANDRA_GENERIC_PERMUTED_PAIR(Name, Elem)                                                              \
  bool Forward##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,     \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev);                          \
  bool Inverse##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,     \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev);

// The fifth argument of the three computing single-precision AVX2 pairs is
// never read or tested; the single-precision Stockham pair tests its length
// only; the others read the permutation from it.
QUANDRA_GENERIC_PERMUTED_PAIR(AVX2Complex64, Complex64)          // n >= 16
QUANDRA_GENERIC_PERMUTED_PAIR(AVX2StockhamComplex64, Complex64)  // n >= 16
QUANDRA_GENERIC_PERMUTED_PAIR(AVX2Complex64Radix4, Complex64)    // 4^k >= 64
QUANDRA_GENERIC_PERMUTED_PAIR(AVX2Complex64Radix4Mixed, Complex64)  // 2*4^k >= 128
QUANDRA_GENERIC_PERMUTED_PAIR(AVX2Complex128, Complex128)        // n >= 8
QUANDRA_GENERIC_PAIR(AVX2StockhamComplex128, Complex128)         // n >= 16
QUANDRA_GENERIC_PERMUTED_PAIR(AVX512Complex64, Complex64)        // n >= 16
QUANDRA_GENERIC_PERMUTED_PAIR(AVX512Complex128, Complex128)      // n >= 16
QUANDRA_GENERIC_PAIR(SSE2Complex64, Complex64)                   // any power of two
QUANDRA_GENERIC_PAIR(SSE2Complex128, Complex128)                 // never
QUANDRA_GENERIC_PAIR(SSE3Complex64, Complex64)                   // any power of two

#undef QUANDRA_GENERIC_PAIR
#undef QUANDRA_GENERIC_PERMUTED_PAIR

}  // namespace quandra::amd64
