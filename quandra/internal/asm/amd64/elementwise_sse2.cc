// Scaling on 128-bit vectors.
#include <emmintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/elementwise.h"

namespace quandra::amd64 {

// Multiplies interleaved real and imaginary parts in place by one splatted real factor, through
// unaligned loads and stores.
void ScaleComplex64SSE2Asm(std::span<Complex64> dst, float scale) {
  const __m128 s = _mm_set1_ps(scale);
  float* p = reinterpret_cast<float*>(dst.data());
  size_t i = 0;
  for (; i + 2 <= dst.size(); i += 2) _mm_storeu_ps(p + 2 * i, _mm_mul_ps(_mm_loadu_ps(p + 2 * i), s));
  for (; i < dst.size(); ++i) dst[i] = Complex64{dst[i].re * scale, dst[i].im * scale};
}

// One element fills a 128-bit vector, so this loop needs no scalar tail, unlike single precision
// with its odd last element.
void ScaleComplex128SSE2Asm(std::span<Complex128> dst, double scale) {
  const __m128d s = _mm_set1_pd(scale);
  double* p = reinterpret_cast<double*>(dst.data());
  for (size_t i = 0; i < dst.size(); ++i) _mm_storeu_pd(p + 2 * i, _mm_mul_pd(_mm_loadu_pd(p + 2 * i), s));
}

}  // namespace quandra::amd64
