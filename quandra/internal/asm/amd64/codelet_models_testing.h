// Every small, radix-2 and AVX-512 double-precision vector member beside
// its scalar model, as X-macro
// rows per level and precision, for the tests and fft_bench:
//   X(Level, N, Kind, Elem, Scheme, config)
// names the pair Forward<Level>Size<N><Kind><Elem>Asm and its inverse;
// QUANDRA_MODEL(Scheme, N, Elem, config) is its model (a function taking
// the direction last), config the member's entry in small_members or
// radix2_members (`none` where a scheme has no choices).
// Test code only.
#pragma once

#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_model_testing.h"
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_model_testing.h"
#include "quandra/internal/asm/amd64/small_f64_avx512.h"
#include "quandra/internal/asm/amd64/small_f64_avx512_model_testing.h"

// Scheme is pasted onto the prefix to select one of the macros below, so it must be a plain token
// naming one of them. The other arguments are expanded first, which lets a row pass
// QUANDRA_SM(...) as its config.
#define QUANDRA_MODEL(Scheme, N, Elem, config) QUANDRA_MODEL_##Scheme(N, Elem, config)
// Drops config, so the word `none` in a row vanishes and needs no declaration.
#define QUANDRA_MODEL_Size4(N, Elem, config) ::quandra::amd64::model::Size4Scheme<::quandra::Elem>
// N is dropped because the length is in the template's name; the Radix4 and Radix8 members of
// length 8 share this scheme and differ only by config.
#define QUANDRA_MODEL_Size8(N, Elem, config) ::quandra::amd64::model::Size8Scheme<::quandra::Elem, config>
// Here N becomes part of the template's name: Grid with 16, Complex64 and QUANDRA_SM(kSse3Grid)
// gives Size16Scheme<Complex64, kSse3Grid>, each name fully qualified. A new length therefore
// needs a template of that name.
#define QUANDRA_MODEL_Grid(N, Elem, config) ::quandra::amd64::model::Size##N##Scheme<::quandra::Elem, config>
// The length is a template argument, so one model serves all the radix-2 rows, from 8 to 512.
#define QUANDRA_MODEL_Radix2(N, Elem, config) ::quandra::amd64::model::Radix2Scheme<::quandra::Elem, N, config>
#define QUANDRA_MODEL_Avx512(N, Elem, config) ::quandra::amd64::model::Avx512DoubleScheme<N>
// The same model as Avx512. Only the Scheme token passed to X differs, which lets X tell such a
// row apart.
#define QUANDRA_MODEL_Avx512NoProduct(N, Elem, config) ::quandra::amd64::model::Avx512DoubleScheme<N>

// Qualified from the global namespace, so the rows can be expanded inside any namespace.
#define QUANDRA_SM(name) ::quandra::amd64::small_members::name
#define QUANDRA_R2M(name) ::quandra::amd64::radix2_members::name

// X is the name of a macro that is called once per row. This row stands for
// ForwardSSE2Size4Radix4Complex64Asm and InverseSSE2Size4Radix4Complex64Asm, so its first four
// fields other than the scheme must spell a declared pair exactly.
#define QUANDRA_SSE2_SINGLE_MODELS(X) X(SSE2, 4, Radix4, Complex64, Size4, none)
// Lengths 32 to 512 share kSse2Generic and differ only in N, while 8 and 16 have configs of their
// own. Each row but the last needs its backslash, and a line comment placed between rows would
// swallow the rest of the list, because lines are joined before comments are removed.
#define QUANDRA_SSE2_DOUBLE_MODELS(X)                                  \
  X(SSE2, 4, Radix4, Complex128, Size4, none)                          \
  X(SSE2, 8, Radix4, Complex128, Size8, QUANDRA_SM(kSse2Radix4))       \
  X(SSE2, 8, Radix8, Complex128, Size8, QUANDRA_SM(kSse2Radix8))       \
  X(SSE2, 8, Radix2, Complex128, Radix2, QUANDRA_R2M(kSse2Size8))      \
  X(SSE2, 16, Radix2, Complex128, Radix2, QUANDRA_R2M(kSse2Size16))    \
  X(SSE2, 32, Radix2, Complex128, Radix2, QUANDRA_R2M(kSse2Generic))   \
  X(SSE2, 64, Radix2, Complex128, Radix2, QUANDRA_R2M(kSse2Generic))   \
  X(SSE2, 128, Radix2, Complex128, Radix2, QUANDRA_R2M(kSse2Generic))  \
  X(SSE2, 256, Radix2, Complex128, Radix2, QUANDRA_R2M(kSse2Generic))  \
  X(SSE2, 512, Radix2, Complex128, Radix2, QUANDRA_R2M(kSse2Generic))
// Length 8 appears three times; Kind keeps the function names apart. The radix-2 config changes
// with the length: one for 8, then one each for 16 and 32, 64 and 128, 256 and 512. A row with its
// neighbour's config would compare the member with the wrong model.
#define QUANDRA_SSE3_SINGLE_MODELS(X)                                  \
  X(SSE3, 8, Radix4, Complex64, Size8, QUANDRA_SM(kSse3Radix4))        \
  X(SSE3, 8, Radix8, Complex64, Size8, QUANDRA_SM(kSse3Radix8))        \
  X(SSE3, 16, Radix16, Complex64, Grid, QUANDRA_SM(kSse3Grid))         \
  X(SSE3, 32, Radix32, Complex64, Grid, QUANDRA_SM(kSse3Grid))         \
  X(SSE3, 8, Radix2, Complex64, Radix2, QUANDRA_R2M(kSse3Size8))       \
  X(SSE3, 16, Radix2, Complex64, Radix2, QUANDRA_R2M(kSse3Unrolled))   \
  X(SSE3, 32, Radix2, Complex64, Radix2, QUANDRA_R2M(kSse3Unrolled))   \
  X(SSE3, 64, Radix2, Complex64, Radix2, QUANDRA_R2M(kSse3Blocks))     \
  X(SSE3, 128, Radix2, Complex64, Radix2, QUANDRA_R2M(kSse3Blocks))    \
  X(SSE3, 256, Radix2, Complex64, Radix2, QUANDRA_R2M(kSse3CopyFirst)) \
  X(SSE3, 512, Radix2, Complex64, Radix2, QUANDRA_R2M(kSse3CopyFirst))
// In radix-2, kAvx2Held covers 8 and 16 and kAvx2Generic 32 and 64, while 128, 256 and 512 each
// have their own config.
#define QUANDRA_AVX2_SINGLE_MODELS(X)                                  \
  X(AVX2, 4, Radix4, Complex64, Size4, none)                           \
  X(AVX2, 8, Radix4, Complex64, Size8, QUANDRA_SM(kAvx2Radix4))        \
  X(AVX2, 8, Radix8, Complex64, Size8, QUANDRA_SM(kAvx2Radix8Single))  \
  X(AVX2, 16, Radix16, Complex64, Grid, QUANDRA_SM(kAvx2Grid))         \
  X(AVX2, 32, Radix32, Complex64, Grid, QUANDRA_SM(kAvx2Grid))         \
  X(AVX2, 8, Radix2, Complex64, Radix2, QUANDRA_R2M(kAvx2Held))        \
  X(AVX2, 16, Radix2, Complex64, Radix2, QUANDRA_R2M(kAvx2Held))       \
  X(AVX2, 32, Radix2, Complex64, Radix2, QUANDRA_R2M(kAvx2Generic))    \
  X(AVX2, 64, Radix2, Complex64, Radix2, QUANDRA_R2M(kAvx2Generic))    \
  X(AVX2, 128, Radix2, Complex64, Radix2, QUANDRA_R2M(kAvx2Size128))   \
  X(AVX2, 256, Radix2, Complex64, Radix2, QUANDRA_R2M(kAvx2Size256))   \
  X(AVX2, 512, Radix2, Complex64, Radix2, QUANDRA_R2M(kAvx2Size512))
// The length-8 Radix4 row uses the same kAvx2Radix4 as single precision, but Radix8 has a separate
// config for each precision.
#define QUANDRA_AVX2_DOUBLE_MODELS(X)                                  \
  X(AVX2, 4, Radix4, Complex128, Size4, none)                          \
  X(AVX2, 8, Radix4, Complex128, Size8, QUANDRA_SM(kAvx2Radix4))       \
  X(AVX2, 8, Radix8, Complex128, Size8, QUANDRA_SM(kAvx2Radix8Double)) \
  X(AVX2, 8, Radix2, Complex128, Radix2, QUANDRA_R2M(kAvx2Double8))    \
  X(AVX2, 16, Radix2, Complex128, Radix2, QUANDRA_R2M(kAvx2Generic))   \
  X(AVX2, 32, , Complex128, Radix2, QUANDRA_R2M(kAvx2Generic))         \
  X(AVX2, 64, Radix2, Complex128, Radix2, QUANDRA_R2M(kAvx2Generic))   \
  X(AVX2, 512, Radix2, Complex128, Radix2, QUANDRA_R2M(kAvx2Generic))
// The model depends on N alone, hence `none` throughout. Kind only completes the function's name:
// 32 gives ForwardAVX512Size32Radix4Then2Complex128Asm, checked against Avx512DoubleScheme<32>.
#define QUANDRA_AVX512_DOUBLE_MODELS(X)                        \
  X(AVX512, 4, Radix4, Complex128, Avx512NoProduct, none)      \
  X(AVX512, 8, Radix8, Complex128, Avx512, none)               \
  X(AVX512, 16, Radix4, Complex128, Avx512, none)              \
  X(AVX512, 32, Radix4Then2, Complex128, Avx512, none)         \
  X(AVX512, 64, Radix4, Complex128, Avx512, none)              \
  X(AVX512, 128, Radix4Then2, Complex128, Avx512, none)
