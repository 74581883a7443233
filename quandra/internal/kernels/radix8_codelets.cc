/*
 * Computes 8- and 512-point transforms from radix-8 butterflies, for each direction and precision.
 * The 512-point routine checks the spans, gathers src in permuted order, runs three stages of 64
 * butterflies through two local arrays and writes the last to dst or scratch. The 8-point members
 * go straight to the shared radix-4 family routine.
 */
#include "quandra/internal/kernels/radix8_codelets.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "quandra/internal/kernels/codelet_arith.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix4_family.h"

namespace quandra::kernels {
namespace {

using namespace arith;

template <bool Inverse, class C>
bool radix8Size512(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                   std::span<C> scratch) noexcept {
  if (!fits(512, dst, src, twiddle, scratch)) return false;
  // The eighth roots sit at multiples of 512 / 8 = 64; each stage hands the same three to its
  // butterflies.
  const C w1 = factor<Inverse>(twiddle[64]), w2 = factor<Inverse>(twiddle[128]);
  const C w3 = factor<Inverse>(twiddle[192]);
  std::array<C, 512> stage1, stage2;
  C x[8], y[8];
  for (std::size_t base = 0; base < 512; base += 8) {
    for (std::size_t k = 0; k < 8; ++k) x[k] = src[static_cast<std::size_t>(bitrevSize512Radix8[base + k])];
    radix4::eightPointDFT<Inverse>(x, w1, w2, w3, y);
    for (std::size_t k = 0; k < 8; ++k) stage1[base + k] = y[k];
  }
  for (std::size_t base = 0; base < 512; base += 64) {
    for (std::size_t j = 0; j < 8; ++j) {
      x[0] = stage1[base + j];
      for (std::size_t r = 1; r < 8; ++r) {
        // This stage builds 64-point transforms, so the table step is 512 / 64 = 8 and the largest
        // index is 8 * 7 * 7 = 392.
        x[r] = mul(stage1[base + j + 8 * r], factor<Inverse>(twiddle[8 * j * r]));
      }
      radix4::eightPointDFT<Inverse>(x, w1, w2, w3, y);
      for (std::size_t k = 0; k < 8; ++k) stage2[base + j + 8 * k] = y[k];
    }
  }
  C* const out = dst.data() == src.data() ? scratch.data() : dst.data();
  for (std::size_t j = 0; j < 64; ++j) {
    x[0] = stage2[j];
    for (std::size_t r = 1; r < 8; ++r) x[r] = mul(stage2[j + 64 * r], factor<Inverse>(twiddle[j * r]));
    radix4::eightPointDFT<Inverse>(x, w1, w2, w3, y);
    for (std::size_t k = 0; k < 8; ++k) out[j + 64 * k] = y[k];
  }
  copyTo(dst.data(), static_cast<const C*>(out), 512);
  // The factor is exactly 1/512; first(512) leaves the further elements of a longer dst untouched.
  if constexpr (Inverse) scaleAll(dst.first(512), Real<C>(0.001953125));
  return true;
}

}  // namespace

QUANDRA_DEFINE_MEMBERS(QUANDRA_CODELET, forwardDIT8Radix8, inverseDIT8Radix8,
                       (radix4::eightPoint<kInverse>(dst, src, twiddle, scratch)))
QUANDRA_DEFINE_MEMBERS(QUANDRA_CODELET, forwardDIT512Radix8, inverseDIT512Radix8,
                       (radix8Size512<kInverse>(dst, src, twiddle, scratch)))

}  // namespace quandra::kernels
