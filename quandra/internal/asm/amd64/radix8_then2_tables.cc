/*
 * Builds the constant tables of forward roots exp(-2 pi i j / L), evaluated in double precision
 * and rounded once to float.
 */
#include <cmath>
#include <numbers>

#include "quandra/internal/asm/amd64/radix8_then2_avx512.h"

namespace quandra::amd64 {
namespace {

constexpr Complex64 Root(int j, int l) {
  // Folded at compile time: the table is constant data, no code runs at load.
  const double angle = -2.0 * std::numbers::pi * j / l;
  return Complex64{static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

template <int L, int N>
constexpr void Fill(Complex64 (&out)[N]) {
  for (int j = 0; j < N; ++j) out[j] = Root(j, L);
}

constexpr Radix8Then2Tables MakeTables() {
  Radix8Then2Tables t{};
  const Complex64 one{1.0f, 0.0f};
  const Complex64 minus_i{0.0f, -1.0f};
  // Entries 3 and 7 take a literal -i, because Root(1, 4) would leave a tiny nonzero real part.
  for (int j = 0; j < 8; ++j) t.w4[j] = (j % 4 == 3) ? minus_i : one;
  // For example, j = 5 gives Root(1, 8).
  for (int j = 0; j < 8; ++j) t.w8[j] = j < 4 ? one : Root(j - 4, 8);
  Fill<16>(t.w16);
  Fill<32>(t.w32);
  Fill<64>(t.w64);
  Fill<128>(t.w128);
  return t;
}

}  // namespace

// constinit makes compilation fail if MakeTables stops being a constant expression.
alignas(64) constinit const Radix8Then2Tables kRadix8Then2Tables = MakeTables();

}  // namespace quandra::amd64
