#include <immintrin.h>

#include "hollin/dsp/conv/spectra.h"
#include "hollin/dsp/conv/spectra_impl.h"

namespace hollin::dsp::conv {
namespace {

// Four elements per step: each part of the four in four double lanes. The
// shuffles stay within 128-bit halves, which cost one operation each on
// CPUs that split 256-bit work in two.
struct Split4 {
  using D = __m256d;
  static constexpr size_t kElements = 4;
  static void LoadSplit(const quandra::Complex64* p, D& re, D& im) {
    const __m128 lo = _mm_loadu_ps(&p[0].re), hi = _mm_loadu_ps(&p[2].re);
    re = _mm256_cvtps_pd(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
    im = _mm256_cvtps_pd(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  static D Load(const float* p) { return _mm256_cvtps_pd(_mm_loadu_ps(p)); }
  static void StoreJoined(quandra::Complex64* p, D re, D im) {
    const __m128 r = _mm256_cvtpd_ps(re), i = _mm256_cvtpd_ps(im);
    _mm_storeu_ps(&p[0].re, _mm_unpacklo_ps(r, i));
    _mm_storeu_ps(&p[2].re, _mm_unpackhi_ps(r, i));
  }
  static D Mul(D x, D y) { return _mm256_mul_pd(x, y); }
  static D Add(D x, D y) { return _mm256_add_pd(x, y); }
  static D Sub(D x, D y) { return _mm256_sub_pd(x, y); }
};

}  // namespace

size_t mulSplitSpectraAVX2(quandra::Complex64* const* dst, const quandra::Complex64* a, const float* const* bRe,
                           const float* const* bIm, int count, size_t n) {
  return mulSplitSpectra<Split4>(dst, a, bRe, bIm, count, n);
}

}  // namespace hollin::dsp::conv
