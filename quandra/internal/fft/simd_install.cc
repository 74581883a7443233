// Fills the engine's tables with the vector kernels built for this target.
// A kernel that is not built yet keeps its null entry, so its list simply
// skips it and the scalar path answers.
#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/fft/simd.h"

namespace quandra::fft {
namespace {

// Builds the names of a forward and inverse pair by token pasting, so QUANDRA_PAIR(AVX2, 8,
// Radix4, Complex64) gives amd64::ForwardAVX2Size8Radix4Complex64Asm and its Inverse twin. The
// braces fill the pair in member order, forward first. A name that is not declared, or one with
// another signature, fails to compile.
#define QUANDRA_PAIR(Level, N, Kind, Elem) \
  { &amd64::Forward##Level##Size##N##Kind##Elem##Asm, &amd64::Inverse##Level##Size##N##Kind##Elem##Asm }
// Here the argument carries the element type as well: AVX2##Elem is pasted first, to AVX2Complex64
// for instance, which then yields ForwardAVX2Complex64Asm. The same braces fill plain and permuted
// pairs, since the member assigned to decides the pointer type.
#define QUANDRA_GENERIC(Name) \
  { &amd64::Forward##Name##Asm, &amd64::Inverse##Name##Asm }
// The members both precisions have.
#define QUANDRA_BOTH_PRECISIONS(t, Elem)                                    \
  t.avx2Size8Radix4 = QUANDRA_PAIR(AVX2, 8, Radix4, Elem);                  \
  t.avx2Size16Radix4 = QUANDRA_PAIR(AVX2, 16, Radix4, Elem);                \
  t.avx2Size64Radix4 = QUANDRA_PAIR(AVX2, 64, Radix4, Elem);                \
  t.avx2Size32Radix4Then2 = QUANDRA_PAIR(AVX2, 32, Radix4Then2, Elem);      \
  t.avx2Size512Radix4Then2 = QUANDRA_PAIR(AVX2, 512, Radix4Then2, Elem);    \
  t.avx2Size8Radix2 = QUANDRA_PAIR(AVX2, 8, Radix2, Elem);                  \
  t.avx2Size16Radix2 = QUANDRA_PAIR(AVX2, 16, Radix2, Elem);                \
  t.avx2Size64Radix2 = QUANDRA_PAIR(AVX2, 64, Radix2, Elem);                \
  t.avx2Size512Radix2 = QUANDRA_PAIR(AVX2, 512, Radix2, Elem);              \
  t.avx2Radix2 = QUANDRA_GENERIC(AVX2##Elem);                               \
  t.avx2Stockham = QUANDRA_GENERIC(AVX2Stockham##Elem);                     \
  t.avx512 = QUANDRA_GENERIC(AVX512##Elem);                                 \
  t.sse2 = QUANDRA_GENERIC(SSE2##Elem)

// The local table starts with null pairs through the default member initialisers, so dropping a
// line here disables that kernel without further edits.
SimdTransforms64 Available64() {
  SimdTransforms64 t;
  t.avx2Size256Radix4 = QUANDRA_PAIR(AVX2, 256, Radix4, Complex64);
  t.avx2Size128Radix4Then2 = QUANDRA_PAIR(AVX2, 128, Radix4Then2, Complex64);
  t.avx2Size2048Radix4Then2 = QUANDRA_PAIR(AVX2, 2048, Radix4Then2, Complex64);
  t.avx2Size8192Radix4Then2 = QUANDRA_PAIR(AVX2, 8192, Radix4Then2, Complex64);
  t.sse3Size64Radix4 = QUANDRA_PAIR(SSE3, 64, Radix4, Complex64);
  t.sse3Size256Radix4 = QUANDRA_PAIR(SSE3, 256, Radix4, Complex64);
  t.sse3Size1024Radix4 = QUANDRA_PAIR(SSE3, 1024, Radix4, Complex64);
  t.sse3Size4096Radix4 = QUANDRA_PAIR(SSE3, 4096, Radix4, Complex64);
  t.sse3Size16384Radix4 = QUANDRA_PAIR(SSE3, 16384, Radix4, Complex64);
  t.sse3Size32Radix4Then2 = QUANDRA_PAIR(SSE3, 32, Radix4Then2, Complex64);
  t.sse3Size128Radix4Then2 = QUANDRA_PAIR(SSE3, 128, Radix4Then2, Complex64);
  t.sse3Size512Radix4Then2 = QUANDRA_PAIR(SSE3, 512, Radix4Then2, Complex64);
  t.sse3Size2048Radix4Then2 = QUANDRA_PAIR(SSE3, 2048, Radix4Then2, Complex64);
  t.sse3Size8192Radix4Then2 = QUANDRA_PAIR(SSE3, 8192, Radix4Then2, Complex64);
  t.avx2Size32Radix32 = QUANDRA_PAIR(AVX2, 32, Radix32, Complex64);
  t.sse2Size4Radix4 = QUANDRA_PAIR(SSE2, 4, Radix4, Complex64);
  t.sse3Size8Radix8 = QUANDRA_PAIR(SSE3, 8, Radix8, Complex64);
  t.sse3Size8Radix4 = QUANDRA_PAIR(SSE3, 8, Radix4, Complex64);
  t.sse3Size16Radix16 = QUANDRA_PAIR(SSE3, 16, Radix16, Complex64);
  t.sse3Size32Radix32 = QUANDRA_PAIR(SSE3, 32, Radix32, Complex64);
  t.avx2Size32Radix2 = QUANDRA_PAIR(AVX2, 32, Radix2, Complex64);
  t.avx2Size128Radix2 = QUANDRA_PAIR(AVX2, 128, Radix2, Complex64);
  t.avx2Size256Radix2 = QUANDRA_PAIR(AVX2, 256, Radix2, Complex64);
  t.sse3Size32Radix2 = QUANDRA_PAIR(SSE3, 32, Radix2, Complex64);
  t.sse3Size64Radix2 = QUANDRA_PAIR(SSE3, 64, Radix2, Complex64);
  t.sse3Size128Radix2 = QUANDRA_PAIR(SSE3, 128, Radix2, Complex64);
  t.sse3Size512Radix2 = QUANDRA_PAIR(SSE3, 512, Radix2, Complex64);
  t.avx2Radix4 = QUANDRA_GENERIC(AVX2Complex64Radix4);
  t.avx2Radix4Mixed = QUANDRA_GENERIC(AVX2Complex64Radix4Mixed);
  t.sse3 = QUANDRA_GENERIC(SSE3Complex64);
  // Adds the members that both tables share by name. Their types may differ: avx2Stockham is a
  // permuted pair here but a plain pair in double precision, so the assembly signatures differ
  // too.
  QUANDRA_BOTH_PRECISIONS(t, Complex64);
  return t;
}

SimdTransforms128 Available128() {
  SimdTransforms128 t;
  t.avx2Size4Radix4 = QUANDRA_PAIR(AVX2, 4, Radix4, Complex128);
  t.avx2Size8Radix8 = QUANDRA_PAIR(AVX2, 8, Radix8, Complex128);
  // The empty third argument pastes to nothing, giving ForwardAVX2Size32Complex128Asm. This is a
  // separate entry from avx2Size32Radix4Then2, which the shared macro sets.
  t.avx2Size32 = QUANDRA_PAIR(AVX2, 32, , Complex128);
  QUANDRA_BOTH_PRECISIONS(t, Complex128);
  return t;
}

#undef QUANDRA_PAIR
#undef QUANDRA_GENERIC
#undef QUANDRA_BOTH_PRECISIONS

}  // namespace

// Built on the first call, which C++ makes safe even when threads race to it. The reference is
// mutable and later writes are not synchronised, so an entry may be replaced only while no other
// thread reads the table.
SimdTransforms64& SimdTransforms64Table() {
  static SimdTransforms64 table = Available64();
  return table;
}
// A separate object from the single-precision table, so replacing entries in one leaves the other
// unchanged.
SimdTransforms128& SimdTransforms128Table() {
  static SimdTransforms128 table = Available128();
  return table;
}

}  // namespace quandra::fft
