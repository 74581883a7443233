#include "quandra/internal/kernels/bluestein_radix2.h"

#include <cmath>
#include <cstddef>

#include "internal/base/format.h"
#include "quandra/internal/kernels/codelet_arith.h"
#include "quandra/internal/kernels/dit_dispatch.h"
#include "quandra/internal/kernels/dit_radix2.h"

namespace quandra::kernels {
namespace {

template <class C>
CodeletFunc<C> Dispatcher(bool inverse) {
  if constexpr (std::is_same_v<C, Complex64>) {
    return inverse ? InverseDITComplex64 : ForwardDITComplex64;
  } else {
    return inverse ? InverseDITComplex128 : ForwardDITComplex128;
  }
}

template <class C>
void subTransform(bool inverse, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                  std::span<C> scratch, std::span<const std::int64_t> bitrev) {
  const auto m = static_cast<std::int64_t>(src.size());
  if (m <= bluesteinSubFFTDispatchMax && Dispatcher<C>(inverse)(dst, src, twiddle, scratch)) return;
  const bool ok = inverse ? ditInverseBitrev<C>(dst, src, twiddle, scratch, bitrev)
                          : ditForwardBitrev<C>(dst, src, twiddle, scratch, bitrev);
  // Multiplying by the filter after a refused transform would report a
  // wrong convolution as done.
  if (!ok) base::Panicf("quandra: radix-2 Bluestein sub-FFT rejected size %d (planner/engine contract violation)", m);
}

}  // namespace

// θ(k) = -π·k²/n repeats when k² grows by 2n. Taken from k² itself the
// angle reaches n·π and its rounding error grows with n; taken from the
// residue r = k² mod 2n, moved into (-n, n] so that |θ| <= π, it is as exact
// as a twiddle's. The residue runs exactly in integers, (k+1)² = k² + 2k + 1,
// and no sum exceeds 4n, far inside 64 bits for every length a plan accepts.
//
// Single precision keeps the angle from k² itself, and so its results bit for
// bit: that angle's error (about n·eps of a double) stays below half a
// float's ulp up to some 10^7 points, and the residue's angle would only move
// some entries by one ulp.
template <class C>
std::vector<C> ComputeChirpSequence(std::int64_t n) {
  std::vector<C> chirp(n > 0 ? static_cast<std::size_t>(n) : 0);
  const double pi = 3.141592653589793;
  const auto period = 2 * static_cast<std::uint64_t>(n);
  std::uint64_t r = 0;
  for (std::size_t k = 0; k < chirp.size(); ++k) {
    double theta;
    if constexpr (std::is_same_v<C, Complex64>) {
      // k·k wraps as an unsigned 64-bit product instead of overflowing.
      const auto kk = static_cast<std::int64_t>(static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(k));
      theta = static_cast<double>(kk) * -pi * (1.0 / static_cast<double>(n));
    } else {
      const double signedR =
          r > static_cast<std::uint64_t>(n) ? -static_cast<double>(period - r) : static_cast<double>(r);
      theta = (signedR * -pi) / static_cast<double>(n);
    }
    chirp[k] = {static_cast<Real<C>>(std::cos(theta)), static_cast<Real<C>>(std::sin(theta))};
    r += 2 * static_cast<std::uint64_t>(k) + 1;
    if (r >= period) r -= period;
  }
  return chirp;
}

template <class C>
std::vector<C> BuildBluesteinSequence(std::int64_t n, std::int64_t m, std::span<const C> chirp) {
  std::vector<C> b(static_cast<std::size_t>(m), C{0, 0});
  b[0] = arith::conj(chirp[0]);
  for (std::int64_t k = 1; k < n; ++k) {
    const C c = arith::conj(chirp[static_cast<std::size_t>(k)]);
    b[static_cast<std::size_t>(k)] = c;
    b[static_cast<std::size_t>(m - k)] = c;
  }
  return b;
}

template <class C>
std::vector<C> ComputeBluesteinFilter(std::int64_t n, std::int64_t m, std::span<const C> chirp,
                                      std::span<const C> twiddles, std::span<C> scratch) {
  std::vector<C> b = BuildBluesteinSequence<C>(n, m, chirp);
  bluesteinSubForward<C>(b, b, twiddles, scratch, {});
  return b;
}

template <class C>
void bluesteinSubForward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                         std::span<const std::int64_t> bitrev) {
  subTransform<C>(false, dst, src, twiddle, scratch, bitrev);
}

template <class C>
void bluesteinSubInverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                         std::span<const std::int64_t> bitrev) {
  subTransform<C>(true, dst, src, twiddle, scratch, bitrev);
}

template <class C>
void BluesteinConvolution(std::span<C> dst, std::span<const C> x, std::span<const C> filter,
                          std::span<const C> twiddles, std::span<C> scratch, std::span<const std::int64_t> bitrev) {
  const std::size_t m = x.size();
  bluesteinSubForward<C>(dst.first(m), x, twiddles, scratch, bitrev);
  for (std::size_t i = 0; i < m; ++i) dst[i] = arith::mul(dst[i], filter[i]);
  bluesteinSubInverse<C>(dst.first(m), dst.first(m), twiddles, scratch, bitrev);
}

#define QUANDRA_INSTANTIATE(C)                                                                                   \
  template std::vector<C> ComputeChirpSequence<C>(std::int64_t);                                                 \
  template std::vector<C> BuildBluesteinSequence<C>(std::int64_t, std::int64_t, std::span<const C>);             \
  template std::vector<C> ComputeBluesteinFilter<C>(std::int64_t, std::int64_t, std::span<const C>,              \
                                                    std::span<const C>, std::span<C>);                           \
  template void bluesteinSubForward<C>(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>,        \
                                       std::span<const std::int64_t>);                                          \
  template void bluesteinSubInverse<C>(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>,        \
                                       std::span<const std::int64_t>);                                          \
  template void BluesteinConvolution<C>(std::span<C>, std::span<const C>, std::span<const C>, std::span<const C>, \
                                        std::span<C>, std::span<const std::int64_t>);
QUANDRA_INSTANTIATE(Complex64)
QUANDRA_INSTANTIATE(Complex128)
#undef QUANDRA_INSTANTIATE

}  // namespace quandra::kernels
