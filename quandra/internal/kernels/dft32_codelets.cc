/*
 * Evaluates the 32-point DFT directly from its definition, with one template for both directions:
 * factor adapts the forward twiddle to the direction, and the inverse scales its finished sums.
 */
#include "quandra/internal/kernels/dft32_codelets.h"

#include <cstddef>

#include "quandra/internal/kernels/codelet_arith.h"

namespace quandra::kernels {
namespace {

using namespace arith;

template <bool Inverse, class C>
bool direct32(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
              std::span<C> scratch) noexcept {
  if (!fits(32, dst, src, twiddle, scratch)) return false;
  // An output needs the whole input, so writing sums over src would spoil later ones. The test
  // compares starting addresses, so dst and src must start together or not overlap.
  C* const out = dst.data() == src.data() ? scratch.data() : dst.data();
  for (std::size_t k = 0; k < 32; ++k) {
    C sum{Real<C>(0), Real<C>(0)};
    for (std::size_t j = 0; j < 32; ++j) {
      // Twiddles repeat with period 32, so the mask reduces the exponent: k = 5, j = 7 gives 35
      // and reads entry 3.
      sum = add(sum, mul(src[j], factor<Inverse>(twiddle[(k * j) & 31])));
    }
    out[k] = sum;
  }
  copyTo(dst.data(), static_cast<const C*>(out), 32);
  if constexpr (Inverse) scaleAll(dst.first(32), Real<C>(0.03125));
  return true;
}

}  // namespace

QUANDRA_DEFINE_MEMBERS(QUANDRA_CODELET, forwardDIT32Radix32, inverseDIT32Radix32,
                       (direct32<kInverse>(dst, src, twiddle, scratch)))

}  // namespace quandra::kernels
