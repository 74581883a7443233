#include "ostrel/arch/amd64/sse2/ops_sse2.h"

#include <emmintrin.h>

#include <cstddef>

#include "ostrel/arch/generic/ops.h"
#include "ostrel/internal/registry/registry.h"

namespace ostrel::arch::amd64::sse2 {

// Every helper stays in this file: code built for SSE2 must not be picked up
// by baseline callers.
namespace {

#include "ostrel/arch/amd64/register_lanes.inc"

struct Lanes : RegisterLanes<128> {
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
};

}  // namespace

#define OSTREL_LEVEL_HAS_ADD_SCALED 0
#include "ostrel/arch/amd64/block_ops.inc"
#undef OSTREL_LEVEL_HAS_ADD_SCALED

}  // namespace ostrel::arch::amd64::sse2
