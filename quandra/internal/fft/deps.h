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

inline KernelStrategy ResolveKernelStrategyWithDefault(int64_t n, KernelStrategy requested) {
  if (IsPowerOf2(n)) {
    const KernelStrategy autoRule = n <= 1024 ? KernelDIT : KernelStockham;
    switch (requested) {
      case KernelAuto: case KernelMixedRadix: return autoRule;
      case KernelSixStep: return IsPerfectSquare(n) ? requested : autoRule;
      case KernelFourStep: return n >= 4 ? requested : autoRule;
      default: return requested;
    }
  }
  if (IsMixedRadixSmooth(n) && requested != KernelBluestein && requested != KernelRecursive) return KernelMixedRadix;
  return requested;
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
