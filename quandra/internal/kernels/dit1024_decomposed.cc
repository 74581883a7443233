/*
 * Computes 1024 points as a 32 by 32 grid in two passes, with scratch carrying the data between
 * them. The forward direction leaves its first pass in row order, so the second reads contiguous
 * rows and scatters into dst. The inverse stores its first pass transposed, reads it back by
 * columns and overwrites scratch in place before the final copy. Lengths are checked before either
 * pass starts, since the passes index raw pointers.
 */
#include "quandra/internal/kernels/dit1024_decomposed.h"

#include <array>
#include <cassert>
#include <cstddef>

#include "quandra/internal/kernels/radix4_family.h"
#include "quandra/internal/kernels/split32.h"

namespace quandra::kernels {
namespace {

// Serves as grid side, input stride and twiddle stride: taking each 32nd entry of the 1024-point
// table yields the 32-point roots.
constexpr std::size_t kSide = 32;
constexpr std::size_t kN = kSide * kSide;

// The transform returns its column by value, and the results go back to the same positions j1 +
// 32·k1 that were read, which is why out may be src.
template <class C>
void firstPassForward(C* out, const C* src, const C* tw) noexcept {
  for (std::size_t j1 = 0; j1 < kSide; ++j1) {
    const std::array<C, kSide> y = split32::transform<false>(src + j1, kSide, tw, kSide);
    // The exponent needs no reduction, as it peaks at 31·31 = 961, below 1024. For j1 = 2, k1 = 3
    // the product with tw[6] lands in out[98].
    for (std::size_t k1 = 0; k1 < kSide; ++k1) out[j1 + kSide * k1] = radix4::mul(tw[j1 * k1], y[k1]);
  }
}

template <class C>
bool forward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
             std::span<C> scratch) noexcept {
  if (!arith::fits(kN, dst, src, twiddle, scratch)) return false;
  C* const s = scratch.data();
  const C* const tw = twiddle.data();
  firstPassForward(s, src.data(), tw);
  for (std::size_t k1 = 0; k1 < kSide; ++k1) {
    const std::array<C, kSide> y = split32::transform<false>(s + kSide * k1, 1, tw, kSide);
    // Row k1 supplies the outputs whose index is k1 modulo 32, hence the stride: k1 = 3, k2 = 2
    // goes to dst[67].
    for (std::size_t k2 = 0; k2 < kSide; ++k2) dst[k1 + kSide * k2] = y[k2];
  }
  return true;
}

template <class C>
bool inverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
             std::span<C> scratch) noexcept {
  if (!arith::fits(kN, dst, src, twiddle, scratch)) return false;
  C* const s = scratch.data();
  const C* const tw = twiddle.data();
  for (std::size_t j1 = 0; j1 < kSide; ++j1) {
    const std::array<C, kSide> y = split32::transform<true>(src.data() + j1, kSide, tw, kSide);
    for (std::size_t k1 = 0; k1 < kSide; ++k1) {
      // Indices are swapped compared with the forward pass: j1 = 2, k1 = 3 goes to s[67], so the
      // next pass finds its inputs 32 apart.
      s[kSide * j1 + k1] = radix4::mul(radix4::factor<true>(tw[j1 * k1]), y[k1]);
    }
  }
  // The scale is a complex product with (2^-10, 0), not a real factor.
  const C scale{Real<C>(0x1p-10), Real<C>(0)};
  for (std::size_t k1 = 0; k1 < kSide; ++k1) {
    const std::array<C, kSide> y = split32::transform<true>(s + k1, kSide, tw, kSide);
    // y already holds the column, and the writes hit exactly the elements just read, so columns
    // not yet processed stay intact.
    for (std::size_t k2 = 0; k2 < kSide; ++k2) s[k1 + kSide * k2] = radix4::mul(scale, y[k2]);
  }
  arith::copyTo(dst.data(), s, kN);
  return true;
}

}  // namespace

QUANDRA_CODELET_MEMBERS(DIT1024Mixed32x32, forward(dst, src, twiddle, scratch),
                        inverse(dst, src, twiddle, scratch))

void stage1ForwardDIT1024Radix32x32Complex64(std::span<Complex64> out, std::span<const Complex64> src,
                                             std::span<const Complex64> tw) noexcept {
  // The assertion disappears under NDEBUG, so the caller must guarantee the lengths.
  assert(out.size() >= kN && src.size() >= kN && tw.size() >= kN);
  firstPassForward(out.data(), src.data(), tw.data());
}

void stage1ForwardDIT1024Radix32x32Complex128(std::span<Complex128> out, std::span<const Complex128> src,
                                              std::span<const Complex128> tw) noexcept {
  assert(out.size() >= kN && src.size() >= kN && tw.size() >= kN);
  firstPassForward(out.data(), src.data(), tw.data());
}

}  // namespace quandra::kernels
