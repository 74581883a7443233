// Single-precision radix-2 codelets of the SSE3 level, one element in the
// low half of each vector.
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_impl.h"

namespace quandra::amd64 {

#define QUANDRA_DEFINE(N, table, plan) QUANDRA_RADIX2_ELEMENTS_PAIR(SSE3, Complex64, Sse3Single, N, table, plan)
QUANDRA_DEFINE(8, kFixedOrder<8>, kSse3Size8)
QUANDRA_DEFINE(16, kFixedOrder<16>, kSse3Unrolled)
QUANDRA_DEFINE(32, bitrevSSE2Size32Radix2, kSse3Unrolled)
QUANDRA_DEFINE(64, bitrevSSE2Size64Radix2, kSse3Blocks)
QUANDRA_DEFINE(128, bitrevSSE2Size128Radix2, kSse3Blocks)
QUANDRA_DEFINE(256, bitrev256_r2, kSse3CopyFirst)
QUANDRA_DEFINE(512, bitrevSSE2Size512Radix2, kSse3CopyFirst)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
