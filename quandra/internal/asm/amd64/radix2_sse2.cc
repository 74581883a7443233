// Double-precision radix-2 codelets of the SSE2 level.
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Stage kG = Stage::kGeneric, kS = Stage::kSpecialised;
// The 8-point pair: forward straight to dst, the inverse staged in scratch.
constexpr Radix2Plan kSize8 = Plan(kS, kS, Product::kRounded, Lands::kDirectScratchInverse);
constexpr Radix2Plan kSize16 = Plan(kS, kG, Product::kRounded);
constexpr Radix2Plan kGeneric = Plan(kG, kG, Product::kRounded);

}  // namespace

#define QUANDRA_DEFINE(N, table, plan)                                                                            \
  bool ForwardSSE2Size##N##Radix2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,       \
                                               std::span<const Complex128> twiddle, std::span<Complex128> scratch) { \
    return Radix2Codelet<Complex128, plan>(N, table.data(), dst, src, twiddle, scratch, false);                 \
  }                                                                                                              \
  bool InverseSSE2Size##N##Radix2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,       \
                                               std::span<const Complex128> twiddle, std::span<Complex128> scratch) { \
    return Radix2Codelet<Complex128, plan>(N, table.data(), dst, src, twiddle, scratch, true);                  \
  }

QUANDRA_DEFINE(8, kFixedOrder<8>, kSize8)
QUANDRA_DEFINE(16, kFixedOrder<16>, kSize16)
QUANDRA_DEFINE(32, kFixedOrder<32>, kGeneric)
QUANDRA_DEFINE(64, kFixedOrder<64>, kGeneric)
QUANDRA_DEFINE(128, kFixedOrder<128>, kGeneric)
QUANDRA_DEFINE(256, kFixedOrder<256>, kGeneric)
QUANDRA_DEFINE(512, bitrevSSE2Size512Radix2, kGeneric)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
