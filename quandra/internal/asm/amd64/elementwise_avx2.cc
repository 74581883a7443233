// Element-wise kernels on 256-bit vectors.
#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/elementwise.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

// The single-precision tail: a plain multiplication and an add-subtract,
// two roundings.
Complex64 MulTail(Complex64 a, Complex64 b) {
  __m128 va = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&a)));
  __m128 vb = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(&b)));
  __m128 t = _mm_mul_ps(_mm_permute_ps(vb, 0xB1), _mm_movehdup_ps(va));
  __m128 r = _mm_addsub_ps(_mm_mul_ps(vb, _mm_moveldup_ps(va)), t);
  Complex64 out;
  _mm_store_sd(reinterpret_cast<double*>(&out), _mm_castps_pd(r));
  return out;
}
// The double-precision tail: the product of the full vectors on one element.
Complex128 MulTail(Complex128 a, Complex128 b) {
  const __m128d va = _mm_loadu_pd(&a.re), vb = _mm_loadu_pd(&b.re);
  Complex128 out;
  const __m128d t = _mm_mul_pd(_mm_permute_pd(vb, 0x1), _mm_permute_pd(va, 0x3));
  _mm_storeu_pd(&out.re, _mm_fmaddsub_pd(vb, _mm_movedup_pd(va), t));
  return out;
}

// Each precision's 256-bit lanes with the constants of the 384-point steps:
// the radix-3 factors and the mask that conjugates a twiddle.
struct Single : VectorLanes<Complex64, 256> {
  static constexpr Real kHalf = r3Half384, kRoot = r3Sqrt3Half384;
  static V ConjMask() { return _mm256_load_ps(reinterpret_cast<const float*>(conjMask384.lanes)); }
  // Twiddles tw[0], tw[2], tw[4], tw[6] in one register.
  static V EveryOther(const C* tw) {
    auto at = [tw](int k) { return *reinterpret_cast<const double*>(tw + k); };
    return _mm256_castpd_ps(_mm256_setr_pd(at(0), at(2), at(4), at(6)));
  }
};
struct Double : VectorLanes<Complex128, 256> {
  static constexpr Real kHalf = -0.5, kRoot = 0.8660254037844386;
  static V ConjMask() { return _mm256_load_pd(reinterpret_cast<const double*>(conjMask384f64.lanes)); }
  static V EveryOther(const C* tw) { return _mm256_set_m128d(_mm_loadu_pd(&tw[2].re), _mm_loadu_pd(&tw->re)); }
};

// dst[i] = b[i] * a[i] with a's parts duplicated: real = re a re b - im a
// im b, imaginary = re a im b + im a re b, the products with im a rounded
// first; the elements past the last full vector by MulTail.
template <class L>
void MulArray(typename L::C* dst, const typename L::C* a, const typename L::C* b, size_t count) {
  size_t i = 0;
  for (; i + L::kWidth <= count; i += L::kWidth) L::Store(dst + i, L::Mul(L::Load(b + i), L::Load(a + i)));
  for (; i < count; ++i) dst[i] = MulTail(a[i], b[i]);
}

template <class L>
void ScaleArray(std::span<typename L::C> dst, typename L::Real scale) {
  const auto s = L::Splat(scale);
  size_t i = 0;
  for (; i + L::kWidth <= dst.size(); i += L::kWidth) L::Store(&dst[i], L::Times(L::Load(&dst[i]), s));
  for (; i < dst.size(); ++i) dst[i] = {dst[i].re * scale, dst[i].im * scale};
}

// The radix-3 butterflies across the three 128-element thirds of w.
template <class L, bool kInverse>
void Radix3(typename L::C* w) {
  const auto half = L::Splat(L::kHalf);
  const auto root = L::Splat(L::kRoot);
  const auto sign = kInverse ? L::NegEven() : L::NegOdd();
  for (size_t j = 0; j < 128; j += L::kWidth) {
    const auto a = L::Load(w + j), b = L::Load(w + j + 128), c = L::Load(w + j + 256);
    const auto s = L::Add(b, c), d = L::Sub(b, c);
    L::Store(w + j, L::Add(a, s));
    const auto t = L::Add(a, L::Times(s, half));
    const auto r = L::Times(L::Rho(d, sign), root);
    L::Store(w + j + 128, L::Add(t, r));
    L::Store(w + j + 256, L::Sub(t, r));
  }
}

// The second third of w times tw[j], the last third times tw[2j] (each
// product with w's parts duplicated); conjugated factors for kConj.
template <class L, bool kConj>
void Twiddle384(typename L::C* w, const typename L::C* tw) {
  const auto conj = L::ConjMask();
  auto factor = [&](typename L::V v) { return kConj ? L::Xor(v, conj) : v; };
  for (size_t j = 0; j < 128; j += L::kWidth) {
    auto* p = w + 128 + j;
    L::Store(p, L::Mul(factor(L::Load(tw + j)), L::Load(p)));
  }
  for (size_t j = 0; j < 128; j += L::kWidth) {
    auto* p = w + 256 + j;
    L::Store(p, L::Mul(factor(L::EveryOther(tw + 2 * j)), L::Load(p)));
  }
}

}  // namespace

// The entry points of one precision over its lanes.
#define QUANDRA_ELEMENTWISE(Elem, L)                                                                          \
  void ComplexMulArray##Elem##AVX2Asm(std::span<Elem> dst, std::span<const Elem> a, std::span<const Elem> b) { \
    MulArray<L>(dst.data(), a.data(), b.data(), a.size());                                                    \
  }                                                                                                           \
  void ComplexMulArrayInPlace##Elem##AVX2Asm(std::span<Elem> dst, std::span<const Elem> src) {                \
    MulArray<L>(dst.data(), dst.data(), src.data(), dst.size());                                              \
  }                                                                                                           \
  void Scale##Elem##AVX2Asm(std::span<Elem> dst, L::Real scale) { ScaleArray<L>(dst, scale); }                \
  void Radix3Butterflies384Forward##Elem##Asm(std::span<Elem> work) {                                         \
    if (work.size() >= 384) Radix3<L, false>(work.data());                                                    \
  }                                                                                                           \
  void Radix3Butterflies384Inverse##Elem##Asm(std::span<Elem> work) {                                         \
    if (work.size() >= 384) Radix3<L, true>(work.data());                                                     \
  }                                                                                                           \
  void ApplyTwiddle384##Elem##Asm(std::span<Elem> work, std::span<const Elem> twiddle) {                      \
    if (work.size() >= 384) Twiddle384<L, false>(work.data(), twiddle.data());                                \
  }                                                                                                           \
  void ApplyConjTwiddle384##Elem##Asm(std::span<Elem> work, std::span<const Elem> twiddle) {                  \
    if (work.size() >= 384) Twiddle384<L, true>(work.data(), twiddle.data());                                 \
  }
QUANDRA_ELEMENTWISE(Complex64, Single)
QUANDRA_ELEMENTWISE(Complex128, Double)
#undef QUANDRA_ELEMENTWISE

}  // namespace quandra::amd64
