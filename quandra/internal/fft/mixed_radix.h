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
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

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

// The kernel-shaped entries.
bool ForwardMixedRadixComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                std::span<const Complex64> twiddle, std::span<Complex64> scratch);
bool InverseMixedRadixComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                std::span<const Complex64> twiddle, std::span<Complex64> scratch);
bool ForwardMixedRadixComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                                 std::span<const Complex128> twiddle, std::span<Complex128> scratch);
bool InverseMixedRadixComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                                 std::span<const Complex128> twiddle, std::span<Complex128> scratch);

// Start-up: the plain configuration (no leaf codelets), then the leaf
// configuration over it. Both run before any plan exists.
void InstallMixedRadixPlain();
void InstallMixedRadixLeaves();

// Exposed for tests: whether a stage of this length and radix gets a table.
bool MixedRadixStageVectorizable(int64_t n, int64_t radix);

}  // namespace quandra::fft
