/*
 * Runs the iterative radix-2 transform from one template, with direction, scaling style and
 * element type as parameters. A call gathers the input in bit-reversed order into a work buffer,
 * applies the butterfly stages there, copies back if it ran in place, and lastly scales dst for
 * the inverse. The plain pair passes an empty permutation table and the Bitrev pair passes the
 * caller's.
 */
#include "quandra/internal/kernels/dit_radix2.h"

#include <bit>
#include <cstddef>

#include "quandra/internal/kernels/codelet_arith.h"
#include "quandra/internal/kernels/same_buffer.h"

namespace quandra::kernels {
namespace {

using namespace arith;

// How the inverse applies 1/n, settled at compile time; the forward transform ignores it.
enum class InverseScale { kReal, kComplex };

// Moves bit b to position bits - 1 - b. With bits = 3, i = 6 (110) gives 3 (011).
inline std::size_t reverseBits(std::size_t i, int bits) noexcept {
  std::size_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1u) << (bits - 1 - b);
  return r;
}

template <bool Inverse, InverseScale Scale, class C>
bool radix2Transform(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                     std::span<const std::int64_t> bitrev) noexcept {
  // An engaged value settles the call at once; an empty one lets it go on.
  if (const auto first = FirstAnswer(dst, src, twiddle, scratch)) return *first;
  const std::size_t n = src.size();
  if (!std::has_single_bit(n)) return false;
  // A dst that starts at src counts as in place whatever its length: the
  // gather below would otherwise overwrite input it has not read yet.
  const bool inPlace = dst.data() == src.data();
  // Out of place, the gather writes straight into dst, so a dst that overlaps src from a different
  // start would destroy unread input; callers must keep such buffers apart.
  C* const work = inPlace ? scratch.data() : dst.data();
  const int bits = std::countr_zero(n);
  if (bitrev.size() >= n) {
    // Entries index src unchecked, so the first n must all lie below n.
    for (std::size_t i = 0; i < n; ++i) work[i] = src[static_cast<std::size_t>(bitrev[i])];
  } else {
    for (std::size_t i = 0; i < n; ++i) work[i] = src[reverseBits(i, bits)];
  }
  // Each stage joins finished transforms of half the size, so the order is fixed. For n = 8,
  // (half, step) runs (1, 4), (2, 2), (4, 1). The index j * step stays below n/2.
  for (std::size_t size = 2; size <= n; size *= 2) {
    const std::size_t half = size / 2, step = n / size;
    for (std::size_t base = 0; base < n; base += size) {
      for (std::size_t j = 0; j < half; ++j) {
        // Both inputs are read before either slot is overwritten, which lets the butterfly work in
        // place.
        const C a = work[base + j];
        const C t = mul(factor<Inverse>(twiddle[j * step]), work[base + j + half]);
        work[base + j] = add(a, t);
        work[base + j + half] = sub(a, t);
      }
    }
  }
  // Copies n elements only, so the tail of a longer dst is untouched. It must precede the scaling,
  // which works on dst.
  if (inPlace) copyTo(dst.data(), static_cast<const C*>(work), n);
  if constexpr (Inverse) {
    // As n is a power of two, its reciprocal is exact in binary.
    const Real<C> s = static_cast<Real<C>>(1.0 / static_cast<double>(n));
    if constexpr (Scale == InverseScale::kReal) {
      scaleAll(dst.first(n), s);
    } else {
      for (C& z : dst.first(n)) z = mul(z, C{s, 0});
    }
  }
  return true;
}

}  // namespace

// The empty table is shorter than any n that reaches the gather, so these forms compute the
// permutation themselves.
QUANDRA_DEFINE_MEMBERS(QUANDRA_CODELET, ditForward, ditInverse,
                       (radix2Transform<kInverse, InverseScale::kReal>(dst, src, twiddle, scratch, {})))

template <class C>
bool ditForwardBitrev(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                      std::span<const std::int64_t> bitrev) noexcept {
  return radix2Transform<false, InverseScale::kComplex>(dst, src, twiddle, scratch, bitrev);
}
template <class C>
bool ditInverseBitrev(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                      std::span<const std::int64_t> bitrev) noexcept {
  return radix2Transform<true, InverseScale::kComplex>(dst, src, twiddle, scratch, bitrev);
}

// These instantiations back the extern template declarations, as the template bodies are visible
// only here.
template bool ditForwardBitrev<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                          std::span<const Complex64>, std::span<Complex64>,
                                          std::span<const std::int64_t>) noexcept;
template bool ditForwardBitrev<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                           std::span<const Complex128>, std::span<Complex128>,
                                           std::span<const std::int64_t>) noexcept;
template bool ditInverseBitrev<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                          std::span<const Complex64>, std::span<Complex64>,
                                          std::span<const std::int64_t>) noexcept;
template bool ditInverseBitrev<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                           std::span<const Complex128>, std::span<Complex128>,
                                           std::span<const std::int64_t>) noexcept;

}  // namespace quandra::kernels
