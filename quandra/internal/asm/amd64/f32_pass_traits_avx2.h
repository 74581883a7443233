// The single-precision pass kernels' traits on 256-bit vectors (AVX, FMA):
// four complex elements per vector, for pass_kernel_impl.h.
//
// Include only from the AVX2 files that build those kernels (the sizes
// below 4096 points and the larger ones, compiled with different
// code-generation flags): the traits have internal linkage, so each file
// gets its own copy under its own flags.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "quandra/internal/asm/amd64/pass_kernel_impl.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

struct F32x4 : VectorLanes<Complex64, 256>, TransposedStoresByLanes<F32x4> {
  static constexpr float kRoot2 = r8Root2f32;

  static V NegOddMask() { return _mm256_load_ps(reinterpret_cast<const float*>(r4NegOdd.lanes)); }
  static V NegEvenMask() { return _mm256_load_ps(reinterpret_cast<const float*>(r4NegEven.lanes)); }
  // Four 64-bit loads joined in registers rather than a hardware gather,
  // which CPUs that microcode it (AMD's) run far slower; the same elements.
  static V Gather(const C* src, const int32_t* groups, size_t offset) {
    const double* base = reinterpret_cast<const double*>(src + offset);
    auto pair = [&](int k) { return _mm_loadh_pd(_mm_load_sd(base + groups[k]), base + groups[k + 1]); };
    return _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(pair(0)), pair(2), 1));
  }
  // Four vectors (row r = output r of four butterflies) to four butterflies'
  // rows, wherever they lie.
  static void Transpose4(C* const* rows, V y0, V y1, V y2, V y3) {
    __m256d a = _mm256_castps_pd(y0), b = _mm256_castps_pd(y1);
    __m256d c = _mm256_castps_pd(y2), d = _mm256_castps_pd(y3);
    __m256d t0 = _mm256_unpacklo_pd(a, b), t1 = _mm256_unpackhi_pd(a, b);
    __m256d t2 = _mm256_unpacklo_pd(c, d), t3 = _mm256_unpackhi_pd(c, d);
    // Each row from two 128-bit halves stored as they are: no cross-lane
    // permute, which CPUs that split 256-bit operations run many times
    // slower than a store.
    StoreHalves(rows[0], t0, t2, 0);
    StoreHalves(rows[1], t1, t3, 0);
    StoreHalves(rows[2], t0, t2, 1);
    StoreHalves(rows[3], t1, t3, 1);
  }
  // Half `half` of a, then that half of b, at row.
  static void StoreHalves(C* row, __m256d a, __m256d b, int half) {
    double* at = reinterpret_cast<double*>(row);
    if (half == 0) {
      _mm_storeu_pd(at, _mm256_castpd256_pd128(a));
      _mm_storeu_pd(at + 2, _mm256_castpd256_pd128(b));
    } else {
      _mm_storeu_pd(at, _mm256_extractf128_pd(a, 1));
      _mm_storeu_pd(at + 2, _mm256_extractf128_pd(b, 1));
    }
  }
  // Lane k's R outputs to work + R * at(k), four at a time.
  template <int R, class At>
  static void StoreLanes(C* work, const V* y, At at) {
    C* rows[4];
    for (int k = 0; k < 4; ++k) rows[k] = work + R * at(k);
    Transpose4(rows, y[0], y[1], y[2], y[3]);
    if constexpr (R == 8) {
      for (C*& row : rows) row += 4;
      Transpose4(rows, y[4], y[5], y[6], y[7]);
    }
  }
};

}  // namespace
}  // namespace quandra::amd64
