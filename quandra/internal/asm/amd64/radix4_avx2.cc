// Radix-4 and radix-4-then-2 codelets of the AVX2 level (fused products).
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

// Single precision negates by subtraction from zero, double precision by
// flipping the sign bit.
constexpr Arith kFusedSingle{Product::kFused, Product::kFused, Negate::kFromZero, Negate::kSignFlip, false};
constexpr Arith kFusedDouble{Product::kFused, Product::kFused, Negate::kSignFlip, Negate::kSignFlip, false};
// The single-precision 32-point pair is the SSE3 one in another encoding.
constexpr Arith kSingleSize32{Product::kRounded, Product::kRounded, Negate::kSignFlip, Negate::kSignFlip, true};
// The double-precision 32-point pair fuses its radix-4 products only.
constexpr Arith kDoubleSize32{Product::kFused, Product::kRounded, Negate::kSignFlip, Negate::kSignFlip, false};

}  // namespace

#define QUANDRA_DEFINE(Size, Kind, Elem, then2, table, arith)                                                 \
  bool ForwardAVX2Size##Size##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                \
                                              std::span<const Elem> twiddle, std::span<Elem> scratch) {      \
    return Radix4Scheme<Elem, arith>(Size, then2, table.data(), dst, src, twiddle, scratch, false);         \
  }                                                                                                          \
  bool InverseAVX2Size##Size##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                \
                                              std::span<const Elem> twiddle, std::span<Elem> scratch) {      \
    return Radix4Scheme<Elem, arith>(Size, then2, table.data(), dst, src, twiddle, scratch, true);          \
  }

QUANDRA_DEFINE(16, Radix4, Complex64, false, bitrevSSE2Size16Radix4, kFusedSingle)
QUANDRA_DEFINE(64, Radix4, Complex64, false, bitrev64_r4, kFusedSingle)
QUANDRA_DEFINE(256, Radix4, Complex64, false, bitrev256_r4, kFusedSingle)
QUANDRA_DEFINE(16, Radix4, Complex128, false, bitrevSSE2Size16Radix4, kFusedDouble)
QUANDRA_DEFINE(64, Radix4, Complex128, false, bitrev64_r4_c128, kFusedDouble)
QUANDRA_DEFINE(32, Radix4Then2, Complex64, true, bitrevSSE2Size32Radix4Then2, kSingleSize32)
QUANDRA_DEFINE(128, Radix4Then2, Complex64, true, bitrev128_mixed, kFusedSingle)
QUANDRA_DEFINE(512, Radix4Then2, Complex64, true, bitrev512_m24, kFusedSingle)
QUANDRA_DEFINE(2048, Radix4Then2, Complex64, true, bitrev2048_m24, kFusedSingle)
QUANDRA_DEFINE(8192, Radix4Then2, Complex64, true, bitrev8192_m24, kFusedSingle)
QUANDRA_DEFINE(32, Radix4Then2, Complex128, true, bitrevSSE2Size32Radix4Then2, kDoubleSize32)
QUANDRA_DEFINE(512, Radix4Then2, Complex128, true, bitrev512_m24, kFusedDouble)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
