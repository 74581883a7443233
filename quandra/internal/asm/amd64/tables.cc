/*
 * Defines the permutation tables and sign masks that tables.h declares, all computed by the
 * compiler. The size limits which of the three generators fits: BitReversal needs a power of two,
 * Base4Reversal a power of four, and SplitBase4Reversal twice a power of four. The header has to
 * stay included here, because its extern declarations give these const objects external linkage.
 * With constinit, an initialiser that stops being a constant expression fails to compile instead
 * of becoming start-up code.
 */
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {

// Two base-4 digits are reversed: i = 1 is 01, becomes 10, so entry 1 is 4. A size such as 32
// would lose its top bit in this rule and repeat entries.
constinit const std::array<int64_t, 16> bitrevSSE2Size16Radix4 = Base4Reversal<16>();
constinit const std::array<int64_t, 32> bitrevSSE2Size32Radix2 = BitReversal<32>();
// For i = 17 the half is 1 and the offset 1, whose two digits reverse to 4, so the entry is 1 + 2
// * 4 = 9.
constinit const std::array<int64_t, 32> bitrevSSE2Size32Radix4Then2 = SplitBase4Reversal<32>();
constinit const std::array<int64_t, 64> bitrevSSE2Size64Radix2 = BitReversal<64>();
constinit const std::array<int64_t, 64> bitrevSSE2Size64Radix4 = Base4Reversal<64>();
constinit const std::array<int64_t, 64> bitrev64_r4 = Base4Reversal<64>();
constinit const std::array<int64_t, 64> bitrev64_r4_c128 = Base4Reversal<64>();
constinit const std::array<int64_t, 128> bitrevSSE2Size128Radix2 = BitReversal<128>();
constinit const std::array<int64_t, 128> bitrevSSE2Size128Radix4Then2 = SplitBase4Reversal<128>();
constinit const std::array<int64_t, 128> bitrev128_mixed = SplitBase4Reversal<128>();
constinit const std::array<int64_t, 256> bitrevSSE2Size256Radix4 = Base4Reversal<256>();
constinit const std::array<int64_t, 256> bitrev256_r4 = Base4Reversal<256>();
constinit const std::array<int64_t, 256> bitrev256_r2 = BitReversal<256>();
constinit const std::array<int64_t, 512> bitrevSSE2Size512Radix2 = BitReversal<512>();
constinit const std::array<int64_t, 512> bitrev512_r2 = BitReversal<512>();
constinit const std::array<int64_t, 512> bitrevSSE2Size512Radix4Then2 = SplitBase4Reversal<512>();
constinit const std::array<int64_t, 512> bitrev512_m24 = SplitBase4Reversal<512>();
constinit const std::array<int64_t, 1024> bitrevSSE2Size1024Radix4 = Base4Reversal<1024>();
constinit const std::array<int64_t, 2048> bitrevSSE2Size2048Radix4Then2 = SplitBase4Reversal<2048>();
constinit const std::array<int64_t, 2048> bitrev2048_m24 = SplitBase4Reversal<2048>();
constinit const std::array<int64_t, 4096> bitrev4096_r4 = Base4Reversal<4096>();
constinit const std::array<int64_t, 8192> bitrev8192_m24 = SplitBase4Reversal<8192>();
constinit const std::array<int64_t, 16384> bitrev16384_r4 = Base4Reversal<16384>();

namespace {
// Exclusive or with this bit negates a float; a zero lane leaves its value unchanged.
constexpr uint32_t S = signbit32;
}  // namespace

constinit const Mask128 maskNegLoPS = {{S, 0, S, 0}};
constinit const Mask128 maskNegHiPS = {{0, S, 0, S}};
constinit const Mask128 sse3NegImagMask = {{0, S, 0, S}};
// On little-endian x86 a double's sign is in its second 32-bit word, so lane 1 negates the low
// double and lane 3 the high one.
constinit const Mask128 maskNegLoPD = {{0, S, 0, 0}};
constinit const Mask128 maskNegHiPD = {{0, 0, 0, S}};
constinit const Mask256 r4NegOdd = {{0, S, 0, S, 0, S, 0, S}};
constinit const Mask256 r8NegOdd = {{0, S, 0, S, 0, S, 0, S}};
constinit const Mask256 r4NegEven = {{S, 0, S, 0, S, 0, S, 0}};
constinit const Mask256 r8NegEven = {{S, 0, S, 0, S, 0, S, 0}};
constinit const Mask256 conjMask384 = {{0, S, 0, S, 0, S, 0, S}};
// Double-precision lanes: the sign bit is the high word of each 64-bit lane.
constinit const Mask256 r4dNegOdd = {{0, 0, 0, S, 0, 0, 0, S}};
constinit const Mask256 r8dNegOdd = {{0, 0, 0, S, 0, 0, 0, S}};
constinit const Mask256 r4dNegEven = {{0, S, 0, 0, 0, S, 0, 0}};
constinit const Mask256 r8dNegEven = {{0, S, 0, 0, 0, S, 0, 0}};
constinit const Mask256 conjMask384f64 = {{0, 0, 0, S, 0, 0, 0, S}};
constinit const Mask512 r8zNegOdd = {{0, S, 0, S, 0, S, 0, S, 0, S, 0, S, 0, S, 0, S}};
constinit const Mask512 r8zNegEven = {{S, 0, S, 0, S, 0, S, 0, S, 0, S, 0, S, 0, S, 0}};
// Double lanes again: every second double is negated, unlike r8zNegOdd, which flips every second
// float.
constinit const Mask512 r8eNegOdd = {{0, 0, 0, S, 0, 0, 0, S, 0, 0, 0, S, 0, 0, 0, S}};
constinit const Mask512 r8eNegEven = {{0, S, 0, 0, 0, S, 0, 0, 0, S, 0, 0, 0, S, 0, 0}};

}  // namespace quandra::amd64
