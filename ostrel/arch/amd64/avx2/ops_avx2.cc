#include "ostrel/arch/amd64/avx2/ops_avx2.h"

#include <immintrin.h>

#include <cstddef>

#include "ostrel/arch/generic/ops.h"
#include "ostrel/internal/registry/registry.h"

namespace ostrel::arch::amd64::avx2 {

// Every helper stays in this file: code built for AVX2 must not be picked up
// by baseline callers.
namespace {

struct Lanes {
  using D = __m256d;
  using F = __m256;
  static constexpr size_t kDoubles = 4;
  static constexpr size_t kFloats = 8;

  static D loadD(const double* p) { return _mm256_loadu_pd(p); }
  static void storeD(double* p, D v) { _mm256_storeu_pd(p, v); }
  static D addD(D a, D b) { return _mm256_add_pd(a, b); }
  static D subD(D a, D b) { return _mm256_sub_pd(a, b); }
  static D mulD(D a, D b) { return _mm256_mul_pd(a, b); }
  static D sqrtD(D a) { return _mm256_sqrt_pd(a); }
  static D maxD(D a, D b) { return _mm256_max_pd(a, b); }
  static D absD(D v) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), v); }
  static D set1D(double x) { return _mm256_set1_pd(x); }
  static D zeroD() { return _mm256_setzero_pd(); }
  static D fromInt32(const int32_t* w) { return _mm256_cvtepi32_pd(_mm_set_epi32(w[3], w[2], w[1], w[0])); }
  static double maxOfLanes(D v) {
    double lanes[4];
    _mm256_storeu_pd(lanes, v);
    double r = lanes[0];
    for (int l = 1; l < 4; ++l) {
      if (lanes[l] > r) r = lanes[l];
    }
    return r;
  }
  static double sumOfLanes(D v) {
    double lanes[4];
    _mm256_storeu_pd(lanes, v);
    return ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3];
  }

  static F loadF(const float* p) { return _mm256_loadu_ps(p); }
  static void storeF(float* p, F v) { _mm256_storeu_ps(p, v); }
  static F addF(F a, F b) { return _mm256_add_ps(a, b); }
  static F subF(F a, F b) { return _mm256_sub_ps(a, b); }
  static F mulF(F a, F b) { return _mm256_mul_ps(a, b); }
};

}  // namespace

#define OSTREL_LEVEL_HAS_ADD_SCALED 1
#include "ostrel/arch/amd64/block_ops.inc"
#undef OSTREL_LEVEL_HAS_ADD_SCALED

}  // namespace ostrel::arch::amd64::avx2
