// Mixed-radix combining stages of radix 3, 5, 7 and 11 on 256-bit vectors.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <numbers>

#include "quandra/internal/asm/amd64/mixed_radix_stage_impl.h"
#include "quandra/internal/asm/amd64/mixed_radix_stages.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

using F32 = VectorLanes<Complex64, 256>;
using F64 = VectorLanes<Complex128, 256>;

}  // namespace

// Each expansion unwraps the spans to raw pointers and fixes the radix as a template argument of
// Stage. The span lengths are dropped here, so Stage depends on the caller for arrays of at least
// P*span elements.
#define QUANDRA_STAGE(P, Elem, Traits)                                                                      \
  void MixedRadixStage##P##Elem##AVX2Asm(std::span<Elem> dst, std::span<const Elem> input,                \
                                         std::span<const Elem> table, int64_t span, bool inverse) {       \
    Stage<Traits, P>(dst.data(), input.data(), table.data(), span, inverse);                              \
  }
// F32 holds four elements per vector, so a span of 6 gets columns 0 to 3 only.
QUANDRA_MIXED_RADIX_STAGES(QUANDRA_STAGE, Complex64, F32)
QUANDRA_MIXED_RADIX_STAGES(QUANDRA_STAGE, Complex128, F64)
#undef QUANDRA_STAGE

}  // namespace quandra::amd64
