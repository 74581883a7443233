// Elements in 128-bit vectors as the SSE levels hold them: single precision
// one in the low half (width 1, the upper half zero on load) or two, double
// precision one per vector; the moves, the lane-wise sums, the swap of each
// element's parts and the exact rotations by sign mask, all SSE2
// operations. Include only from the vector files of the 128-bit levels and
// from AVX2 files whose members run the same operations in the AVX
// encoding.
#pragma once

#include <emmintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/radix4_arith.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

template <size_t width>
struct SseSingleLanes {
  using C = Complex64;
  using V = __m128;
  static constexpr size_t kWidth = width;

  static V Swap(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V Load(const C* p) {
    if constexpr (width == 1) return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p)));
    return _mm_loadu_ps(&p->re);
  }
  static void Store(C* p, V v) {
    if constexpr (width == 1) _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v));
    else _mm_storeu_ps(&p->re, v);
  }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  static V Splat(float s) { return _mm_set1_ps(s); }
  static V Times(V x, V s) { return _mm_mul_ps(x, s); }
  // The work array reaches dst 16 bytes at a time, when it is not dst.
  template <size_t n>
  static void CopyOut(C* dst, const C* work) {
    if (work == dst) return;
    for (size_t i = 0; i < 2 * n; i += 4) _mm_storeu_ps(&dst->re + i, _mm_loadu_ps(&work->re + i));
  }
};

// One double-precision element per 128-bit vector.
struct SseDoubleLanes {
  using C = Complex128;
  using V = __m128d;
  static constexpr size_t kWidth = 1;

  static V Mask(const Mask128& m) { return _mm_load_pd(reinterpret_cast<const double*>(m.lanes)); }
  static V Swap(V x) { return _mm_shuffle_pd(x, x, 1); }
  static V Load(const C* p) { return _mm_loadu_pd(&p->re); }
  static void Store(C* p, V v) { _mm_storeu_pd(&p->re, v); }
  static V Add(V a, V b) { return _mm_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm_sub_pd(a, b); }
  // (x, y) -> (y, -x) and (-y, x)
  template <Negate>
  static V MinusI(V x) {
    return _mm_xor_pd(Swap(x), Mask(maskNegHiPD));
  }
  template <Negate>
  static V PlusI(V x) {
    return _mm_xor_pd(Swap(x), Mask(maskNegLoPD));
  }
  static V Splat(double s) { return _mm_set1_pd(s); }
  static V Times(V x, V s) { return _mm_mul_pd(x, s); }
  // The work array reaches dst one element at a time, when it is not dst.
  template <size_t n>
  static void CopyOut(C* dst, const C* work) {
    if (work == dst) return;
    for (size_t i = 0; i < n; ++i) Store(dst + i, Load(work + i));
  }
};

}  // namespace
}  // namespace quandra::amd64
