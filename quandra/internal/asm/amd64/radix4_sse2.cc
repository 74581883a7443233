// Double-precision radix-4 and radix-4-then-2 codelets of the SSE2 level.
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

constexpr Arith kSse2{Product::kRounded, Product::kRounded, Negate::kSignFlip, Negate::kSignFlip, false};

}  // namespace

#define QUANDRA_DEFINE(Size, Kind, then2, table)                                                                  \
  bool ForwardSSE2Size##Size##Kind##Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,     \
                                                  std::span<const Complex128> twiddle,                            \
                                                  std::span<Complex128> scratch) {                                \
    return Radix4Scheme<Complex128, kSse2>(Size, then2, table.data(), dst, src, twiddle, scratch, false);       \
  }                                                                                                               \
  bool InverseSSE2Size##Size##Kind##Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,     \
                                                  std::span<const Complex128> twiddle,                            \
                                                  std::span<Complex128> scratch) {                                \
    return Radix4Scheme<Complex128, kSse2>(Size, then2, table.data(), dst, src, twiddle, scratch, true);        \
  }

QUANDRA_DEFINE(16, Radix4, false, bitrevSSE2Size16Radix4)
QUANDRA_DEFINE(64, Radix4, false, bitrevSSE2Size64Radix4)
QUANDRA_DEFINE(256, Radix4, false, bitrevSSE2Size256Radix4)
QUANDRA_DEFINE(1024, Radix4, false, bitrevSSE2Size1024Radix4)
QUANDRA_DEFINE(4096, Radix4, false, bitrev4096_r4)
QUANDRA_DEFINE(16384, Radix4, false, bitrev16384_r4)
QUANDRA_DEFINE(32, Radix4Then2, true, bitrevSSE2Size32Radix4Then2)
QUANDRA_DEFINE(512, Radix4Then2, true, bitrevSSE2Size512Radix4Then2)
QUANDRA_DEFINE(2048, Radix4Then2, true, bitrevSSE2Size2048Radix4Then2)
QUANDRA_DEFINE(8192, Radix4Then2, true, bitrev8192_m24)
#undef QUANDRA_DEFINE

bool ForwardSSE2Size128Radix4Then2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                                std::span<const Complex128> twiddle, std::span<Complex128> scratch) {
  return Radix2Scheme128<Complex128>(bitrevSSE2Size128Radix2.data(), dst, src, twiddle, scratch, false);
}
bool InverseSSE2Size128Radix4Then2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                                std::span<const Complex128> twiddle, std::span<Complex128> scratch) {
  return Radix2Scheme128<Complex128>(bitrevSSE2Size128Radix2.data(), dst, src, twiddle, scratch, true);
}

bool ForwardSSE2Size32768Radix4Then2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                                  std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                                                  std::span<const int64_t> bitrev) {
  if (bitrev.size() < 32768) return false;
  return Radix4Scheme<Complex128, kSse2>(32768, true, bitrev.data(), dst, src, twiddle, scratch, false);
}
bool InverseSSE2Size32768Radix4Then2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                                  std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                                                  std::span<const int64_t> bitrev) {
  if (bitrev.size() < 32768) return false;
  return Radix4Scheme<Complex128, kSse2>(32768, true, bitrev.data(), dst, src, twiddle, scratch, true);
}

}  // namespace quandra::amd64
