// A cache-oriented recursive transform for powers of two: the length is
// split by 4 (or 2) again and again until a sub-length has a registered
// codelet; the leaves run that codelet (or a radix-2 transform) and every
// level combines its sub-results with twiddle factors.
//
// The split is planned once (PlanDecomposition) together with one twiddle
// buffer laid out for the whole recursion (TwiddleFactorsRecursive): a
// pre-order walk of the fully expanded tree, so every node reads its factors
// from consecutive positions. A split node of length N holds its combine
// block first (entry r·SubSize + k = e^(−2πi·r·k/N)), then the blocks of its
// sub-transforms one after the other; a leaf holds the plain table of its
// length. That is n entries per level of the tree, the leaf level included.
//
// A transform allocates nothing: each node carves its sub-results, its
// gathered sub-input and its child's working space from the caller's scratch
// of ScratchSizeRecursive(root) elements. dst may be src. Single-precision
// combines form each complex product in double precision and round it once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/registry/registry.h"

namespace quandra::transform {

// One node of a decomposition; owned by its plan, read-only once built.
struct DecomposeStrategy {
  int64_t Size = 0;
  int64_t SplitFactor = 0;
  int64_t SubSize = 0;   // Size / SplitFactor
  int64_t NumSubs = 0;   // always SplitFactor
  bool UseCodelet = false;
  // The one description shared by every sub-transform of a split node; none for a leaf.
  std::unique_ptr<DecomposeStrategy> Recursive;
  // A power-of-two leaf's bit-reversal permutation, for its radix-2 fallback.
  std::vector<int64_t> LeafBitrev;

  // "Codelet" for a leaf, "Split-4" / "Split-2" for a split node.
  std::string String() const;
};

// The codelet sizes and cache budget that plan construction plans with.
inline constexpr int64_t recursiveCodeletSizes[] = {4, 8, 16, 32, 64, 128, 256, 512};
inline constexpr int64_t recursiveCacheBytes = 32768;

// The plan for length n over an ascending list of codelet sizes; none when n
// cannot be split (odd and not a leaf, or too short with an empty list).
// Lengths in the list, and lengths below its first entry, are leaves.
std::unique_ptr<DecomposeStrategy> PlanDecomposition(int64_t n, std::span<const int64_t> codeletSizes,
                                                     int64_t cacheSize);
std::unique_ptr<DecomposeStrategy> newLeafStrategy(int64_t n);

// The split score: min(10·radix, 200), +10000 when the sub-length has a
// codelet, +500 when its working set (16 bytes an element) fits the cache,
// +100 for radix 4, +50 for radix 8, −50·radix above 8.
int64_t scoreStrategy(int64_t radix, int64_t subSize, std::span<const int64_t> codeletSizes, int64_t cacheSize);
bool hasCodelet(int64_t size, std::span<const int64_t> codeletSizes);

// Working space of a transform over the node (0 for none).
int64_t ScratchSizeRecursive(const DecomposeStrategy* strategy);
// Length of the node's twiddle buffer.
int64_t estimateTwiddleSize(const DecomposeStrategy* strategy);

// The twiddle buffer of the whole tree (elements of the plan's precision).
template <class C>
std::vector<C> TwiddleFactorsRecursive(const DecomposeStrategy& root);
// cos(angle) + i·sin(angle) in double precision, rounded to the element type.
template <class C>
C makeComplexFromAngle(double angle);

// dst = DFT(src) of len(src) = root.Size elements. twiddle is the tree's
// buffer, scratch holds at least ScratchSizeRecursive(&root) elements; leaves
// take the registry's winner for their length on these features when it
// needs no prepared table. Short buffers, or a split node without a sub-plan,
// are broken contracts and fault.
template <class C>
void RecursiveForward(std::span<C> dst, std::span<const C> src, const DecomposeStrategy& strategy,
                      std::span<const C> twiddle, std::span<C> scratch, const registry::CodeletRegistry<C>& reg,
                      const cpu::Features& features);
// dst = IDFT(src), scaled by 1/n (1/m at the leaves, 1/radix at each level).
template <class C>
void RecursiveInverse(std::span<C> dst, std::span<const C> src, const DecomposeStrategy& strategy,
                      std::span<const C> twiddle, std::span<C> scratch, const registry::CodeletRegistry<C>& reg,
                      const cpu::Features& features);

// The leaf codelet for n: the registry's Lookup winner when it takes the plain
// table, else none (the next entry is not tried).
template <class C>
const registry::CodeletEntry<C>* leafCodelet(const registry::CodeletRegistry<C>& reg, int64_t n,
                                             const cpu::Features& features);

}  // namespace quandra::transform
