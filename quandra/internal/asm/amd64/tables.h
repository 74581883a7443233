// Constant tables shared by the vector kernels: the input permutations of
// the fixed-size codelets, the exact 1/n scaling constants, lane sign masks
// and a few butterfly constants.
//
// Everything here is constant-initialised data: it exists before the first
// kernel call, runs no code at load and is never written. A permutation
// table holds n signed 64-bit entries, entry i being the source index placed
// at position i of the kernel's work array (work[i] = src[table[i]]).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quandra::amd64 {

// The three permutation rules, usable at compile time.
constexpr int64_t ReverseBits(int64_t i, int bits) {
  int64_t r = 0;
  for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
  return r;
}
constexpr int64_t ReverseBase4(int64_t i, int digits) {
  int64_t r = 0;
  for (int d = 0; d < digits; ++d) {
    r = (r << 2) | (i & 3);
    i >>= 2;
  }
  return r;
}
constexpr int Log2(size_t n) {
  int k = 0;
  while ((size_t{1} << k) < n) ++k;
  return k;
}
template <size_t N>
constexpr std::array<int64_t, N> BitReversal() {
  std::array<int64_t, N> t{};
  for (size_t i = 0; i < N; ++i) t[i] = ReverseBits(static_cast<int64_t>(i), Log2(N));
  return t;
}
template <size_t N>
constexpr std::array<int64_t, N> Base4Reversal() {
  std::array<int64_t, N> t{};
  for (size_t i = 0; i < N; ++i) t[i] = ReverseBase4(static_cast<int64_t>(i), Log2(N) / 2);
  return t;
}
// Even source elements to the first half, odd ones to the second, each half
// in base-4 digit-reversed order.
template <size_t N>
constexpr std::array<int64_t, N> SplitBase4Reversal() {
  std::array<int64_t, N> t{};
  const int64_t half = N / 2;
  for (size_t i = 0; i < N; ++i) {
    const int64_t k = static_cast<int64_t>(i);
    t[i] = k / half + 2 * ReverseBase4(k % half, Log2(N / 2) / 2);
  }
  return t;
}

extern const std::array<int64_t, 16> bitrevSSE2Size16Radix4;
extern const std::array<int64_t, 32> bitrevSSE2Size32Radix2;
extern const std::array<int64_t, 32> bitrevSSE2Size32Radix4Then2;
extern const std::array<int64_t, 64> bitrevSSE2Size64Radix2;
extern const std::array<int64_t, 64> bitrevSSE2Size64Radix4;
extern const std::array<int64_t, 64> bitrev64_r4;
extern const std::array<int64_t, 64> bitrev64_r4_c128;
extern const std::array<int64_t, 128> bitrevSSE2Size128Radix2;
extern const std::array<int64_t, 128> bitrevSSE2Size128Radix4Then2;
extern const std::array<int64_t, 128> bitrev128_mixed;
extern const std::array<int64_t, 256> bitrevSSE2Size256Radix4;
extern const std::array<int64_t, 256> bitrev256_r4;
extern const std::array<int64_t, 256> bitrev256_r2;
extern const std::array<int64_t, 512> bitrevSSE2Size512Radix2;
extern const std::array<int64_t, 512> bitrev512_r2;
extern const std::array<int64_t, 512> bitrevSSE2Size512Radix4Then2;
extern const std::array<int64_t, 512> bitrev512_m24;
extern const std::array<int64_t, 1024> bitrevSSE2Size1024Radix4;
extern const std::array<int64_t, 2048> bitrevSSE2Size2048Radix4Then2;
extern const std::array<int64_t, 2048> bitrev2048_m24;
extern const std::array<int64_t, 4096> bitrev4096_r4;
extern const std::array<int64_t, 8192> bitrev8192_m24;
extern const std::array<int64_t, 16384> bitrev16384_r4;

// Exact inverse-scaling constants 1/n = 2^-k.
inline constexpr float one32 = 1.0f, quarter32 = 0x1p-2f, eighth32 = 0x1p-3f, sixteenth32 = 0x1p-4f,
                       thirtySecond32 = 0x1p-5f, sixtyFourth32 = 0x1p-6f, oneTwentyEighth32 = 0x1p-7f,
                       twoFiftySixth32 = 0x1p-8f, fiveHundredTwelfth32 = 0x1p-9f, oneThousandTwentyFourth32 = 0x1p-10f,
                       twoThousandFortyEighth32 = 0x1p-11f, oneFourThousandNinetySixth32 = 0x1p-12f,
                       eightThousandOneHundredThirtySecond32 = 0x1p-13f,
                       oneSixteenThousandThreeHundredEightyFourth32 = 0x1p-14f,
                       oneThirtyTwoThousandSevenHundredSixtyEighth32 = 0x1p-15f;
inline constexpr double one64 = 1.0, quarter64 = 0x1p-2, eighth64 = 0x1p-3, sixteenth64 = 0x1p-4,
                        thirtySecond64 = 0x1p-5, sixtyFourth64 = 0x1p-6, oneTwentyEighth64 = 0x1p-7,
                        twoFiftySixth64 = 0x1p-8, fiveHundredTwelfth64 = 0x1p-9, oneThousandTwentyFourth64 = 0x1p-10,
                        twoThousandFortyEighth64 = 0x1p-11, oneFourThousandNinetySixth64 = 0x1p-12,
                        eightThousandOneHundredThirtySecond64 = 0x1p-13,
                        oneSixteenThousandThreeHundredEightyFourth64 = 0x1p-14,
                        oneThirtyTwoThousandSevenHundredSixtyEighth64 = 0x1p-15;

// Sign masks: the sign bit set in the named lanes (lane 0 at the lowest
// address), aligned to their width.
inline constexpr uint32_t signbit32 = 0x80000000u;
inline constexpr uint64_t signbit64 = 0x8000000000000000ull;
struct alignas(16) Mask128 {
  uint32_t lanes[4];
};
struct alignas(32) Mask256 {
  uint32_t lanes[8];
};
struct alignas(64) Mask512 {
  uint32_t lanes[16];
};
extern const Mask128 maskNegLoPS, maskNegHiPS, sse3NegImagMask, maskNegLoPD, maskNegHiPD;
extern const Mask256 r4NegOdd, r8NegOdd, r4NegEven, r8NegEven, conjMask384;
extern const Mask256 r4dNegOdd, r8dNegOdd, r4dNegEven, r8dNegEven, conjMask384f64;
extern const Mask512 r8zNegOdd, r8zNegEven, r8eNegOdd, r8eNegEven;

inline constexpr float r8Root2f32 = 0.70710677f, r8zRoot2f32 = 0.70710677f;
inline constexpr double r8Root2f64 = 0.7071067811865476, r8eRoot2f64 = 0.7071067811865476;
inline constexpr float r3Half384 = -0.5f, r3Sqrt3Half384 = 0.8660254f;

}  // namespace quandra::amd64
