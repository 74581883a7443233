// Generic single-precision radix-2 transform of the SSE2 level, for any
// power of two: one element per 128-bit vector, two in the last stage. The
// product takes the lane-wise products of b with w and with w swapped and
// joins them with swaps, one subtraction and one addition; no sign mask.
#include <emmintrin.h>

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"
#include "quandra/internal/asm/amd64/sse_lanes.h"

namespace quandra::amd64 {
namespace {

template <size_t width>
struct Sse2Single : SseSingleLanes<width> {
  using L = SseSingleLanes<width>;
  using typename L::C;
  using typename L::V;
  struct W {
    V w, swapped;
  };
  static constexpr bool kStrided = false;  // two elements only where the twiddles are consecutive

  template <Product, Negate, bool>
  static W Prep(const C* w, size_t) {
    const V v = L::Load(w);
    return {v, L::Swap(v)};
  }
  // p = (br wr, bi wi), q = (br wi, bi wr) per element. Forward: real
  // p0 - p1, imaginary q0 + q1; inverse: real p0 + p1, imaginary q1 - q0.
  // The even lanes hold the results; shuffles interleave them again.
  template <Product, bool inverse>
  static V Mul(V b, W w) {
    const V p = _mm_mul_ps(b, w.w), q = _mm_mul_ps(b, w.swapped);
    const V re = inverse ? _mm_add_ps(p, L::Swap(p)) : _mm_sub_ps(p, L::Swap(p));
    const V im = inverse ? _mm_sub_ps(L::Swap(q), q) : _mm_add_ps(q, L::Swap(q));
    const V parts = _mm_shuffle_ps(re, im, _MM_SHUFFLE(2, 0, 2, 0));  // re0 re1 im0 im1
    return _mm_shuffle_ps(parts, parts, _MM_SHUFFLE(3, 1, 2, 0));
  }
};

using One = Sse2Single<1>;
using Two = Sse2Single<2>;

}  // namespace

QUANDRA_GENERIC_DEFINE(SSE2Complex64, Complex64,
                       Radix2Vector<One, Two, 2, Product::kRounded, false, inverse>(dst, src, twiddle, scratch, {}))

// The double-precision pair of this level declines every call, so its
// callers fall back to their next kernel.
bool ForwardSSE2Complex128Asm(std::span<Complex128>, std::span<const Complex128>, std::span<const Complex128>,
                              std::span<Complex128>) {
  return false;
}
bool InverseSSE2Complex128Asm(std::span<Complex128>, std::span<const Complex128>, std::span<const Complex128>,
                              std::span<Complex128>) {
  return false;
}

}  // namespace quandra::amd64
