// Single-precision radix-2 codelets of the SSE3 level.
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Stage kG = Stage::kGeneric, kS = Stage::kSpecialised;
// The 8-point pair skips only the factor 1 of its last stage.
constexpr Radix2Plan kSize8 = Plan(kS, Stage::kSkipFirst, Product::kRounded);
constexpr Radix2Plan kUnrolled = Plan(kS, kS, Product::kRounded);     // 16, 32
constexpr Radix2Plan kBlocks = Plan(kS, kG, Product::kRounded);       // 64, 128
constexpr Radix2Plan kCopyFirst = Plan(kG, kG, Product::kRounded);    // 256, 512

}  // namespace

#define QUANDRA_DEFINE(N, table, plan)                                                                          \
  bool ForwardSSE3Size##N##Radix2Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,         \
                                              std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    return Radix2Codelet<Complex64, plan>(N, table.data(), dst, src, twiddle, scratch, false);                \
  }                                                                                                            \
  bool InverseSSE3Size##N##Radix2Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,         \
                                              std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    return Radix2Codelet<Complex64, plan>(N, table.data(), dst, src, twiddle, scratch, true);                 \
  }

QUANDRA_DEFINE(8, kFixedOrder<8>, kSize8)
QUANDRA_DEFINE(16, kFixedOrder<16>, kUnrolled)
QUANDRA_DEFINE(32, bitrevSSE2Size32Radix2, kUnrolled)
QUANDRA_DEFINE(64, bitrevSSE2Size64Radix2, kBlocks)
QUANDRA_DEFINE(128, bitrevSSE2Size128Radix2, kBlocks)
QUANDRA_DEFINE(256, bitrev256_r2, kCopyFirst)
QUANDRA_DEFINE(512, bitrevSSE2Size512Radix2, kCopyFirst)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
