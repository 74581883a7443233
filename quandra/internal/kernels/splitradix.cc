/*
 * Splits a power-of-two transform into a half-length transform of the even samples and two
 * quarter-length ones of samples 4j + 1 and 4j + 3, recursively, and joins the three with
 * butterflies. SplitRadix checks the lengths, picks an output buffer apart from src and applies
 * the inverse's 1/n. SplitRadixRecurse does the unscaled work, reading src by stride and leaving
 * its result in natural order.
 */
#include "quandra/internal/kernels/splitradix.h"

#include <algorithm>

#include "quandra/internal/kernels/same_buffer.h"
#include "quandra/internal/math/complex.h"
#include "quandra/internal/math/math.h"

namespace quandra::kernels {
namespace {

template <bool Inverse, class C>
inline C Rot(C z) {  // -i z forward, +i z inverse
  return Inverse ? math::MulI(z) : math::MulNegI(z);
}

template <class C, bool Inverse>
bool SplitRadix(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  const size_t n = src.size();
  if (n == 0) return true;
  if (dst.size() < n || twiddle.size() < n || scratch.size() < n || !math::IsPowerOf2(static_cast<int64_t>(n))) {
    return false;
  }
  // The recursion still reads src by stride while it fills its output, so an in-place call must
  // build the result in scratch.
  std::span<C> out = SameStart(dst, src) ? scratch.first(n) : dst.first(n);
  // A longer table is read as that of a larger transform: 32 entries for n = 8 give step 4.
  SplitRadixRecurse<C, Inverse>(out, src.data(), 1, twiddle.size() / n, twiddle);
  if constexpr (Inverse) {
    const Real<C> s = Real<C>(1) / static_cast<Real<C>>(n);
    // This pass also carries the result from scratch to dst when the call is in place.
    for (size_t k = 0; k < n; ++k) dst[k] = math::Scale(out[k], s);
  } else {
    if (out.data() != dst.data()) std::copy_n(out.data(), n, dst.data());
  }
  return true;
}

}  // namespace

// step · m is the same at every level, which keeps the highest index used, 3 · step · (q - 1),
// inside the table. dst must not overlap the samples read through src.
template <class C, bool Inverse>
void SplitRadixRecurse(std::span<C> dst, const C* src, size_t stride, size_t step, std::span<const C> twiddle) {
  const size_t m = dst.size();
  if (m == 1) {
    dst[0] = src[0];
    return;
  }
  if (m == 2) {
    C x0 = src[0], x1 = src[stride];
    dst[0] = math::Add(x0, x1);
    dst[1] = math::Sub(x0, x1);
    return;
  }
  if (m == 4) {
    C x0 = src[0], x1 = src[stride], x2 = src[2 * stride], x3 = src[3 * stride];
    C a = math::Add(x0, x2), b = math::Sub(x0, x2), c = math::Add(x1, x3), d = math::Sub(x1, x3);
    dst[0] = math::Add(a, c);
    dst[2] = math::Sub(a, c);
    dst[1] = math::Add(b, Rot<Inverse>(d));
    dst[3] = math::Sub(b, Rot<Inverse>(d));
    return;
  }
  const size_t h = m / 2, q = m / 4;
  // For m = 8, samples 0, 2, 4, 6 go to dst[0..3], samples 1 and 5 to dst[4..5], and 3 and 7 to
  // dst[6..7].
  SplitRadixRecurse<C, Inverse>(dst.first(h), src, 2 * stride, 2 * step, twiddle);
  SplitRadixRecurse<C, Inverse>(dst.subspan(h, q), src + stride, 4 * stride, 4 * step, twiddle);
  SplitRadixRecurse<C, Inverse>(dst.subspan(h + q, q), src + 3 * stride, 4 * stride, 4 * step, twiddle);
  for (size_t k = 0; k < q; ++k) {
    C a = dst[h + k], b = dst[h + q + k];
    // Both factors are 1 at k = 0, so twiddle[0] is never read.
    if (k != 0) {
      C w1 = twiddle[step * k], w3 = twiddle[3 * step * k];
      if constexpr (Inverse) {
        w1 = math::Conj(w1);
        w3 = math::Conj(w3);
      }
      a = math::Mul(w1, a);
      b = math::Mul(w3, b);
    }
    // The four slots written below are all read by this point, so the join runs within dst: m = 8,
    // k = 1 uses slots 1, 3, 5 and 7.
    C u0 = dst[k], u1 = dst[k + q];
    C sum = math::Add(a, b), diff = Rot<Inverse>(math::Sub(a, b));
    dst[k] = math::Add(u0, sum);
    dst[h + k] = math::Sub(u0, sum);
    dst[q + k] = math::Add(u1, diff);
    dst[h + q + k] = math::Sub(u1, diff);
  }
}

template void SplitRadixRecurse<Complex64, false>(std::span<Complex64>, const Complex64*, size_t, size_t,
                                                  std::span<const Complex64>);
template void SplitRadixRecurse<Complex64, true>(std::span<Complex64>, const Complex64*, size_t, size_t,
                                                 std::span<const Complex64>);
template void SplitRadixRecurse<Complex128, false>(std::span<Complex128>, const Complex128*, size_t, size_t,
                                                   std::span<const Complex128>);
template void SplitRadixRecurse<Complex128, true>(std::span<Complex128>, const Complex128*, size_t, size_t,
                                                  std::span<const Complex128>);

QUANDRA_DEFINE_MEMBERS(QUANDRA_KERNEL, ForwardSplitRadix, InverseSplitRadix,
                       (SplitRadix<C, kInverse>(dst, src, twiddle, scratch)))

}  // namespace quandra::kernels
