// The stage forms, product rounding and result placement of each radix-2
// codelet (radix2_codelets.h). Shared by the vector code of every level and
// the scalar model of the tests, so both read one member table. Types and
// constants only.
#pragma once

#include "quandra/internal/asm/amd64/small_codelets_members.h"

namespace quandra::amd64 {

// How a stage treats the factor 1 (butterfly 0) and the quarter turn
// (the butterfly whose index k*n/m is n/4).
enum class Stage {
  kGeneric,      // every butterfly multiplies, by w(0) and w(n/4) too
  kSpecialised,  // no product for 1, the exact rotation for the quarter turn
  kSkipFirst,    // no product for 1 only
};

// Where a member forms its results.
enum class Lands {
  kWork,                  // dst, or scratch when in place; scaled, then copied
  kDirect,                // every input held before the first store; straight to dst
  kDirectScratchInverse,  // forward as kDirect; the inverse always in scratch, scaled into dst
};

struct Radix2Plan {
  Stage stage2;          // the stage of span 4 (forward)
  Stage stage2_inverse;  // the same stage in the inverse
  Stage later;           // the stages of span 8 and more
  Factor product;        // kRounded or kFused
  Lands lands;
};

namespace radix2_members {

inline constexpr Stage kG = Stage::kGeneric, kS = Stage::kSpecialised, kSkip = Stage::kSkipFirst;
inline constexpr Factor kRounded = Factor::kRounded, kFused = Factor::kFused;

// SSE2, double precision. The 8-point pair: forward straight to dst, the
// inverse staged in scratch.
inline constexpr Radix2Plan kSse2Size8{kS, kS, kS, kRounded, Lands::kDirectScratchInverse};
inline constexpr Radix2Plan kSse2Size16{kS, kS, kG, kRounded, Lands::kWork};
inline constexpr Radix2Plan kSse2Generic{kG, kG, kG, kRounded, Lands::kWork};

// SSE3, single precision. The 8-point pair skips only the factor 1 of its
// last stage.
inline constexpr Radix2Plan kSse3Size8{kS, kS, kSkip, kRounded, Lands::kWork};
inline constexpr Radix2Plan kSse3Unrolled{kS, kS, kS, kRounded, Lands::kWork};    // 16, 32
inline constexpr Radix2Plan kSse3Blocks{kS, kS, kG, kRounded, Lands::kWork};      // 64, 128
inline constexpr Radix2Plan kSse3CopyFirst{kG, kG, kG, kRounded, Lands::kWork};   // 256, 512

// AVX2: fused products, except the single-precision 128-point pair, which
// joins its first two stages with the exact quarter turn and rounds every
// partial product.
inline constexpr Radix2Plan kAvx2Held{kG, kG, kG, kFused, Lands::kDirect};  // single 8, 16
inline constexpr Radix2Plan kAvx2Generic{kG, kG, kG, kFused, Lands::kWork};
inline constexpr Radix2Plan kAvx2Size128{kS, kS, kG, kRounded, Lands::kWork};
// The stage of span 4 skips the factor 1; the 256-point inverse multiplies
// by it all the same.
inline constexpr Radix2Plan kAvx2Size256{kSkip, kG, kG, kFused, Lands::kWork};
inline constexpr Radix2Plan kAvx2Size512{kSkip, kSkip, kG, kFused, Lands::kWork};
// Double 8: never reads twiddle[0].
inline constexpr Radix2Plan kAvx2Double8{kSkip, kSkip, kSkip, kFused, Lands::kDirect};

}  // namespace radix2_members
}  // namespace quandra::amd64
