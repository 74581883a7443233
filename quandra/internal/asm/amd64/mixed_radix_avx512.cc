// The mixed-radix engine's steps on 512-bit vectors (odd-radix stages, the
// leaf gather, the leaf's and the inverse's scaling), eight elements per
// step, in the portable code's operations and order.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/mixed_radix_stage_impl.h"
#include "quandra/internal/asm/amd64/mixed_radix_stages.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

using V = __m512;
using F32x8 = VectorLanes<Complex64, 512>;

V Load(const Complex64* p) { return _mm512_loadu_ps(&p->re); }
void Store(Complex64* p, V v) { _mm512_storeu_ps(&p->re, v); }

// dst[i] = src[i·stride] for i < n, eight elements per 512-bit store.
void GatherRow(Complex64* dst, const Complex64* src, int64_t n, int64_t stride) {
  const auto* p = reinterpret_cast<const double*>(src);
  const auto s = static_cast<size_t>(stride);
  // Elements i and i + 1 of the row in one register, each moved whole as an 8-byte double.
  const auto pair = [&](size_t i) { return _mm_loadh_pd(_mm_load_sd(p + i * s), p + (i + 1) * s); };
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const auto at = static_cast<size_t>(i);
    // With stride 3 and i = 0, lo takes src[0], src[3], src[6], src[9] and hi src[12] to src[21].
    const __m256d lo = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(at)), pair(at + 2), 1);
    const __m256d hi = _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(at + 4)), pair(at + 6), 1);
    _mm512_storeu_pd(&dst[i].re, _mm512_insertf64x4(_mm512_castpd256_pd512(lo), hi, 1));
  }
  for (; i < n; ++i) dst[i] = src[i * stride];
}

// Row j starts at src[j·stride], its elements rows·stride apart: for rows = 3 and stride = 2, row
// 1 reads src[2], src[8], src[14].
void Gather(Complex64* dst, const Complex64* src, int64_t rows, int64_t n, int64_t stride) {
  for (int64_t j = 0; j < rows; ++j) GatherRow(dst + j * n, src + j * stride, n, rows * stride);
}

void ScaleReal(Complex64* dst, int64_t n, float s) {
  const V factor = _mm512_set1_ps(s);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) Store(dst + i, _mm512_mul_ps(Load(dst + i), factor));
  if (i < n) {
    // Two mask bits per element left, one for each float: 3 left give (1 << 6) − 1 = 0x3F, and at
    // most 7 are left, so 14 bits suffice. Masked-off lanes are neither read nor written, so
    // nothing past dst[n − 1] is touched.
    const __mmask16 tail = static_cast<__mmask16>((1u << (2 * (n - i))) - 1);
    _mm512_mask_storeu_ps(&dst[i].re, tail, _mm512_mul_ps(_mm512_maskz_loadu_ps(tail, &dst[i].re), factor));
  }
}

// The full complex product by (s, 0), unlike ScaleReal: its 0·im and 0·re terms still count, so an
// infinite part makes the other NaN.
void Scale(Complex64* dst, int64_t n, float s) {
  const V w = _mm512_castpd_ps(_mm512_set1_pd(0.0));
  const V factor = _mm512_mask_mov_ps(w, 0x5555, _mm512_set1_ps(s));  // (s, 0) in every element
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) Store(dst + i, MulWRounded<F32x8>(factor, Load(dst + i)));
  if (i < n) {
    const __mmask16 tail = static_cast<__mmask16>((1u << (2 * (n - i))) - 1);
    const V x = _mm512_maskz_loadu_ps(tail, &dst[i].re);
    _mm512_mask_storeu_ps(&dst[i].re, tail, MulWRounded<F32x8>(factor, x));
  }
}

}  // namespace

// TableStageWith with false never reads the swapped table, even when the caller passes one.
const MixedRadixLevel kMixedRadixAVX512 = {8, OddStageOf<F32x8>, Gather, TableStageWith<F32x8, false>, ScaleReal,
                                           Scale, MixedRadixLastLevels4Complex64AVX2Asm, nullptr, false};

}  // namespace quandra::amd64
