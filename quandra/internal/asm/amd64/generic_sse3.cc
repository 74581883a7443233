// Generic single-precision radix-2 transform of the SSE3 level, for any
// power of two: one element per 128-bit vector, two in the last stage. The
// product duplicates the real and the imaginary parts of b, multiplies them
// by w and by w swapped, and joins the two with the alternating
// subtract/add; the inverse first negates the imaginary lanes of w.
#include <pmmintrin.h>

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"
#include "quandra/internal/asm/amd64/sse_lanes.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

template <size_t width>
struct Sse3Single : SseSingleLanes<width> {
  using L = SseSingleLanes<width>;
  using typename L::C;
  using typename L::V;
  struct W {
    V w, swapped;
  };
  static constexpr bool kStrided = false;  // two elements only where the twiddles are consecutive

  template <Product, Negate, bool inverse>
  static W Prep(const C* w, size_t) {
    V v = L::Load(w);
    if (inverse) v = _mm_xor_ps(v, _mm_load_ps(reinterpret_cast<const float*>(sse3NegImagMask.lanes)));
    return {v, L::Swap(v)};
  }
  // (br, br) w -/+ (bi, bi) swap(w), each product rounded.
  template <Product, bool>
  static V Mul(V b, W w) {
    return _mm_addsub_ps(_mm_mul_ps(_mm_moveldup_ps(b), w.w), _mm_mul_ps(_mm_movehdup_ps(b), w.swapped));
  }
};

using One = Sse3Single<1>;
using Two = Sse3Single<2>;

}  // namespace

QUANDRA_GENERIC_DEFINE(SSE3Complex64, Complex64,
                       Radix2Vector<One, Two, 2, Product::kRounded, false, inverse>(dst, src, twiddle, scratch, {}))

}  // namespace quandra::amd64
