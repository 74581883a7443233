// The mixed-radix engine's steps on 512-bit vectors (odd-radix stages, the
// leaf's and the inverse's scaling), eight elements per step, in the portable
// code's operations and order.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/mixed_radix_stage_impl.h"
#include "quandra/internal/asm/amd64/mixed_radix_stages.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

using V = __m512;

V Load(const Complex64* p) { return _mm512_loadu_ps(&p->re); }
void Store(Complex64* p, V v) { _mm512_storeu_ps(&p->re, v); }

// w·x: the real lanes w.re·x.re − w.im·x.im, the imaginary lanes
// w.re·x.im + w.im·x.re (the portable sum with its operands swapped).
V MulW(V w, V x) {
  const V p1 = _mm512_mul_ps(x, _mm512_moveldup_ps(w));
  const V p2 = _mm512_mul_ps(_mm512_permute_ps(x, 0xB1), _mm512_movehdup_ps(w));
  return _mm512_mask_sub_ps(_mm512_add_ps(p1, p2), 0x5555, p1, p2);
}

// x times −i: (x.im, −x.re).
V MulNegI(V x) {
  const V swapped = _mm512_permute_ps(x, 0xB1);
  return _mm512_castsi512_ps(
      _mm512_xor_si512(_mm512_castps_si512(swapped), _mm512_set1_epi64(static_cast<int64_t>(0x8000000000000000ull))));
}

template <int P, bool Inverse>
void OddStage(Complex64* dst, const Complex64* input, const Complex64* table, int64_t span, const float* cosT,
              const float* sinT) {
  constexpr int h = (P - 1) / 2;
  for (int64_t j = 0; j < span; j += 8) {
    V a[P];
    a[0] = Load(input + j);
    for (int r = 1; r < P; ++r) a[r] = MulW(Load(table + r * span + j), Load(input + r * span + j));
    V s[h + 1], d[h + 1];
    for (int k = 1; k <= h; ++k) {
      s[k] = _mm512_add_ps(a[k], a[P - k]);
      d[k] = _mm512_sub_ps(a[k], a[P - k]);
    }
    V y0 = a[0];
    for (int k = 1; k <= h; ++k) y0 = _mm512_add_ps(y0, s[k]);
    Store(dst + j, y0);
    for (int m = 1; m <= h; ++m) {
      V M = a[0], sumS = _mm512_setzero_ps();
      for (int k = 1; k <= h; ++k) {
        const int r = (k * m) % P;
        const float cr = r <= h ? cosT[r - 1] : cosT[P - r - 1];
        const float sr = r <= h ? sinT[r - 1] : -sinT[P - r - 1];
        M = _mm512_add_ps(M, _mm512_mul_ps(s[k], _mm512_set1_ps(cr)));
        sumS = _mm512_add_ps(sumS, _mm512_mul_ps(d[k], _mm512_set1_ps(sr)));
      }
      const V q = MulNegI(sumS);
      Store(dst + m * span + j, Inverse ? _mm512_sub_ps(M, q) : _mm512_add_ps(M, q));
      Store(dst + (P - m) * span + j, Inverse ? _mm512_add_ps(M, q) : _mm512_sub_ps(M, q));
    }
  }
}

template <int P>
void OddStageOf(Complex64* dst, const Complex64* input, const Complex64* table, int64_t span, const float* cosT,
                const float* sinT, bool inverse) {
  if (inverse) {
    OddStage<P, true>(dst, input, table, span, cosT, sinT);
  } else {
    OddStage<P, false>(dst, input, table, span, cosT, sinT);
  }
}

// The table stage's vector operations on eight single-precision columns,
// lane for lane those of the 256-bit form.
using F32x8 = VectorLanes<Complex64, 512>;

// dst[i] = src[i·stride] for i < n, eight elements per 512-bit store.
void GatherRow(Complex64* dst, const Complex64* src, int64_t n, int64_t stride) {
  const auto* p = reinterpret_cast<const double*>(src);
  const auto s = static_cast<size_t>(stride);
  const auto pair = [&](size_t i) { return _mm_loadh_pd(_mm_load_sd(p + i * s), p + (i + 1) * s); };
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const auto at = static_cast<size_t>(i);
    const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(at)), pair(at + 2), 1);
    const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(at + 4)), pair(at + 6), 1);
    _mm512_storeu_pd(&dst[i].re, _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1));
  }
  for (; i < n; ++i) dst[i] = src[i * stride];
}

}  // namespace

void MixedRadixOddStageComplex64AVX512Asm(Complex64* dst, const Complex64* input, const Complex64* table,
                                          int64_t span, int p, const float* cosT, const float* sinT,
                                          bool inverse) {
  switch (p) {
    case 5: OddStageOf<5>(dst, input, table, span, cosT, sinT, inverse); return;
    case 7: OddStageOf<7>(dst, input, table, span, cosT, sinT, inverse); return;
    case 11: OddStageOf<11>(dst, input, table, span, cosT, sinT, inverse); return;
    default: return;
  }
}

void MixedRadixGatherComplex64AVX512Asm(Complex64* dst, const Complex64* src, int64_t rows, int64_t n,
                                        int64_t stride) {
  for (int64_t j = 0; j < rows; ++j) GatherRow(dst + j * n, src + j * stride, n, rows * stride);
}

void MixedRadixTableStageComplex64AVX512Asm(Complex64* dst, const Complex64* input, const Complex64* table,
                                            int64_t span, int p, bool inverse) {
  switch (p) {
    case 3: Stage<F32x8, 3>(dst, input, table, span, inverse); return;
    case 5: Stage<F32x8, 5>(dst, input, table, span, inverse); return;
    case 7: Stage<F32x8, 7>(dst, input, table, span, inverse); return;
    case 11: Stage<F32x8, 11>(dst, input, table, span, inverse); return;
    default: return;
  }
}

void MixedRadixScaleRealComplex64AVX512Asm(Complex64* dst, int64_t n, float s) {
  const V factor = _mm512_set1_ps(s);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) Store(dst + i, _mm512_mul_ps(Load(dst + i), factor));
  if (i < n) {
    const __mmask16 tail = static_cast<__mmask16>((1u << (2 * (n - i))) - 1);
    _mm512_mask_storeu_ps(&dst[i].re, tail, _mm512_mul_ps(_mm512_maskz_loadu_ps(tail, &dst[i].re), factor));
  }
}

void MixedRadixScaleComplex64AVX512Asm(Complex64* dst, int64_t n, float s) {
  const V w = _mm512_castpd_ps(_mm512_set1_pd(0.0));
  const V factor = _mm512_mask_mov_ps(w, 0x5555, _mm512_set1_ps(s));  // (s, 0) in every element
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) Store(dst + i, MulW(factor, Load(dst + i)));
  if (i < n) {
    const __mmask16 tail = static_cast<__mmask16>((1u << (2 * (n - i))) - 1);
    const V x = _mm512_maskz_loadu_ps(tail, &dst[i].re);
    _mm512_mask_storeu_ps(&dst[i].re, tail, MulW(factor, x));
  }
}

}  // namespace quandra::amd64
