// Single-precision radix-4 and radix-4-then-2 codelets of the SSE3 level:
// one element in the low half of each 128-bit vector, every partial product
// rounded and joined by the SSE3 alternating subtract/add.
#include <pmmintrin.h>

#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

struct Sse3 {
  using C = Complex64;
  using V = __m128;
  struct W {
    V re, im;  // the twiddle's parts, each duplicated over the element
  };
  static constexpr bool kOneRotation = false;

  static V Mask(const Mask128& m) { return _mm_load_ps(reinterpret_cast<const float*>(m.lanes)); }
  static V Swap(V x) { return _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V Load(const C* p) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))); }
  static void Store(C* p, V v) { _mm_store_sd(reinterpret_cast<double*>(p), _mm_castps_pd(v)); }
  static V Add(V a, V b) { return _mm_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm_sub_ps(a, b); }
  // (x, y) -> (y, -x)
  template <Negate how>
  static V MinusI(V x) {
    if constexpr (how == Negate::kSignFlip) return _mm_xor_ps(Swap(x), Mask(maskNegHiPS));
    return _mm_unpacklo_ps(Swap(x), _mm_sub_ps(_mm_setzero_ps(), x));
  }
  // (x, y) -> (-y, x)
  template <Negate how>
  static V PlusI(V x) {
    if constexpr (how == Negate::kSignFlip) return _mm_xor_ps(Swap(x), Mask(maskNegLoPS));
    return _mm_unpacklo_ps(Swap(_mm_sub_ps(_mm_setzero_ps(), x)), x);
  }
  template <Product, Negate conj, bool inverse>
  static W Prep(const C* w) {
    V v = Load(w);
    if (inverse && conj == Negate::kSignFlip) v = _mm_xor_ps(v, Mask(maskNegHiPS));
    V im = _mm_movehdup_ps(v);
    if (inverse && conj == Negate::kFromZero) im = _mm_sub_ps(_mm_setzero_ps(), im);
    return {_mm_moveldup_ps(v), im};
  }
  // (xr wr - xi wi, xi wr + xr wi), each product rounded.
  template <Product, bool>
  static V Mul(V x, W w) {
    return _mm_addsub_ps(_mm_mul_ps(x, w.re), _mm_mul_ps(Swap(x), w.im));
  }
  // The inverse scales the work array two elements at a time, then the
  // work array is copied 16 bytes at a time.
  template <size_t n, bool inverse>
  static void Finish(C* dst, C* work) {
    float* const w = &work->re;
    if constexpr (inverse) {
      const V s = _mm_set1_ps(1.0f / static_cast<float>(n));
      for (size_t i = 0; i < 2 * n; i += 4) _mm_storeu_ps(w + i, _mm_mul_ps(_mm_loadu_ps(w + i), s));
    }
    if (work != dst) {
      for (size_t i = 0; i < 2 * n; i += 4) _mm_storeu_ps(&dst->re + i, _mm_loadu_ps(w + i));
    }
  }
};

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
    return Radix4Codelet<Sse3, arith, Size, then2, false, false>(table.data(), dst, src, twiddle, scratch);       \
  }                                                                                                             \
  bool InverseSSE3Size##Size##Kind##Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,      \
                                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    return Radix4Codelet<Sse3, arith, Size, then2, false, true>(table.data(), dst, src, twiddle, scratch);        \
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
  return Radix4Codelet<Sse3, kRadix4, 32768, true, false, false>(bitrev.data(), dst, src, twiddle, scratch);
}
bool InverseSSE3Size32768Radix4Then2Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch,
                                                 std::span<const int64_t> bitrev) {
  if (bitrev.size() < 32768) return false;
  return Radix4Codelet<Sse3, kRadix4, 32768, true, false, true>(bitrev.data(), dst, src, twiddle, scratch);
}

}  // namespace quandra::amd64
