#include <cmath>
#include <numbers>

#include "quandra/internal/asm/amd64/small_f64_avx512.h"

namespace quandra::amd64 {
namespace {

constexpr Complex128 Root(int j, int l) {
  const double angle = -2.0 * std::numbers::pi * j / l;
  return Complex128{std::cos(angle), std::sin(angle)};
}

constexpr SmallF64Avx512Roots Make() {
  SmallF64Avx512Roots t{};
  for (int j = 0; j < 64; ++j) {
    t.w64[j] = Root(j, 64);
    t.w128[j] = Root(j, 128);
  }
  return t;
}

}  // namespace

// Folded at compile time: constant data, no code runs at load.
alignas(64) constinit const SmallF64Avx512Roots kSmallF64Avx512Roots = Make();

}  // namespace quandra::amd64
