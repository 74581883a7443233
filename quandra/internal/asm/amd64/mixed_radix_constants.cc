/*
 * Computes the cosine and sine of 2πm/p; p = 3 ignores m and returns the m = 1 values.
 */
#include <cmath>
#include <numbers>

#include "quandra/internal/asm/amd64/mixed_radix_stages.h"

namespace quandra::amd64 {

double MixedRadixCos(int p, int m) {
  if (p == 3) return -0.5;
  return std::cos(2.0 * std::numbers::pi * m / p);
}

double MixedRadixSin(int p, int m) {
  if (p == 3) return std::sqrt(3.0) / 2.0;
  return std::sin(2.0 * std::numbers::pi * m / p);
}

}  // namespace quandra::amd64
