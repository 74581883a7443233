// The SSE3 level's single-precision element operations: one element in the
// low half of a 128-bit vector, every partial product rounded and joined by
// the SSE3 alternating subtract/add (see radix4_codelets_impl.h for the
// interface). Include only from *_sse3.cc files.
#pragma once

#include <pmmintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/radix4_arith.h"
#include "quandra/internal/asm/amd64/sse_lanes.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

struct Sse3 : SseSingleLanes<1> {
  struct W {
    V re, im;  // the twiddle's parts, each duplicated over the element
  };
  static constexpr bool kOneRotation = false;

  // The integer shuffle leaves its source intact, so a part swap needs no
  // register copy first; the bits are moved unchanged.
  static V Swap(V x) { return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(x), _MM_SHUFFLE(2, 3, 0, 1))); }
  static V Mask(const Mask128& m) { return _mm_load_ps(reinterpret_cast<const float*>(m.lanes)); }
  // (x, y) -> (y, -x)
  template <Negate how>
  static V MinusI(V x) {
    if constexpr (how == Negate::kSignFlip) return _mm_xor_ps(Swap(x), Mask(maskNegHiPS));
    return _mm_unpacklo_ps(Swap(x), _mm_sub_ps(_mm_setzero_ps(), x));
  }
  // (x, y) -> (-y, x)
  template <Negate how>
  static V PlusI(V x) {
    if constexpr (how == Negate::kSignFlip) return _mm_xor_ps(Swap(x), Mask(maskNegLoPS));
    return _mm_unpacklo_ps(Swap(_mm_sub_ps(_mm_setzero_ps(), x)), x);
  }
  template <Product, Negate conj, bool inverse>
  static W Prep(const C* w, size_t = 0) {
    V v = Load(w);
    if (inverse && conj == Negate::kSignFlip) v = _mm_xor_ps(v, Mask(maskNegHiPS));
    V im = _mm_movehdup_ps(v);
    if (inverse && conj == Negate::kFromZero) im = _mm_sub_ps(_mm_setzero_ps(), im);
    return {_mm_moveldup_ps(v), im};
  }
  // (xr wr - xi wi, xi wr + xr wi), each product rounded.
  template <Product, bool>
  static V Mul(V x, W w) {
    return _mm_addsub_ps(_mm_mul_ps(x, w.re), _mm_mul_ps(Swap(x), w.im));
  }
};

}  // namespace
}  // namespace quandra::amd64
