/*
 * Computes 512 points as a grid of 16 columns and 32 rows, using 32-point transforms along one
 * side and 16-point kernels along the other. Forward does the columns first and the inverse does
 * the rows first, so the inverse retraces the forward layout. In both, the first pass fills
 * scratch from src and the second fills dst from scratch, which lets dst be src without a final
 * copy.
 */
#include "quandra/internal/kernels/dit512_decomposed.h"

#include <array>
#include <cstddef>

#include "quandra/internal/kernels/radix4_family.h"
#include "quandra/internal/kernels/split32.h"

namespace quandra::kernels {
namespace {

constexpr std::size_t kColumns = 16;
constexpr std::size_t kRows = 32;
constexpr std::size_t kN = kColumns * kRows;
// Reverses the four index bits: 3 is 0011 and becomes 1100, or 12.
constexpr std::size_t kRev[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// The 16-point kernel on in[rev(p)·step] as argument p.
template <bool Inverse, class C>
std::array<C, 16> row16(const C* in, std::size_t step) noexcept {
  std::array<C, 16> args;
  // With step 32, argument p = 3 comes from in[12·32] = in[384].
  for (std::size_t p = 0; p < 16; ++p) args[p] = in[kRev[p] * step];
  return split32::kernel16<Inverse>(args);
}

template <class C>
bool forward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
             std::span<C> scratch) noexcept {
  if (!arith::fits(kN, dst, src, twiddle, scratch)) return false;
  C* const s = scratch.data();
  const C* const tw = twiddle.data();
  for (std::size_t c = 0; c < kColumns; ++c) {
    // The first kColumns is the input stride, the second the twiddle stride: 512 / 16 = 32, so
    // those entries are the 32-point roots.
    const std::array<C, kRows> y = split32::transform<false>(src.data() + c, kColumns, tw, kColumns);
    // The exponent peaks at 15·31 = 465, inside the table, so no reduction is needed.
    for (std::size_t k = 0; k < kRows; ++k) s[c + kColumns * k] = radix4::mul(tw[c * k], y[k]);
  }
  for (std::size_t r = 0; r < kRows; ++r) {
    const std::array<C, 16> z = row16<false>(s + kColumns * r, 1);
    // Scattered writes would overwrite rows still to be read if dst overlapped scratch: row 3, k =
    // 2 goes to dst[67].
    for (std::size_t k = 0; k < kColumns; ++k) dst[r + kRows * k] = z[k];
  }
  return true;
}

template <class C>
bool inverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
             std::span<C> scratch) noexcept {
  if (!arith::fits(kN, dst, src, twiddle, scratch)) return false;
  C* const s = scratch.data();
  const C* const tw = twiddle.data();
  for (std::size_t r = 0; r < kRows; ++r) {
    const std::array<C, 16> z = row16<true>(src.data() + r, kRows);
    for (std::size_t c = 0; c < kColumns; ++c) {
      // Row r = 5, c = 3 uses entry 15 and lands in s[83], leaving each column's inputs 16 apart
      // for the second pass.
      s[kColumns * r + c] = radix4::mul(radix4::factor<true>(tw[r * c]), z[c]);
    }
  }
  // The scale is a complex product with (2^-9, 0), not a real factor.
  const C scale{Real<C>(0x1p-9), Real<C>(0)};
  for (std::size_t c = 0; c < kColumns; ++c) {
    const std::array<C, kRows> y = split32::transform<true>(s + c, kColumns, tw, kColumns);
    for (std::size_t k = 0; k < kRows; ++k) dst[c + kColumns * k] = radix4::mul(scale, y[k]);
  }
  return true;
}

}  // namespace

QUANDRA_CODELET_MEMBERS(DIT512Mixed16x32, forward(dst, src, twiddle, scratch),
                        inverse(dst, src, twiddle, scratch))

}  // namespace quandra::kernels
