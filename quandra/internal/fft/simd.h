// The vector kernels the execution engine may hand work to.
//
// Each member is null until the vector code behind it is built for this
// target; every gate tests the pointer as well as the CPU, so a missing
// kernel only moves the call down to the scalar path (a void kernel that did
// nothing would silently corrupt results). The table is filled before any
// plan exists and only read afterwards.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::fft {

template <class C>
using MulArrayKernel = void (*)(std::span<C> dst, std::span<const C> a, std::span<const C> b);
template <class C>
using MulArrayInPlaceKernel = void (*)(std::span<C> dst, std::span<const C> src);
template <class C>
using ScaleKernel = void (*)(std::span<C> dst, Real<C> scale);
// One fused mixed-radix stage: (dst, input, table, span, inverse).
template <class C>
using StageKernel = void (*)(std::span<C> dst, std::span<const C> input, std::span<const C> table,
                             int64_t span, bool inverse);
// A whole-transform kernel that takes a permutation as fifth argument.
template <class C>
using PermutedKernel = bool (*)(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                                std::span<C> scratch, std::span<const int64_t> perm);

template <class C>
struct SimdKernels {
  // AVX2 + FMA.
  MulArrayKernel<C> mulArrayAVX2 = nullptr;
  MulArrayInPlaceKernel<C> mulArrayInPlaceAVX2 = nullptr;
  // AVX2 (no FMA) and SSE2.
  ScaleKernel<C> scaleAVX2 = nullptr;
  ScaleKernel<C> scaleSSE2 = nullptr;
  // AVX2 + FMA fused stages of radix 3, 5, 7 and 11.
  StageKernel<C> stage3 = nullptr;
  StageKernel<C> stage5 = nullptr;
  StageKernel<C> stage7 = nullptr;
  StageKernel<C> stage11 = nullptr;
};

template <class C>
struct KernelPair {
  CodeletFunc<C> forward = nullptr;
  CodeletFunc<C> inverse = nullptr;
};
template <class C>
struct PermutedPair {
  PermutedKernel<C> forward = nullptr;
  PermutedKernel<C> inverse = nullptr;
};

// Whole-transform kernels of the instruction-set tiers, single precision.
struct SimdTransforms64 {
  using P = KernelPair<Complex64>;
  // AVX2 + FMA, one size each.
  P avx2Size8Radix4, avx2Size8Radix2, avx2Size16Radix4, avx2Size16Radix2, avx2Size32Radix32,
      avx2Size32Radix4Then2, avx2Size32Radix2, avx2Size64Radix4, avx2Size64Radix2, avx2Size128Radix4Then2,
      avx2Size128Radix2, avx2Size256Radix4, avx2Size256Radix2, avx2Size512Radix4Then2, avx2Size512Radix2,
      avx2Size2048Radix4Then2, avx2Size8192Radix4Then2;
  // AVX2 + FMA, any power of two in their range (the permutation argument is
  // read only by the Stockham kernel's contract, never its contents).
  PermutedPair<Complex64> avx2Radix2, avx2Radix4, avx2Radix4Mixed, avx2Stockham;
  // AVX-512, reading the input through the permutation.
  PermutedPair<Complex64> avx512;
  // SSE3 (the 4-point one SSE2), one size each.
  P sse2Size4Radix4, sse3Size8Radix8, sse3Size8Radix4, sse3Size16Radix16, sse3Size32Radix32,
      sse3Size32Radix4Then2, sse3Size32Radix2, sse3Size64Radix4, sse3Size64Radix2, sse3Size128Radix4Then2,
      sse3Size128Radix2, sse3Size256Radix4, sse3Size512Radix4Then2, sse3Size512Radix2, sse3Size1024Radix4,
      sse3Size2048Radix4Then2, sse3Size4096Radix4, sse3Size8192Radix4Then2, sse3Size16384Radix4;
  P sse2, sse3;
};

// Double precision.
struct SimdTransforms128 {
  using P = KernelPair<Complex128>;
  P avx2Size4Radix4, avx2Size8Radix4, avx2Size8Radix8, avx2Size8Radix2, avx2Size16Radix4, avx2Size16Radix2,
      avx2Size32Radix4Then2, avx2Size32, avx2Size64Radix4, avx2Size64Radix2, avx2Size512Radix4Then2,
      avx2Size512Radix2;
  PermutedPair<Complex128> avx2Radix2;  // reads the input through the permutation
  P avx2Stockham;
  PermutedPair<Complex128> avx512;
  P sse2;  // declines every length
};

SimdTransforms64& SimdTransforms64Table();
SimdTransforms128& SimdTransforms128Table();

// The process's table for one precision. Written only at start-up.
SimdKernels<Complex64>& Simd64();
SimdKernels<Complex128>& Simd128();
template <class C>
SimdKernels<C>& Simd() {
  if constexpr (std::is_same_v<C, Complex64>) {
    return Simd64();
  } else {
    return Simd128();
  }
}

}  // namespace quandra::fft
