// What the engine reads of the library's foundation, in one place.
#pragma once

#include <cmath>
#include <cstdint>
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
