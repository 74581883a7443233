// The mixed-radix engine's steps on 256-bit vectors (odd-radix stages, the
// leaf gather, the leaf's and the inverse's scaling), four elements per
// step, in the portable code's operations and order.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/mixed_radix_stage_impl.h"
#include "quandra/internal/asm/amd64/mixed_radix_stages.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

using F32x4 = VectorLanes<Complex64, 256>;

// dst[i] = src[i·stride] for i < n, four elements per 256-bit store.
void GatherRow(Complex64* dst, const Complex64* src, int64_t n, int64_t stride) {
  const auto* p = reinterpret_cast<const double*>(src);
  const auto s = static_cast<size_t>(stride);
  const auto pair = [&](size_t i) { return _mm_loadh_pd(_mm_load_sd(p + i * s), p + (i + 1) * s); };
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const auto at = static_cast<size_t>(i);
    _mm256_storeu_pd(reinterpret_cast<double*>(dst + i), _mm256_insertf128_pd(_mm256_castpd128_pd256(pair(at)), pair(at + 2), 1));
  }
  for (; i < n; ++i) dst[i] = src[i * stride];
}

void Gather(Complex64* dst, const Complex64* src, int64_t rows, int64_t n, int64_t stride) {
  for (int64_t j = 0; j < rows; ++j) GatherRow(dst + j * n, src + j * stride, n, rows * stride);
}

void TableStage(Complex64* dst, const Complex64* input, const Complex64* table, int64_t span, int p,
                bool inverse) {
  switch (p) {
    case 3: Stage<F32x4, 3>(dst, input, table, span, inverse); return;
    case 5: Stage<F32x4, 5>(dst, input, table, span, inverse); return;
    case 7: Stage<F32x4, 7>(dst, input, table, span, inverse); return;
    case 11: Stage<F32x4, 11>(dst, input, table, span, inverse); return;
    default: return;
  }
}

void ScaleReal(Complex64* dst, int64_t n, float s) {
  const F32x4::V factor = F32x4::Splat(s);
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) F32x4::Store(dst + i, F32x4::Times(F32x4::Load(dst + i), factor));
  for (; i < n; ++i) dst[i] = {dst[i].re * s, dst[i].im * s};
}

void Scale(Complex64* dst, int64_t n, float s) {
  const F32x4::V factor = _mm256_setr_ps(s, 0, s, 0, s, 0, s, 0);  // (s, 0) in every element
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) F32x4::Store(dst + i, MulWRounded<F32x4>(factor, F32x4::Load(dst + i)));
  for (; i < n; ++i) dst[i] = {s * dst[i].re - 0.0f * dst[i].im, 0.0f * dst[i].re + s * dst[i].im};
}

}  // namespace

const MixedRadixLevel kMixedRadixAVX2 = {4, OddStageOf<F32x4>, Gather, TableStage, ScaleReal, Scale};

}  // namespace quandra::amd64
