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

// Four strided elements p[0], p[step], p[2·step], p[3·step] stored at o at once.
[[gnu::always_inline]] inline void GatherFour(double* o, const double* p, size_t step) {
  const __m128d lo = _mm_loadh_pd(_mm_load_sd(p), p + step);
  const __m128d hi = _mm_loadh_pd(_mm_load_sd(p + 2 * step), p + 3 * step);
  _mm256_storeu_pd(o, _mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1));
}

// dst[j·n + i] = src[j·stride + i·rows·stride], four elements per 256-bit
// store, the last n mod 4 of a row one at a time; the longer of the two
// loops (a row's groups of four, the rows) inside.
void Gather(Complex64* dst, const Complex64* src, int64_t rows, int64_t n, int64_t stride) {
  const auto step = static_cast<size_t>(rows * stride);  // between a row's elements
  const auto* in = reinterpret_cast<const double*>(src);
  auto* out = reinterpret_cast<double*>(dst);
  const auto rowIn = static_cast<size_t>(stride), rowOut = static_cast<size_t>(n);
  const int64_t groups = n / 4;
  if (groups >= rows) {
    for (int64_t j = 0; j < rows; ++j) {
      const double* p = in + j * rowIn;
      double* o = out + j * rowOut;
      for (int64_t g = 0; g < groups; ++g, p += 4 * step, o += 4) GatherFour(o, p, step);
    }
  } else {
    for (int64_t g = 0; g < groups; ++g) {
      const double* p = in + static_cast<size_t>(4 * g) * step;
      double* o = out + 4 * g;
      for (int64_t j = 0; j < rows; ++j, p += rowIn, o += rowOut) GatherFour(o, p, step);
    }
  }
  for (int64_t j = 0; j < rows; ++j) {
    for (int64_t i = 4 * groups; i < n; ++i) dst[j * n + i] = src[j * stride + i * rows * stride];
  }
}

// Two leaves at a time, each pair of rows of src giving both leaves two
// elements by one 2x2 transpose (a leaf b reads the column b of src taken
// as rows of count elements). The two leaves' 64 or so source lines stay
// cached while they are read; their outputs are written in order. Every
// gathered element is stored long before a leaf codelet loads it.
void GatherLeaves(Complex64* dst, const Complex64* src, const int64_t* offsets, int64_t count, int64_t n) {
  const auto* in = reinterpret_cast<const double*>(src);
  auto* out = reinterpret_cast<double*>(dst);
  const auto row = static_cast<size_t>(count);  // doubles are elements here
  const int64_t pairs = n / 2 * 2;
  int64_t b = 0;
  for (; b + 2 <= count; b += 2) {
    const double* p = in + b;
    double* o0 = out + offsets[b];
    double* o1 = out + offsets[b + 1];
    for (int64_t i = 0; i < pairs; i += 2, p += 2 * row) {
      const __m128d r0 = _mm_loadu_pd(p), r1 = _mm_loadu_pd(p + row);
      _mm_storeu_pd(o0 + i, _mm_unpacklo_pd(r0, r1));
      _mm_storeu_pd(o1 + i, _mm_unpackhi_pd(r0, r1));
    }
    for (int64_t i = pairs; i < n; ++i) {
      dst[offsets[b] + i] = src[b + i * count];
      dst[offsets[b + 1] + i] = src[b + 1 + i * count];
    }
  }
  for (; b < count; ++b) {
    for (int64_t i = 0; i < n; ++i) dst[offsets[b] + i] = src[b + i * count];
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

// Lane-wise sign flips of the second element of a 128-bit pair.
__m128 SignOfSecond(bool imaginary) {
  const float m = -0.0f;
  return imaginary ? _mm_setr_ps(0, 0, 0, m) : _mm_setr_ps(0, 0, m, 0);
}

}  // namespace

void MixedRadixLastLevels4Complex64AVX2Asm(Complex64* dst, const Complex64* src, int64_t count, int64_t childStep,
                                           int64_t stride, Complex64 w, bool inverse) {
  const auto s = static_cast<size_t>(stride);
  const __m256 wv = _mm256_castpd_ps(_mm256_broadcast_sd(reinterpret_cast<const double*>(&w)));
  // r = −i·t3 forward, +i·t3 inverse: its parts exchanged, then one negated.
  const __m128 rSign = SignOfSecond(!inverse);
  for (int64_t c = 0; c < count; ++c) {
    const auto* p = reinterpret_cast<const double*>(src + c * childStep);
    const __m128d lo = _mm_loadh_pd(_mm_load_sd(p), p + s);
    const __m128d hi = _mm_loadh_pd(_mm_load_sd(p + 2 * s), p + 3 * s);
    const __m256 x = _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1));
    // a0 as read, a1..a3 times w.
    const __m256 a = _mm256_blend_ps(MulWRounded<F32x4>(wv, x), x, 0x03);
    const __m128 a01 = _mm256_castps256_ps128(a), a23 = _mm256_extractf128_ps(a, 1);
    const __m128 sum = _mm_add_ps(a01, a23);  // t0 = a0 + a2, t2 = a1 + a3
    const __m128 dif = _mm_sub_ps(a01, a23);  // t1 = a0 − a2, t3 = a1 − a3
    const __m128 t01 = _mm_movelh_ps(sum, dif);  // t0, t1
    const __m128 t23 = _mm_movehl_ps(dif, sum);  // t2, t3
    const __m128 y = _mm_xor_ps(_mm_permute_ps(t23, 0xB4), rSign);  // t2, r
    const __m256 out = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_add_ps(t01, y)), _mm_sub_ps(t01, y), 1);
    F32x4::Store(dst + 4 * c, out);  // t0 + t2, t1 + r, t0 − t2, t1 − r
  }
}

const MixedRadixLevel kMixedRadixAVX2 = {4, OddStageOf<F32x4>, Gather, TableStageOf<F32x4>, ScaleReal, Scale,
                                         MixedRadixLastLevels4Complex64AVX2Asm, GatherLeaves, true};

}  // namespace quandra::amd64
