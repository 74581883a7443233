// Transforms through a cyclic convolution: Bluestein's chirp-z method for any
// length, Rader's method for primes whose predecessor is smooth enough that
// its convolution beats Bluestein's padded one.
//
// Tables, filters and bound sub-transforms are built once per plan and only
// read afterwards, so concurrent transforms of one plan share them; each
// transform brings its own scratch.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::fft {

// A power-of-two sub-transform bound to the registry's codelet pair of one
// size m, with the twiddle tables those codelets expect.
template <class C>
struct BluesteinSubFFT {
  CodeletFunc<C> Forward = nullptr;
  CodeletFunc<C> Inverse = nullptr;
  std::span<const C> TwiddleForward;
  std::span<const C> TwiddleInverse;

  // Fault when the bound codelet declines: the plan verified it accepts m.
  void forward(std::span<C> dst, std::span<const C> src, std::span<C> scratch) const;
  void inverse(std::span<C> dst, std::span<const C> src, std::span<C> scratch) const;
};

// Whether the prime n takes Rader's method (false for every non-prime).
bool RaderEligible(int64_t n);
// Whether Rader's convolution of length l beats Bluestein's.
bool RaderConvolutionWins(int64_t l);

template <class C>
struct RaderTables {
  std::vector<int64_t> permIn;   // g^(-q) mod p
  std::vector<int64_t> permOut;  // g^r mod p
  std::vector<C> filter;         // DFT of e^(-2πi·permOut[r]/p)
  std::vector<C> filterInv;      // DFT of the conjugate sequence
  std::vector<C> twiddle;        // plain forward table of p - 1 entries
  std::vector<int64_t> bitrev;   // bit reversal of p - 1 when a power of two, else empty
};

// scratch holds at least p - 1 elements.
template <class C>
RaderTables<C> ComputeRaderTables(int64_t p, std::span<C> scratch);

// In-place unscaled forward DFT of buf, for the Rader filters.
template <class C>
void RaderFilterFFT(std::span<C> buf, std::span<const C> twiddle, std::span<C> scratch);

// Whether both bound codelets accept length m in place with this scratch
// (probe is zeroed and transformed; the results are not compared).
template <class C>
bool VerifyBluesteinSub(const BluesteinSubFFT<C>* sub, int64_t m, std::span<C> probe, std::span<C> scratch);

// The unscaled forward DFT of length m of the Bluestein sequence; sub may be null.
template <class C>
std::vector<C> ComputeBluesteinFilter(int64_t n, int64_t m, std::span<const C> chirp,
                                      std::span<const C> twiddles, std::span<C> scratch,
                                      const BluesteinSubFFT<C>* sub);

// dst[0..m) = IDFT_m(DFT_m(x)·filter), m = len(filter): the cyclic
// convolution of x with the sequence whose DFT is filter. dst may be x.
template <class C>
void BluesteinConvolution(std::span<C> dst, std::span<const C> x, std::span<const C> filter,
                          std::span<const C> twiddles, std::span<C> scratch, std::span<const int64_t> bitrev,
                          const BluesteinSubFFT<C>* sub);

}  // namespace quandra::fft
