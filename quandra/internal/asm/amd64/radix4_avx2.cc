// Radix-4 and radix-4-then-2 codelets of the AVX2 level: one element per
// 128-bit vector (single precision in its low half) with fused products;
// 256-bit vectors only copy, and the last stage of an inverse scales the
// registers it stores.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/level_avx2.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

// The 32-point pair is the SSE3 one in the AVX encoding: 128-bit vectors
// throughout, the copy 16 bytes at a time.
struct Avx2Single32 : Avx2Single {
  template <size_t n>
  static void CopyOut(C* dst, const C* work) {
    SseSingleLanes<1>::CopyOut<n>(dst, work);
  }
};

// The 32-point pair has no 256-bit operation: it copies one element at a
// time.
struct Avx2Double32 : Avx2Double {
  static constexpr bool kOneRotation = true;
  template <size_t n>
  static void CopyOut(C* dst, const C* work) {
    SseDoubleLanes::CopyOut<n>(dst, work);
  }
};

// Single precision negates by subtraction from zero, double precision by
// flipping the sign bit.
constexpr Arith kFusedSingle{Product::kFused, Product::kFused, Negate::kFromZero, Negate::kSignFlip, false};
constexpr Arith kFusedDouble{Product::kFused, Product::kFused, Negate::kSignFlip, Negate::kSignFlip, false};
// The single-precision 32-point pair is the SSE3 one in another encoding.
constexpr Arith kSingleSize32{Product::kRounded, Product::kRounded, Negate::kSignFlip, Negate::kSignFlip, true};
// The double-precision 32-point pair fuses its radix-4 products only.
constexpr Arith kDoubleSize32{Product::kFused, Product::kRounded, Negate::kSignFlip, Negate::kSignFlip, false};

}  // namespace

// `merged`: the permutation feeds the stage-1 butterflies straight from src.
#define QUANDRA_DEFINE(Size, Kind, Elem, then2, table, arith, L, merged)                                      \
  bool ForwardAVX2Size##Size##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                \
                                              std::span<const Elem> twiddle, std::span<Elem> scratch) {      \
    return Radix4Codelet<L, arith, Size, then2, merged, false>(table.data(), dst, src, twiddle, scratch);    \
  }                                                                                                          \
  bool InverseAVX2Size##Size##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                \
                                              std::span<const Elem> twiddle, std::span<Elem> scratch) {      \
    return Radix4Codelet<L, arith, Size, then2, merged, true>(table.data(), dst, src, twiddle, scratch);     \
  }

// The 16-point single pair has no table: block q takes src[q], src[q + 4],
// src[q + 8], src[q + 12], which is the digit reversal fed to stage 1.
QUANDRA_DEFINE(16, Radix4, Complex64, false, bitrevSSE2Size16Radix4, kFusedSingle, Avx2Single, true)
QUANDRA_DEFINE(64, Radix4, Complex64, false, bitrev64_r4, kFusedSingle, Avx2Single, false)
QUANDRA_DEFINE(256, Radix4, Complex64, false, bitrev256_r4, kFusedSingle, Avx2Single, false)
QUANDRA_DEFINE(16, Radix4, Complex128, false, bitrevSSE2Size16Radix4, kFusedDouble, Avx2Double, false)
QUANDRA_DEFINE(64, Radix4, Complex128, false, bitrev64_r4_c128, kFusedDouble, Avx2Double, false)
QUANDRA_DEFINE(32, Radix4Then2, Complex64, true, bitrevSSE2Size32Radix4Then2, kSingleSize32, Avx2Single32, false)
QUANDRA_DEFINE(128, Radix4Then2, Complex64, true, bitrev128_mixed, kFusedSingle, Avx2Single, false)
QUANDRA_DEFINE(512, Radix4Then2, Complex64, true, bitrev512_m24, kFusedSingle, Avx2Single, true)
QUANDRA_DEFINE(2048, Radix4Then2, Complex64, true, bitrev2048_m24, kFusedSingle, Avx2Single, true)
QUANDRA_DEFINE(8192, Radix4Then2, Complex64, true, bitrev8192_m24, kFusedSingle, Avx2Single, true)
QUANDRA_DEFINE(32, Radix4Then2, Complex128, true, bitrevSSE2Size32Radix4Then2, kDoubleSize32, Avx2Double32, false)
QUANDRA_DEFINE(512, Radix4Then2, Complex128, true, bitrev512_m24, kFusedDouble, Avx2Double, true)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
