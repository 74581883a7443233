#include <immintrin.h>

#include "hollin/dsp/conv/spectra.h"
#include "hollin/dsp/conv/spectra_impl.h"

namespace hollin::dsp::conv {
namespace {

// Four elements per step in eight double lanes.
struct Wide8 {
  using D = __m512d;
  static constexpr size_t kElements = 4;
  static D Widen(const quandra::Complex64* p) { return _mm512_cvtps_pd(_mm256_loadu_ps(&p->re)); }
  static void NarrowStore(quandra::Complex64* p, D v) { _mm256_storeu_ps(&p->re, _mm512_cvtpd_ps(v)); }
  static D DupRe(D v) { return _mm512_unpacklo_pd(v, v); }
  static D DupIm(D v) { return _mm512_unpackhi_pd(v, v); }
  static D Swap(D v) { return _mm512_permute_pd(v, 0x55); }
  static D Mul(D x, D y) { return _mm512_mul_pd(x, y); }
  static D Add(D x, D y) { return _mm512_add_pd(x, y); }
  static D NegateRe(D v) {
    const __m512i sign = _mm512_set_epi64(0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN);
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), sign));
  }
};

}  // namespace

// One product after another: only the last destination may be a, so a
// stays whole until its last use.
size_t mulSpectraAVX512(quandra::Complex64* const* dst, const quandra::Complex64* a,
                        const quandra::Complex64* const* b, int count, size_t n) {
  size_t done = 0;
  for (int k = 0; k < count; ++k) done = mulSpectraWith<Wide8>(dst[k], a, b[k], n);
  return done;
}

}  // namespace hollin::dsp::conv
