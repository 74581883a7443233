/*
 * Transforms power-of-four lengths by gathering src in base-4 digit-reversed order into a work
 * span, then running radix-4 stages in place there with group sizes 4, 16, up to n. The work span
 * is dst, or scratch when dst and src share their start, since the gather would otherwise
 * overwrite input not yet read. One template serves both precisions and directions; the named
 * entry points only fix its arguments.
 */
#include "quandra/internal/kernels/radix4.h"

#include <algorithm>

#include "quandra/internal/kernels/butterflies.h"
#include "quandra/internal/kernels/same_buffer.h"
#include "quandra/internal/math/math.h"

namespace quandra::kernels {
namespace {

// Moves the lowest base-4 digit of i to the top of r, one digit per pass. With digits = 2, i = 6
// (12 in base 4) gives r = 2, then 9 (21 in base 4). Digits of i beyond the count are dropped.
uint64_t ReverseBase4(uint64_t i, int digits) {
  uint64_t r = 0;
  for (int k = 0; k < digits; ++k) {
    r = (r << 2) | (i & 3u);
    i >>= 2;
  }
  return r;
}

}  // namespace

template <class C>
bool radix4Transform(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                     bool inverse) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  // Must come before the first(n) calls below, which need dst and scratch to hold at least n
  // elements.
  if (const auto first = FirstAnswer(dst, src, twiddle, scratch)) return *first;
  const size_t n = src.size();
  if (!math::IsPowerOf4(static_cast<int64_t>(n))) return false;
  std::span<C> work = SameStart(dst, src) ? scratch.first(n) : dst.first(n);
  const int digits = math::Log2(n) / 2;
  for (size_t i = 0; i < n; ++i) work[i] = src[ReverseBase4(i, digits)];
  for (size_t size = 4; size <= n; size *= 4) {
    // The step maps this stage's factors onto the table for n: with n = 64, size = 16 and j = 3,
    // step is 4 and the entries are 12, 24 and 36. The highest index stays below 3n/4.
    const size_t quarter = size / 4, step = n / size;
    for (size_t base = 0; base < n; base += size) {
      for (size_t j = 0; j < quarter; ++j) {
        C w1 = twiddle[j * step], w2 = twiddle[2 * j * step], w3 = twiddle[3 * j * step];
        if (inverse) {
          w1 = math::Conj(w1);
          w2 = math::Conj(w2);
          w3 = math::Conj(w3);
        }
        // All four inputs are loaded before the first store, which is what lets the stage work in
        // place.
        C a0 = work[base + j];
        C a1 = math::Mul(work[base + j + quarter], w1);
        C a2 = math::Mul(work[base + j + 2 * quarter], w2);
        C a3 = math::Mul(work[base + j + 3 * quarter], w3);
        auto y = inverse ? butterfly4Inverse(a0, a1, a2, a3) : butterfly4Forward(a0, a1, a2, a3);
        work[base + j] = y[0];
        work[base + j + quarter] = y[1];
        work[base + j + 2 * quarter] = y[2];
        work[base + j + 3 * quarter] = y[3];
      }
    }
  }
  if (work.data() != dst.data()) std::copy_n(work.data(), n, dst.data());
  if (inverse) {
    const auto s = static_cast<Real<C>>(1.0 / static_cast<double>(n));
    if constexpr (std::is_same_v<C, Complex64>) {
      for (size_t i = 0; i < n; ++i) dst[i] = math::Scale(dst[i], s);
    } else {
      // The full product also involves the zero imaginary part, so replacing it with Scale could
      // change signed zeros or infinities.
      for (size_t i = 0; i < n; ++i) dst[i] = math::Mul(dst[i], C{s, 0});
    }
  }
  return true;
}

// The template body is visible only here, so other sources can link against just these two
// instantiations.
template bool radix4Transform<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                         std::span<const Complex64>, std::span<Complex64>, bool);
template bool radix4Transform<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                          std::span<const Complex128>, std::span<Complex128>, bool);

bool radix4TransformComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                              std::span<const Complex64> twiddle, std::span<Complex64> scratch, bool inverse) {
  return radix4Transform<Complex64>(dst, src, twiddle, scratch, inverse);
}
bool radix4TransformComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                               std::span<const Complex128> twiddle, std::span<Complex128> scratch, bool inverse) {
  return radix4Transform<Complex128>(dst, src, twiddle, scratch, inverse);
}

QUANDRA_DEFINE_MEMBERS(QUANDRA_KERNEL, ForwardRadix4, InverseRadix4,
                       (radix4Transform<C>(dst, src, twiddle, scratch, kInverse)))

}  // namespace quandra::kernels
