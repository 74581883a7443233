// Generic power-of-two transforms of the AVX2 level: full 256-bit vectors
// (four single- or two double-precision elements) wherever a block has a
// vector's worth of consecutive elements, one element per 128-bit vector
// elsewhere; fused products.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"
#include "quandra/internal/asm/amd64/level_avx2.h"

namespace quandra::amd64 {
namespace {

// Four single-precision elements per 256-bit vector.
struct Avx2Four {
  using C = Complex64;
  using V = __m256;
  struct W {
    V re, im;  // the twiddles' parts, each duplicated over its element
  };
  static constexpr size_t kWidth = 4;
  static constexpr bool kStrided = true;
  static constexpr bool kOneRotation = false;

  static V Swap(V x) { return _mm256_permute_ps(x, _MM_SHUFFLE(2, 3, 0, 1)); }
  static V Load(const C* p) { return _mm256_loadu_ps(&p->re); }
  static void Store(C* p, V v) { _mm256_storeu_ps(&p->re, v); }
  static V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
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
  // Consecutive twiddles in one load; strided ones one at a time, combined.
  template <Product, Negate, bool>
  static W Prep(const C* w, size_t step) {
    V v;
    if (step == 1) {
      v = Load(w);
    } else {
      auto pair = [](const C* a, const C* b) {
        const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a)));
        return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(b));
      };
      v = _mm256_insertf128_ps(_mm256_castps128_ps256(pair(w, w + step)), pair(w + 2 * step, w + 3 * step), 1);
    }
    return {_mm256_moveldup_ps(v), _mm256_movehdup_ps(v)};
  }
  // x wr -/+ (swap(x) wi), the products with wi rounded first.
  template <Product, bool inverse>
  static V Mul(V x, W w) {
    const V t = _mm256_mul_ps(Swap(x), w.im);
    if constexpr (inverse) return _mm256_fmsubadd_ps(x, w.re, t);
    return _mm256_fmaddsub_ps(x, w.re, t);
  }
  static V Splat(float s) { return _mm256_set1_ps(s); }
  static V Times(V x, V s) { return _mm256_mul_ps(x, s); }
};

// Two double-precision elements per 256-bit vector.
struct Avx2Two {
  using C = Complex128;
  using V = __m256d;
  struct W {
    V re, im;
  };
  static constexpr size_t kWidth = 2;
  static constexpr bool kStrided = true;

  static V Swap(V x) { return _mm256_permute_pd(x, 0b0101); }
  static V Load(const C* p) { return _mm256_loadu_pd(&p->re); }
  static void Store(C* p, V v) { _mm256_storeu_pd(&p->re, v); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  template <Product, Negate, bool>
  static W Prep(const C* w, size_t step) {
    const V v = step == 1 ? Load(w)
                          : _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&w->re)),
                                                 _mm_loadu_pd(&w[step].re), 1);
    return {_mm256_movedup_pd(v), _mm256_permute_pd(v, 0b1111)};
  }
  template <Product, bool inverse>
  static V Mul(V x, W w) {
    const V t = _mm256_mul_pd(Swap(x), w.im);
    if constexpr (inverse) return _mm256_fmsubadd_pd(x, w.re, t);
    return _mm256_fmaddsub_pd(x, w.re, t);
  }
  static V Splat(double s) { return _mm256_set1_pd(s); }
  static V Times(V x, V s) { return _mm256_mul_pd(x, s); }
};

}  // namespace

#define QUANDRA_PERMUTED(Name, Elem, ...)                                                                 \
  bool Forward##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev) {                     \
    constexpr bool inverse = false;                                                                       \
    return __VA_ARGS__;                                                                                   \
  }                                                                                                       \
  bool Inverse##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev) {                     \
    constexpr bool inverse = true;                                                                        \
    return __VA_ARGS__;                                                                                   \
  }

// The fifth argument of the computing single-precision pairs is never read.
QUANDRA_PERMUTED(AVX2Complex64, Complex64,
                 Radix2Vector<Avx2Single, Avx2Four, 16, Product::kFused, false, inverse>(dst, src, twiddle, scratch,
                                                                                      bitrev))
// Passes of fewer than four butterflies per group run one element at a time.
QUANDRA_PERMUTED(AVX2StockhamComplex64, Complex64,
                 StockhamVector<Avx2Single, Avx2Four, true, inverse>(dst, src, twiddle, scratch, bitrev))
QUANDRA_PERMUTED(AVX2Complex64Radix4, Complex64,
                 (void)bitrev, Radix4Vector<Avx2Single, Avx2Four, false, inverse>(dst, src, twiddle, scratch))
QUANDRA_PERMUTED(AVX2Complex64Radix4Mixed, Complex64,
                 (void)bitrev, Radix4Vector<Avx2Single, Avx2Four, true, inverse>(dst, src, twiddle, scratch))
QUANDRA_PERMUTED(AVX2Complex128, Complex128,
                 Radix2Vector<Avx2Double, Avx2Two, 8, Product::kFused, true, inverse>(dst, src, twiddle, scratch,
                                                                                    bitrev))
#undef QUANDRA_PERMUTED

bool ForwardAVX2StockhamComplex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                      std::span<const Complex128> twiddle, std::span<Complex128> scratch) {
  return StockhamVector<Avx2Double, Avx2Two, false, false>(dst, src, twiddle, scratch, {});
}
bool InverseAVX2StockhamComplex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                      std::span<const Complex128> twiddle, std::span<Complex128> scratch) {
  return StockhamVector<Avx2Double, Avx2Two, false, true>(dst, src, twiddle, scratch, {});
}

}  // namespace quandra::amd64
