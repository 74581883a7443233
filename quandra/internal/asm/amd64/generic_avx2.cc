// Generic power-of-two transforms of the AVX2 level: full 256-bit vectors
// (four single- or two double-precision elements) wherever a block has a
// vector's worth of consecutive elements, one element per 128-bit vector
// elsewhere; fused products.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"
#include "quandra/internal/asm/amd64/level_avx2.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

// Four single-precision elements per 256-bit vector.
struct Avx2Four : FusedWideLanes<Avx2Four, Complex64, 256> {
  static constexpr bool kOneRotation = false;

  // Swap, then 0 - x blended into the negated lanes.
  template <Negate>
  static V MinusI(V x) {
    const V s = Swap(x);
    return _mm256_blend_ps(s, _mm256_sub_ps(_mm256_setzero_ps(), s), 0b10101010);
  }
  template <Negate>
  static V PlusI(V x) {
    const V s = Swap(x);
    return _mm256_blend_ps(s, _mm256_sub_ps(_mm256_setzero_ps(), s), 0b01010101);
  }
  // One element at a time, combined.
  static V Strided(const C* w, size_t step) {
    auto pair = [](const C* a, const C* b) {
      const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a)));
      return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(b));
    };
    return _mm256_insertf128_ps(_mm256_castps128_ps256(pair(w, w + step)), pair(w + 2 * step, w + 3 * step), 1);
  }
};

// Two double-precision elements per 256-bit vector.
struct Avx2Two : FusedWideLanes<Avx2Two, Complex128, 256> {
  static V Strided(const C* w, size_t step) {
    return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&w->re)), _mm_loadu_pd(&w[step].re), 1);
  }
};

}  // namespace

// The fifth argument of the computing single-precision pairs is never read.
QUANDRA_GENERIC_PERMUTED_DEFINE(AVX2Complex64, Complex64,
                                Radix2Vector<Avx2Single, Avx2Four, 16, Product::kFused, false, inverse>(
                                    dst, src, twiddle, scratch, bitrev))
// Passes of fewer than four butterflies per group run one element at a time.
QUANDRA_GENERIC_PERMUTED_DEFINE(AVX2StockhamComplex64, Complex64,
                                StockhamVector<Avx2Single, Avx2Four, true, inverse>(dst, src, twiddle, scratch,
                                                                                     bitrev))
QUANDRA_GENERIC_PERMUTED_DEFINE(AVX2Complex64Radix4, Complex64, (void)bitrev,
                                Radix4Vector<Avx2Single, Avx2Four, false, inverse>(dst, src, twiddle, scratch))
QUANDRA_GENERIC_PERMUTED_DEFINE(AVX2Complex64Radix4Mixed, Complex64, (void)bitrev,
                                Radix4Vector<Avx2Single, Avx2Four, true, inverse>(dst, src, twiddle, scratch))
QUANDRA_GENERIC_PERMUTED_DEFINE(AVX2Complex128, Complex128,
                                Radix2Vector<Avx2Double, Avx2Two, 8, Product::kFused, true, inverse>(
                                    dst, src, twiddle, scratch, bitrev))
QUANDRA_GENERIC_DEFINE(AVX2StockhamComplex128, Complex128,
                       StockhamVector<Avx2Double, Avx2Two, false, inverse>(dst, src, twiddle, scratch, {}))

}  // namespace quandra::amd64
