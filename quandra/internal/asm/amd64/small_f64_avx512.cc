// 4- to 128-point double-precision codelets on 512-bit vectors of four
// elements, one per 128-bit lane.
//
// Products are fused: (x with its halves exchanged) times Im w rounded
// first, then one fused multiply-add-subtract with Re w (the inverse the
// multiply-subtract-add, which conjugates w). From 16 points up, -i u is
// the exchange of u's halves with the imaginary halves negated; the
// inverse subtracts it where the forward adds.
#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/small_f64_avx512.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

using C = Complex128;
using V = __m512d;

[[gnu::always_inline]] inline bool Serves(size_t n, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return src.size() == n && dst.size() >= n && twiddle.size() >= n && scratch.size() >= n;
}

[[gnu::always_inline]] inline V Load(const C* p) { return _mm512_loadu_pd(&p->re); }
[[gnu::always_inline]] inline void Store(C* p, V v) { _mm512_storeu_pd(&p->re, v); }
[[gnu::always_inline]] inline V Swap(V x) { return _mm512_permute_pd(x, 0x55); }
// Flips the sign of the 64-bit places whose bit is set in `places`.
[[gnu::always_inline]] inline V Negate(V x, int places) {
  const __m512i sign = _mm512_set1_epi64(static_cast<long long>(signbit64));
  return _mm512_castsi512_pd(_mm512_mask_blend_epi64(static_cast<__mmask8>(places), _mm512_setzero_si512(),
                                                     sign) ^ _mm512_castpd_si512(x));
}
constexpr int kImagHalves = 0xAA;
[[gnu::always_inline]] inline V Scale(V x, double s) { return _mm512_mul_pd(x, _mm512_set1_pd(s)); }

template <bool kInverse>
[[gnu::always_inline]] inline V Mul(V x, V wr, V wi) {
  const V t = _mm512_mul_pd(Swap(x), wi);
  if constexpr (kInverse) return _mm512_fmsubadd_pd(x, wr, t);
  return _mm512_fmaddsub_pd(x, wr, t);
}
template <bool kInverse>
[[gnu::always_inline]] inline V Mul(V x, V w) {
  return Mul<kInverse>(x, _mm512_movedup_pd(w), _mm512_permute_pd(w, 0xFF));
}
// Four table entries, one per lane.
[[gnu::always_inline]] inline V Entries(const C* tw, size_t a, size_t b, size_t c, size_t d) {
  const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&tw[a].re)), _mm_loadu_pd(&tw[b].re), 1);
  const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(&tw[c].re)), _mm_loadu_pd(&tw[d].re), 1);
  return _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1);
}

// The radix-4 butterfly across four vectors, lane by lane.
template <bool kInverse>
[[gnu::always_inline]] inline void Butterfly(V& a, V& b, V& c, V& d) {
  const V t0 = _mm512_add_pd(a, c), t1 = _mm512_sub_pd(a, c), t2 = _mm512_add_pd(b, d), t3 = _mm512_sub_pd(b, d);
  const V r = Negate(Swap(t3), kImagHalves);  // -i t3
  a = _mm512_add_pd(t0, t2);
  c = _mm512_sub_pd(t0, t2);
  b = kInverse ? _mm512_sub_pd(t1, r) : _mm512_add_pd(t1, r);
  d = kInverse ? _mm512_add_pd(t1, r) : _mm512_sub_pd(t1, r);
}

// Transposes the 4 x 4 block of 128-bit lanes of q[0..3] (q[i] lane j to
// q[j] lane i).
[[gnu::always_inline]] inline void Transpose(V* q0, V* q1, V* q2, V* q3) {
  const V a = _mm512_shuffle_f64x2(*q0, *q1, 0x44), b = _mm512_shuffle_f64x2(*q0, *q1, 0xEE);
  const V c = _mm512_shuffle_f64x2(*q2, *q3, 0x44), d = _mm512_shuffle_f64x2(*q2, *q3, 0xEE);
  *q0 = _mm512_shuffle_f64x2(a, c, 0x88);
  *q1 = _mm512_shuffle_f64x2(a, c, 0xDD);
  *q2 = _mm512_shuffle_f64x2(b, d, 0x88);
  *q3 = _mm512_shuffle_f64x2(b, d, 0xDD);
}

template <bool kInverse>
[[gnu::always_inline]] inline void Size4(C* dst, const C* src) {
  const V x = Load(src);
  // (x0, x0, x1, x1) + (x2, -x2, x3, -x3) = (a, c, b, d).
  const V lo = _mm512_shuffle_f64x2(x, x, 0x50), hi = _mm512_shuffle_f64x2(x, x, 0xFA);
  const V s = _mm512_add_pd(lo, Negate(hi, 0xCC));
  // (a, c, a, c) + (b, -i d, -b, +i d), inverse (b, +i d, -b, -i d).
  const V ac = _mm512_shuffle_f64x2(s, s, 0x44), bd = _mm512_shuffle_f64x2(s, s, 0xEE);
  const V y = _mm512_add_pd(ac, Negate(_mm512_permute_pd(bd, 0x66), kInverse ? 0xB4 : 0x78));
  Store(dst, kInverse ? Scale(y, quarter64) : y);
}

template <bool kInverse>
[[gnu::always_inline]] inline void Size8(C* dst, const C* src) {
  constexpr double c = 0.7071067811865476, s = kInverse ? 0.125 : 1.0;
  const V lo = Load(src), hi = Load(src + 4);
  const V a = _mm512_add_pd(lo, hi), b = _mm512_sub_pd(lo, hi);
  const V p = _mm512_permutex2var_pd(a, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), b);
  const V q = Negate(_mm512_permutex2var_pd(a, _mm512_setr_epi64(4, 5, 13, 12, 6, 7, 15, 14), b),
                     kInverse ? 0x44 : 0x88);
  const V sum = _mm512_add_pd(p, q), dif = _mm512_sub_pd(p, q);  // (E0, E1, O0, O1), (E2, E3, O2, O3)
  V e = _mm512_shuffle_f64x2(sum, dif, 0x44);
  const V o = _mm512_shuffle_f64x2(sum, dif, 0xEE);
  const V wa = _mm512_setr_pd(s, s, c * s, c * s, 0, 0, -c * s, -c * s);
  const V wb = _mm512_setr_pd(0, 0, c * s, -c * s, s, -s, c * s, -c * s);
  const V u = _mm512_mul_pd(Swap(o), wb);
  V t;
  if constexpr (kInverse) {
    e = Scale(e, eighth64);
    t = _mm512_fmsub_pd(o, wa, u);
  } else {
    t = _mm512_fmadd_pd(o, wa, u);
  }
  Store(dst, _mm512_add_pd(e, t));
  Store(dst + 4, _mm512_sub_pd(e, t));
}

// 4 x 4 over four row vectors r[m] (lane j = column j); f[j - 1] the
// factors of column j by lane k1. Leaves Z[k2] (lane k1 = X[k1 + 4 k2]) in r.
template <bool kInverse>
[[gnu::always_inline]] inline void Sixteen(V* r, const V* f) {
  Butterfly<kInverse>(r[0], r[1], r[2], r[3]);
  Transpose(&r[0], &r[1], &r[2], &r[3]);
#pragma GCC unroll 16
  for (int j = 1; j < 4; ++j) r[j] = Mul<kInverse>(r[j], f[j - 1]);
  Butterfly<kInverse>(r[0], r[1], r[2], r[3]);
}

template <bool kInverse>
[[gnu::always_inline]] inline void Size16(C* dst, const C* src, const C* tw) {
  const V f[3] = {Load(tw), Entries(tw, 0, 2, 4, 6), Entries(tw, 0, 3, 6, 9)};
  V r[4] = {Load(src), Load(src + 4), Load(src + 8), Load(src + 12)};
  Sixteen<kInverse>(r, f);
#pragma GCC unroll 16
  for (int k = 0; k < 4; ++k) Store(dst + 4 * k, kInverse ? Scale(r[k], sixteenth64) : r[k]);
}

template <bool kInverse>
[[gnu::always_inline]] inline void Size32(C* dst, const C* src, const C* tw) {
  const V f[3] = {Entries(tw, 0, 2, 4, 6), Entries(tw, 0, 4, 8, 12), Entries(tw, 0, 6, 12, 18)};
  V e[4], o[4];
#pragma GCC unroll 16
  for (int m = 0; m < 4; ++m) {
    const V a = Load(src + 8 * m), b = Load(src + 8 * m + 4);
    e[m] = _mm512_shuffle_f64x2(a, b, 0x88);
    o[m] = _mm512_shuffle_f64x2(a, b, 0xDD);
  }
  Sixteen<kInverse>(e, f);
  Sixteen<kInverse>(o, f);
#pragma GCC unroll 16
  for (int b = 0; b < 4; ++b) {
    const V t = Mul<kInverse>(o[b], Load(tw + 4 * b));
    V x = _mm512_add_pd(e[b], t), y = _mm512_sub_pd(e[b], t);
    if constexpr (kInverse) x = Scale(x, thirtySecond64), y = Scale(y, thirtySecond64);
    Store(dst + 4 * b, x);
    Store(dst + 16 + 4 * b, y);
  }
}

// Three radix-4 stages on v[4 m1 + b] (lane l) = x[16 m1 + 4 b + l]; leaves
// X[c + 4 q + 16 r] in lane c of v[4 r + q]. The inverse folds `scale`
// into the last stage.
template <bool kInverse>
[[gnu::always_inline]] inline void SixtyFour(V* v, double scale) {
  const C* w = kSmallF64Avx512Roots.w64;
#pragma GCC unroll 16
  for (int b = 0; b < 4; ++b) Butterfly<kInverse>(v[b], v[4 + b], v[8 + b], v[12 + b]);
#pragma GCC unroll 16
  for (int c = 0; c < 4; ++c) {
#pragma GCC unroll 16
    for (int b = 1; b < 4 && c > 0; ++b) {
      const C f = w[4 * b * c];
      v[4 * c + b] = Mul<kInverse>(v[4 * c + b], _mm512_set1_pd(f.re), _mm512_set1_pd(f.im));
    }
    Butterfly<kInverse>(v[4 * c], v[4 * c + 1], v[4 * c + 2], v[4 * c + 3]);
  }
#pragma GCC unroll 16
  for (int q = 0; q < 4; ++q) Transpose(&v[q], &v[4 + q], &v[8 + q], &v[12 + q]);
#pragma GCC unroll 16
  for (int q = 0; q < 4; ++q) {
    if constexpr (kInverse) v[q] = Scale(v[q], scale);
#pragma GCC unroll 16
    for (int l = 1; l < 4; ++l) {
      V f = Entries(w, (l * 4 * q) % 64, (l * (4 * q + 1)) % 64, (l * (4 * q + 2)) % 64, (l * (4 * q + 3)) % 64);
      if constexpr (kInverse) f = Scale(f, scale);
      v[4 * l + q] = Mul<kInverse>(v[4 * l + q], f);
    }
    Butterfly<kInverse>(v[q], v[4 + q], v[8 + q], v[12 + q]);
  }
}

template <bool kInverse>
[[gnu::always_inline]] inline void Size64(C* dst, const C* src) {
  V v[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) v[i] = Load(src + 4 * i);
  SixtyFour<kInverse>(v, sixtyFourth64);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) Store(dst + 4 * i, v[i]);
}

// The odd samples to work[0..64) and the even half's transform to
// work[64..128), then the odd half's and the final radix-2 stage.
template <bool kInverse>
[[gnu::always_inline]] inline void Size128(C* dst, const C* src, C* work) {
  V v[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) {
    const V a = Load(src + 8 * i), b = Load(src + 8 * i + 4);
    v[i] = _mm512_shuffle_f64x2(a, b, 0x88);
    Store(work + 4 * i, _mm512_shuffle_f64x2(a, b, 0xDD));
  }
  SixtyFour<kInverse>(v, oneTwentyEighth64);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) Store(work + 64 + 4 * i, v[i]);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) v[i] = Load(work + 4 * i);
  SixtyFour<kInverse>(v, oneTwentyEighth64);
#pragma GCC unroll 16
  for (int k = 0; k < 16; ++k) {
    const V e = Load(work + 64 + 4 * k);
    const V t = Mul<kInverse>(v[k], Load(kSmallF64Avx512Roots.w128 + 4 * k));
    Store(dst + 4 * k, _mm512_add_pd(e, t));
    Store(dst + 64 + 4 * k, _mm512_sub_pd(e, t));
  }
}

}  // namespace

#define QUANDRA_DEFINE(N, Kind, body)                                                           \
  QUANDRA_AMD64_DEFINE_CODELET_PAIR(AVX512, N, Kind, Complex128,                                \
                                    if (!Serves(N, dst, src, twiddle, scratch)) return false;   \
                                    [[maybe_unused]] C* work =                                  \
                                        dst.data() == src.data() ? scratch.data() : dst.data(); \
                                    body;                                                       \
                                    return true;)

QUANDRA_DEFINE(4, Radix4, Size4<kInverse>(dst.data(), src.data()))
QUANDRA_DEFINE(8, Radix8, Size8<kInverse>(dst.data(), src.data()))
QUANDRA_DEFINE(16, Radix4, Size16<kInverse>(dst.data(), src.data(), twiddle.data()))
QUANDRA_DEFINE(32, Radix4Then2, Size32<kInverse>(dst.data(), src.data(), twiddle.data()))
QUANDRA_DEFINE(64, Radix4, Size64<kInverse>(dst.data(), src.data()))
QUANDRA_DEFINE(128, Radix4Then2, Size128<kInverse>(dst.data(), src.data(), work))
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
