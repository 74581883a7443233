// The scalar model of the radix-4 and radix-4-then-2 codelets: the scheme
// written once over the arithmetic choices of each member, one element at a
// time, with plain expressions (contraction off) that give each lane's
// rounding; the fused form rounds the bracketed product first. The tests
// hold every vector kernel to it bit for bit.
//
// Everything here has internal linkage, and fused products go through
// compiler builtins rather than header inline functions, so a copy compiled
// with vector flags can never be picked up by baseline code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "quandra/internal/asm/amd64/radix4_arith.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

inline float Fma(float a, float b, float c) { return __builtin_fmaf(a, b, c); }
inline double Fma(double a, double b, double c) { return __builtin_fma(a, b, c); }

template <class C>
struct Ops {
  using R = Real<C>;
  static R Neg(R x, Negate how) { return how == Negate::kSignFlip ? -x : R(0) - x; }
  static C Add(C a, C b) { return {a.re + b.re, a.im + b.im}; }
  static C Sub(C a, C b) { return {a.re - b.re, a.im - b.im}; }
  static C Mul(C x, C w, bool inverse, Product product, Negate conjugate) {
    if (product == Product::kFused) {
      if (inverse) return {Fma(x.re, w.re, x.im * w.im), Fma(x.im, w.re, -(x.re * w.im))};
      return {Fma(x.re, w.re, -(x.im * w.im)), Fma(x.im, w.re, x.re * w.im)};
    }
    const R wi = inverse ? Neg(w.im, conjugate) : w.im;
    return {x.re * w.re - x.im * wi, x.im * w.re + x.re * wi};
  }
  static C MinusI(C x, Negate how) { return {x.im, Neg(x.re, how)}; }
  static C PlusI(C x, Negate how) { return {Neg(x.im, how), x.re}; }
  static void Butterfly(C* y, C a, C b, C c, C d, bool inverse, Negate how) {
    const C t0 = Add(a, c), t1 = Sub(a, c), t2 = Add(b, d), t3 = Sub(b, d);
    y[0] = Add(t0, t2);
    y[1] = Add(t1, inverse ? PlusI(t3, how) : MinusI(t3, how));
    y[2] = Sub(t0, t2);
    y[3] = Add(t1, inverse ? MinusI(t3, how) : PlusI(t3, how));
  }
};

template <class C>
bool LengthsServe(size_t n, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                  std::span<C> scratch) {
  return src.size() == n && dst.size() >= n && twiddle.size() >= n && scratch.size() >= n;
}

template <class C>
void ScaleAndCopy(C* dst, C* work, size_t n, bool inverse) {
  if (inverse) {
    const Real<C> s = Real<C>(1) / static_cast<Real<C>>(n);  // exact: n is a power of two
    for (size_t i = 0; i < n; ++i) work[i] = C{work[i].re * s, work[i].im * s};
  }
  if (work != dst) std::memcpy(static_cast<void*>(dst), work, n * sizeof(C));
}

// Radix-4 stages on the permuted input; for a then-2 size the stages stop at
// n/2 (each half its own transform) and one radix-2 stage joins the halves.
template <class C>
bool Radix4Scheme(const Arith& arith, size_t n, bool then2, const int64_t* perm, std::span<C> dst, std::span<const C> src,
                  std::span<const C> twiddle, std::span<C> scratch, bool inverse) {
  using O = Ops<C>;
  if (!LengthsServe(n, dst, src, twiddle, scratch)) return false;
  C* work = dst.data() == src.data() ? scratch.data() : dst.data();
  const C* in = src.data();
  const C* tw = twiddle.data();
  for (size_t i = 0; i < n; ++i) work[i] = in[perm[i]];
  for (size_t b = 0; b < n; b += 4) {
    C y[4];
    O::Butterfly(y, work[b], work[b + 1], work[b + 2], work[b + 3], inverse, arith.rotation);
    for (int q = 0; q < 4; ++q) work[b + q] = y[q];
  }
  const size_t top = then2 ? n / 2 : n;
  for (size_t m = 16; m <= top; m *= 4) {
    const size_t quarter = m / 4, stride = n / m;
    for (size_t g = 0; g < n; g += m) {
      for (size_t j = 0; j < quarter; ++j) {
        C x[4];
        x[0] = work[g + j];
        for (size_t q = 1; q < 4; ++q) {
          const C v = work[g + j + q * quarter];
          x[q] = (arith.skip_first_twiddle && m == 16 && j == 0)
                     ? v
                     : O::Mul(v, tw[q * j * stride], inverse, arith.radix4_product, arith.conjugate);
        }
        C y[4];
        O::Butterfly(y, x[0], x[1], x[2], x[3], inverse, arith.rotation);
        for (size_t q = 0; q < 4; ++q) work[g + j + q * quarter] = y[q];
      }
    }
  }
  if (then2) {
    const size_t half = n / 2;
    for (size_t k = 0; k < half; ++k) {
      const C a = work[k];
      const C t = O::Mul(work[k + half], tw[k], inverse, arith.radix2_product, arith.conjugate);
      work[k] = O::Add(a, t);
      work[k + half] = O::Sub(a, t);
    }
  }
  ScaleAndCopy(dst.data(), work, n, inverse);
  return true;
}

// The double-precision 128-point pair of the SSE2 level: bit reversal, a
// first stage of 4-point transforms, then five radix-2 stages.
template <class C>
bool Radix2Scheme128(const int64_t* perm, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                     std::span<C> scratch, bool inverse) {
  using O = Ops<C>;
  constexpr size_t n = 128;
  if (!LengthsServe(n, dst, src, twiddle, scratch)) return false;
  C* work = dst.data() == src.data() ? scratch.data() : dst.data();
  for (size_t i = 0; i < n; ++i) work[i] = src[perm[i]];
  for (size_t b = 0; b < n; b += 4) {
    const C s0 = O::Add(work[b], work[b + 1]), d0 = O::Sub(work[b], work[b + 1]);
    const C s1 = O::Add(work[b + 2], work[b + 3]), d1 = O::Sub(work[b + 2], work[b + 3]);
    const C r = inverse ? O::PlusI(d1, Negate::kSignFlip) : O::MinusI(d1, Negate::kSignFlip);
    work[b] = O::Add(s0, s1);
    work[b + 1] = O::Add(d0, r);
    work[b + 2] = O::Sub(s0, s1);
    work[b + 3] = O::Sub(d0, r);
  }
  for (size_t m = 8; m <= n; m *= 2) {
    const size_t half = m / 2, stride = n / m;
    for (size_t g = 0; g < n; g += m) {
      for (size_t j = 0; j < half; ++j) {
        const C a = work[g + j];
        const C t = O::Mul(work[g + j + half], twiddle[j * stride], inverse, Product::kRounded, Negate::kSignFlip);
        work[g + j] = O::Add(a, t);
        work[g + j + half] = O::Sub(a, t);
      }
    }
  }
  ScaleAndCopy(dst.data(), work, n, inverse);
  return true;
}

}  // namespace
}  // namespace quandra::amd64
