// The AVX2 small codelets (fused products, except where the member table
// says otherwise): 4 points single precision on one 256-bit vector, 16
// points four per 256-bit row, the single-precision 8-point radix-8 and
// 32-point pairs two elements per 128-bit vector, the others one.
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

using namespace small_members;

template <bool kInverse>
using Single = SmallScheme<Avx2Single, kInverse>;
template <bool kInverse>
using Double = SmallScheme<Avx2Double, kInverse>;
template <bool kInverse>
using Pairs = PairScheme<SinglePairs<Avx2Single>, kInverse>;

// One 256-bit load of all four elements, the butterfly on its 128-bit
// halves, one 256-bit store.
template <bool kInverse>
struct Size4Single {
  static void Size4(Complex64* dst, const Complex64* src, const Complex64*, Complex64*) {
    const __m256 x = _mm256_loadu_ps(&src[0].re);
    __m128 y01, y23;
    Size4Pairs<kInverse>(_mm256_castps256_ps128(x), _mm256_extractf128_ps(x, 1), y01, y23);
    __m256 y = _mm256_set_m128(y23, y01);
    if constexpr (kInverse) y = _mm256_mul_ps(y, _mm256_set1_ps(quarter32));
    _mm256_storeu_ps(&dst[0].re, y);
  }
};

// 16 points with one 256-bit vector per row m (lane j = column j): the
// column butterflies and the products vector-wide, the row butterflies on
// the 128-bit halves of each row, then a 4 x 4 transpose of the results
// (64-bit unpacking and 128-bit half exchanges) for four 256-bit stores.
template <bool kInverse>
struct Size16Rows {
  using T = __m256;
  static T Load(const Complex64* p) { return _mm256_loadu_ps(&p->re); }
  static T Entries(Complex64 a, Complex64 b, Complex64 c, Complex64 d) {
    return _mm256_castpd_ps(_mm256_setr_pd(__builtin_bit_cast(double, a), __builtin_bit_cast(double, b),
                                           __builtin_bit_cast(double, c), __builtin_bit_cast(double, d)));
  }
  // -i x (inverse +i x): the parts exchanged, one sign flipped.
  static T Rotate(T x, bool plus) {
    const T sign = _mm256_castsi256_ps(_mm256_set1_epi64x(plus ? int64_t{signbit32} : int64_t{signbit32} << 32));
    return _mm256_xor_ps(_mm256_permute_ps(x, 0xB1), sign);
  }
  static T Mul(T x, T w) {
    const T t = _mm256_mul_ps(_mm256_permute_ps(x, 0xB1), _mm256_movehdup_ps(w));
    if constexpr (kInverse) return _mm256_fmsubadd_ps(x, _mm256_moveldup_ps(w), t);
    return _mm256_fmaddsub_ps(x, _mm256_moveldup_ps(w), t);
  }
  static void Size16(Complex64* dst, const Complex64* src, const Complex64* tw, Complex64*) {
    const T a = Load(src), b = Load(src + 4), c = Load(src + 8), d = Load(src + 12);
    const T t0 = _mm256_add_ps(a, c), t1 = _mm256_sub_ps(a, c), t2 = _mm256_add_ps(b, d), t3 = _mm256_sub_ps(b, d);
    const Complex64 w9 = {0.0f - tw[1].re, 0.0f - tw[1].im};
    T y[4] = {_mm256_add_ps(t0, t2), _mm256_add_ps(t1, Rotate(t3, kInverse)), _mm256_sub_ps(t0, t2),
              _mm256_add_ps(t1, Rotate(t3, !kInverse))};
    const T f2 = Entries(tw[0], tw[2], tw[4], tw[6]), f3 = Entries(tw[0], tw[3], tw[6], w9);
    y[1] = Mul(y[1], Load(tw));
    y[2] = Mul(y[2], f2);
    y[3] = Mul(y[3], f3);
    __m256d z[4];
    for (int k1 = 0; k1 < 4; ++k1) {
      __m128 z01, z23;
      Size4Pairs<kInverse>(_mm256_castps256_ps128(y[k1]), _mm256_extractf128_ps(y[k1], 1), z01, z23);
      z[k1] = _mm256_castps_pd(_mm256_set_m128(z23, z01));  // X[k1], X[k1 + 4], X[k1 + 8], X[k1 + 12]
    }
    const __m256d u0 = _mm256_unpacklo_pd(z[0], z[1]), u1 = _mm256_unpackhi_pd(z[0], z[1]);
    const __m256d u2 = _mm256_unpacklo_pd(z[2], z[3]), u3 = _mm256_unpackhi_pd(z[2], z[3]);
    const __m256d out[4] = {_mm256_permute2f128_pd(u0, u2, 0x20), _mm256_permute2f128_pd(u1, u3, 0x20),
                            _mm256_permute2f128_pd(u0, u2, 0x31), _mm256_permute2f128_pd(u1, u3, 0x31)};
    const T s = _mm256_set1_ps(sixteenth32);
    for (int i = 0; i < 4; ++i) {
      const T v = _mm256_castpd_ps(out[i]);
      _mm256_storeu_ps(&dst[4 * i].re, kInverse ? _mm256_mul_ps(v, s) : v);
    }
  }
};

}  // namespace

QUANDRA_SMALL_PAIR(AVX2, 4, Radix4, Complex64, Size4Single<kInverse>, Size4)
QUANDRA_SMALL_PAIR(AVX2, 4, Radix4, Complex128, Double<kInverse>, Size4)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix4, Complex64, Single<kInverse>, Size8<kAvx2Radix4>)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix4, Complex128, Double<kInverse>, Size8<kAvx2Radix4>)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix8, Complex64, Pairs<kInverse>, Size8<kAvx2Radix8Single>)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix8, Complex128, Double<kInverse>, Size8<kAvx2Radix8Double>)
QUANDRA_SMALL_PAIR(AVX2, 16, Radix16, Complex64, Size16Rows<kInverse>, Size16)
QUANDRA_SMALL_PAIR(AVX2, 32, Radix32, Complex64, Pairs<kInverse>, Size32<kAvx2Grid>)

}  // namespace quandra::amd64
