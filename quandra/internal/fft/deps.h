// What the engine reads of the library's foundation, in one place.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::fft {

struct ScaleFeatures {
  bool forceGeneric = false;
  bool avx2 = false;
  bool sse2 = false;
};

inline ScaleFeatures CurrentScaleFeatures() { return {}; }
inline bool HasAVX2() { return false; }
inline bool HasAVX2AndFMA() { return false; }
inline bool VectorMulAllowed() { return HasAVX2AndFMA(); }

template <class C>
std::vector<C> TwiddleFactors(int64_t n) {
  std::vector<C> t(n > 0 ? static_cast<size_t>(n) : 0);
  for (int64_t k = 0; k < n; ++k) {
    const double angle = (static_cast<double>(k) * -6.283185307179586) / static_cast<double>(n);
    t[static_cast<size_t>(k)] = C{static_cast<Real<C>>(std::cos(angle)), static_cast<Real<C>>(std::sin(angle))};
  }
  return t;
}

inline std::vector<int64_t> BitReversal(int64_t n) {
  std::vector<int64_t> p(n > 0 ? static_cast<size_t>(n) : 0);
  int bits = 0;
  while ((int64_t{1} << (bits + 1)) <= n) ++bits;
  for (int64_t i = 0; i < n; ++i) {
    int64_t r = 0;
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    p[static_cast<size_t>(i)] = r | (i >> bits << bits);
  }
  return p;
}

}  // namespace quandra::fft

namespace quandra::fft {

inline bool IsSmoothOver(int64_t n, std::initializer_list<int64_t> primes) {
  if (n < 1) return false;
  for (int64_t p : primes) {
    while (n % p == 0) n /= p;
  }
  return n == 1;
}
inline bool IsMixedRadixSmooth(int64_t n) { return IsSmoothOver(n, {2, 3, 5, 7, 11}); }
inline bool IsHighlyComposite(int64_t n) { return IsSmoothOver(n, {2, 3, 5}); }
inline bool IsPowerOf2(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

__extension__ typedef unsigned __int128 Uint128;

inline int64_t MulMod(int64_t a, int64_t b, int64_t m) {
  a %= m;
  b %= m;
  if (a < 0) a += m;
  if (b < 0) b += m;
  return static_cast<int64_t>(static_cast<Uint128>(a) * static_cast<Uint128>(b) % static_cast<Uint128>(m));
}
inline int64_t PowMod(int64_t b, int64_t e, int64_t m) {
  int64_t r = 1 % m;
  b %= m;
  while (e > 0) {
    if (e & 1) r = MulMod(r, b, m);
    b = MulMod(b, b, m);
    e >>= 1;
  }
  return r;
}
inline bool IsPrime(int64_t n) {
  if (n < 2) return false;
  for (int64_t p = 2; p * p <= n; ++p) {
    if (n % p == 0) return false;
  }
  return true;
}
inline int64_t PrimitiveRoot(int64_t p) {
  std::vector<int64_t> factors;
  int64_t m = p - 1;
  for (int64_t f = 2; f * f <= m; ++f) {
    if (m % f == 0) {
      factors.push_back(f);
      while (m % f == 0) m /= f;
    }
  }
  if (m > 1) factors.push_back(m);
  for (int64_t g = 2; g < p; ++g) {
    bool ok = true;
    for (int64_t f : factors) {
      if (PowMod(g, (p - 1) / f, p) == 1) {
        ok = false;
        break;
      }
    }
    if (ok) return g;
  }
  return 0;
}

}  // namespace quandra::fft

#include "quandra/internal/fft/mixed_radix.h"

namespace quandra::fft {

// The radix-2 path of the power-of-two convolutions.
template <class C>
bool Radix2Forward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return MixedRadixTransform<C>(dst, src, twiddle, scratch, false);
}
template <class C>
bool Radix2Inverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return MixedRadixTransform<C>(dst, src, twiddle, scratch, true);
}

}  // namespace quandra::fft

namespace quandra::fft {

struct Features {
  bool HasSSE2 = false;
  bool HasSSE3 = false;
  bool HasAVX2 = false;
  bool HasFMA = false;
  bool HasAVX512 = false;
  bool ForceGeneric = false;
};

enum KernelStrategy : int32_t {
  KernelAuto = 0,
  KernelDIT = 1,
  KernelStockham = 2,
  KernelSixStep = 3,
  KernelBluestein = 5,
  KernelRecursive = 6,
  KernelSplitRadix = 7,
  KernelFourStep = 8,
  KernelMixedRadix = 9,
};

inline bool IsPerfectSquare(int64_t n) {
  int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (r * r > n) --r;
  while ((r + 1) * (r + 1) <= n) ++r;
  return r * r == n;
}

inline bool MixedRadix7And11Wins(int64_t n) {
  if (n > (int64_t{1} << 61) || n % 8 == 0) return true;
  int64_t pad = 1;
  while (pad < 2 * n - 1) pad <<= 1;
  return pad - 2 * n >= (n + 1) / 2;
}

inline bool MixedRadixEligible(int64_t n) {
  if (n <= 0 || !IsMixedRadixSmooth(n)) return false;
  return IsHighlyComposite(n) || MixedRadix7And11Wins(n);
}

inline KernelStrategy ResolveKernelStrategyWithDefault(int64_t n, KernelStrategy d) {
  if (!IsPowerOf2(n) && MixedRadixEligible(n) && d != KernelBluestein && d != KernelRecursive) {
    return KernelMixedRadix;
  }
  const KernelStrategy fallback = n > 1024 ? KernelStockham : KernelDIT;
  if (d == KernelAuto) return fallback;
  if (d == KernelSixStep && !(n > 0 && IsPerfectSquare(n))) return fallback;
  if (d == KernelFourStep && !(IsPowerOf2(n) && n >= 4)) return fallback;
  if (d == KernelMixedRadix) return fallback;
  return d;
}

// The scalar kernels of the resolved strategies.
template <class C>
struct ScalarKernels {
  CodeletFunc<C> forwardDIT, inverseDIT, forwardStockham, inverseStockham, forwardSixStep, inverseSixStep,
      forwardSplitRadix, inverseSplitRadix, forwardFourStep, inverseFourStep;
};

template <class C>
bool ForwardRadix2Stand(std::span<C> dst, std::span<const C> src, std::span<const C> tw, std::span<C> scratch) {
  if (!src.empty() && !IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  return MixedRadixTransform<C>(dst, src, tw, scratch, false);
}
template <class C>
bool InverseRadix2Stand(std::span<C> dst, std::span<const C> src, std::span<const C> tw, std::span<C> scratch) {
  if (!src.empty() && !IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  return MixedRadixTransform<C>(dst, src, tw, scratch, true);
}

template <class C>
ScalarKernels<C> CurrentScalarKernels() {
  return {&ForwardRadix2Stand<C>, &InverseRadix2Stand<C>, &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>,
          &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>, &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>,
          &ForwardRadix2Stand<C>, &InverseRadix2Stand<C>};
}

}  // namespace quandra::fft

#include <limits>
#include <new>
#include <string>

namespace quandra::fft {

inline Features CurrentFeatures() { return {}; }

inline const char* StrategyToAlgorithmName(KernelStrategy s) {
  switch (s) {
    case KernelDIT: return "dit_fallback";
    case KernelStockham: return "stockham";
    case KernelSixStep: return "sixstep";
    case KernelBluestein: return "bluestein";
    case KernelRecursive: return "recursive";
    case KernelSplitRadix: return "splitradix";
    case KernelFourStep: return "fourstep";
    case KernelMixedRadix: return "mixedradix";
    default: return "unknown";
  }
}

template <class C>
struct PlanEstimate {
  CodeletFunc<C> ForwardCodelet = nullptr;
  CodeletFunc<C> InverseCodelet = nullptr;
  std::string Algorithm, ForwardAlgorithm, InverseAlgorithm;
  KernelStrategy Strategy = KernelAuto;
  int64_t (*ForwardTwiddleSize)(int64_t) = nullptr;
  void (*ForwardPrepareTwiddle)(int64_t, bool, std::span<C>) = nullptr;
  int64_t (*InverseTwiddleSize)(int64_t) = nullptr;
  void (*InversePrepareTwiddle)(int64_t, bool, std::span<C>) = nullptr;
};

template <class C>
PlanEstimate<C> EstimatePlan(int64_t n, KernelStrategy forced, Features) {
  PlanEstimate<C> e;
  e.Strategy = ResolveKernelStrategyWithDefault(n, forced);
  if (!IsPowerOf2(n) && !MixedRadixEligible(n)) e.Strategy = KernelBluestein;
  e.Algorithm = e.ForwardAlgorithm = e.InverseAlgorithm = StrategyToAlgorithmName(e.Strategy);
  return e;
}

// n elements starting on a 64-byte boundary; throws std::bad_alloc when the
// size does not fit or memory runs out.
template <class C>
class AlignedBuffer {
 public:
  AlignedBuffer() = default;
  explicit AlignedBuffer(size_t n) : n_(n) {
    if (n == 0) return;
    if (n > std::numeric_limits<size_t>::max() / sizeof(C)) throw std::bad_alloc();
    data_ = static_cast<C*>(::operator new(n * sizeof(C), std::align_val_t{64}));
    for (size_t i = 0; i < n; ++i) data_[i] = C{0, 0};
  }
  AlignedBuffer(AlignedBuffer&& o) noexcept : data_(o.data_), n_(o.n_) {
    o.data_ = nullptr;
    o.n_ = 0;
  }
  AlignedBuffer& operator=(AlignedBuffer&& o) noexcept {
    std::swap(data_, o.data_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~AlignedBuffer() {
    if (data_ != nullptr) ::operator delete(data_, std::align_val_t{64});
  }
  std::span<C> span() const { return {data_, n_}; }
  size_t size() const { return n_; }

 private:
  C* data_ = nullptr;
  size_t n_ = 0;
};

}  // namespace quandra::fft
