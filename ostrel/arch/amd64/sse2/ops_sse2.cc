#include "ostrel/arch/amd64/sse2/ops_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "ostrel/arch/generic/ops.h"
#include "ostrel/internal/registry/registry.h"

namespace ostrel::arch::amd64::sse2 {

// Every helper stays in this file: code built for SSE2 must not be picked up
// by baseline callers.
namespace {

struct Lanes {
  using D = __m128d;
  using F = __m128;
  static constexpr size_t kDoubles = 2;
  static constexpr size_t kFloats = 4;

  static D loadD(const double* p) { return _mm_loadu_pd(p); }
  static void storeD(double* p, D v) { _mm_storeu_pd(p, v); }
  static D addD(D a, D b) { return _mm_add_pd(a, b); }
  static D subD(D a, D b) { return _mm_sub_pd(a, b); }
  static D mulD(D a, D b) { return _mm_mul_pd(a, b); }
  static D sqrtD(D a) { return _mm_sqrt_pd(a); }
  static D maxD(D a, D b) { return _mm_max_pd(a, b); }
  static D absD(D v) { return _mm_andnot_pd(_mm_set1_pd(-0.0), v); }
  static D set1D(double x) { return _mm_set1_pd(x); }
  static D zeroD() { return _mm_setzero_pd(); }
  static D fromInt32(const int32_t* w) { return _mm_cvtepi32_pd(_mm_set_epi32(0, 0, w[1], w[0])); }
  static double maxOfLanes(D v) {
    double lanes[2];
    _mm_storeu_pd(lanes, v);
    return lanes[0] > lanes[1] ? lanes[0] : lanes[1];
  }
  static double sumOfLanes(D v) {
    double lanes[2];
    _mm_storeu_pd(lanes, v);
    return lanes[0] + lanes[1];
  }

  static F loadF(const float* p) { return _mm_loadu_ps(p); }
  static void storeF(float* p, F v) { _mm_storeu_ps(p, v); }
  static F addF(F a, F b) { return _mm_add_ps(a, b); }
  static F subF(F a, F b) { return _mm_sub_ps(a, b); }
  static F mulF(F a, F b) { return _mm_mul_ps(a, b); }
};

}  // namespace

#define OSTREL_LEVEL_HAS_ADD_SCALED 0
#include "ostrel/arch/amd64/block_ops.inc"
#undef OSTREL_LEVEL_HAS_ADD_SCALED

}  // namespace ostrel::arch::amd64::sse2
