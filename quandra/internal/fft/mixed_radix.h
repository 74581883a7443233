// The mixed-radix engine: transforms of lengths whose prime factors are all
// in {2, 3, 5, 7, 11} by recursive decimation in time.
//
// A schedule splits n into an ordered list of radices (outermost first); the
// recursive step splits the input into radix-many strided sub-sequences and
// ping-pongs their results between the destination and one scratch buffer,
// so two buffers of n elements serve every depth. Stages with enough twiddle
// products use cached per-stage twiddle tables; the last level may be handed
// whole to a vector codelet of the registry (the leaf configuration).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/codelet_decl.h"
#include "quandra/internal/registry/registry.h"

namespace quandra::amd64 {
struct MixedRadixLevel;
}  // namespace quandra::amd64

namespace quandra::fft {

inline constexpr int kMixedRadixMaxStages = 64;
// Only lengths above this are offered to the leaf codelet tests.
inline constexpr int64_t kMixedRadixCodeletMinSize = 5;
// A stage table needs at least this many twiddle products (n - span).
inline constexpr int64_t kMixedRadixStageMinMuls = 64;
inline constexpr int64_t kMixedRadixStageAsmMinSpan = 4;

using RadixSchedule = std::array<int64_t, kMixedRadixMaxStages>;

// Fills radices and answers the number of entries used; 0 when n cannot be
// scheduled (n < 2, a prime factor above 11, or more than 64 stages).
int MixedRadixSchedule(int64_t n, RadixSchedule& radices, bool (*hasCodelet)(int64_t));
// Radix 8 pays when the trailing-zero count of n is at least 3 and not 4.
bool Radix8Profitable(int64_t n);

// The transform of src[0..n) into dst[0..n), n = len(src); twiddle is the
// plain forward table of at least n entries (only the first n are read);
// scratch holds at least n elements and overlaps neither dst nor src. dst and
// src either start at the same element (in place) or do not overlap. The
// inverse is scaled by 1/n. False (nothing written) for a short buffer or a
// length the engine does not serve.
template <class C>
bool MixedRadixTransform(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                         std::span<C> scratch, bool inverse);

// One length's transform resolved when its plan is built: the schedule, the
// leaf codelet with its twiddles, and each level's stage table, so that a
// call looks nothing up and takes no lock. It reads the CPU description at
// construction where the unresolved transform reads it per call; the two
// give the same results while that description stays the same. Immutable
// after construction; any number of calls may use it at once.
template <class C>
struct MixedRadixPlan {
  int64_t n = 0;
  RadixSchedule radices{};
  int stageCount = 0;
  // The last level's codelet (null: the last level runs in the engine), the
  // scratch it needs, and its twiddles by direction (forward, inverse).
  const registry::CodeletEntry<C>* leaf = nullptr;
  int64_t leafScratchLen = 0;
  std::array<std::span<const C>, 2> leafTwiddle;
  std::vector<C> gatheredLeafTwiddle;  // backs leafTwiddle when read strided
  // Per level and direction: the cached stage table, or null for a stage
  // that multiplies by the plan's table itself.
  std::array<std::array<const C*, kMixedRadixMaxStages>, 2> stageTables{};
  // Per level and direction: the plan's factors of a stage without a table
  // laid out row by row (factor r of column j at r·span + j) for its vector
  // form, or null where the stage reads the plan's table itself.
  std::array<std::array<const C*, kMixedRadixMaxStages>, 2> vectorStageFactors{};
  std::vector<std::vector<C>> factorTables;  // backs vectorStageFactors
  // Per level and direction, where the vector level takes them
  // (swappedTables): its stage table with every entry's parts exchanged,
  // which its stage reads in place of exchanging them; null: none.
  std::array<std::array<const C*, kMixedRadixMaxStages>, 2> swappedStageTables{};
  std::vector<std::vector<C>> swappedTables;  // backs swappedStageTables
  // The leaf's strided gather and scaling, the odd-radix and table stages
  // and the inverse's scaling on the vectors of the CPU's level (single
  // precision, AVX2 or AVX-512); null: the portable steps.
  const amd64::MixedRadixLevel* vectorLevel = nullptr;
  // Per level: its stage runs whole on vectorLevel (an odd-radix table
  // stage in whole vector steps, or a vector stage without a table), so
  // it folds in the inverse's scalings: the leaf children's rescaling as it
  // loads them and, at the top, the transform's 1/n as it stores.
  std::array<bool, kMixedRadixMaxStages> scalesInStage{};
  // Where the top level gathers every leaf's strided input at once (the
  // vector level's gatherLeaves): leaf b, reading src[b + i·count] for
  // i < leafLen with count = n/leafLen, goes to leafOffsets[b] in the
  // region its parent's step writes last. Empty: each parent of leaves
  // gathers its own children.
  std::vector<int64_t> leafOffsets;
  // The transform runs depth by depth: below the top every level's stage
  // runs whole on vectorLevel and the last level is gathered leaves
  // (leafOffsets) or radix-4 last levels, so the top step runs all the last
  // levels first, then each lower level's stages in one call (all its
  // instances; they are independent), then its own stage.
  bool byDepth = false;
  // Per level d: an instance's length and the stride of its samples in src
  // (n / length), so that a call divides by neither.
  std::array<int64_t, kMixedRadixMaxStages + 1> lengths{};
  std::array<int64_t, kMixedRadixMaxStages + 1> strides{};
  // For the parents of the last level, by the position of their region
  // (offset / their length): where their samples start in src.
  std::vector<int64_t> parentSources;
};

// The resolved transform of n for the plain forward table `twiddle` of n
// entries; null when the engine does not serve n. Allocates; call off the
// audio thread.
template <class C>
std::unique_ptr<MixedRadixPlan<C>> NewMixedRadixPlan(int64_t n, std::span<const C> twiddle);

// MixedRadixTransform by a resolved plan: the same results, with n =
// plan.n = len(src) and twiddle the table the plan was built for;
// leafScratch holds at least plan.leafScratchLen elements and overlaps
// nothing else. No allocation, no lock.
template <class C>
bool MixedRadixTransformPlanned(const MixedRadixPlan<C>& plan, std::span<C> dst, std::span<const C> src,
                                std::span<const C> twiddle, std::span<C> scratch, std::span<C> leafScratch,
                                bool inverse);

// The kernel-shaped entries.
QUANDRA_DECLARE_MEMBERS(QUANDRA_KERNEL, ForwardMixedRadix, InverseMixedRadix);

// Start-up: the plain configuration (no leaf codelets), then the leaf
// configuration over it. Both run before any plan exists.
void InstallMixedRadixPlain();
void InstallMixedRadixLeaves();

// Exposed for tests: whether a stage of this length and radix gets a table.
bool MixedRadixStageVectorizable(int64_t n, int64_t radix);

}  // namespace quandra::fft
