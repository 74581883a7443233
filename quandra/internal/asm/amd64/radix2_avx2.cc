// Radix-2 codelets of the AVX2 level (fused products, except the
// single-precision 128-point pair).
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Stage kG = Stage::kGeneric, kS = Stage::kSpecialised, kSkip = Stage::kSkipFirst;
constexpr Radix2Plan kHeld = Plan(kG, kG, Product::kFused, Lands::kDirect);  // single 8, 16
constexpr Radix2Plan kGeneric = Plan(kG, kG, Product::kFused);
// Joins its first two stages with the exact quarter turn, and rounds every
// partial product.
constexpr Radix2Plan kSize128 = Plan(kS, kG, Product::kRounded);
// The stage of span 4 skips the factor 1; the 256-point inverse multiplies
// by it all the same.
constexpr Radix2Plan kSize256{kSkip, kG, kG, Product::kFused, Lands::kWork};
constexpr Radix2Plan kSize512 = Plan(kSkip, kG, Product::kFused);
// Double 8: never reads twiddle[0].
constexpr Radix2Plan kDouble8 = Plan(kSkip, kSkip, Product::kFused, Lands::kDirect);

}  // namespace

#define QUANDRA_DEFINE(N, Kind, Elem, table, plan)                                                          \
  bool ForwardAVX2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                 \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {       \
    return Radix2Codelet<Elem, plan>(N, table.data(), dst, src, twiddle, scratch, false);                  \
  }                                                                                                        \
  bool InverseAVX2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                 \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {       \
    return Radix2Codelet<Elem, plan>(N, table.data(), dst, src, twiddle, scratch, true);                   \
  }

QUANDRA_DEFINE(8, Radix2, Complex64, kFixedOrder<8>, kHeld)
QUANDRA_DEFINE(16, Radix2, Complex64, kFixedOrder<16>, kHeld)
QUANDRA_DEFINE(32, Radix2, Complex64, kFixedOrder<32>, kGeneric)
QUANDRA_DEFINE(64, Radix2, Complex64, kFixedOrder<64>, kGeneric)
QUANDRA_DEFINE(128, Radix2, Complex64, bitrevSSE2Size128Radix2, kSize128)
QUANDRA_DEFINE(256, Radix2, Complex64, bitrev256_r2, kSize256)
QUANDRA_DEFINE(512, Radix2, Complex64, bitrev512_r2, kSize512)
QUANDRA_DEFINE(8, Radix2, Complex128, kFixedOrder<8>, kDouble8)
QUANDRA_DEFINE(16, Radix2, Complex128, kFixedOrder<16>, kGeneric)
QUANDRA_DEFINE(32, , Complex128, kFixedOrder<32>, kGeneric)
QUANDRA_DEFINE(64, Radix2, Complex128, kFixedOrder<64>, kGeneric)
QUANDRA_DEFINE(512, Radix2, Complex128, kFixedOrder<512>, kGeneric)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
