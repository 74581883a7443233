/*
 * Lists the built-in codelets and hands them to the per-precision registries. Each instruction-set
 * group has one constexpr row table per precision; a row gives a size, a signature, a priority and
 * its function pointers. RegisterTable walks a table, skips the rows that RowIsBuilt rejects and
 * passes the rest through EntryFor, which derives the SIMD level, the kernel type and the need for
 * a prepared twiddle table from the signature text. The signature is therefore data that the code
 * parses, not just a label. UnbuiltRows reports the skipped rows, and registerBuiltinCodelets runs
 * the eight registrations.
 */
#include "quandra/internal/kernels/registration.h"

#include <string>

#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/radix8_then2_avx512.h"
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_f32_avx512.h"
#include "quandra/internal/asm/amd64/small_f64_avx512.h"
#include "quandra/internal/kernels/dft32_codelets.h"
#include "quandra/internal/kernels/dit1024_decomposed.h"
#include "quandra/internal/kernels/dit384_mixed.h"
#include "quandra/internal/kernels/dit512_decomposed.h"
#include "quandra/internal/kernels/pass_bindings.h"
#include "quandra/internal/kernels/prepared_twiddle.h"
#include "quandra/internal/kernels/radix16_codelets.h"
#include "quandra/internal/kernels/radix2_codelets.h"
#include "quandra/internal/kernels/radix4_codelets.h"
#include "quandra/internal/kernels/radix4then2_codelets.h"
#include "quandra/internal/kernels/radix8_ladder.h"
#include "quandra/internal/kernels/radix8_codelets.h"
#include "quandra/internal/kernels/splitradix.h"

namespace quandra::kernels {
namespace {

// The rows, table by table, in registration order. A row with an empty
// binding is not registered (its codelets are not part of the library).
constexpr RegistrationRow<Complex64> kRegisterDITCodelets64[] = {
    {4, "dit4_radix4_generic", 0, {forwardDIT4Radix4Complex64, inverseDIT4Radix4Complex64}},
    {8, "dit8_radix2_generic", 20, {forwardDIT8Radix2Complex64, inverseDIT8Radix2Complex64}},
    {8, "dit8_radix8_generic", 30, {forwardDIT8Radix8Complex64, inverseDIT8Radix8Complex64}},
    {8, "dit8_mixedradix_generic", 25, {forwardDIT8Radix4Complex64, inverseDIT8Radix4Complex64}},
    {16, "dit16_radix2_generic", 10, {forwardDIT16Radix2Complex64, inverseDIT16Radix2Complex64}},
    {16, "dit16_radix4_generic", 20, {forwardDIT16Radix4Complex64, inverseDIT16Radix4Complex64}},
    {16, "dit16_radix16_generic", 30, {forwardDIT16Radix16Complex64, inverseDIT16Radix16Complex64}},
    {32, "dit32_radix2_generic", 0, {forwardDIT32Radix2Complex64, inverseDIT32Radix2Complex64}},
    {32, "dit32_radix4_then2_generic", 10, {forwardDIT32Radix4Then2Complex64, inverseDIT32Radix4Then2Complex64}},
    {32, "dit32_radix32_generic", 5, {forwardDIT32Radix32Complex64, inverseDIT32Radix32Complex64}},
    {64, "dit64_radix2_generic", 0, {forwardDIT64Radix2Complex64, inverseDIT64Radix2Complex64}},
    {64, "dit64_radix4_generic", 20, {forwardDIT64Radix4Complex64, inverseDIT64Radix4Complex64}},
    {128, "dit128_radix2_generic", 0, {forwardDIT128Radix2Complex64, inverseDIT128Radix2Complex64}},
    {128, "dit128_radix4_then2_generic", 15, {forwardDIT128Radix4Then2Complex64, inverseDIT128Radix4Then2Complex64}},
    {256, "dit256_radix2_generic", 10, {forwardDIT256Complex64, inverseDIT256Complex64}},
    {256, "dit256_radix4_generic", 20, {forwardDIT256Radix4Complex64, inverseDIT256Radix4Complex64}},
    {256, "dit256_radix8ladder_generic", 50, {forwardRadix8Complex64, inverseRadix8Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {384, "dit384_mixed_generic", 20, {forwardDIT384MixedComplex64, inverseDIT384MixedComplex64}},
    {512, "dit512_radix2_generic", 10, {forwardDIT512Complex64, inverseDIT512Complex64}},
    {512, "dit512_radix8_generic", 30, {forwardDIT512Radix8Complex64, inverseDIT512Radix8Complex64}},
    {512, "dit512_radix4_then2_generic", 45, {forwardDIT512Radix4Then2Complex64, inverseDIT512Radix4Then2Complex64}},
    {512, "dit512_radix16x32_generic", 1, {forwardDIT512Mixed16x32Complex64, inverseDIT512Mixed16x32Complex64}},
    {512, "dit512_radix8ladder_generic", 50, {forwardRadix8Complex64, inverseRadix8Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {1024, "dit1024_radix4_generic", 30, {forwardDIT1024Radix4Complex64, inverseDIT1024Radix4Complex64}},
    {1024, "dit1024_radix32x32_generic", 1, {forwardDIT1024Mixed32x32Complex64, inverseDIT1024Mixed32x32Complex64}},
    {1024, "dit1024_radix8ladder_generic", 50, {forwardRadix8Complex64, inverseRadix8Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {2048, "dit2048_radix4_then2_generic", 20, {forwardDIT2048Radix4Then2Complex64, inverseDIT2048Radix4Then2Complex64}},
    {2048, "dit2048_radix8ladder_generic", 50, {forwardRadix8Complex64, inverseRadix8Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {4096, "dit4096_radix4_generic", 30, {forwardDIT4096Radix4Complex64, inverseDIT4096Radix4Complex64}},
    {4096, "dit4096_radix8ladder_generic", 50, {forwardRadix8Complex64, inverseRadix8Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {8192, "dit8192_radix4_then2_generic", 35, {forwardDIT8192Radix4Then2Complex64, inverseDIT8192Radix4Then2Complex64}},
    {8192, "dit8192_radix8ladder_generic", 50, {forwardRadix8Complex64, inverseRadix8Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {16384, "dit16384_radix4_generic", 30, {forwardDIT16384Radix4Complex64, inverseDIT16384Radix4Complex64}},
    {16384, "dit16384_radix8ladder_generic", 50, {forwardRadix8Complex64, inverseRadix8Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {32768, "dit32768_radix4_then2_generic", 20, {forwardDIT32768Radix4Then2Complex64, inverseDIT32768Radix4Then2Complex64}},
    {65536, "dit65536_radix4_generic", 20, {forwardDIT65536Radix4Complex64, inverseDIT65536Radix4Complex64}},
    {256, "dit256_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
    {512, "dit512_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
    {1024, "dit1024_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
    {2048, "dit2048_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
    {4096, "dit4096_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
    {8192, "dit8192_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
    {16384, "dit16384_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
    {32768, "dit32768_splitradix_generic", 1, {ForwardSplitRadixComplex64, InverseSplitRadixComplex64}},
};
// Double-precision counterpart of the portable rows. It differs from the Complex64 table in three
// places: the 32-point radix4_then2 row has priority 15 instead of 10, the 512-point radix8 row
// has 35 instead of 30, and there is no 1024-point radix8ladder row. The ladder rows bind one pair
// of functions at several sizes, because the ladder takes its length from src; the split-radix
// rows share one pair as well. The level word generic becomes SIMDNone in LevelOf.
constexpr RegistrationRow<Complex128> kRegisterDITCodelets128[] = {
    {4, "dit4_radix4_generic", 0, {forwardDIT4Radix4Complex128, inverseDIT4Radix4Complex128}},
    {8, "dit8_radix2_generic", 20, {forwardDIT8Radix2Complex128, inverseDIT8Radix2Complex128}},
    {8, "dit8_radix8_generic", 30, {forwardDIT8Radix8Complex128, inverseDIT8Radix8Complex128}},
    {8, "dit8_mixedradix_generic", 25, {forwardDIT8Radix4Complex128, inverseDIT8Radix4Complex128}},
    {16, "dit16_radix2_generic", 10, {forwardDIT16Radix2Complex128, inverseDIT16Radix2Complex128}},
    {16, "dit16_radix4_generic", 20, {forwardDIT16Radix4Complex128, inverseDIT16Radix4Complex128}},
    {16, "dit16_radix16_generic", 30, {forwardDIT16Radix16Complex128, inverseDIT16Radix16Complex128}},
    {32, "dit32_radix2_generic", 0, {forwardDIT32Radix2Complex128, inverseDIT32Radix2Complex128}},
    {32, "dit32_radix4_then2_generic", 15, {forwardDIT32Radix4Then2Complex128, inverseDIT32Radix4Then2Complex128}},
    {32, "dit32_radix32_generic", 5, {forwardDIT32Radix32Complex128, inverseDIT32Radix32Complex128}},
    {64, "dit64_radix2_generic", 0, {forwardDIT64Radix2Complex128, inverseDIT64Radix2Complex128}},
    {64, "dit64_radix4_generic", 20, {forwardDIT64Radix4Complex128, inverseDIT64Radix4Complex128}},
    {128, "dit128_radix2_generic", 0, {forwardDIT128Radix2Complex128, inverseDIT128Radix2Complex128}},
    {128, "dit128_radix4_then2_generic", 15, {forwardDIT128Radix4Then2Complex128, inverseDIT128Radix4Then2Complex128}},
    {256, "dit256_radix2_generic", 10, {forwardDIT256Complex128, inverseDIT256Complex128}},
    {256, "dit256_radix4_generic", 20, {forwardDIT256Radix4Complex128, inverseDIT256Radix4Complex128}},
    {256, "dit256_radix8ladder_generic", 50, {forwardRadix8Complex128, inverseRadix8Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {384, "dit384_mixed_generic", 20, {forwardDIT384MixedComplex128, inverseDIT384MixedComplex128}},
    {512, "dit512_radix2_generic", 10, {forwardDIT512Complex128, inverseDIT512Complex128}},
    {512, "dit512_radix8_generic", 35, {forwardDIT512Radix8Complex128, inverseDIT512Radix8Complex128}},
    {512, "dit512_radix4_then2_generic", 45, {forwardDIT512Radix4Then2Complex128, inverseDIT512Radix4Then2Complex128}},
    {512, "dit512_radix16x32_generic", 1, {forwardDIT512Mixed16x32Complex128, inverseDIT512Mixed16x32Complex128}},
    {512, "dit512_radix8ladder_generic", 50, {forwardRadix8Complex128, inverseRadix8Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {1024, "dit1024_radix4_generic", 30, {forwardDIT1024Radix4Complex128, inverseDIT1024Radix4Complex128}},
    {1024, "dit1024_radix32x32_generic", 1, {forwardDIT1024Mixed32x32Complex128, inverseDIT1024Mixed32x32Complex128}},
    {2048, "dit2048_radix4_then2_generic", 20, {forwardDIT2048Radix4Then2Complex128, inverseDIT2048Radix4Then2Complex128}},
    {2048, "dit2048_radix8ladder_generic", 50, {forwardRadix8Complex128, inverseRadix8Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {4096, "dit4096_radix4_generic", 30, {forwardDIT4096Radix4Complex128, inverseDIT4096Radix4Complex128}},
    {4096, "dit4096_radix8ladder_generic", 50, {forwardRadix8Complex128, inverseRadix8Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {8192, "dit8192_radix4_then2_generic", 35, {forwardDIT8192Radix4Then2Complex128, inverseDIT8192Radix4Then2Complex128}},
    {8192, "dit8192_radix8ladder_generic", 50, {forwardRadix8Complex128, inverseRadix8Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {16384, "dit16384_radix4_generic", 30, {forwardDIT16384Radix4Complex128, inverseDIT16384Radix4Complex128}},
    {16384, "dit16384_radix8ladder_generic", 50, {forwardRadix8Complex128, inverseRadix8Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {32768, "dit32768_radix4_then2_generic", 20, {forwardDIT32768Radix4Then2Complex128, inverseDIT32768Radix4Then2Complex128}},
    {65536, "dit65536_radix4_generic", 20, {forwardDIT65536Radix4Complex128, inverseDIT65536Radix4Complex128}},
    {256, "dit256_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
    {512, "dit512_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
    {1024, "dit1024_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
    {2048, "dit2048_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
    {4096, "dit4096_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
    {8192, "dit8192_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
    {16384, "dit16384_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
    {32768, "dit32768_splitradix_generic", 1, {ForwardSplitRadixComplex128, InverseSplitRadixComplex128}},
};
// The level stored in an entry comes from the signature and not from the table's name: the 4-point
// row ends in sse2 and registers as SIMDSSE2, the other rows end in sse3 and register as SIMDSSE3.
// The rows take the plain twiddle table, so their bindings hold two pointers. The 32768-point row
// binds wrappers, because the kernels behind them want the permutation table as a fifth argument.
// The two 128-point rows share priority 17, so priority does not separate them.
constexpr RegistrationRow<Complex64> kRegisterSSE2DITCodelets64[] = {
    {4, "dit4_radix4_sse2", 5, {amd64::ForwardSSE2Size4Radix4Complex64Asm, amd64::InverseSSE2Size4Radix4Complex64Asm}},
    {8, "dit8_radix2_sse3", 18, {amd64::ForwardSSE3Size8Radix2Complex64Asm, amd64::InverseSSE3Size8Radix2Complex64Asm}},
    {8, "dit8_radix8_sse3", 30, {amd64::ForwardSSE3Size8Radix8Complex64Asm, amd64::InverseSSE3Size8Radix8Complex64Asm}},
    {16, "dit16_radix16_sse3", 40, {amd64::ForwardSSE3Size16Radix16Complex64Asm, amd64::InverseSSE3Size16Radix16Complex64Asm}},
    {16, "dit16_radix2_sse3", 17, {amd64::ForwardSSE3Size16Radix2Complex64Asm, amd64::InverseSSE3Size16Radix2Complex64Asm}},
    {16, "dit16_radix4_sse3", 18, {amd64::ForwardSSE3Size16Radix4Complex64Asm, amd64::InverseSSE3Size16Radix4Complex64Asm}},
    {32, "dit32_radix2_sse3", 17, {amd64::ForwardSSE3Size32Radix2Complex64Asm, amd64::InverseSSE3Size32Radix2Complex64Asm}},
    {32, "dit32_radix4_then2_sse3", 19, {amd64::ForwardSSE3Size32Radix4Then2Complex64Asm, amd64::InverseSSE3Size32Radix4Then2Complex64Asm}},
    {64, "dit64_radix4_sse3", 18, {amd64::ForwardSSE3Size64Radix4Complex64Asm, amd64::InverseSSE3Size64Radix4Complex64Asm}},
    {64, "dit64_radix2_sse3", 17, {amd64::ForwardSSE3Size64Radix2Complex64Asm, amd64::InverseSSE3Size64Radix2Complex64Asm}},
    {128, "dit128_radix4_then2_sse3", 17, {amd64::ForwardSSE3Size128Radix4Then2Complex64Asm, amd64::InverseSSE3Size128Radix4Then2Complex64Asm}},
    {128, "dit128_radix2_sse3", 17, {amd64::ForwardSSE3Size128Radix2Complex64Asm, amd64::InverseSSE3Size128Radix2Complex64Asm}},
    {256, "dit256_radix4_sse3", 12, {amd64::ForwardSSE3Size256Radix4Complex64Asm, amd64::InverseSSE3Size256Radix4Complex64Asm}},
    {256, "dit256_radix2_sse3", 10, {amd64::ForwardSSE3Size256Radix2Complex64Asm, amd64::InverseSSE3Size256Radix2Complex64Asm}},
    {512, "dit512_radix2_sse3", 10, {amd64::ForwardSSE3Size512Radix2Complex64Asm, amd64::InverseSSE3Size512Radix2Complex64Asm}},
    {512, "dit512_radix4_then2_sse3", 12, {amd64::ForwardSSE3Size512Radix4Then2Complex64Asm, amd64::InverseSSE3Size512Radix4Then2Complex64Asm}},
    {1024, "dit1024_radix4_sse3", 12, {amd64::ForwardSSE3Size1024Radix4Complex64Asm, amd64::InverseSSE3Size1024Radix4Complex64Asm}},
    {2048, "dit2048_radix4_then2_sse3", 12, {amd64::ForwardSSE3Size2048Radix4Then2Complex64Asm, amd64::InverseSSE3Size2048Radix4Then2Complex64Asm}},
    {4096, "dit4096_radix4_sse3", 12, {amd64::ForwardSSE3Size4096Radix4Complex64Asm, amd64::InverseSSE3Size4096Radix4Complex64Asm}},
    {8192, "dit8192_radix4_then2_sse3", 12, {amd64::ForwardSSE3Size8192Radix4Then2Complex64Asm, amd64::InverseSSE3Size8192Radix4Then2Complex64Asm}},
    {16384, "dit16384_radix4_sse3", 12, {amd64::ForwardSSE3Size16384Radix4Complex64Asm, amd64::InverseSSE3Size16384Radix4Complex64Asm}},
    {32768, "dit32768_radix4_then2_sse3", 12, {forwardDIT32768Radix4Then2SSE3Complex64, inverseDIT32768Radix4Then2SSE3Complex64}},
};
// The signatures here end in sse2, so the entries register as SIMDSSE2, unlike the sse3 rows of
// the single-precision table. Where a size from 16 to 512 points has a radix-2 and a radix-4 row,
// the radix-4 one has the higher priority, for example 19 against 17 at 32 points. At 8 points
// radix8 leads with 30. The sizes from 1024 up have one row each, with priority 12, and the
// 32768-point row again goes through wrappers that add the permutation table.
constexpr RegistrationRow<Complex128> kRegisterSSE2DITCodelets128[] = {
    {4, "dit4_radix4_sse2", 5, {amd64::ForwardSSE2Size4Radix4Complex128Asm, amd64::InverseSSE2Size4Radix4Complex128Asm}},
    {8, "dit8_radix2_sse2", 17, {amd64::ForwardSSE2Size8Radix2Complex128Asm, amd64::InverseSSE2Size8Radix2Complex128Asm}},
    {8, "dit8_radix8_sse2", 30, {amd64::ForwardSSE2Size8Radix8Complex128Asm, amd64::InverseSSE2Size8Radix8Complex128Asm}},
    {8, "dit8_radix4_sse2", 18, {amd64::ForwardSSE2Size8Radix4Complex128Asm, amd64::InverseSSE2Size8Radix4Complex128Asm}},
    {16, "dit16_radix2_sse2", 17, {amd64::ForwardSSE2Size16Radix2Complex128Asm, amd64::InverseSSE2Size16Radix2Complex128Asm}},
    {16, "dit16_radix4_sse2", 18, {amd64::ForwardSSE2Size16Radix4Complex128Asm, amd64::InverseSSE2Size16Radix4Complex128Asm}},
    {32, "dit32_radix2_sse2", 17, {amd64::ForwardSSE2Size32Radix2Complex128Asm, amd64::InverseSSE2Size32Radix2Complex128Asm}},
    {32, "dit32_radix4_then2_sse2", 19, {amd64::ForwardSSE2Size32Radix4Then2Complex128Asm, amd64::InverseSSE2Size32Radix4Then2Complex128Asm}},
    {64, "dit64_radix2_sse2", 18, {amd64::ForwardSSE2Size64Radix2Complex128Asm, amd64::InverseSSE2Size64Radix2Complex128Asm}},
    {64, "dit64_radix4_sse2", 19, {amd64::ForwardSSE2Size64Radix4Complex128Asm, amd64::InverseSSE2Size64Radix4Complex128Asm}},
    {128, "dit128_radix2_sse2", 17, {amd64::ForwardSSE2Size128Radix2Complex128Asm, amd64::InverseSSE2Size128Radix2Complex128Asm}},
    {128, "dit128_radix4_then2_sse2", 18, {amd64::ForwardSSE2Size128Radix4Then2Complex128Asm, amd64::InverseSSE2Size128Radix4Then2Complex128Asm}},
    {256, "dit256_radix2_sse2", 12, {amd64::ForwardSSE2Size256Radix2Complex128Asm, amd64::InverseSSE2Size256Radix2Complex128Asm}},
    {256, "dit256_radix4_sse2", 18, {amd64::ForwardSSE2Size256Radix4Complex128Asm, amd64::InverseSSE2Size256Radix4Complex128Asm}},
    {512, "dit512_radix2_sse2", 10, {amd64::ForwardSSE2Size512Radix2Complex128Asm, amd64::InverseSSE2Size512Radix2Complex128Asm}},
    {512, "dit512_radix4_then2_sse2", 12, {amd64::ForwardSSE2Size512Radix4Then2Complex128Asm, amd64::InverseSSE2Size512Radix4Then2Complex128Asm}},
    {1024, "dit1024_radix4_sse2", 12, {amd64::ForwardSSE2Size1024Radix4Complex128Asm, amd64::InverseSSE2Size1024Radix4Complex128Asm}},
    {2048, "dit2048_radix4_then2_sse2", 12, {amd64::ForwardSSE2Size2048Radix4Then2Complex128Asm, amd64::InverseSSE2Size2048Radix4Then2Complex128Asm}},
    {4096, "dit4096_radix4_sse2", 12, {amd64::ForwardSSE2Size4096Radix4Complex128Asm, amd64::InverseSSE2Size4096Radix4Complex128Asm}},
    {8192, "dit8192_radix4_then2_sse2", 12, {amd64::ForwardSSE2Size8192Radix4Then2Complex128Asm, amd64::InverseSSE2Size8192Radix4Then2Complex128Asm}},
    {16384, "dit16384_radix4_sse2", 12, {amd64::ForwardSSE2Size16384Radix4Complex128Asm, amd64::InverseSSE2Size16384Radix4Complex128Asm}},
    {32768, "dit32768_radix4_then2_sse2", 12, {forwardDIT32768Radix4Then2SSE2Complex128, inverseDIT32768Radix4Then2SSE2Complex128}},
};
// Two shapes of binding are mixed here. Small sizes bind assembly kernels with two pointers; the
// radix4 rows from 128 points up, the radix4fused rows and the radix8ladder rows bind four,
// because TakesPreparedTwiddle holds for them and a missing hook would make RowIsBuilt drop the
// row. The ladder rows have priority 95, above the 90 or 80 of the radix-4 passes at the same
// sizes. Where a fused row exists, at 128 and 2048 points, it has 90 and the unfused one 80. The
// 384-point row binds the portable functions again, with priority 25 instead of 20.
constexpr RegistrationRow<Complex64> kRegisterAVX2DITCodelets64[] = {
    {4, "dit4_radix4_avx2", 5, {amd64::ForwardAVX2Size4Radix4Complex64Asm, amd64::InverseAVX2Size4Radix4Complex64Asm}},
    {8, "dit8_radix2_avx2", 12, {amd64::ForwardAVX2Size8Radix2Complex64Asm, amd64::InverseAVX2Size8Radix2Complex64Asm}},
    {8, "dit8_radix4_avx2", 10, {amd64::ForwardAVX2Size8Radix4Complex64Asm, amd64::InverseAVX2Size8Radix4Complex64Asm}},
    {8, "dit8_radix8_avx2", 11, {amd64::ForwardAVX2Size8Radix8Complex64Asm, amd64::InverseAVX2Size8Radix8Complex64Asm}},
    {16, "dit16_radix2_avx2", 55, {amd64::ForwardAVX2Size16Radix2Complex64Asm, amd64::InverseAVX2Size16Radix2Complex64Asm}},
    {16, "dit16_radix16_avx2", 50, {amd64::ForwardAVX2Size16Radix16Complex64Asm, amd64::InverseAVX2Size16Radix16Complex64Asm}},
    {32, "dit32_radix32_avx2", 25, {amd64::ForwardAVX2Size32Radix32Complex64Asm, amd64::InverseAVX2Size32Radix32Complex64Asm}},
    {32, "dit32_radix2_avx2", 30, {amd64::ForwardAVX2Size32Radix2Complex64Asm, amd64::InverseAVX2Size32Radix2Complex64Asm}},
    {64, "dit64_radix2_avx2", 26, {amd64::ForwardAVX2Size64Radix2Complex64Asm, amd64::InverseAVX2Size64Radix2Complex64Asm}},
    {384, "dit384_mixed_avx2", 25, {forwardDIT384MixedComplex64, inverseDIT384MixedComplex64}},
    {256, "dit256_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {256, "dit256_radix8ladder_avx2", 95, {forwardRadix8AVX2Complex64, inverseRadix8AVX2Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {1024, "dit1024_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {1024, "dit1024_radix8ladder_avx2", 95, {forwardRadix8AVX2Complex64, inverseRadix8AVX2Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {4096, "dit4096_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {16384, "dit16384_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {128, "dit128_radix4fused_avx2", 90, {forwardRadix4AVX2FusedComplex64, inverseRadix4AVX2FusedComplex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {128, "dit128_radix4_avx2", 80, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {512, "dit512_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {512, "dit512_radix8ladder_avx2", 95, {forwardRadix8AVX2Complex64, inverseRadix8AVX2Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {2048, "dit2048_radix4fused_avx2", 90, {forwardRadix4AVX2FusedComplex64, inverseRadix4AVX2FusedComplex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {2048, "dit2048_radix4_avx2", 80, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {2048, "dit2048_radix8ladder_avx2", 95, {forwardRadix8AVX2Complex64, inverseRadix8AVX2Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {8192, "dit8192_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {32768, "dit32768_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
    {65536, "dit65536_radix4_avx2", 90, {forwardRadix4AVX2Complex64, inverseRadix4AVX2Complex64, twiddleSizeRadix4AVX2, prepareTwiddleRadix4AVX2}},
};
// The radix4 rows cover each power of two from 16 to 65536 with one function pair and one pair of
// twiddle hooks; at 128 points there is also a fused row, with 90 against 80. The radix8ladder
// rows, with priority 95, exist at 512, 2048 and 32768 points and use the same hooks as the
// portable ladder. The 4-point and 384-point rows bind the functions of the generic table, so
// their avx2 signature changes the recorded level and not the code that runs.
constexpr RegistrationRow<Complex128> kRegisterAVX2DITCodelets128[] = {
    {384, "dit384_mixed_avx2", 25, {forwardDIT384MixedComplex128, inverseDIT384MixedComplex128}},
    {4, "dit4_radix4_avx2", 5, {forwardDIT4Radix4Complex128, inverseDIT4Radix4Complex128}},
    {8, "dit8_radix8_avx2", 35, {amd64::ForwardAVX2Size8Radix8Complex128Asm, amd64::InverseAVX2Size8Radix8Complex128Asm}},
    {8, "dit8_radix2_avx2", 25, {amd64::ForwardAVX2Size8Radix2Complex128Asm, amd64::InverseAVX2Size8Radix2Complex128Asm}},
    {8, "dit8_radix4_avx2", 30, {amd64::ForwardAVX2Size8Radix4Complex128Asm, amd64::InverseAVX2Size8Radix4Complex128Asm}},
    {16, "dit16_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {32, "dit32_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {64, "dit64_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {128, "dit128_radix4fused_avx2", 90, {forwardRadix4AVX2FusedComplex128, inverseRadix4AVX2FusedComplex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {128, "dit128_radix4_avx2", 80, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {256, "dit256_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {512, "dit512_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {512, "dit512_radix8ladder_avx2", 95, {forwardRadix8AVX2Complex128, inverseRadix8AVX2Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {1024, "dit1024_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {2048, "dit2048_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {2048, "dit2048_radix8ladder_avx2", 95, {forwardRadix8AVX2Complex128, inverseRadix8AVX2Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {4096, "dit4096_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {8192, "dit8192_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {16384, "dit16384_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {32768, "dit32768_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
    {32768, "dit32768_radix8ladder_avx2", 95, {forwardRadix8AVX2Complex128, inverseRadix8AVX2Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {65536, "dit65536_radix4_avx2", 90, {forwardRadix4AVX2Complex128, inverseRadix4AVX2Complex128, twiddleSizeRadix4AVX2Complex128, prepareTwiddleRadix4AVX2Complex128}},
};
// The radix2 rows at 1024, 4096, 8192 and 16384 points share one function pair and, through
// EntryFor, get a RankLevel of SIMDAVX2 while their SIMDLevel stays SIMDAVX512. The 64-point
// radix2 row lies below the size bound of that rule and is not changed by it. The 64-point radix4
// row takes the plain twiddle table, since the prepared rule for radix4 asks for the avx2 level.
// The ladder covers the powers of two from 256 to 32768 at priority 50 and needs all four
// pointers.
constexpr RegistrationRow<Complex64> kRegisterAVX512DITCodelets64[] = {
    {1024, "dit1024_radix2_avx512", 10, {forwardAVX512Radix2Complex64, inverseAVX512Radix2Complex64}},
    {4096, "dit4096_radix2_avx512", 10, {forwardAVX512Radix2Complex64, inverseAVX512Radix2Complex64}},
    {8192, "dit8192_radix2_avx512", 10, {forwardAVX512Radix2Complex64, inverseAVX512Radix2Complex64}},
    {16384, "dit16384_radix2_avx512", 10, {forwardAVX512Radix2Complex64, inverseAVX512Radix2Complex64}},
    {8, "dit8_radix8_avx512", 9, {amd64::ForwardAVX512Size8Radix8Complex64Asm, amd64::InverseAVX512Size8Radix8Complex64Asm}},
    {16, "dit16_radix16_avx512", 50, {amd64::ForwardAVX512Size16Radix16Complex64Asm, amd64::InverseAVX512Size16Radix16Complex64Asm}},
    {32, "dit32_radix4_then2_avx512", 22, {amd64::ForwardAVX512Size32Radix4Then2Complex64Asm, amd64::InverseAVX512Size32Radix4Then2Complex64Asm}},
    {64, "dit64_radix2_avx512", 30, {amd64::ForwardAVX512Size64Radix2Complex64Asm, amd64::InverseAVX512Size64Radix2Complex64Asm}},
    {64, "dit64_radix4_avx512", 25, {amd64::ForwardAVX512Size64Radix4Complex64Asm, amd64::InverseAVX512Size64Radix4Complex64Asm}},
    {128, "dit128_radix8_then2_avx512", 30, {amd64::ForwardAVX512Size128Radix8Then2Complex64Asm, amd64::InverseAVX512Size128Radix8Then2Complex64Asm}},
    {256, "dit256_radix8_then2_avx512", 30, {amd64::ForwardAVX512Size256Radix8Then2Complex64Asm, amd64::InverseAVX512Size256Radix8Then2Complex64Asm}},
    {256, "dit256_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {512, "dit512_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {1024, "dit1024_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {2048, "dit2048_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {4096, "dit4096_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {8192, "dit8192_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {16384, "dit16384_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
    {32768, "dit32768_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex64, inverseRadix8AVX512Complex64, twiddleSizeRadix8, prepareTwiddleRadix8Complex64}},
};
// Each listed size has one row. The 4-point row has priority -1, the lowest number in the tables
// and below the 0 of the generic 4-point row, and EntryFor marks it as core by its full signature.
// The radix4 rows at 16 and 64 points bind two pointers: their level is avx512, so the
// prepared-table rule, which catches the avx2 radix4 rows of the same sizes, does not apply. There
// is no radix2 row, so the RankLevel rule does not touch this table.
constexpr RegistrationRow<Complex128> kRegisterAVX512DITCodelets128[] = {
    {4, "dit4_radix4_avx512", -1, {amd64::ForwardAVX512Size4Radix4Complex128Asm, amd64::InverseAVX512Size4Radix4Complex128Asm}},
    {8, "dit8_radix8_avx512", 10, {amd64::ForwardAVX512Size8Radix8Complex128Asm, amd64::InverseAVX512Size8Radix8Complex128Asm}},
    {16, "dit16_radix4_avx512", 30, {amd64::ForwardAVX512Size16Radix4Complex128Asm, amd64::InverseAVX512Size16Radix4Complex128Asm}},
    {32, "dit32_radix4_then2_avx512", 22, {amd64::ForwardAVX512Size32Radix4Then2Complex128Asm, amd64::InverseAVX512Size32Radix4Then2Complex128Asm}},
    {64, "dit64_radix4_avx512", 25, {amd64::ForwardAVX512Size64Radix4Complex128Asm, amd64::InverseAVX512Size64Radix4Complex128Asm}},
    {128, "dit128_radix4_then2_avx512", 25, {amd64::ForwardAVX512Size128Radix4Then2Complex128Asm, amd64::InverseAVX512Size128Radix4Then2Complex128Asm}},
    {256, "dit256_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {512, "dit512_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {1024, "dit1024_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {2048, "dit2048_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {4096, "dit4096_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {8192, "dit8192_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {16384, "dit16384_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
    {32768, "dit32768_radix8ladder_avx512", 50, {forwardRadix8AVX512Complex128, inverseRadix8AVX512Complex128, twiddleSizeRadix8, prepareTwiddleRadix8Complex128}},
};

// Gives each Complex64 table the name of the function that registers it. Registration itself does
// not read this array, since the register functions name their row tables directly. A new table
// therefore needs an element here, a register function and a call in registerBuiltinCodelets; with
// the element left out, UnbuiltRows would say nothing about its rows.
constexpr RegistrationTable<Complex64> kTables64[] = {
    {"registerDITCodelets64", kRegisterDITCodelets64},
    {"registerSSE2DITCodelets64", kRegisterSSE2DITCodelets64},
    {"registerAVX2DITCodelets64", kRegisterAVX2DITCodelets64},
    {"registerAVX512DITCodelets64", kRegisterAVX512DITCodelets64},
};
// Keeps the order and length of kTables64: UnbuiltRows uses one index for both arrays, so a
// shorter one would be read past its end.
constexpr RegistrationTable<Complex128> kTables128[] = {
    {"registerDITCodelets128", kRegisterDITCodelets128},
    {"registerSSE2DITCodelets128", kRegisterSSE2DITCodelets128},
    {"registerAVX2DITCodelets128", kRegisterAVX2DITCodelets128},
    {"registerAVX512DITCodelets128", kRegisterAVX512DITCodelets128},
};

using namespace registry;

// "dit" + size + "_" + kind + "_" + level.
struct Signature {
  // What lies between the first and the last underscore; it may hold an underscore itself, as in
  // radix4_then2.
  std::string_view kind;
  // What follows the last underscore: generic or an instruction-set word for LevelOf.
  std::string_view level;
};

// Cuts a signature into views of the caller's characters without copying, so the result is valid
// only while that string lives. The signature needs two underscores; with a single one, first
// equals last, the length wraps around to the largest value and kind runs to the end of the
// string. The leading size is dropped, since rows carry it as a number.
Signature Split(std::string_view sig) {
  const std::size_t first = sig.find('_');
  // Searching from the end keeps a two-part kind whole: in dit512_radix4_then2_sse2 the first
  // underscore is at 6 and the last at 19.
  const std::size_t last = sig.rfind('_');
  // For that signature kind is substr(7, 12), which is radix4_then2, and level is substr(20),
  // which is sse2.
  return {sig.substr(first + 1, last - first - 1), sig.substr(last + 1)};
}

// Maps the level word of a signature to the enum by exact match. The word generic has no case of
// its own and ends at SIMDNone. So does a word that is not listed, which means that a row with a
// new level word registers as portable code until a line is added here.
SIMDLevel LevelOf(std::string_view word) {
  if (word == "sse2") return SIMDSSE2;
  if (word == "sse3") return SIMDSSE3;
  if (word == "avx2") return SIMDAVX2;
  if (word == "avx512") return SIMDAVX512;
  return SIMDNone;
}

// Kinds whose codelets take a prepared twiddle table instead of the plain one:
// the radix-8 ladder and the AVX2 radix-4 pass kernel (fused or not).
bool TakesPreparedTwiddle(int size, const Signature& s) {
  // The kind must match exactly, so radix4_then2 rows stay on the plain table. The size bound
  // divides the avx2 radix4 rows: dit8_radix4_avx2 binds a kernel without hooks and gives false,
  // dit128_radix4_avx2 gives true. For the ladder neither size nor level matters; its generic,
  // avx2 and avx512 rows all use the prepared table.
  return s.kind == "radix8ladder" || s.kind == "radix4fused" ||
         (s.kind == "radix4" && s.level == "avx2" && size >= 16);
}

// Registers the rows of one table in table order, in the registry that belongs to the element type
// C. It keeps no note of earlier calls: a second call hands the same entries to Register again.
template <class C>
void RegisterTable(std::span<const RegistrationRow<C>> rows) {
  registry::CodeletRegistry<C>* const r = registry::GetRegistry<C>();
  for (const RegistrationRow<C>& row : rows) {
    // The test must come before EntryFor, which copies the pointers without looking at them.
    if (RowIsBuilt(row)) r->Register(EntryFor(row));
  }
}

}  // namespace

// The span refers to a constexpr array with static storage, so it stays valid for the whole
// program and can be read before anything is registered.
std::span<const RegistrationTable<Complex64>> RegistrationTables64() noexcept { return kTables64; }
std::span<const RegistrationTable<Complex128>> RegistrationTables128() noexcept { return kTables128; }

// Builds the registry entry of a row. Size, priority and function pointers are copied; level,
// kernel type, rank and the use of the twiddle hooks follow from the parsed signature and the
// size. For example, dit1024_radix2_avx512 gives kind radix2 and level avx512, hence SIMDLevel
// SIMDAVX512, RankLevel SIMDAVX2, KernelTypeDIT and no twiddle hooks. The pointers are not
// checked, so call RowIsBuilt first when an incomplete row must not get through.
template <class C>
registry::CodeletEntry<C> EntryFor(const RegistrationRow<C>& row) {
  const Signature s = Split(row.signature);
  registry::CodeletEntry<C> e;
  // The size comes from the row's number; the digits in the signature are not compared with it, so
  // the two must be kept equal by hand.
  e.Size = row.size;
  e.Forward = row.binding.forward;
  e.Inverse = row.binding.inverse;
  // The same algorithm value is stored for each row, the split-radix and mixed ones included.
  e.Algorithm = KernelDIT;
  // For example, dit16_radix4_sse3 stores SIMDSSE3 although its table is named after SSE2.
  e.SIMDLevel = LevelOf(s.level);
  // The entry owns a copy of the text. The same signature can occur in both precisions, as
  // dit4_radix4_generic does, so it identifies a row only within one precision.
  e.Signature = std::string(row.signature);
  // Passed on unchanged, so the -1 of the 4-point AVX-512 row stays a negative number in the
  // entry.
  e.Priority = row.priority;
  // The 8-point radix-8 and the direct 32-point rows, and the 4-point generic
  // and AVX-512 rows, carry the kind "core"; nothing reads it.
  const bool core = (s.kind == "radix8" && row.size == 8) || s.kind == "radix32" ||
                    row.signature == "dit4_radix4_generic" || row.signature == "dit4_radix4_avx512";
  // The size test in core matters because dit512_radix8_generic has the kind radix8 too and stays
  // KernelTypeDIT. The kinds are compared whole, so radix8ladder, radix8_then2 and radix32x32 do
  // not count, while the generic and the avx2 radix32 rows do.
  e.KernelType = core ? KernelTypeCore : KernelTypeDIT;
  // The AVX-512 radix-2 bindings of 1024 points and up rank as avx2 entries.
  if (s.kind == "radix2" && s.level == "avx512" && row.size >= 1024) e.RankLevel = SIMDAVX2;
  e.RankBelowGeneric = false;
  // The two hooks are set together or not at all; a plain row keeps the entry's initial values
  // even if its binding carried hooks. The portable ladder shows why they matter: it refuses a
  // twiddle span shorter than n + 8, so a plain table of n entries would only make it return
  // false.
  if (TakesPreparedTwiddle(row.size, s)) {
    e.TwiddleSize = row.binding.twiddleSize;
    e.PrepareTwiddle = row.binding.prepareTwiddle;
  }
  return e;
}

// Tells whether a row can be registered whole. It asks TakesPreparedTwiddle the same question as
// EntryFor does, so a row that passes here gives an entry with the pointers its kind needs. A
// change to the prepared-table rule thus reaches both.
template <class C>
bool RowIsBuilt(const RegistrationRow<C>& row) {
  const RowBinding<C>& b = row.binding;
  // One missing direction is enough to drop the row, so a registered entry has both.
  if (b.forward == nullptr || b.inverse == nullptr) return false;
  if (TakesPreparedTwiddle(row.size, Split(row.signature))) {
    // A ladder row with its codelets but without one of the hooks counts as unbuilt and is left
    // out, not registered with the plain table.
    return b.twiddleSize != nullptr && b.prepareTwiddle != nullptr;
  }
  return true;
}

// EntryFor and RowIsBuilt are defined in this file, so code elsewhere can link only to the
// instantiations written out here; a further element type would need its own lines.
template registry::CodeletEntry<Complex64> EntryFor(const RegistrationRow<Complex64>&);
template registry::CodeletEntry<Complex128> EntryFor(const RegistrationRow<Complex128>&);
template bool RowIsBuilt(const RegistrationRow<Complex64>&);
template bool RowIsBuilt(const RegistrationRow<Complex128>&);

// Lists the rows that registration skips, each as a precision prefix and the signature; an empty
// binding for the 8-point radix8 row would show up as c64 dit8_radix8_sse3. It reads the constant
// tables and not the registry, so it gives the same answer before and after registration. An empty
// result means that no row of these tables is skipped.
std::vector<std::string> UnbuiltRows() {
  std::vector<std::string> out;
  // The table parameter is auto because kTables64 and kTables128 have different element types; out
  // is captured by reference, so both calls append to one list.
  auto collect = [&out](const char* prefix, const auto& table) {
    for (const auto& row : table.rows) {
      // The explicit std::string gives the const char* prefix an operand it can be joined to with
      // a plus sign.
      if (!RowIsBuilt(row)) out.push_back(prefix + std::string(row.signature));
    }
  };
  // The bound 4 is the length of both arrays and must grow with them, or a fifth table would go
  // unreported. The result is ordered by table, with the single-precision rows of a group before
  // the double-precision ones.
  for (std::size_t t = 0; t < 4; ++t) {
    collect("c64 ", kTables64[t]);
    collect("c128 ", kTables128[t]);
  }
  return out;
}

// This and the seven functions after it each register one table. None of them looks at the CPU:
// the entries of each level are passed to the registry on any machine, with the level recorded in
// SIMDLevel.
void registerDITCodelets64() { RegisterTable<Complex64>(kRegisterDITCodelets64); }
void registerDITCodelets128() { RegisterTable<Complex128>(kRegisterDITCodelets128); }
// Entries from this table carry SIMDSSE3 as well as SIMDSSE2, as their signatures say.
void registerSSE2DITCodelets64() { RegisterTable<Complex64>(kRegisterSSE2DITCodelets64); }
void registerSSE2DITCodelets128() { RegisterTable<Complex128>(kRegisterSSE2DITCodelets128); }
void registerAVX2DITCodelets64() { RegisterTable<Complex64>(kRegisterAVX2DITCodelets64); }
// Includes two entries that run portable code under an avx2 signature, for 4 and 384 points.
void registerAVX2DITCodelets128() { RegisterTable<Complex128>(kRegisterAVX2DITCodelets128); }
void registerAVX512DITCodelets64() { RegisterTable<Complex64>(kRegisterAVX512DITCodelets64); }
void registerAVX512DITCodelets128() { RegisterTable<Complex128>(kRegisterAVX512DITCodelets128); }

// Goes from the portable rows up to AVX-512. Within one precision the entries reach Register in
// that order and then in table order, so dit8_radix8_generic comes before dit8_radix8_sse3. There
// is no guard against a repeated call, which would pass the same rows to Register a second time.
void registerBuiltinCodelets() {
  registerDITCodelets64();
  registerDITCodelets128();
  registerSSE2DITCodelets64();
  registerSSE2DITCodelets128();
  registerAVX2DITCodelets64();
  registerAVX2DITCodelets128();
  registerAVX512DITCodelets64();
  registerAVX512DITCodelets128();
}

}  // namespace quandra::kernels
