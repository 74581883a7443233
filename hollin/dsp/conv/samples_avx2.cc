#include <immintrin.h>

#include "hollin/dsp/conv/samples.h"

namespace hollin::dsp::conv {

// Zero-extending each sample's 32 bits to 64 makes the element: the real
// part's bits, then the bits of +0.
size_t toComplexAVX2(quandra::Complex64* dst, const float* in, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i lo = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)));
    const __m256i hi = _mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), lo);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 4), hi);
  }
  return i;
}

// Elements 0, 1 | 4, 5 and 2, 3 | 6, 7 in two registers: one in-lane shuffle
// then gives the eight real parts in order, with no lane crossing.
size_t addRealPartsAVX2(float* out, const quandra::Complex64* in, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const float* const p = &in[i].re;
    const __m256 even = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 8), 1);
    const __m256 odd = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 12), 1);
    const __m256 re = _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0));
    _mm256_storeu_ps(out + i, _mm256_add_ps(_mm256_loadu_ps(out + i), re));
  }
  return i;
}

}  // namespace hollin::dsp::conv
