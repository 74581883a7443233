// Generic radix-2 transforms of the AVX-512 level, reading their input
// order from the permutation argument: 512-bit vectors (eight single- or
// four double-precision elements) where a block has that many consecutive
// elements, one element per 128-bit vector with FMA elsewhere; fused
// products throughout.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"
#include "quandra/internal/asm/amd64/level_avx2.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

// The one-element paths: the 128-bit fused element operations.
using OneSingle = Avx2Single;
using OneDouble = Avx2Double;

// Eight single-precision elements per 512-bit vector; strided twiddles
// one at a time, combined. Both gathers inline into Prep, so that the stage
// loops inline whole into the transforms.
struct Avx512Eight : FusedWideLanes<Avx512Eight, Complex64, 512> {
  [[gnu::always_inline]] static V Strided(const C* w, size_t step) {
    auto pair = [&](size_t k) {
      const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(w + k * step)));
      return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(w + (k + 1) * step));
    };
    V v = _mm512_castps128_ps512(pair(0));
    v = _mm512_insertf32x4(v, pair(2), 1);
    v = _mm512_insertf32x4(v, pair(4), 2);
    return _mm512_insertf32x4(v, pair(6), 3);
  }
};

// Four double-precision elements per 512-bit vector.
struct Avx512Four : FusedWideLanes<Avx512Four, Complex128, 512> {
  [[gnu::always_inline]] static V Strided(const C* w, size_t step) {
    auto pair = [&](size_t k) {
      return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&w[k * step].re)),
                                  _mm_loadu_pd(&w[(k + 1) * step].re), 1);
    };
    return _mm512_insertf64x4(_mm512_castpd256_pd512(pair(0)), pair(2), 1);
  }
};

}  // namespace

QUANDRA_GENERIC_PERMUTED_DEFINE(AVX512Complex64, Complex64,
                                Radix2Vector<OneSingle, Avx512Eight, 16, Product::kFused, true, inverse>(
                                    dst, src, twiddle, scratch, bitrev))
QUANDRA_GENERIC_PERMUTED_DEFINE(AVX512Complex128, Complex128,
                                Radix2Vector<OneDouble, Avx512Four, 16, Product::kFused, true, inverse>(
                                    dst, src, twiddle, scratch, bitrev))

}  // namespace quandra::amd64
