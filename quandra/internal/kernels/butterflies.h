// Small discrete Fourier transforms ("butterflies") of 3, 4, 5, 7, 8 and 11
// points, forward and inverse, in both precisions.
//
// Forward: y[k] = sum_j x[j] e^(-2 pi i j k / p). The inverse forms use
// e^(+2 pi i j k / p) and do not scale (their callers do). The 5-, 7- and
// 11-point forms read cosine and sine tables that InitRadixTables fills at
// start-up; they must not run before it.
#pragma once

#include <array>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/math/complex.h"

namespace quandra::kernels {

// Start-up step: the cosine and sine tables of 11, then 5, then 7 points.
void InitRadixTables();

// Tables (entry k-1 holds cos/sin(2 pi k / p), k = 1 .. (p-1)/2).
extern float radix5Cos64[2], radix5Sin64[2], radix7Cos64[3], radix7Sin64[3], radix11Cos64[5], radix11Sin64[5];
extern double radix5Cos128[2], radix5Sin128[2], radix7Cos128[3], radix7Sin128[3], radix11Cos128[5],
    radix11Sin128[5];

// Radix-3 constants: (-1/2, 0) and (0, -+sqrt(3)/2).
inline constexpr Complex64 radix3Half64{-0.5f, 0.0f};
inline constexpr Complex128 radix3Half128{-0.5, 0.0};
inline constexpr Complex64 radix3CoefFwd64{0.0f, -0.8660254037844386f};
inline constexpr Complex64 radix3CoefInv64{0.0f, 0.8660254037844386f};
inline constexpr Complex128 radix3CoefFwd128{0.0, -0.8660254037844386};
inline constexpr Complex128 radix3CoefInv128{0.0, 0.8660254037844386};

template <class C, size_t N>
using Points = std::array<C, N>;

// ---- 3 points --------------------------------------------------------------
template <class C, bool Inverse>
inline Points<C, 3> Butterfly3(C a0, C a1, C a2) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  using math::Add, math::Sub, math::Mul;
  C half, coef;
  if constexpr (std::is_same_v<C, Complex64>) {
    half = radix3Half64;
    coef = Inverse ? radix3CoefInv64 : radix3CoefFwd64;
  } else {
    half = radix3Half128;
    coef = Inverse ? radix3CoefInv128 : radix3CoefFwd128;
  }
  C s = Add(a1, a2), d = Sub(a1, a2);
  C t = Add(a0, Mul(half, s));
  C u = Mul(coef, d);
  return {Add(a0, s), Add(t, u), Sub(t, u)};
}

// ---- 4 points --------------------------------------------------------------
template <class C, bool Inverse>
inline Points<C, 4> Butterfly4(C a0, C a1, C a2, C a3) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  using math::Add, math::Sub;
  C t0 = Add(a0, a2), t1 = Sub(a0, a2), t2 = Add(a1, a3), t3 = Sub(a1, a3);
  C r = Inverse ? math::MulI(t3) : math::MulNegI(t3);
  return {Add(t0, t2), Add(t1, r), Sub(t0, t2), Sub(t1, r)};
}
template <class C>
inline Points<C, 4> butterfly4Forward(C a0, C a1, C a2, C a3) {
  return Butterfly4<C, false>(a0, a1, a2, a3);
}
template <class C>
inline Points<C, 4> butterfly4Inverse(C a0, C a1, C a2, C a3) {
  return Butterfly4<C, true>(a0, a1, a2, a3);
}

// ---- 8 points --------------------------------------------------------------
template <class C, bool Inverse>
inline Points<C, 8> Butterfly8(const Points<C, 8>& x) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  using math::Add, math::Sub;
  using R = Real<C>;
  const R c = std::is_same_v<C, Complex64> ? R(0.70710677f) : R(0.7071067811865476);
  C e[4], o[4];
  for (int j = 0; j < 4; ++j) {
    e[j] = Add(x[j], x[j + 4]);
    o[j] = Sub(x[j], x[j + 4]);
  }
  auto even = Butterfly4<C, Inverse>(e[0], e[1], e[2], e[3]);
  // rot(z) = -i z forward, +i z inverse.
  auto rot = [](C z) { return Inverse ? math::MulI(z) : math::MulNegI(z); };
  C sum13 = Add(o[1], o[3]);
  C r = math::Scale(Add(Sub(o[1], o[3]), rot(sum13)), c);
  C q = math::Scale(Add(Sub(o[3], o[1]), rot(sum13)), c);
  C p0 = Add(o[0], rot(o[2]));  // o0 -+ i o2
  C p1 = Sub(o[0], rot(o[2]));  // o0 +- i o2
  return {even[0], Add(p0, r), even[1], Add(p1, q), even[2], Sub(p0, r), even[3], Sub(p1, q)};
}

// ---- 5, 7 and 11 points ----------------------------------------------------
// The shared core: y0 and, for m = 1 .. h, M_m = a0 + sum_k C(km) s_k and
// Q_m = -i sum_k S(km) d_k. Forward y_m = M + Q, y_(p-m) = M - Q; inverse
// the other way round.
template <class C, int P, bool Inverse>
inline void ButterflyOdd(std::span<C, P> a, const Real<C>* cosT, const Real<C>* sinT) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  constexpr int h = (P - 1) / 2;
  using R = Real<C>;
  C s[h + 1], d[h + 1];
  for (int k = 1; k <= h; ++k) {
    s[k] = math::Add(a[k], a[P - k]);
    d[k] = math::Sub(a[k], a[P - k]);
  }
  C a0 = a[0];
  C y0 = a0;
  for (int k = 1; k <= h; ++k) y0 = math::Add(y0, s[k]);
  C out[P];
  out[0] = y0;
  for (int m = 1; m <= h; ++m) {
    C M = a0, sumS{0, 0};
    for (int k = 1; k <= h; ++k) {
      int r = (k * m) % P;
      R cr = r <= h ? cosT[r - 1] : cosT[P - r - 1];
      R sr = r <= h ? sinT[r - 1] : -sinT[P - r - 1];
      M = math::Add(M, math::Scale(s[k], cr));
      sumS = math::Add(sumS, math::Scale(d[k], sr));
    }
    C Q = math::MulNegI(sumS);
    out[m] = Inverse ? math::Sub(M, Q) : math::Add(M, Q);
    out[P - m] = Inverse ? math::Add(M, Q) : math::Sub(M, Q);
  }
  for (int k = 0; k < P; ++k) a[k] = out[k];
}

// ---- Named forms -----------------------------------------------------------
Points<Complex64, 3> butterfly3ForwardComplex64(Complex64 a0, Complex64 a1, Complex64 a2);
Points<Complex64, 3> butterfly3InverseComplex64(Complex64 a0, Complex64 a1, Complex64 a2);
Points<Complex128, 3> Butterfly3ForwardComplex128(Complex128 a0, Complex128 a1, Complex128 a2);
Points<Complex128, 3> Butterfly3InverseComplex128(Complex128 a0, Complex128 a1, Complex128 a2);

Points<Complex64, 4> Butterfly4ForwardComplex64(Complex64 a0, Complex64 a1, Complex64 a2, Complex64 a3);
Points<Complex64, 4> Butterfly4InverseComplex64(Complex64 a0, Complex64 a1, Complex64 a2, Complex64 a3);
Points<Complex128, 4> Butterfly4ForwardComplex128(Complex128 a0, Complex128 a1, Complex128 a2, Complex128 a3);
Points<Complex128, 4> Butterfly4InverseComplex128(Complex128 a0, Complex128 a1, Complex128 a2, Complex128 a3);

// By value: (a0 .. a4) in an array, (y0 .. y4) out.
Points<Complex64, 5> Butterfly5ForwardComplex64(const Points<Complex64, 5>& a);
Points<Complex64, 5> Butterfly5InverseComplex64(const Points<Complex64, 5>& a);
Points<Complex128, 5> Butterfly5ForwardComplex128(const Points<Complex128, 5>& a);
Points<Complex128, 5> Butterfly5InverseComplex128(const Points<Complex128, 5>& a);

void Butterfly7ForwardComplex64(std::span<Complex64, 7> a);
void Butterfly7InverseComplex64(std::span<Complex64, 7> a);
void Butterfly7ForwardComplex128(std::span<Complex128, 7> a);
void Butterfly7InverseComplex128(std::span<Complex128, 7> a);

Points<Complex64, 8> Butterfly8ForwardComplex64(const Points<Complex64, 8>& x);
Points<Complex64, 8> Butterfly8InverseComplex64(const Points<Complex64, 8>& x);
Points<Complex128, 8> Butterfly8ForwardComplex128(const Points<Complex128, 8>& x);
Points<Complex128, 8> Butterfly8InverseComplex128(const Points<Complex128, 8>& x);

void Butterfly11ForwardComplex64(std::span<Complex64, 11> a);
void Butterfly11InverseComplex64(std::span<Complex64, 11> a);
void Butterfly11ForwardComplex128(std::span<Complex128, 11> a);
void Butterfly11InverseComplex128(std::span<Complex128, 11> a);

// The 5-, 7- and 11-point forms over the element type (the tables of its precision).
template <class C, int P, bool Inverse>
void ButterflyOddTabled(std::span<C, P> a);

}  // namespace quandra::kernels
