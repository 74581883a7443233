// A self-sorting (Stockham) transform for powers of two of the form 4^k and
// 2·4^k: radix-4 decimation-in-frequency stages that read their twiddles
// from a per-plan table packed stage by stage, after one leading radix-2
// stage when the length is twice a power of four. The output comes out in
// natural order; no permutation pass runs.
//
// Packed table: the block of stage s serves sub-transforms of length
// L = 4^(s+1) and holds, column by column (j < L/4), the three factors
// w^j, w^2j, w^3j of w = e^(−2πi/L), taken from the plan's full forward
// table. The same table serves both directions (the inverse conjugates while
// reading).
//
// A transform works between dst and the caller's scratch of n elements, reads
// src only in its first stage and allocates nothing. Products are formed in
// the element's own precision.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::transform {

template <class C>
struct PackedTwiddles {
  int64_t Radix = 0;                  // the transform accepts only 4
  std::vector<int64_t> StageOffsets;  // stage s begins at Values[StageOffsets[s]]
  std::vector<C> Values;
};

// The smallest length that takes the packed path, per instruction-set tier
// (rows) and precision (single, double); packedOff means never.
inline constexpr int64_t packedOff = std::numeric_limits<int64_t>::max();
inline constexpr int tierGeneric = 0, tierSSE = 1, tierAVX2 = 2, tierAVX512 = 3, tierNEON = 4;
inline constexpr int packedTierCount = 5;
inline constexpr int64_t packedStockhamMinSize[packedTierCount][2] = {
    {4, 4},
    {packedOff, packedOff},
    {1048576, 131072},
    {packedOff, packedOff},
    {packedOff, packedOff},
};

// Process-wide override, read at each plan construction: 0 uses the table,
// 1 always packed, 2 never; other values behave as 0.
inline constexpr uint32_t PackedOverrideDefault = 0, PackedOverrideForceOn = 1, PackedOverrideForceOff = 2;
uint32_t PackedStockhamOverride();
// Nothing in the product sets it; tests and diagnostics may.
void SetPackedStockhamOverride(uint32_t value);

// ForceGeneric 0, else AVX-512 3, AVX2 2, NEON 4, SSE2 1, else 0.
int packedTierFor(const cpu::Features& features);
// Whether a Stockham plan of n elements (wide: double precision) without a
// codelet takes the packed path on these features.
bool PackedStockhamEnabled(int64_t n, bool wide, const cpu::Features& features);

// Stage and value counts of the table for n and radix; false when none fits
// (n < 1, radix < 2 or not a power of two, n < radix).
bool PackedTwiddleLen(int64_t n, int64_t radix, int64_t& stages, int64_t& values);

// The table for n from the plan's full forward twiddle table; none for the
// inputs PackedTwiddleLen refuses or a table shorter than n.
template <class C>
std::optional<PackedTwiddles<C>> ComputePackedTwiddles(int64_t n, int64_t radix, std::span<const C> twiddle);

// The stage whose sub-transform length is size: 4 → 0, 16 → 1, 64 → 2, ...
int packedStageIndex(int64_t size);

// n = len(src). True: dst[0..n) holds the transform (the inverse scaled by
// 1/n). False, with dst untouched: dst, twiddle or scratch shorter than n, no
// table or one not of radix 4, or n not a power of two. n = 0 answers true.
// packed must be the table ComputePackedTwiddles built for this n. dst may
// be src (recognised by its first element).
template <class C>
bool ForwardStockhamPacked(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                           std::span<C> scratch, const PackedTwiddles<C>* packed);
template <class C>
bool InverseStockhamPacked(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                           std::span<C> scratch, const PackedTwiddles<C>* packed);

}  // namespace quandra::transform
