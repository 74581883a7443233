// Single-precision radix-4 and radix-4-then-2 codelets of the SSE3 level:
// one element in the low half of each 128-bit vector, every partial product
// rounded and joined by the SSE3 alternating subtract/add. Stage 1 gathers
// its inputs from src through the permutation table; the last stage of an
// inverse scales the registers it stores.
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/level_sse3.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

constexpr Arith kRadix4{Product::kRounded, Product::kRounded, Negate::kSignFlip, Negate::kFromZero, false};
// The 16-point pair negates by subtraction from zero.
constexpr Arith kRadix4Size16{Product::kRounded, Product::kRounded, Negate::kFromZero, Negate::kFromZero, false};
// The 32-point pair skips the products of butterfly 0 in its stage of 16 and
// conjugates by flipping the sign bit.
constexpr Arith kThen2Size32{Product::kRounded, Product::kRounded, Negate::kSignFlip, Negate::kSignFlip, true};

}  // namespace

#define QUANDRA_DEFINE(Size, Kind, then2, table, arith)                                                         \
  bool ForwardSSE3Size##Size##Kind##Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,      \
                                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    return Radix4Codelet<Sse3, arith, Size, then2, true, false>(table.data(), dst, src, twiddle, scratch);       \
  }                                                                                                             \
  bool InverseSSE3Size##Size##Kind##Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,      \
                                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    return Radix4Codelet<Sse3, arith, Size, then2, true, true>(table.data(), dst, src, twiddle, scratch);        \
  }

QUANDRA_DEFINE(16, Radix4, false, bitrevSSE2Size16Radix4, kRadix4Size16)
QUANDRA_DEFINE(64, Radix4, false, bitrevSSE2Size64Radix4, kRadix4)
QUANDRA_DEFINE(256, Radix4, false, bitrevSSE2Size256Radix4, kRadix4)
QUANDRA_DEFINE(1024, Radix4, false, bitrevSSE2Size1024Radix4, kRadix4)
QUANDRA_DEFINE(4096, Radix4, false, bitrev4096_r4, kRadix4)
QUANDRA_DEFINE(16384, Radix4, false, bitrev16384_r4, kRadix4)
QUANDRA_DEFINE(32, Radix4Then2, true, bitrevSSE2Size32Radix4Then2, kThen2Size32)
QUANDRA_DEFINE(128, Radix4Then2, true, bitrevSSE2Size128Radix4Then2, kRadix4)
QUANDRA_DEFINE(512, Radix4Then2, true, bitrevSSE2Size512Radix4Then2, kRadix4)
QUANDRA_DEFINE(2048, Radix4Then2, true, bitrevSSE2Size2048Radix4Then2, kRadix4)
QUANDRA_DEFINE(8192, Radix4Then2, true, bitrev8192_m24, kRadix4)
#undef QUANDRA_DEFINE

bool ForwardSSE3Size32768Radix4Then2Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch,
                                                 std::span<const int64_t> bitrev) {
  if (bitrev.size() < 32768) return false;
  return Radix4Codelet<Sse3, kRadix4, 32768, true, true, false>(bitrev.data(), dst, src, twiddle, scratch);
}
bool InverseSSE3Size32768Radix4Then2Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch,
                                                 std::span<const int64_t> bitrev) {
  if (bitrev.size() < 32768) return false;
  return Radix4Codelet<Sse3, kRadix4, 32768, true, true, true>(bitrev.data(), dst, src, twiddle, scratch);
}

}  // namespace quandra::amd64
