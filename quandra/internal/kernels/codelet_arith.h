// Element arithmetic of the radix-2, radix-8 and radix-16 codelets.
//
// Every operation is spelled out so that the order of operations, and with it
// every result bit, is fixed by the code: four separately rounded products in
// a complex product, ±i as an exchange of parts with one sign change, the
// conjugate as a sign flip of the imaginary part (never 0 - im, which would
// turn -0 into +0). The build forbids contraction into fused multiply-add.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels::arith {

template <class C>
inline C add(C a, C b) noexcept {
  return {a.re + b.re, a.im + b.im};
}
template <class C>
inline C sub(C a, C b) noexcept {
  return {a.re - b.re, a.im - b.im};
}
// w·x; the same bits as x·w, since IEEE products and sums commute.
template <class C>
inline C mul(C w, C x) noexcept {
  return {w.re * x.re - w.im * x.im, w.re * x.im + w.im * x.re};
}
template <class C>
inline C conj(C w) noexcept {
  return {w.re, -w.im};
}
// The factor a member of the given direction applies for a table entry.
template <bool Inverse, class C>
inline C factor(C w) noexcept {
  if constexpr (Inverse) {
    return conj(w);
  } else {
    return w;
  }
}
// -i·z and +i·z.
template <class C>
inline C mulNegI(C z) noexcept {
  return {z.im, -z.re};
}
template <class C>
inline C mulPosI(C z) noexcept {
  return {-z.im, z.re};
}
// ∓i·z: -i for the forward direction, +i for the inverse.
template <bool Inverse, class C>
inline C rotate(C z) noexcept {
  if constexpr (Inverse) {
    return mulPosI(z);
  } else {
    return mulNegI(z);
  }
}
// A real scaling of both parts.
template <class C>
inline C scaled(C z, Real<C> s) noexcept {
  return {z.re * s, z.im * s};
}
template <class C>
inline void scaleAll(std::span<C> v, Real<C> s) noexcept {
  for (C& z : v) z = scaled(z, s);
}
// Copies n elements unless source and destination are the same memory.
template <class C>
inline void copyTo(C* dst, const C* src, std::size_t n) noexcept {
  if (dst != src) std::memmove(dst, src, n * sizeof(C));
}
// Every span holds at least n elements.
template <class C>
inline bool fits(std::size_t n, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                 std::span<C> scratch) noexcept {
  return dst.size() >= n && twiddle.size() >= n && scratch.size() >= n && src.size() >= n;
}

}  // namespace quandra::kernels::arith
