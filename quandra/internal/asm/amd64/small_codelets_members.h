// The arithmetic choices of each small codelet (small_codelets.h): which
// 8-point join factors are products and how they round, where a member
// forms its results, how the 16- and 32-point grids multiply. Shared by the
// vector code of every level and the scalar model of the tests, so both
// read one member table. Types and constants only.
#pragma once

namespace quandra::amd64 {

// How the 8-point join treats one of its four factors; also the rounding
// of the 16- and 32-point products (kRounded or kFused).
enum class Factor {
  kNone,     // no product: t = O[k]
  kRounded,  // each partial product rounded
  kFused,    // the products with Re w folded in by one fused operation
  kRotate,   // the exact quarter turn, -i (inverse +i)
};

// Where a member forms its results.
enum class Forms {
  kDirect,                // every input loaded first, then stored to dst
  kWork,                  // in dst, or in scratch when in place and then copied
  kScratchInverse,        // forward as kWork; the inverse always in scratch, scaled into dst
  kDirectScratchInverse,  // forward as kDirect; the inverse always in scratch
};

struct Join8 {
  Factor factor[4];
  Forms forms;
};

// The 16- and 32-point grids: the product form, and whether the input is
// first copied to the work array and read back from there.
struct Grid {
  Factor product;
  bool stage_through_work;
};

namespace small_members {

// SSE2, double precision.
inline constexpr Join8 kSse2Radix4{{Factor::kNone, Factor::kRounded, Factor::kRounded, Factor::kRounded},
                                   Forms::kScratchInverse};
// Entry 2 is the exact quarter turn; every input is loaded before the first
// store, so the forward needs no in-place test.
inline constexpr Join8 kSse2Radix8{{Factor::kNone, Factor::kRounded, Factor::kRotate, Factor::kRounded},
                                   Forms::kDirectScratchInverse};

// SSE3, single precision. The radix-8 pair multiplies O[0] by entry 0 too.
inline constexpr Join8 kSse3Radix4{{Factor::kNone, Factor::kRounded, Factor::kRounded, Factor::kRounded},
                                   Forms::kWork};
inline constexpr Join8 kSse3Radix8{{Factor::kRounded, Factor::kRounded, Factor::kRounded, Factor::kRounded},
                                   Forms::kWork};
inline constexpr Grid kSse3Grid{Factor::kRounded, true};

// AVX2, fused products; the radix-4 pairs form the product by entry 2 from
// plain products.
inline constexpr Join8 kAvx2Radix4{{Factor::kNone, Factor::kFused, Factor::kRounded, Factor::kFused}, Forms::kWork};
inline constexpr Join8 kAvx2Radix8Single{{Factor::kFused, Factor::kFused, Factor::kFused, Factor::kFused},
                                         Forms::kDirect};
inline constexpr Join8 kAvx2Radix8Double{{Factor::kNone, Factor::kFused, Factor::kFused, Factor::kFused},
                                         Forms::kDirect};
inline constexpr Grid kAvx2Grid{Factor::kFused, false};

}  // namespace small_members
}  // namespace quandra::amd64
