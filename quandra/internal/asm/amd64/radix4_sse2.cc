// Double-precision radix-4 and radix-4-then-2 codelets of the SSE2 level:
// one element per 128-bit vector, every partial product rounded. The radix-4
// members' stage 1 gathers its inputs from src through the permutation table;
// the last stage of an inverse scales the registers it stores.
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/sse_lanes.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

// Supplies the double-precision vector operations and arithmetic constants from which the shared
// codelet templates build the SSE2 functions. Prep conjugates a twiddle for an inverse and keeps
// it in two orders, so Mul runs the same steps in both directions. A macro then defines a forward
// and an inverse function per size around one permutation table. Two sizes stand apart: 128 runs a
// different template, and 32768 takes its table from the caller.
struct Sse2 : SseDoubleLanes {
  struct W {
    V w, swapped;  // (wr, wi) and (wi, wr), conjugated for the inverse
  };
  // One rotation r per butterfly: y1 = t1 + r, y3 = t1 - r.
  static constexpr bool kOneRotation = true;

  template <Product, Negate, bool inverse>
  static W Prep(const C* w, size_t = 0) {
    V v = Load(w);
    // The sign flip turns (wr, wi) into (wr, -wi). It has to come before the swap so that both
    // stored orders carry the conjugate.
    if (inverse) v = _mm_xor_pd(v, Mask(maskNegHiPD));
    return {v, Swap(v)};
  }
  // (xr, xr)(wr, wi) + (-(xi wi), xi wr): each product rounded, then added.
  template <Product, bool>
  static V Mul(V x, W w) {
    // With x = 1 + 2i and w = 3 + 4i, odd is (-8, 6) and the sum is (3 - 8, 4 + 6) = (-5, 10).
    // Adding a product with its sign flipped rounds exactly like subtracting it, which is how the
    // scalar model writes the real part.
    const V odd = _mm_xor_pd(_mm_mul_pd(_mm_unpackhi_pd(x, x), w.swapped), Mask(maskNegLoPD));
    return _mm_add_pd(_mm_mul_pd(_mm_unpacklo_pd(x, x), w.w), odd);
  }
};

// Prep and Mul ignore their Product and Negate parameters, so these values have to describe what
// the two already do, and agree with the kSse2 case of MemberArith.
constexpr Arith kSse2{Product::kRounded, Product::kRounded, Negate::kSignFlip, Negate::kSignFlip, false};

}  // namespace

#define QUANDRA_DEFINE(Size, Kind, then2, table)                                                                  \
  bool ForwardSSE2Size##Size##Kind##Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,     \
                                                  std::span<const Complex128> twiddle,                            \
                                                  std::span<Complex128> scratch) {                                \
    return Radix4Codelet<Sse2, kSse2, Size, then2, true, false>(table.data(), dst, src, twiddle, scratch);        \
  }                                                                                                               \
  bool InverseSSE2Size##Size##Kind##Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,     \
                                                  std::span<const Complex128> twiddle,                            \
                                                  std::span<Complex128> scratch) {                                \
    return Radix4Codelet<Sse2, kSse2, Size, then2, true, true>(table.data(), dst, src, twiddle, scratch);         \
  }

// then2 is true for the sizes that are twice a power of four, such as 32 = 2 * 16 and 8192 = 2 *
// 4096. Each table needs at least Size entries, since just its pointer is passed on.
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
  // Despite Radix4Then2 in the name, this pair runs the radix-2 codelet and needs the bit-reversal
  // table. The table of the single-precision 128-point pair orders the samples differently.
  return Radix2Codelet128<Sse2, false>(bitrevSSE2Size128Radix2.data(), dst, src, twiddle, scratch);
}
bool InverseSSE2Size128Radix4Then2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                                std::span<const Complex128> twiddle, std::span<Complex128> scratch) {
  return Radix2Codelet128<Sse2, true>(bitrevSSE2Size128Radix2.data(), dst, src, twiddle, scratch);
}

bool ForwardSSE2Size32768Radix4Then2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                                  std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                                                  std::span<const int64_t> bitrev) {
  // The codelet receives a bare pointer, so the table's length has to be checked before it is
  // lost.
  if (bitrev.size() < 32768) return false;
  return Radix4Codelet<Sse2, kSse2, 32768, true, true, false>(bitrev.data(), dst, src, twiddle, scratch);
}
bool InverseSSE2Size32768Radix4Then2Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                                  std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                                                  std::span<const int64_t> bitrev) {
  if (bitrev.size() < 32768) return false;
  return Radix4Codelet<Sse2, kSse2, 32768, true, true, true>(bitrev.data(), dst, src, twiddle, scratch);
}

}  // namespace quandra::amd64
