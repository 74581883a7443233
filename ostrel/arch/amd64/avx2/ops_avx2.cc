#include "ostrel/arch/amd64/avx2/ops_avx2.h"

#include <immintrin.h>

#include <cstddef>

#include "ostrel/arch/generic/ops.h"
#include "ostrel/internal/registry/registry.h"

namespace ostrel::arch::amd64::avx2 {

// Every helper stays in this file: code built for AVX2 must not be picked up
// by baseline callers.
namespace {

#include "ostrel/arch/amd64/register_lanes.inc"

struct Lanes : RegisterLanes<256> {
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
};

}  // namespace

#define OSTREL_LEVEL_HAS_ADD_SCALED 1
#include "ostrel/arch/amd64/block_ops.inc"
#undef OSTREL_LEVEL_HAS_ADD_SCALED

}  // namespace ostrel::arch::amd64::avx2
