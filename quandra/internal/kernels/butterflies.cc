/*
 * Owns the cosine and sine tables of the 5-, 7- and 11-point butterflies and gives the header's
 * templates ordinary, non-template entry points. InitRadixTables writes the tables once;
 * afterwards ButterflyOddTabled picks the pair matching the element type and size and passes it to
 * the shared odd-size core. The 3-, 4- and 8-point forms use compile-time constants and do not
 * depend on that step. The tables are plain globals without locking, so filling them must be
 * finished before another thread runs a butterfly that reads them.
 */
#include "quandra/internal/kernels/butterflies.h"

#include <cmath>

namespace quandra::kernels {

// Zero until InitRadixTables runs. An odd butterfly run earlier would not fail visibly: y0 would
// be right and every other output would equal a0. Half the angles suffice, since p - k has the
// same cosine and the opposite sine: for p = 7, index 4 reads entry 2 with the sine negated.
float radix5Cos64[2], radix5Sin64[2], radix7Cos64[3], radix7Sin64[3], radix11Cos64[5], radix11Sin64[5];
double radix5Cos128[2], radix5Sin128[2], radix7Cos128[3], radix7Sin128[3], radix11Cos128[5], radix11Sin128[5];

namespace {

// Each array must have room for (p - 1) / 2 entries. The float values are the double results
// rounded, not computed separately, so both precisions come from the same angles.
void FillTables(int p, float* cos64, float* sin64, double* cos128, double* sin128) {
  for (int k = 1; k <= (p - 1) / 2; ++k) {
    // The product is rounded before the division; regrouping it may change the last bit of a table
    // entry and so of the transforms.
    double angle = (k * (2.0 * M_PI)) / p;
    cos128[k - 1] = std::cos(angle);
    sin128[k - 1] = std::sin(angle);
    cos64[k - 1] = static_cast<float>(cos128[k - 1]);
    sin64[k - 1] = static_cast<float>(sin128[k - 1]);
  }
}

// The branches must be if constexpr: a float table cannot be assigned to a pointer to double, so
// the other precision's branch has to be discarded at compile time. A size without a branch leaves
// both pointers as the caller set them.
template <class C, int P>
void Tables(const Real<C>*& cosT, const Real<C>*& sinT) {
  if constexpr (std::is_same_v<C, Complex64>) {
    if constexpr (P == 5) cosT = radix5Cos64, sinT = radix5Sin64;
    if constexpr (P == 7) cosT = radix7Cos64, sinT = radix7Sin64;
    if constexpr (P == 11) cosT = radix11Cos64, sinT = radix11Sin64;
  } else {
    if constexpr (P == 5) cosT = radix5Cos128, sinT = radix5Sin128;
    if constexpr (P == 7) cosT = radix7Cos128, sinT = radix7Sin128;
    if constexpr (P == 11) cosT = radix11Cos128, sinT = radix11Sin128;
  }
}

// Adapts the in-place core to the by-value form: it works on a copy, so the caller's array is
// unchanged.
template <class C, bool Inverse>
Points<C, 5> Five(const Points<C, 5>& a) {
  Points<C, 5> y = a;
  ButterflyOddTabled<C, 5, Inverse>(std::span<C, 5>(y));
  return y;
}

}  // namespace

// The three sizes do not depend on each other, and a repeated call writes the same values again.
void InitRadixTables() {
  FillTables(11, radix11Cos64, radix11Sin64, radix11Cos128, radix11Sin128);
  FillTables(5, radix5Cos64, radix5Sin64, radix5Cos128, radix5Sin128);
  FillTables(7, radix7Cos64, radix7Sin64, radix7Cos128, radix7Sin128);
}

// P must have a branch in Tables; otherwise the null pointers below would reach the core.
template <class C, int P, bool Inverse>
void ButterflyOddTabled(std::span<C, P> a) {
  const Real<C>* cosT = nullptr;
  const Real<C>* sinT = nullptr;
  Tables<C, P>(cosT, sinT);
  ButterflyOdd<C, P, Inverse>(a, cosT, sinT);
}

// The template's body is visible only here, so other sources can link only to the combinations
// instantiated below. A new size needs a line here as well as its tables and a branch in Tables.
#define QUANDRA_ODD(C, P)                                   \
  template void ButterflyOddTabled<C, P, false>(std::span<C, P>); \
  template void ButterflyOddTabled<C, P, true>(std::span<C, P>);
QUANDRA_ODD(Complex64, 5)
QUANDRA_ODD(Complex64, 7)
QUANDRA_ODD(Complex64, 11)
QUANDRA_ODD(Complex128, 5)
QUANDRA_ODD(Complex128, 7)
QUANDRA_ODD(Complex128, 11)
#undef QUANDRA_ODD

Points<Complex64, 3> butterfly3ForwardComplex64(Complex64 a0, Complex64 a1, Complex64 a2) {
  // For the input (0, 1, 0), s = d = 1 and t = -1/2, giving 1, -1/2 - 0.866i and -1/2 + 0.866i;
  // the inverse swaps the last two.
  return Butterfly3<Complex64, false>(a0, a1, a2);
}
Points<Complex64, 3> butterfly3InverseComplex64(Complex64 a0, Complex64 a1, Complex64 a2) {
  return Butterfly3<Complex64, true>(a0, a1, a2);
}
Points<Complex128, 3> Butterfly3ForwardComplex128(Complex128 a0, Complex128 a1, Complex128 a2) {
  return Butterfly3<Complex128, false>(a0, a1, a2);
}
Points<Complex128, 3> Butterfly3InverseComplex128(Complex128 a0, Complex128 a1, Complex128 a2) {
  return Butterfly3<Complex128, true>(a0, a1, a2);
}

Points<Complex64, 4> Butterfly4ForwardComplex64(Complex64 a0, Complex64 a1, Complex64 a2, Complex64 a3) {
  // Needs no multiplications: (0, 1, 0, 0) gives 1, -i, -1, i.
  return Butterfly4<Complex64, false>(a0, a1, a2, a3);
}
Points<Complex64, 4> Butterfly4InverseComplex64(Complex64 a0, Complex64 a1, Complex64 a2, Complex64 a3) {
  // Unscaled, so forward followed by inverse returns four times the input.
  return Butterfly4<Complex64, true>(a0, a1, a2, a3);
}
Points<Complex128, 4> Butterfly4ForwardComplex128(Complex128 a0, Complex128 a1, Complex128 a2, Complex128 a3) {
  return Butterfly4<Complex128, false>(a0, a1, a2, a3);
}
Points<Complex128, 4> Butterfly4InverseComplex128(Complex128 a0, Complex128 a1, Complex128 a2, Complex128 a3) {
  return Butterfly4<Complex128, true>(a0, a1, a2, a3);
}

Points<Complex64, 5> Butterfly5ForwardComplex64(const Points<Complex64, 5>& a) { return Five<Complex64, false>(a); }
Points<Complex64, 5> Butterfly5InverseComplex64(const Points<Complex64, 5>& a) { return Five<Complex64, true>(a); }
Points<Complex128, 5> Butterfly5ForwardComplex128(const Points<Complex128, 5>& a) { return Five<Complex128, false>(a); }
Points<Complex128, 5> Butterfly5InverseComplex128(const Points<Complex128, 5>& a) { return Five<Complex128, true>(a); }

// Works in place: the core collects all outputs in a local array before overwriting a, since each
// output needs every input.
void Butterfly7ForwardComplex64(std::span<Complex64, 7> a) { ButterflyOddTabled<Complex64, 7, false>(a); }
void Butterfly7InverseComplex64(std::span<Complex64, 7> a) { ButterflyOddTabled<Complex64, 7, true>(a); }
void Butterfly7ForwardComplex128(std::span<Complex128, 7> a) { ButterflyOddTabled<Complex128, 7, false>(a); }
void Butterfly7InverseComplex128(std::span<Complex128, 7> a) { ButterflyOddTabled<Complex128, 7, true>(a); }

// Even outputs are a 4-point butterfly of the sums x[j] + x[j + 4], odd ones come from the
// differences.
Points<Complex64, 8> Butterfly8ForwardComplex64(const Points<Complex64, 8>& x) { return Butterfly8<Complex64, false>(x); }
Points<Complex64, 8> Butterfly8InverseComplex64(const Points<Complex64, 8>& x) { return Butterfly8<Complex64, true>(x); }
Points<Complex128, 8> Butterfly8ForwardComplex128(const Points<Complex128, 8>& x) {
  return Butterfly8<Complex128, false>(x);
}
Points<Complex128, 8> Butterfly8InverseComplex128(const Points<Complex128, 8>& x) {
  return Butterfly8<Complex128, true>(x);
}

// For k = 4, m = 2 the core's index is 8, beyond h = 5, so it reads entry 2 with the sine negated.
void Butterfly11ForwardComplex64(std::span<Complex64, 11> a) { ButterflyOddTabled<Complex64, 11, false>(a); }
void Butterfly11InverseComplex64(std::span<Complex64, 11> a) { ButterflyOddTabled<Complex64, 11, true>(a); }
void Butterfly11ForwardComplex128(std::span<Complex128, 11> a) { ButterflyOddTabled<Complex128, 11, false>(a); }
void Butterfly11InverseComplex128(std::span<Complex128, 11> a) { ButterflyOddTabled<Complex128, 11, true>(a); }

}  // namespace quandra::kernels
