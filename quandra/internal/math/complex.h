// Complex arithmetic on the library's plain element types, spelled out so
// that the order of operations (and so every result bit) is fixed here and
// not by a library's complex type. The build forbids contraction into fused
// multiply-add.
#pragma once

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::math {

template <class C>
inline C Add(C a, C b) {
  return C{a.re + b.re, a.im + b.im};
}
template <class C>
inline C Sub(C a, C b) {
  return C{a.re - b.re, a.im - b.im};
}
// Full complex product in the element's precision.
template <class C>
inline C Mul(C a, C b) {
  return C{a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re};
}
template <class C>
inline C Conj(C a) {
  return C{a.re, -a.im};
}
// -i*a and +i*a: no multiplication.
template <class C>
inline C MulNegI(C a) {
  return C{a.im, -a.re};
}
template <class C>
inline C MulI(C a) {
  return C{-a.im, a.re};
}
template <class C>
inline C Scale(C a, Real<C> s) {
  return C{a.re * s, a.im * s};
}

inline Complex64 MulComplex64(Complex64 a, Complex64 b) { return Mul(a, b); }
inline Complex128 MulComplex128(Complex128 a, Complex128 b) { return Mul(a, b); }

// Single-precision product formed in double precision and rounded once.
inline Complex64 MulComplex64Wide(Complex64 a, Complex64 b) {
  double ar = a.re, ai = a.im, br = b.re, bi = b.im;
  return Complex64{static_cast<float>(ar * br - ai * bi), static_cast<float>(ar * bi + ai * br)};
}

}  // namespace quandra::math
