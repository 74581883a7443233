// The spectrum product's vector body, written once over a traits type.
//
// Include only from the vector files (spectra_avx2.cc, spectra_avx512.cc):
// everything here has internal linkage, so each level gets its own copy.
//
// A traits type T provides kElements (complex elements per step), the
// double-precision vector D, Widen (kElements single-precision elements to
// [re, im] double lanes), Narrow and store, DupRe/DupIm (each element's real
// or imaginary part in both of its lanes), Swap (real and imaginary lanes
// exchanged), Mul, Add and NegateRe (the real lanes' signs flipped).
#pragma once

#include <cstddef>

#include "quandra/internal/fftypes/fftypes.h"

namespace hollin::dsp::conv {
namespace {

// The SSE2 form's operations: the product with b's real part, the swapped
// product with b's imaginary part with its real lane negated, their sum.
template <class T>
size_t mulSpectraWith(quandra::Complex64* dst, const quandra::Complex64* a, const quandra::Complex64* b, size_t n) {
  size_t i = 0;
  for (; i + T::kElements <= n; i += T::kElements) {
    const typename T::D va = T::Widen(a + i), vb = T::Widen(b + i);
    const typename T::D t1 = T::Mul(va, T::DupRe(vb));
    const typename T::D t2 = T::Mul(T::Swap(va), T::DupIm(vb));
    T::NarrowStore(dst + i, T::Add(t1, T::NegateRe(t2)));
  }
  return i;
}

}  // namespace
}  // namespace hollin::dsp::conv
