#include <immintrin.h>

#include "hollin/dsp/conv/spectra.h"
#include "hollin/dsp/conv/spectra_impl.h"

namespace hollin::dsp::conv {
namespace {

// Two elements per step in four double lanes.
struct Wide4 {
  using D = __m256d;
  static constexpr size_t kElements = 2;
  static D Widen(const quandra::Complex64* p) { return _mm256_cvtps_pd(_mm_loadu_ps(&p->re)); }
  static void NarrowStore(quandra::Complex64* p, D v) { _mm_storeu_ps(&p->re, _mm256_cvtpd_ps(v)); }
  static D DupRe(D v) { return _mm256_unpacklo_pd(v, v); }
  static D DupIm(D v) { return _mm256_unpackhi_pd(v, v); }
  static D Swap(D v) { return _mm256_permute_pd(v, 0x5); }
  static D Mul(D x, D y) { return _mm256_mul_pd(x, y); }
  static D Add(D x, D y) { return _mm256_add_pd(x, y); }
  static D NegateRe(D v) { return _mm256_xor_pd(v, _mm256_set_pd(0.0, -0.0, 0.0, -0.0)); }
};

}  // namespace

size_t mulSpectraAVX2(quandra::Complex64* dst, const quandra::Complex64* a, const quandra::Complex64* b, size_t n) {
  return mulSpectraWith<Wide4>(dst, a, b, n);
}

}  // namespace hollin::dsp::conv
