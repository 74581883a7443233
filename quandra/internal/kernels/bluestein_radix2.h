// The radix-2 road of Bluestein's algorithm: the chirp, the convolution
// sequence, its spectrum (the filter) and the circular convolution through
// power-of-two transforms. Sub-transforms of up to bluesteinSubFFTDispatchMax
// points run on the DIT size dispatch (its fixed-size codelets); larger ones,
// or when the dispatch declines, on the radix-2 transform with the caller's
// permutation table.
//
// n is the transform length, m the padded power-of-two length (m >= 2n - 1),
// chosen by plan construction. The callers guarantee spans of at least m
// elements and a chirp of at least n; a sub-transform that still refuses is a
// broken contract and raises a fault.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels {

inline constexpr std::int64_t bluesteinSubFFTDispatchMax = 4096;

// chirp[k] = (cos θ, sin θ), θ = -π·k²/n, computed in double precision from
// k² mod 2n (single precision: from k² itself, see the definition).
template <class C>
std::vector<C> ComputeChirpSequence(std::int64_t n);

// b[0] = conj(chirp[0]); b[k] = b[m - k] = conj(chirp[k]) for 0 < k < n; zero
// elsewhere.
template <class C>
std::vector<C> BuildBluesteinSequence(std::int64_t n, std::int64_t m, std::span<const C> chirp);

// The forward DFT of BuildBluesteinSequence(n, m, chirp); twiddles is the
// forward table of m entries, scratch holds at least m elements.
template <class C>
std::vector<C> ComputeBluesteinFilter(std::int64_t n, std::int64_t m, std::span<const C> chirp,
                                      std::span<const C> twiddles, std::span<C> scratch);

// Forward (unscaled) and inverse (times 1/m) sub-transforms of m = src.size().
template <class C>
void bluesteinSubForward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                         std::span<C> scratch, std::span<const std::int64_t> bitrev);
template <class C>
void bluesteinSubInverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                         std::span<C> scratch, std::span<const std::int64_t> bitrev);

// dst = x circularly convolved with the sequence whose spectrum is filter
// (all of length m = x.size()); dst may be x.
template <class C>
void BluesteinConvolution(std::span<C> dst, std::span<const C> x, std::span<const C> filter,
                          std::span<const C> twiddles, std::span<C> scratch, std::span<const std::int64_t> bitrev);

}  // namespace quandra::kernels
