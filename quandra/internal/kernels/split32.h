// The split 32-point transform of the decomposed 1024- and 512-point
// codelets: two 16-point kernels on the even and the odd samples and a
// radix-2 combine with twiddle[stride·k] (no product at k = 0). Unscaled.
#pragma once

#include <array>
#include <cstddef>
#include <type_traits>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/radix16_codelets.h"
#include "quandra/internal/kernels/radix4_family.h"

namespace quandra::kernels::split32 {

// The 16-point kernel of the direction; its argument p is input rev4(p).
template <bool Inverse, class C>
inline std::array<C, 16> kernel16(const std::array<C, 16>& args) noexcept {
  if constexpr (std::is_same_v<C, Complex64>) {
    return Inverse ? fft16Complex64Inverse(args) : fft16Complex64(args);
  } else {
    return Inverse ? fft16Complex128Inverse(args) : fft16Complex128(args);
  }
}

// Y = the 32-point transform of y[m] = in[m·step], m < 32. All 32 inputs are
// read before the result is returned, so the caller may store over them.
template <bool Inverse, class C>
inline std::array<C, 32> transform(const C* in, std::size_t step, const C* twiddle,
                                   std::size_t twiddleStride) noexcept {
  constexpr std::size_t kRev[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  std::array<C, 16> even, odd;
  for (std::size_t p = 0; p < 16; ++p) {
    even[p] = in[2 * kRev[p] * step];
    odd[p] = in[(2 * kRev[p] + 1) * step];
  }
  const std::array<C, 16> e = kernel16<Inverse>(even);
  const std::array<C, 16> o = kernel16<Inverse>(odd);
  std::array<C, 32> y;
  y[0] = radix4::add(e[0], o[0]);
  y[16] = radix4::sub(e[0], o[0]);
  for (std::size_t k = 1; k < 16; ++k) {
    const C t = radix4::mul(radix4::factor<Inverse>(twiddle[twiddleStride * k]), o[k]);
    y[k] = radix4::add(e[k], t);
    y[k + 16] = radix4::sub(e[k], t);
  }
  return y;
}

}  // namespace quandra::kernels::split32
