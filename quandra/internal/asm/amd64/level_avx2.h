// The AVX2 level's element operations: one element per 128-bit vector
// (single precision in its low half), fused products (the rounded forms of
// the SSE levels where a member keeps them), 256-bit vectors for the final
// copy (see radix4_codelets_impl.h for the interface). Include only from
// *_avx2.cc files.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/radix4_arith.h"
#include "quandra/internal/asm/amd64/sse_lanes.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

// The work array reaches dst 32 bytes at a time, when it is not dst.
template <class C>
void Copy256(C* dst, const C* work, size_t n) {
  if (work == dst) return;
  const float* const w = reinterpret_cast<const float*>(work);
  float* const out = reinterpret_cast<float*>(dst);
  for (size_t i = 0; i < n * sizeof(C) / sizeof(float); i += 8) _mm256_storeu_ps(out + i, _mm256_loadu_ps(w + i));
}

struct Avx2Single {
  using C = Complex64;
  using V = __m128;
  static constexpr size_t kWidth = 1;
  struct W {
    V re, im;  // the twiddle's parts, each duplicated over the element
  };
  static constexpr bool kOneRotation = false;

  static V Mask(const Mask128& m) { return _mm_load_ps(reinterpret_cast<const float*>(m.lanes)); }
  static V Swap(V x) { return _mm_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V Load(const C* p) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))); }
  static void Store(C* p, V v) { _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v)); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  // (x, y) -> (y, -x): swap, then the sign mask or 0 - x blended in.
  template <Negate how>
  static V MinusI(V x) {
    const V s = Swap(x);
    if constexpr (how == Negate::kSignFlip) return _mm_xor_ps(s, Mask(maskNegHiPS));
    return _mm_blend_ps(s, _mm_sub_ps(_mm_setzero_ps(), s), 0b1010);
  }
  // (x, y) -> (-y, x)
  template <Negate how>
  static V PlusI(V x) {
    const V s = Swap(x);
    if constexpr (how == Negate::kSignFlip) return _mm_xor_ps(s, Mask(maskNegLoPS));
    return _mm_blend_ps(s, _mm_sub_ps(_mm_setzero_ps(), s), 0b0101);
  }
  template <Product product, Negate, bool inverse>
  static W Prep(const C* w, size_t = 0) {
    V v = Load(w);
    // The rounded form conjugates w by its sign bit; the fused one by the
    // alternating add and subtract.
    if (product == Product::kRounded && inverse) v = _mm_xor_ps(v, Mask(maskNegHiPS));
    return {_mm_moveldup_ps(v), _mm_movehdup_ps(v)};
  }
  // Fused: x wr -/+ (swap(x) wi), the products with wi rounded first.
  // Rounded: every product rounded, then the alternating subtract/add.
  template <Product product, bool inverse>
  static V Mul(V x, W w) {
    const V t = _mm_mul_ps(Swap(x), w.im);
    if constexpr (product == Product::kRounded) return _mm_addsub_ps(_mm_mul_ps(x, w.re), t);
    if constexpr (inverse) return _mm_fmsubadd_ps(x, w.re, t);
    return _mm_fmaddsub_ps(x, w.re, t);
  }
  template <size_t n>
  static void CopyOut(C* dst, const C* work) {
    Copy256(dst, work, n);
  }
  static V Splat(float s) { return _mm_set1_ps(s); }
  static V Times(V x, V s) { return _mm_mul_ps(x, s); }
};

struct Avx2Double : SseDoubleLanes {
  struct W {
    V a, b;  // fused: (wr, wr) and (wi, wi); rounded: w and swap(w), conjugated
  };
  static constexpr bool kOneRotation = false;

  template <Product product, Negate, bool inverse>
  static W Prep(const C* w, size_t = 0) {
    V v = Load(w);
    if constexpr (product == Product::kFused) return {_mm_movedup_pd(v), _mm_permute_pd(v, 3)};
    if (inverse) v = _mm_xor_pd(v, Mask(maskNegHiPD));
    return {v, Swap(v)};
  }
  // Fused: x wr -/+ (swap(x) wi), the products with wi rounded first.
  // Rounded, as at the SSE2 level: (xr, xr) w + (-(xi wi), xi wr).
  template <Product product, bool inverse>
  static V Mul(V x, W w) {
    if constexpr (product == Product::kRounded) {
      const V odd = _mm_xor_pd(_mm_mul_pd(_mm_permute_pd(x, 3), w.b), Mask(maskNegLoPD));
      return _mm_add_pd(_mm_mul_pd(_mm_movedup_pd(x), w.a), odd);
    }
    const V t = _mm_mul_pd(Swap(x), w.b);
    if constexpr (inverse) return _mm_fmsubadd_pd(x, w.a, t);
    return _mm_fmaddsub_pd(x, w.a, t);
  }
  template <size_t n>
  static void CopyOut(C* dst, const C* work) {
    Copy256(dst, work, n);
  }
};

}  // namespace
}  // namespace quandra::amd64
