// 8- to 64-point single-precision codelets on 512-bit vectors.
#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/small_f32_avx512.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

using V = __m512;
const SmallF32Avx512Tables& T = kSmallF32Avx512Tables;

V Load(const Complex64* p) { return _mm512_loadu_ps(reinterpret_cast<const float*>(p)); }
V Load(const float* p) { return _mm512_loadu_ps(p); }
// Fetches 64 bytes of a table member, be it permutation indices or sign bits, so such a member
// must span a full vector.
__m512i LoadIndex(const void* p) { return _mm512_loadu_si512(p); }
void Store(Complex64* p, V v) { _mm512_storeu_ps(reinterpret_cast<float*>(p), v); }
V Xor(V a, const void* mask) { return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), LoadIndex(mask))); }
V Xor(V a, __m512i mask) { return _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(a), mask)); }
// Exchanges the real and imaginary float of each element. Multiplying by +i or -i is this exchange
// followed by one sign flip.
V Swap(V x) { return _mm512_permute_ps(x, 0xB1); }

bool Serves(size_t n, std::span<Complex64> dst, std::span<const Complex64> src, std::span<const Complex64> twiddle,
            std::span<Complex64> scratch) {
  // src must match exactly because each kernel has its length built in and reads that many
  // elements with full-width, unmasked loads. The other spans may be longer.
  return src.size() == n && dst.size() >= n && twiddle.size() >= n && scratch.size() >= n;
}

// x * w (forward) or x * conj(w) (inverse), w given as its real and
// imaginary parts in both floats of each element: the products with Im w
// rounded first, then one fused multiply with alternating subtract/add.
template <bool kInverse>
V Mul(V x, V wr, V wi) {
  // Take x = 1 + 2i and w = 3 + 4i: t holds (8, 4) and x * wr is (3, 6). Forward subtracts in the
  // real float and adds in the imaginary one, giving -5 + 10i. The inverse does the opposite,
  // giving 11 + 2i, so one forward table serves both directions.
  const V t = _mm512_mul_ps(Swap(x), wi);
  if constexpr (kInverse) {
    return _mm512_fmsubadd_ps(x, wr, t);
  } else {
    return _mm512_fmaddsub_ps(x, wr, t);
  }
}
template <bool kInverse>
V Mul(V x, V w) {
  return Mul<kInverse>(x, _mm512_moveldup_ps(w), _mm512_movehdup_ps(w));
}

// One complex entry broadcast into both floats of all elements.
V SplatRe(Complex64 w) { return _mm512_set1_ps(w.re); }
V SplatIm(Complex64 w) { return _mm512_set1_ps(w.im); }

// Eight elements, each one of the given entries (an element pair per entry
// when the entries repeat).
V Gather(const Complex64* tw, int a, int b, int c, int d) {
  // Each double merely carries the eight bytes of one complex entry and takes part in no
  // arithmetic. Writing it twice fills a 128-bit lane, as Size32 needs, where both elements of a
  // lane share a factor.
  const double da = __builtin_bit_cast(double, tw[a]), db = __builtin_bit_cast(double, tw[b]);
  const double dc = __builtin_bit_cast(double, tw[c]), dd = __builtin_bit_cast(double, tw[d]);
  return _mm512_castpd_ps(_mm512_setr_pd(da, da, db, db, dc, dc, dd, dd));
}

// Three radix-2 stages inside one register. The first two make their subtractions and turns by -i
// (+i for the inverse) by picking floats from a vector and its negation, so the directions differ
// only in index tables, coefficients and scaling.
template <bool kInverse>
void Size8(Complex64* dst, const Complex64* src) {
  const V x = Load(src);
  const V negated = Xor(x, T.negAll);
  const auto* p1a = kInverse ? T.permI1A : T.permF1A;
  const auto* p1b = kInverse ? T.permI1B : T.permF1B;
  const auto* p2a = kInverse ? T.permI2A : T.permF2A;
  const auto* p2b = kInverse ? T.permI2B : T.permF2B;
  const auto* p3t = kInverse ? T.permI3T : T.permF3T;
  // Forward, c = (x0+x4, x0-x4, x2+x6, -i(x2-x6)), followed by the same four values for x1, x5,
  // x3, x7.
  const V c = _mm512_add_ps(_mm512_permutex2var_ps(x, LoadIndex(p1a), negated),
                            _mm512_permutex2var_ps(x, LoadIndex(p1b), negated));
  const V nc = Xor(c, T.negAll);
  // Forward, d = (E0, E1, E2, E3, O0, O1, -i O2, -i O3), where E and O are the 4-point transforms
  // of the even and odd samples. The -i is W8^2, so the last stage only has W8 left to apply, at
  // the odd outputs.
  const V d = _mm512_add_ps(_mm512_permutex2var_ps(c, LoadIndex(p2a), nc),
                            _mm512_permutex2var_ps(c, LoadIndex(p2b), nc));
  const V nd = Xor(d, T.negAll);
  V lo = _mm512_shuffle_f32x4(d, d, 0x44);
  V hi = Xor(_mm512_shuffle_f32x4(d, d, 0xEE), T.negHalf);
  // The mask limits the addition to odd elements, where it forms (1 - i) O1 from O1; the factor
  // sqrt(1/2) in the coefficients then completes W8. The zeros in the index table belong to
  // masked-off floats.
  hi = _mm512_mask_add_ps(hi, 0xCCCC, hi, _mm512_permutex2var_ps(d, LoadIndex(p3t), nd));
  // The odd part gets its 1/8 from coefI, so only the even part is scaled here.
  if constexpr (kInverse) lo = _mm512_mul_ps(lo, _mm512_set1_ps(eighth32));
  Store(dst, _mm512_fmadd_ps(hi, Load(kInverse ? T.coefI : T.coefF), lo));
}

// Four radix-2 stages, with the twiddle applied to the difference. The shuffles between them
// regroup the halves so that the outputs end in natural order without a bit-reversal pass.
template <bool kInverse>
void Size16(Complex64* dst, const Complex64* src) {
  const V a = Load(src), b = Load(src + 8);
  V s = _mm512_add_ps(a, b);
  V t = Mul<kInverse>(_mm512_sub_ps(a, b), Load(T.s16_w1_re), Load(T.s16_w1_im));
  // s leads to the even outputs and t to the odd ones. Pairing their first halves with their
  // second halves makes element j meet j + 4 in both 8-point sequences at once.
  V u = _mm512_shuffle_f32x4(s, t, 0x44), v = _mm512_shuffle_f32x4(s, t, 0xEE);
  s = _mm512_add_ps(u, v);
  t = Mul<kInverse>(_mm512_sub_ps(u, v), Load(T.s16_w2_re), Load(T.s16_w2_im));
  // The sequences are now four elements long and fill two lanes each, so even lanes meet odd
  // lanes.
  u = _mm512_shuffle_f32x4(s, t, 0x88), v = _mm512_shuffle_f32x4(s, t, 0xDD);
  s = _mm512_add_ps(u, v);
  t = Mul<kInverse>(_mm512_sub_ps(u, v), Load(T.s16_w3_re), Load(T.s16_w3_im));
  const __m512d sd = _mm512_castps_pd(s), td = _mm512_castps_pd(t);
  // With two elements left per sequence, e gathers the first of each and o the second. Their sum
  // is X[0..7] and their difference X[8..15], with no twiddle.
  const V e = _mm512_castpd_ps(_mm512_permutex2var_pd(sd, LoadIndex(T.s16_pe), td));
  const V o = _mm512_castpd_ps(_mm512_permutex2var_pd(sd, LoadIndex(T.s16_po), td));
  V lo = _mm512_add_ps(e, o), hi = _mm512_sub_ps(e, o);
  if constexpr (kInverse) {
    const V scale = _mm512_set1_ps(sixteenth32);
    lo = _mm512_mul_ps(lo, scale);
    hi = _mm512_mul_ps(hi, scale);
  }
  Store(dst, lo);
  Store(dst + 8, hi);
}

// The 4-point transform across four vectors, with r = -i(b - d) by an
// exchange and a sign table; the inverse takes (a - c) - r for y1.
template <bool kInverse>
void Across4(V a, V b, V c, V d, V* y) {
  const V s = _mm512_add_ps(a, c), dif = _mm512_sub_ps(a, c);
  const V bd = _mm512_add_ps(b, d);
  const V r = Xor(Swap(_mm512_sub_ps(b, d)), T.negImagPS512x32);
  y[0] = _mm512_add_ps(s, bd);
  y[2] = _mm512_sub_ps(s, bd);
  y[1] = kInverse ? _mm512_sub_ps(dif, r) : _mm512_add_ps(dif, r);
  y[3] = kInverse ? _mm512_add_ps(dif, r) : _mm512_sub_ps(dif, r);
}

// Lane c of row m holds x[8m + 2c] and x[8m + 2c + 1], so the even and odd samples pass through
// two 16-point transforms side by side, each done as 4 x 4, before a radix-2 stage joins them. src
// is fully loaded before the first store, which lets dst equal src.
template <bool kInverse>
void Size32(Complex64* dst, const Complex64* src, const Complex64* tw) {
  // The factor W16^(c k) is entry 2ck of the 32-point table: for c = 3, lanes k = 0..3 take
  // entries 0, 6, 12, 18.
  const V v1 = Gather(tw, 0, 2, 4, 6), v2 = Gather(tw, 0, 4, 8, 12), v3 = Gather(tw, 0, 6, 12, 18);
  V y[4];
  Across4<kInverse>(Load(src), Load(src + 8), Load(src + 16), Load(src + 24), y);
  // Transpose of the 4 x 4 matrix of element pairs.
  const V t0 = _mm512_shuffle_f32x4(y[0], y[1], 0x44), t1 = _mm512_shuffle_f32x4(y[2], y[3], 0x44);
  const V t2 = _mm512_shuffle_f32x4(y[0], y[1], 0xEE), t3 = _mm512_shuffle_f32x4(y[2], y[3], 0xEE);
  const V p0 = _mm512_shuffle_f32x4(t0, t1, 0x88), p1 = _mm512_shuffle_f32x4(t0, t1, 0xDD);
  const V p2 = _mm512_shuffle_f32x4(t2, t3, 0x88), p3 = _mm512_shuffle_f32x4(t2, t3, 0xDD);
  V q[4];
  Across4<kInverse>(p0, Mul<kInverse>(p1, v1), Mul<kInverse>(p2, v2), Mul<kInverse>(p3, v3), q);
  const __m512i even = LoadIndex(T.deintEvenQ512x32), odd = LoadIndex(T.deintOddQ512x32);
  // The first permute fills the whole vector from `first`; the mask 0xF0 then replaces the upper
  // four elements with those of `second`.
  auto pick = [](__m512i idx, V first, V second) {
    const __m512d low = _mm512_permutexvar_pd(idx, _mm512_castps_pd(first));
    return _mm512_castpd_ps(_mm512_mask_permutexvar_pd(low, 0xF0, idx, _mm512_castps_pd(second)));
  };
  const V e_lo = pick(even, q[0], q[1]), e_hi = pick(even, q[2], q[3]);
  const V o_lo = pick(odd, q[0], q[1]), o_hi = pick(odd, q[2], q[3]);
  const V scale = _mm512_set1_ps(thirtySecond32);
  auto put = [&](Complex64* at, V value) { Store(at, kInverse ? _mm512_mul_ps(value, scale) : value); };
  V t = Mul<kInverse>(o_lo, Load(tw));
  put(dst, _mm512_add_ps(e_lo, t));
  put(dst + 16, _mm512_sub_ps(e_lo, t));
  t = Mul<kInverse>(o_hi, Load(tw + 8));
  put(dst + 8, _mm512_add_ps(e_hi, t));
  put(dst + 24, _mm512_sub_ps(e_hi, t));
}

// The 8-point column transform of the 64-point scheme, element by element
// over eight vectors.
template <bool kInverse>
void Column8(const V* r, V* y, V w8r, V w8i, V w83r, V w83i) {
  // Forward flips the sign of the high (imaginary) float, the inverse that of the low (real) one,
  // so rotate multiplies by -i or +i. The direction sits in this constant, and the butterflies
  // below add and subtract alike for both, unlike Across4.
  const __m512i rho = _mm512_set1_epi64(static_cast<long long>(kInverse ? 0x80000000ull : 0x8000000000000000ull));
  auto rotate = [&](V x) { return Xor(Swap(x), rho); };
  auto four = [&](V a, V b, V c, V d, V* out) {
    const V s = _mm512_add_ps(a, b), dif = _mm512_sub_ps(a, b);  // a = R0, b = R4
    const V s2 = _mm512_add_ps(c, d), rot = rotate(_mm512_sub_ps(c, d));
    out[0] = _mm512_add_ps(s, s2);
    out[2] = _mm512_sub_ps(s, s2);
    out[1] = _mm512_add_ps(dif, rot);
    out[3] = _mm512_sub_ps(dif, rot);
  };
  V e[4], o[4];
  four(r[0], r[4], r[2], r[6], e);
  four(r[1], r[5], r[3], r[7], o);
  // The odd half takes W8, W8^2 and W8^3; the middle one is a plain rotation and needs no
  // multiply.
  const V t1 = Mul<kInverse>(o[1], w8r, w8i), t2 = rotate(o[2]), t3 = Mul<kInverse>(o[3], w83r, w83i);
  y[0] = _mm512_add_ps(e[0], o[0]);
  y[4] = _mm512_sub_ps(e[0], o[0]);
  y[1] = _mm512_add_ps(e[1], t1);
  y[5] = _mm512_sub_ps(e[1], t1);
  y[2] = _mm512_add_ps(e[2], t2);
  y[6] = _mm512_sub_ps(e[2], t2);
  y[3] = _mm512_add_ps(e[3], t3);
  y[7] = _mm512_sub_ps(e[3], t3);
}

// Both 64-point pairs: the same operations on the same operands, so their
// results agree to the last bit.
template <bool kInverse>
void Size64(Complex64* dst, const Complex64* src, const Complex64* tw) {
  // W8 and W8^3 are entries 8 and 24 of the 64-point table.
  const V w8r = SplatRe(tw[8]), w8i = SplatIm(tw[8]), w83r = SplatRe(tw[24]), w83i = SplatIm(tw[24]);
  V r[8], y[8];
  for (int i = 0; i < 8; ++i) r[i] = Load(src + 8 * i);
  Column8<kInverse>(r, y, w8r, w8i, w83r, w83i);
  // Row 0 would be multiplied by one and is skipped, so the parts of row k sit at 2(k - 1) and the
  // next index: row 3 uses 4 and 5.
  for (int k = 1; k < 8; ++k) y[k] = Mul<kInverse>(y[k], Load(T.crossTw[2 * (k - 1)]), Load(T.crossTw[2 * (k - 1) + 1]));
  // 8 x 8 transpose of complex elements.
  __m512d lo[4], hi[4];
  // Doubles stand for whole complex elements here. lo[p] interleaves the even columns of rows 2p
  // and 2p + 1, hi[p] the odd columns.
  for (int p = 0; p < 4; ++p) {
    lo[p] = _mm512_unpacklo_pd(_mm512_castps_pd(y[2 * p]), _mm512_castps_pd(y[2 * p + 1]));
    hi[p] = _mm512_unpackhi_pd(_mm512_castps_pd(y[2 * p]), _mm512_castps_pd(y[2 * p + 1]));
  }
  const __m512i i0 = LoadIndex(T.transIdx[0]), i1 = LoadIndex(T.transIdx[1]);
  // a: columns (0, 4) and (2, 6) of rows 0..3; b the same of rows 4..7; from
  // the high halves columns (1, 5) and (3, 7).
  const __m512d a0 = _mm512_permutex2var_pd(lo[0], i0, lo[1]), a2 = _mm512_permutex2var_pd(lo[0], i1, lo[1]);
  const __m512d a1 = _mm512_permutex2var_pd(hi[0], i0, hi[1]), a3 = _mm512_permutex2var_pd(hi[0], i1, hi[1]);
  const __m512d b0 = _mm512_permutex2var_pd(lo[2], i0, lo[3]), b2 = _mm512_permutex2var_pd(lo[2], i1, lo[3]);
  const __m512d b1 = _mm512_permutex2var_pd(hi[2], i0, hi[3]), b3 = _mm512_permutex2var_pd(hi[2], i1, hi[3]);
  const __m512d a[4] = {a0, a1, a2, a3}, b[4] = {b0, b1, b2, b3};
  // a[c] holds column c in its low half and column c + 4 in its high half, so joining equal halves
  // of a[c] and b[c] completes two columns.
  for (int c = 0; c < 4; ++c) {
    r[c] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a[c], b[c], 0x44));
    r[c + 4] = _mm512_castpd_ps(_mm512_shuffle_f64x2(a[c], b[c], 0xEE));
  }
  // The second pass leaves X[k1 + 8 k2] in element k1 of y[k2], which is already the storage
  // order.
  Column8<kInverse>(r, y, w8r, w8i, w83r, w83i);
  const V scale = _mm512_set1_ps(sixtyFourth32);
  for (int k = 0; k < 8; ++k) Store(dst + 8 * k, kInverse ? _mm512_mul_ps(y[k], scale) : y[k]);
}

}  // namespace

// The body is pasted after the size check, so a refused call leaves dst untouched. It relies on
// kInverse and the span names being in scope where the pair macro expands it.
#define QUANDRA_DEFINE(N, Kind, body)                                                         \
  QUANDRA_AMD64_DEFINE_CODELET_PAIR(AVX512, N, Kind, Complex64,                               \
                                    if (!Serves(N, dst, src, twiddle, scratch)) return false; \
                                    body;                                                     \
                                    return true;)

// N drives only the size check and the pair's name, so it must agree with the length built into
// the kernel called.
QUANDRA_DEFINE(8, Radix8, Size8<kInverse>(dst.data(), src.data()))
QUANDRA_DEFINE(16, Radix16, Size16<kInverse>(dst.data(), src.data()))
QUANDRA_DEFINE(32, Radix4Then2, Size32<kInverse>(dst.data(), src.data(), twiddle.data()))
QUANDRA_DEFINE(64, Radix2, Size64<kInverse>(dst.data(), src.data(), twiddle.data()))
QUANDRA_DEFINE(64, Radix4, Size64<kInverse>(dst.data(), src.data(), twiddle.data()))
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
