/*
 * Multiplies a joined complex spectrum by spectra whose real and imaginary parts lie apart, two
 * elements per step. Split2 supplies the SSE2 operations to the shared mulSplitSpectra template.
 */
#include <emmintrin.h>

#include "hollin/dsp/conv/spectra.h"
#include "hollin/dsp/conv/spectra_impl.h"

namespace hollin::dsp::conv {
namespace {

// Two elements per step: each part of the two in two double lanes.
struct Split2 {
  using D = __m128d;
  static constexpr size_t kElements = 2;
  static void LoadSplit(const quandra::Complex64* p, D& re, D& im) {
    const __m128 v = _mm_loadu_ps(&p[0].re);
    // From re0 im0 re1 im1 this brings re0 re1 into the low half, the only half that the widening
    // to double reads.
    re = _mm_cvtps_pd(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 1, 2, 0)));
    im = _mm_cvtps_pd(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 0, 3, 1)));
  }
  static D Load(const float* p) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  static void StoreJoined(quandra::Complex64* p, D re, D im) {
    _mm_storeu_ps(&p[0].re, _mm_unpacklo_ps(_mm_cvtpd_ps(re), _mm_cvtpd_ps(im)));
  }
  // A product of two 24-bit float significands needs at most 48 bits, so it is exact in a double's
  // 53.
  static D Mul(D x, D y) { return _mm_mul_pd(x, y); }
  static D Add(D x, D y) { return _mm_add_pd(x, y); }
  static D Sub(D x, D y) { return _mm_sub_pd(x, y); }
};

}  // namespace

size_t mulSplitSpectraSSE2(quandra::Complex64* const* dst, const quandra::Complex64* a, const float* const* bRe,
                           const float* const* bIm, int count, size_t n) {
  return mulSplitSpectra<Split2>(dst, a, bRe, bIm, count, n);
}

}  // namespace hollin::dsp::conv
