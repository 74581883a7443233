// Element-wise vector kernels: complex multiplication of arrays, scaling by
// a real factor, and the radix-3 and twiddle steps of the 384-point codelet.
//
// No result and no checks beyond those stated: the caller passes arrays of
// one length (the multiplications take their count from `a` or `dst`) and
// picks the kernel only on a CPU with the named level (AVX2 ones need AVX2
// and FMA). The 384 steps do nothing unless `work` holds 384 elements, and
// then touch exactly the first 384; the twiddle steps read twiddle[0..254].
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

void ComplexMulArrayComplex64AVX2Asm(std::span<Complex64> dst, std::span<const Complex64> a,
                                     std::span<const Complex64> b);
void ComplexMulArrayInPlaceComplex64AVX2Asm(std::span<Complex64> dst, std::span<const Complex64> src);
void ComplexMulArrayComplex128AVX2Asm(std::span<Complex128> dst, std::span<const Complex128> a,
                                      std::span<const Complex128> b);
void ComplexMulArrayInPlaceComplex128AVX2Asm(std::span<Complex128> dst, std::span<const Complex128> src);

void ScaleComplex64AVX2Asm(std::span<Complex64> dst, float scale);
void ScaleComplex128AVX2Asm(std::span<Complex128> dst, double scale);
void ScaleComplex64SSE2Asm(std::span<Complex64> dst, float scale);
void ScaleComplex128SSE2Asm(std::span<Complex128> dst, double scale);

void Radix3Butterflies384ForwardComplex64Asm(std::span<Complex64> work);
void Radix3Butterflies384InverseComplex64Asm(std::span<Complex64> work);
void ApplyTwiddle384Complex64Asm(std::span<Complex64> work, std::span<const Complex64> twiddle);
void ApplyConjTwiddle384Complex64Asm(std::span<Complex64> work, std::span<const Complex64> twiddle);
void Radix3Butterflies384ForwardComplex128Asm(std::span<Complex128> work);
void Radix3Butterflies384InverseComplex128Asm(std::span<Complex128> work);
void ApplyTwiddle384Complex128Asm(std::span<Complex128> work, std::span<const Complex128> twiddle);
void ApplyConjTwiddle384Complex128Asm(std::span<Complex128> work, std::span<const Complex128> twiddle);

}  // namespace quandra::amd64
