// Double-precision radix-2 codelets of the SSE2 level, one element per
// vector.
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_impl.h"

namespace quandra::amd64 {

// Each row binds one size to its input-order table and plan, with level, element type and vector
// operations fixed here; table and N must agree.
#define QUANDRA_DEFINE(N, table, plan) QUANDRA_RADIX2_ELEMENTS_PAIR(SSE2, Complex128, Sse2Double, N, table, plan)
// Sizes 8 and 16 have their own plans; a change to kSse2Generic reaches every size from 32 up.
QUANDRA_DEFINE(8, kFixedOrder<8>, kSse2Size8)
QUANDRA_DEFINE(16, kFixedOrder<16>, kSse2Size16)
QUANDRA_DEFINE(32, kFixedOrder<32>, kSse2Generic)
QUANDRA_DEFINE(64, kFixedOrder<64>, kSse2Generic)
QUANDRA_DEFINE(128, kFixedOrder<128>, kSse2Generic)
QUANDRA_DEFINE(256, kFixedOrder<256>, kSse2Generic)
QUANDRA_DEFINE(512, bitrevSSE2Size512Radix2, kSse2Generic)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
