// The words in which every transform kernel is described: the instruction
// set it needs (SIMDLevel), its kind (KernelType), its algorithm family
// (KernelStrategy) and the prepared-twiddle hooks of a codelet entry. The
// kernel calling contract itself, CodeletFunc, is in fftypes.h.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/fftypes/strategies.h"

namespace quandra::registry {

// Instruction-set level of a kernel, in the order the registry ranks them.
enum class SIMDLevel : uint8_t {
  None = 0,
  SSE2 = 1,
  SSE3 = 2,
  AVX2 = 3,
  AVX512 = 4,
  NEON = 5,
};
inline constexpr SIMDLevel SIMDNone = SIMDLevel::None;
inline constexpr SIMDLevel SIMDSSE2 = SIMDLevel::SSE2;
inline constexpr SIMDLevel SIMDSSE3 = SIMDLevel::SSE3;
inline constexpr SIMDLevel SIMDAVX2 = SIMDLevel::AVX2;
inline constexpr SIMDLevel SIMDAVX512 = SIMDLevel::AVX512;
inline constexpr SIMDLevel SIMDNEON = SIMDLevel::NEON;

// "generic", "sse2", "sse3", "avx2", "avx512", "neon"; "unknown" otherwise.
const char* String(SIMDLevel level);

// Kind of a registered codelet (recorded, never consulted).
enum class KernelType : int {
  Core = 0,
  DIT = 1,
};
inline constexpr KernelType KernelTypeCore = KernelType::Core;
inline constexpr KernelType KernelTypeDIT = KernelType::DIT;

// "core", "dit"; "unknown" otherwise.
const char* String(KernelType type);

// Algorithm family of a transform. The value 4 is unused and has no name.
enum class KernelStrategy : uint32_t { QUANDRA_KERNEL_STRATEGIES(QUANDRA_KERNEL_STRATEGY_MEMBER) };
// Each member as a constant of its own, KernelAuto ... KernelMixedRadix; an
// inline namespace, so that a file may spell them unqualified with
// using namespace registry::strategies.
inline namespace strategies {
#define QUANDRA_KERNEL_STRATEGY_CONSTANT(member, value) \
  inline constexpr KernelStrategy Kernel##member = KernelStrategy::member;
QUANDRA_KERNEL_STRATEGIES(QUANDRA_KERNEL_STRATEGY_CONSTANT)
#undef QUANDRA_KERNEL_STRATEGY_CONSTANT
}  // namespace strategies

// Number of elements of a codelet's prepared twiddle table for length n;
// 0 or less: the codelet takes the plain table.
using TwiddleSizeFunc = int (*)(int n);

// Fills dst (at least TwiddleSizeFunc(n) elements) with the prepared table of
// length n for one direction.
template <class C>
using PrepareTwiddleFunc = void (*)(int n, bool inverse, std::span<C> dst);

}  // namespace quandra::registry
