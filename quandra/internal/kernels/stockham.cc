/*
 * Runs a power-of-two FFT as log2(n) radix-2 passes that alternate between two buffers, so the
 * output needs no reordering pass. One template serves both directions and both element types, and
 * the entry points differ only in direction and in how the inverse applies 1/n. If the last pass
 * ends outside dst, one copy brings the result home.
 */
#include "quandra/internal/kernels/stockham.h"

#include <algorithm>

#include "quandra/internal/kernels/same_buffer.h"
#include "quandra/internal/math/complex.h"
#include "quandra/internal/math/math.h"

namespace quandra::kernels {
namespace {

// ScaleMode: how the inverse applies 1/n (per part, or as a complex product).
enum class Scaling { None, PerPart, Complex };

template <class C, bool Inverse>
bool Stockham(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
              Scaling scaling) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  if (const auto first = FirstAnswer(dst, src, twiddle, scratch)) return *first;
  const size_t n = src.size();
  // Tested before the first write, so a refused length leaves dst as it was.
  if (!math::IsPowerOf2(static_cast<int64_t>(n))) return false;
  const size_t halfN = n / 2;
  // If dst starts at src, the first pass goes to scratch, so that no pass reads and writes the
  // same buffer.
  const bool same = SameStart(dst, src);
  const C* in = src.data();
  C* out = same ? scratch.data() : dst.data();
  const int stages = math::Log2(n);
  for (int s = 0; s < stages; ++s) {
    // Pass s holds n / m blocks of length m. For n = 8 and s = 1, m is 4 and step is 2, so the
    // twiddles read are entries 0 and 2.
    const size_t m = n >> s, half = m / 2, step = n / m;
    for (size_t k = 0; k < n / m; ++k) {
      const size_t base = k * m, outBase = k * half;
      for (size_t j = 0; j < half; ++j) {
        C a = in[base + j], b = in[base + j + half];
        C tw = twiddle[j * step];
        if constexpr (Inverse) tw = math::Conj(tw);
        // Sums fill the lower half of out and differences the upper. For n = 8, s = 1, k = 1,
        // inputs 4..7 give sums at 2, 3 and differences at 6, 7.
        out[outBase + j] = math::Add(a, b);
        out[halfN + outBase + j] = math::Mul(math::Sub(a, b), tw);
      }
    }
    in = out;
    out = out == dst.data() ? scratch.data() : dst.data();
  }
  // With separate buffers, n = 8 ends in dst after three passes; in place it ends in scratch. For
  // n = 1 no pass runs and in is still src.
  if (in != dst.data()) std::copy_n(in, n, dst.data());
  if constexpr (Inverse) {
    const auto inv = static_cast<Real<C>>(1.0 / static_cast<double>(n));
    if (scaling == Scaling::PerPart) {
      for (size_t i = 0; i < n; ++i) dst[i] = math::Scale(dst[i], inv);
    } else if (scaling == Scaling::Complex) {
      // The products with 0 can change a zero's sign or make NaN from an infinity, so this is not
      // bit for bit the same as Scale.
      for (size_t i = 0; i < n; ++i) dst[i] = math::Mul(dst[i], C{inv, 0});
    }
  }
  return true;
}

}  // namespace

template <class C>
bool stockhamForward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return Stockham<C, false>(dst, src, twiddle, scratch, Scaling::None);
}
template <class C>
bool stockhamInverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return Stockham<C, true>(dst, src, twiddle, scratch, Scaling::Complex);
}

template bool stockhamForward<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                         std::span<const Complex64>, std::span<Complex64>);
template bool stockhamForward<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                          std::span<const Complex128>, std::span<Complex128>);
template bool stockhamInverse<Complex64>(std::span<Complex64>, std::span<const Complex64>,
                                         std::span<const Complex64>, std::span<Complex64>);
template bool stockhamInverse<Complex128>(std::span<Complex128>, std::span<const Complex128>,
                                          std::span<const Complex128>, std::span<Complex128>);

QUANDRA_DEFINE_MEMBERS(QUANDRA_KERNEL, forwardStockham, inverseStockham,
                       (Stockham<C, kInverse>(dst, src, twiddle, scratch, kInverse ? Scaling::PerPart : Scaling::None)))

}  // namespace quandra::kernels
