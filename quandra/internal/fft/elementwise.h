// Element-wise operations of the execution engine and the process-wide cache
// of radix-2 bit-reversal permutations.
//
// Multiplication and scaling work on exactly len(dst) elements: operands may
// be longer (only their first len(dst) elements are read) but never shorter,
// which is a broken caller contract and faults before anything is written.
// dst may be the very array a, b or src (element i is read before it is
// written); partial overlap is not supported.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::fft {

// dst[i] = a[i]·b[i], i < len(dst).
void ComplexMulArrayComplex64(std::span<Complex64> dst, std::span<const Complex64> a,
                              std::span<const Complex64> b);
void ComplexMulArrayComplex128(std::span<Complex128> dst, std::span<const Complex128> a,
                               std::span<const Complex128> b);
// dst[i] = dst[i]·src[i], i < len(dst).
void ComplexMulArrayInPlaceComplex64(std::span<Complex64> dst, std::span<const Complex64> src);
void ComplexMulArrayInPlaceComplex128(std::span<Complex128> dst, std::span<const Complex128> src);

// Every part of every element times scale; a scale of exactly 1 does not
// touch dst at all.
void ScaleComplex64InPlace(std::span<Complex64> dst, float scale);
// As above; the scalar path multiplies by the complex number (scale, 0), so
// an infinite part turns the other part into NaN.
void ScaleComplex128InPlace(std::span<Complex128> dst, double scale);

template <class C>
void ComplexMulArray(std::span<C> dst, std::span<const C> a, std::span<const C> b) {
  if constexpr (std::is_same_v<C, Complex64>) {
    ComplexMulArrayComplex64(dst, a, b);
  } else {
    static_assert(std::is_same_v<C, Complex128>, "unsupported complex type");
    ComplexMulArrayComplex128(dst, a, b);
  }
}

template <class C>
void ComplexMulArrayInPlace(std::span<C> dst, std::span<const C> src) {
  if constexpr (std::is_same_v<C, Complex64>) {
    ComplexMulArrayInPlaceComplex64(dst, src);
  } else {
    static_assert(std::is_same_v<C, Complex128>, "unsupported complex type");
    ComplexMulArrayInPlaceComplex128(dst, src);
  }
}

// Single precision rounds scale to float first.
template <class C>
void ScaleInPlace(std::span<C> dst, double scale) {
  if constexpr (std::is_same_v<C, Complex64>) {
    ScaleComplex64InPlace(dst, static_cast<float>(scale));
  } else {
    static_assert(std::is_same_v<C, Complex128>, "unsupported complex type");
    ScaleComplex128InPlace(dst, scale);
  }
}

// The radix-2 bit-reversal permutation of n, shared by every caller and never
// freed: the first table stored for n is the one everybody gets. n <= 0 gives
// an empty table.
const std::vector<int64_t>& CachedBitReversalIndices(int64_t n);

}  // namespace quandra::fft
