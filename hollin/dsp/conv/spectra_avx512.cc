#include <immintrin.h>

#include "hollin/dsp/conv/spectra.h"

namespace hollin::dsp::conv {
namespace {

// Four products from four elements of a and of b widened to double lanes
// [re, im]: the same operations as the SSE2 form (a product, the swapped
// product with its real lane negated, their sum), four elements at a time.
__m256 mulFour(const quandra::Complex64* a, const quandra::Complex64* b) {
  const __m512d va = _mm512_cvtps_pd(_mm256_loadu_ps(&a->re));
  const __m512d vb = _mm512_cvtps_pd(_mm256_loadu_ps(&b->re));
  const __m512d negateRe = _mm512_castsi512_pd(_mm512_set_epi64(0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN));
  const __m512d t1 = _mm512_mul_pd(va, _mm512_unpacklo_pd(vb, vb));
  const __m512d t2 = _mm512_mul_pd(_mm512_permute_pd(va, 0x55), _mm512_unpackhi_pd(vb, vb));
  const __m512d t2signed = _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(t2), _mm512_castpd_si512(negateRe)));
  return _mm512_cvtpd_ps(_mm512_add_pd(t1, t2signed));
}

}  // namespace

size_t mulSpectraAVX512(quandra::Complex64* dst, const quandra::Complex64* a, const quandra::Complex64* b, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 lo = mulFour(a + i, b + i), hi = mulFour(a + i + 4, b + i + 4);
    _mm256_storeu_ps(&dst[i].re, lo);
    _mm256_storeu_ps(&dst[i + 4].re, hi);
  }
  for (; i + 4 <= n; i += 4) _mm256_storeu_ps(&dst[i].re, mulFour(a + i, b + i));
  return i;
}

}  // namespace hollin::dsp::conv
