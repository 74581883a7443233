// Generic radix-2 transforms of the AVX-512 level, reading their input
// order from the permutation argument: 512-bit vectors (eight single- or
// four double-precision elements) where a block has that many consecutive
// elements, one element per 128-bit vector with FMA elsewhere; fused
// products throughout.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"
#include "quandra/internal/asm/amd64/level_avx2.h"

namespace quandra::amd64 {
namespace {

// The one-element paths: the 128-bit fused element operations.
using OneSingle = Avx2Single;
using OneDouble = Avx2Double;

// Eight single-precision elements per 512-bit vector.
struct Avx512Eight {
  using C = Complex64;
  using V = __m512;
  struct W {
    V re, im;
  };
  static constexpr size_t kWidth = 8;
  static constexpr bool kStrided = true;

  static V Swap(V x) { return _mm512_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V Load(const C* p) { return _mm512_loadu_ps(&p->re); }
  static void Store(C* p, V v) { _mm512_storeu_ps(&p->re, v); }
  static V Add(V a, V b) { return _mm512_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_ps(a, b); }
  // Consecutive twiddles in one load; strided ones one at a time, combined.
  template <Product, Negate, bool>
  static W Prep(const C* w, size_t step) {
    V v;
    if (step == 1) {
      v = Load(w);
    } else {
      auto pair = [&](size_t k) {
        const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(w + k * step)));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(w + (k + 1) * step));
      };
      v = _mm512_castps128_ps512(pair(0));
      v = _mm512_insertf32x4(v, pair(2), 1);
      v = _mm512_insertf32x4(v, pair(4), 2);
      v = _mm512_insertf32x4(v, pair(6), 3);
    }
    return {_mm512_moveldup_ps(v), _mm512_movehdup_ps(v)};
  }
  // x wr -/+ (swap(x) wi), the products with wi rounded first.
  template <Product, bool inverse>
  static V Mul(V x, W w) {
    const V t = _mm512_mul_ps(Swap(x), w.im);
    if constexpr (inverse) return _mm512_fmsubadd_ps(x, w.re, t);
    return _mm512_fmaddsub_ps(x, w.re, t);
  }
  static V Splat(float s) { return _mm512_set1_ps(s); }
  static V Times(V x, V s) { return _mm512_mul_ps(x, s); }
};

// Four double-precision elements per 512-bit vector.
struct Avx512Four {
  using C = Complex128;
  using V = __m512d;
  struct W {
    V re, im;
  };
  static constexpr size_t kWidth = 4;
  static constexpr bool kStrided = true;

  static V Swap(V x) { return _mm512_permute_pd(x, 0b01010101); }
  static V Load(const C* p) { return _mm512_loadu_pd(&p->re); }
  static void Store(C* p, V v) { _mm512_storeu_pd(&p->re, v); }
  static V Add(V a, V b) { return _mm512_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm512_sub_pd(a, b); }
  template <Product, Negate, bool>
  static W Prep(const C* w, size_t step) {
    V v;
    if (step == 1) {
      v = Load(w);
    } else {
      auto pair = [&](size_t k) {
        return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&w[k * step].re)),
                                    _mm_loadu_pd(&w[(k + 1) * step].re), 1);
      };
      v = _mm512_insertf64x4(_mm512_castpd256_pd512(pair(0)), pair(2), 1);
    }
    return {_mm512_movedup_pd(v), _mm512_permute_pd(v, 0b11111111)};
  }
  template <Product, bool inverse>
  static V Mul(V x, W w) {
    const V t = _mm512_mul_pd(Swap(x), w.im);
    if constexpr (inverse) return _mm512_fmsubadd_pd(x, w.re, t);
    return _mm512_fmaddsub_pd(x, w.re, t);
  }
  static V Splat(double s) { return _mm512_set1_pd(s); }
  static V Times(V x, V s) { return _mm512_mul_pd(x, s); }
};

}  // namespace

#define QUANDRA_PERMUTED(Elem, One, Wide)                                                                   \
  bool ForwardAVX512##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                                std::span<Elem> scratch, std::span<const int64_t> bitrev) {                 \
    return Radix2Vector<One, Wide, 16, Product::kFused, true, false>(dst, src, twiddle, scratch, bitrev);    \
  }                                                                                                         \
  bool InverseAVX512##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                                std::span<Elem> scratch, std::span<const int64_t> bitrev) {                 \
    return Radix2Vector<One, Wide, 16, Product::kFused, true, true>(dst, src, twiddle, scratch, bitrev);     \
  }

QUANDRA_PERMUTED(Complex64, OneSingle, Avx512Eight)
QUANDRA_PERMUTED(Complex128, OneDouble, Avx512Four)
#undef QUANDRA_PERMUTED

}  // namespace quandra::amd64
