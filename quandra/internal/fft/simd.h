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
