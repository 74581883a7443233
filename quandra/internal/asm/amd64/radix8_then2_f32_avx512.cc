// 128- and 256-point single-precision codelets on 512-bit vectors.
#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/radix8_then2_avx512.h"
#include "quandra/internal/asm/amd64/transpose_avx512_impl.h"

namespace quandra::amd64 {
namespace {

using V = __m512;

// Every helper is forced inline and every block loop unrolled: the sixteen
// blocks of a 128-point half then live in registers for the whole transform
// instead of going through a stack frame between calls.
#define QUANDRA_INLINE [[gnu::always_inline]] inline

QUANDRA_INLINE V Load(const Complex64* p) { return _mm512_loadu_ps(reinterpret_cast<const float*>(p)); }
QUANDRA_INLINE void Store(Complex64* p, V v) { _mm512_storeu_ps(reinterpret_cast<float*>(p), v); }

// x * w (forward) or x * conj(w) (inverse); the products with im(w) are
// rounded first, then one fused multiply with alternating subtract/add.
template <bool kInverse>
QUANDRA_INLINE V Mul(V x, V w) {
  V wr = _mm512_moveldup_ps(w);
  V swapped_times_wi = _mm512_mul_ps(_mm512_permute_ps(x, 0xB1), _mm512_movehdup_ps(w));
  if constexpr (kInverse) {
    return _mm512_fmsubadd_ps(x, wr, swapped_times_wi);
  } else {
    return _mm512_fmaddsub_ps(x, wr, swapped_times_wi);
  }
}

// Stages of size 2, 4 and 8 inside one block.
template <bool kInverse>
QUANDRA_INLINE V BlockStages(V x) {
  const auto& t = kRadix8Then2Tables;
  // Size 2: partners are the two elements of each 128-bit lane.
  V partner = _mm512_permute_ps(x, 0x4E);
  x = _mm512_mask_sub_ps(_mm512_add_ps(x, partner), 0xCCCC, partner, x);
  // Size 4: partners two elements apart.
  V p = Mul<kInverse>(x, Load(t.w4));
  partner = _mm512_shuffle_f32x4(p, p, 0xB1);
  x = _mm512_mask_sub_ps(_mm512_add_ps(p, partner), 0xF0F0, partner, p);
  // Size 8: partners four elements apart.
  p = Mul<kInverse>(x, Load(t.w8));
  partner = _mm512_shuffle_f32x4(p, p, 0x4E);
  return _mm512_mask_sub_ps(_mm512_add_ps(p, partner), 0xFF00, partner, p);
}

template <bool kInverse>
QUANDRA_INLINE void Pair(V& first, V& second, V w) {
  V t = Mul<kInverse>(second, w);
  V a = first;
  first = _mm512_add_ps(a, t);
  second = _mm512_sub_ps(a, t);
}

// Stages of size 16 .. 128 over 16 blocks; the size-128 stage takes its
// twiddles from `w128` (8 vectors of 8 entries).
template <bool kInverse>
QUANDRA_INLINE void SixteenBlockStages(V* b, const Complex64* w128) {
  const auto& t = kRadix8Then2Tables;
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) b[i] = BlockStages<kInverse>(b[i]);
  const V w16 = Load(t.w16);
#pragma GCC unroll 16
  for (int i = 0; i < 16; i += 2) Pair<kInverse>(b[i], b[i + 1], w16);
  const V w32[2] = {Load(t.w32), Load(t.w32 + 8)};
#pragma GCC unroll 16
  for (int g = 0; g < 16; g += 4) {
#pragma GCC unroll 16
    for (int r = 0; r < 2; ++r) Pair<kInverse>(b[g + r], b[g + r + 2], w32[r]);
  }
  V w64[4];
#pragma GCC unroll 16
  for (int r = 0; r < 4; ++r) w64[r] = Load(t.w64 + 8 * r);
#pragma GCC unroll 16
  for (int g = 0; g < 16; g += 8) {
#pragma GCC unroll 16
    for (int r = 0; r < 4; ++r) Pair<kInverse>(b[g + r], b[g + r + 4], w64[r]);
  }
#pragma GCC unroll 16
  for (int r = 0; r < 8; ++r) Pair<kInverse>(b[r], b[r + 8], Load(w128 + 8 * r));
}

QUANDRA_INLINE void Transpose8x8(V* rows) {
  __m512d r[8];
#pragma GCC unroll 16
  for (int k = 0; k < 8; ++k) r[k] = _mm512_castps_pd(rows[k]);
  Transpose8x8(r);
#pragma GCC unroll 16
  for (int k = 0; k < 8; ++k) rows[k] = _mm512_castpd_ps(r[k]);
}

constexpr int kBitrev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int Bitrev(int x, int bits) {
  int r = 0;
  for (int i = 0; i < bits; ++i) r |= ((x >> i) & 1) << (bits - 1 - i);
  return r;
}

// rows[c] = the eight elements src[8r + c + j n/8], j = 0..7 in bit-reversed
// order, for c = 0..7: one block of the first three stages' inputs each.
template <size_t n>
QUANDRA_INLINE void BitReversedBlocks(const Complex64* src, int r, V rows[8]) {
#pragma GCC unroll 16
  for (int m = 0; m < 8; ++m) rows[m] = Load(src + n / 8 * kBitrev3[m] + 8 * r);
  Transpose8x8(rows);
}

bool LengthsServe(size_t n, size_t dst, size_t src, size_t twiddle, size_t scratch) {
  return src == n && dst >= n && twiddle >= n && scratch >= n;
}

template <bool kInverse>
bool Transform128(std::span<Complex64> dst, std::span<const Complex64> src, std::span<const Complex64> twiddle,
                  std::span<Complex64> scratch) {
  if (!LengthsServe(128, dst.size(), src.size(), twiddle.size(), scratch.size())) return false;
  V b[16];
#pragma GCC unroll 16
  for (int g = 0; g < 2; ++g) {
    V rows[8];
    BitReversedBlocks<128>(src.data(), g, rows);
#pragma GCC unroll 16
    for (int c = 0; c < 8; ++c) b[Bitrev(8 * g + c, 4)] = rows[c];
  }
  SixteenBlockStages<kInverse>(b, twiddle.data());
  if constexpr (kInverse) {
    const V scale = _mm512_set1_ps(1.0f / 128.0f);
#pragma GCC unroll 16
    for (auto& v : b) v = _mm512_mul_ps(v, scale);
  }
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) Store(dst.data() + 8 * i, b[i]);
  return true;
}

template <bool kInverse>
bool Transform256(std::span<Complex64> dst, std::span<const Complex64> src, std::span<const Complex64> twiddle,
                  std::span<Complex64> scratch) {
  if (!LengthsServe(256, dst.size(), src.size(), twiddle.size(), scratch.size())) return false;
  const bool in_place = dst.data() == src.data();
  Complex64* work = in_place ? scratch.data() : dst.data();
#pragma GCC unroll 16
  for (int r = 0; r < 4; ++r) {
    V rows[8];
    BitReversedBlocks<256>(src.data(), r, rows);
#pragma GCC unroll 16
    for (int c = 0; c < 8; ++c) Store(work + 8 * Bitrev(8 * r + c, 5), rows[c]);
  }
  V b[16];
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) b[i] = Load(work + 8 * i);
  SixteenBlockStages<kInverse>(b, kRadix8Then2Tables.w128);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) Store(work + 8 * i, b[i]);
#pragma GCC unroll 16
  for (int i = 0; i < 16; ++i) b[i] = Load(work + 128 + 8 * i);
  SixteenBlockStages<kInverse>(b, kRadix8Then2Tables.w128);
  const V scale = _mm512_set1_ps(1.0f / 256.0f);
#pragma GCC unroll 16
  for (int q = 0; q < 16; ++q) {
    V first = Load(work + 8 * q);
    V t = Mul<kInverse>(b[q], Load(twiddle.data() + 8 * q));
    V lo = _mm512_add_ps(first, t);
    V hi = _mm512_sub_ps(first, t);
    if constexpr (kInverse) {
      lo = _mm512_mul_ps(lo, scale);
      hi = _mm512_mul_ps(hi, scale);
    }
    Store(dst.data() + 8 * q, lo);
    Store(dst.data() + 128 + 8 * q, hi);
  }
  return true;
}

}  // namespace

QUANDRA_AMD64_DEFINE_CODELET_PAIR(AVX512, 128, Radix8Then2, Complex64,
                                  return Transform128<kInverse>(dst, src, twiddle, scratch);)
QUANDRA_AMD64_DEFINE_CODELET_PAIR(AVX512, 256, Radix8Then2, Complex64,
                                  return Transform256<kInverse>(dst, src, twiddle, scratch);)

}  // namespace quandra::amd64
