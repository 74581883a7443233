#include "quandra/internal/fft/bluestein.h"

#include <algorithm>
#include <cmath>

#include "internal/base/error.h"
#include "internal/base/format.h"
#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fft/elementwise.h"
#include "quandra/internal/fft/mixed_radix.h"
#include "quandra/internal/kernels/bluestein_radix2.h"
#include "quandra/internal/kernels/dit_radix2.h"

namespace quandra::fft {
namespace {

[[noreturn]] void MixedRadixRefused(int64_t m) {
  base::Panic(base::Sprintf(
      "quandra: mixed-radix engine rejected Bluestein sub-FFT size %d (planner/engine contract violation)", m));
}

template <class C>
void MustMixedRadix(std::span<C> dst, std::span<const C> src, std::span<const C> twiddles, std::span<C> scratch,
                    bool inverse) {
  if (!MixedRadixTransform<C>(dst, src, twiddles, scratch, inverse)) {
    MixedRadixRefused(static_cast<int64_t>(src.size()));
  }
}

template <class C>
void SubCall(CodeletFunc<C> kernel, std::span<const C> twiddle, std::span<C> dst, std::span<const C> src,
             std::span<C> scratch) {
  if (kernel == nullptr || !kernel(dst, src, twiddle, scratch)) {
    base::Panic(base::Sprintf(
        "quandra: bound Bluestein sub-FFT kernel rejected size %d (planner/kernel contract violation)",
        src.size()));
  }
}

}  // namespace

template <class C>
void BluesteinSubFFT<C>::forward(std::span<C> dst, std::span<const C> src, std::span<C> scratch) const {
  SubCall<C>(Forward, TwiddleForward, dst, src, scratch);
}
template <class C>
void BluesteinSubFFT<C>::inverse(std::span<C> dst, std::span<const C> src, std::span<C> scratch) const {
  SubCall<C>(Inverse, TwiddleInverse, dst, src, scratch);
}

bool RaderConvolutionWins(int64_t l) {
  if (l <= 0) return false;
  const int64_t p2 = l & -l;
  if (IsPowerOf2(l)) return true;
  if (math::IsHighlyComposite(l)) return l >= 96 && p2 >= 8;
  if (l >= 2048) return p2 >= 4;
  return p2 >= 16 && l / p2 <= 33;
}

bool RaderEligible(int64_t n) {
  if (n < 7) return false;
  const int64_t l = n - 1;
  if (!IsMixedRadixSmooth(l)) return false;
  if (!RaderConvolutionWins(l)) return false;
  return math::IsPrime(n);
}

template <class C>
void RaderFilterFFT(std::span<C> buf, std::span<const C> twiddle, std::span<C> scratch) {
  const auto l = static_cast<int64_t>(buf.size());
  if (IsPowerOf2(l)) {
    if (!kernels::ditForwardBitrev<C>(buf, buf, twiddle, scratch, {})) {
      base::Panic(base::Sprintf(
          "quandra: DIT driver rejected Rader filter FFT size %d (planner/engine contract violation)", l));
    }
    return;
  }
  if (!MixedRadixTransform<C>(buf, buf, twiddle, scratch, false)) {
    base::Panic(base::Sprintf(
        "quandra: mixed-radix engine rejected Rader filter FFT size %d (planner/engine contract violation)", l));
  }
}

template <class C>
RaderTables<C> ComputeRaderTables(int64_t p, std::span<C> scratch) {
  using T = Real<C>;
  const int64_t l = p - 1;
  if (l < 1) base::Panic(base::Sprintf("quandra: Rader tables need a prime, got %d", p));
  if (static_cast<int64_t>(scratch.size()) < l) {
    base::Panic(base::Sprintf("quandra: index out of range [%d] with length %d", scratch.size(), scratch.size()));
  }
  const int64_t g = math::PrimitiveRoot(p);
  RaderTables<C> t;
  t.permOut.resize(static_cast<size_t>(l));
  t.permIn.resize(static_cast<size_t>(l));
  t.permOut[0] = 1;
  for (int64_t i = 1; i < l; ++i) t.permOut[i] = MulMod(t.permOut[i - 1], g, p);
  t.permIn[0] = 1;
  for (int64_t q = 1; q < l; ++q) t.permIn[q] = t.permOut[l - q];
  t.filter.resize(static_cast<size_t>(l));
  t.filterInv.resize(static_cast<size_t>(l));
  const double invP = 1.0 / static_cast<double>(p);
  for (int64_t r = 0; r < l; ++r) {
    const double angle = (static_cast<double>(t.permOut[r]) * -6.283185307179586) * invP;
    const double c = std::cos(angle), s = std::sin(angle);
    t.filter[r] = C{static_cast<T>(c), static_cast<T>(s)};
    t.filterInv[r] = C{static_cast<T>(c), static_cast<T>(-s)};
  }
  t.twiddle = TwiddleFactors<C>(l);
  if (IsPowerOf2(l)) t.bitrev = BitReversal(l);
  const std::span<C> work = scratch.first(static_cast<size_t>(l));
  RaderFilterFFT<C>(t.filter, t.twiddle, work);
  RaderFilterFFT<C>(t.filterInv, t.twiddle, work);
  return t;
}

template <class C>
bool VerifyBluesteinSub(const BluesteinSubFFT<C>* sub, int64_t m, std::span<C> probe, std::span<C> scratch) {
  if (sub == nullptr || sub->Forward == nullptr || sub->Inverse == nullptr) return false;
  if (m < 0 || static_cast<int64_t>(probe.size()) < m || static_cast<int64_t>(scratch.size()) < m) return false;
  const std::span<C> p = probe.first(static_cast<size_t>(m));
  std::fill(p.begin(), p.end(), C{0, 0});
  if (!sub->Forward(p, p, sub->TwiddleForward, scratch)) return false;
  return sub->Inverse(p, p, sub->TwiddleInverse, scratch);
}

template <class C>
std::vector<C> ComputeBluesteinFilter(int64_t n, int64_t m, std::span<const C> chirp,
                                      std::span<const C> twiddles, std::span<C> scratch,
                                      const BluesteinSubFFT<C>* sub) {
  if (m < 1 || !IsPowerOf2(m)) {
    std::vector<C> b = kernels::BuildBluesteinSequence<C>(n, m, chirp);
    MustMixedRadix<C>(b, b, twiddles, scratch, false);
    return b;
  }
  if (sub == nullptr) return kernels::ComputeBluesteinFilter<C>(n, m, chirp, twiddles, scratch);
  std::vector<C> b = kernels::BuildBluesteinSequence<C>(n, m, chirp);
  sub->forward(b, b, scratch);
  return b;
}

template <class C>
void BluesteinConvolution(std::span<C> dst, std::span<const C> x, std::span<const C> filter,
                          std::span<const C> twiddles, std::span<C> scratch, std::span<const int64_t> bitrev,
                          const BluesteinSubFFT<C>* sub) {
  const size_t m = filter.size();
  if (dst.size() < m) base::Panic(base::Sprintf("quandra: index out of range [%d] with length %d", dst.size(), dst.size()));
  const std::span<C> out = dst.first(m);
  const std::span<const C> in = x.first(m);
  if (sub != nullptr) {
    sub->forward(out, in, scratch);
    ComplexMulArrayInPlace<C>(out, filter);
    sub->inverse(out, out, scratch);
    return;
  }
  if (IsPowerOf2(static_cast<int64_t>(m))) {
    kernels::BluesteinConvolution<C>(out, in, filter, twiddles, scratch, bitrev);
    return;
  }
  MustMixedRadix<C>(out, in, twiddles, scratch, false);
  ComplexMulArrayInPlace<C>(out, filter);
  MustMixedRadix<C>(out, out, twiddles, scratch, true);
}

#define QUANDRA_BLUESTEIN_INSTANTIATE(C)                                                                    \
  template struct BluesteinSubFFT<C>;                                                                      \
  template RaderTables<C> ComputeRaderTables<C>(int64_t, std::span<C>);                                    \
  template void RaderFilterFFT<C>(std::span<C>, std::span<const C>, std::span<C>);                         \
  template bool VerifyBluesteinSub<C>(const BluesteinSubFFT<C>*, int64_t, std::span<C>, std::span<C>);     \
  template std::vector<C> ComputeBluesteinFilter<C>(int64_t, int64_t, std::span<const C>,                  \
                                                    std::span<const C>, std::span<C>,                      \
                                                    const BluesteinSubFFT<C>*);                            \
  template void BluesteinConvolution<C>(std::span<C>, std::span<const C>, std::span<const C>,              \
                                        std::span<const C>, std::span<C>, std::span<const int64_t>,        \
                                        const BluesteinSubFFT<C>*);

QUANDRA_BLUESTEIN_INSTANTIATE(Complex64)
QUANDRA_BLUESTEIN_INSTANTIATE(Complex128)

}  // namespace quandra::fft
