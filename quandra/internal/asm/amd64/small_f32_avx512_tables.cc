/*
 * Builds the constant vectors that the 512-bit single-precision kernels load. Make lists the
 * 8-point permutations outright, then fills sign masks, coefficients, roots and element gathers by
 * loop, with Cos and Sin computing in double precision and Spread narrowing and duplicating the
 * results. The roots are the forward ones, since the kernels conjugate them in their inverse
 * multiply. Index layouts here and the shuffles in the kernels must change together.
 */
#include <cmath>
#include <numbers>

#include "quandra/internal/asm/amd64/small_f32_avx512.h"

namespace quandra::amd64 {
namespace {

constexpr double Cos(int j, int l) { return std::cos(-2.0 * std::numbers::pi * j / l); }
constexpr double Sin(int j, int l) { return std::sin(-2.0 * std::numbers::pi * j / l); }

// Each element's value in both of its floats.
template <class F>
constexpr void Spread(float (&out)[16], F value) {
  for (int e = 0; e < 8; ++e) out[2 * e] = out[2 * e + 1] = static_cast<float>(value(e));
}

constexpr SmallF32Avx512Tables Make() {
  // Indices below 16 pick from the vector, higher ones from its negation. In the first two rows,
  // (5, 12) plus (29, 20) gives (x2.im - x6.im, x6.re - x2.re), which is -i(x2 - x6).
  SmallF32Avx512Tables t{
      {0, 1, 0, 1, 4, 5, 5, 12, 2, 3, 2, 3, 6, 7, 7, 14},
      {8, 9, 24, 25, 12, 13, 29, 20, 10, 11, 26, 27, 14, 15, 31, 22},
      {0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 9, 12, 11, 14},
      {4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 29, 24, 31, 26},
      {0, 0, 11, 26, 0, 0, 15, 30, 0, 0, 27, 10, 0, 0, 31, 14},
      {0, 1, 0, 1, 4, 5, 13, 4, 2, 3, 2, 3, 6, 7, 15, 6},
      {8, 9, 24, 25, 12, 13, 21, 28, 10, 11, 26, 27, 14, 15, 23, 30},
      {0, 1, 2, 3, 0, 1, 2, 3, 8, 9, 10, 11, 13, 8, 15, 10},
      {4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 25, 28, 27, 30},
      {0, 0, 27, 10, 0, 0, 31, 14, 0, 0, 11, 26, 0, 0, 15, 30},
  };
  const float root_half = static_cast<float>(std::numbers::sqrt2 / 2);
  for (int f = 0; f < 16; ++f) {
    t.negAll[f] = 0x80000000u;
    t.negHalf[f] = f >= 8 ? 0x80000000u : 0;
    t.negImagPS512x32[f] = f % 2 ? 0x80000000u : 0;
    t.coefF[f] = (f / 2) % 2 ? root_half : 1.0f;
    t.coefI[f] = t.coefF[f] / 8;
  }
  Spread(t.s16_w1_re, [](int j) { return Cos(j, 16); });
  Spread(t.s16_w1_im, [](int j) { return Sin(j, 16); });
  Spread(t.s16_w2_re, [](int j) { return Cos(j % 4, 8); });
  Spread(t.s16_w2_im, [](int j) { return Sin(j % 4, 8); });
  Spread(t.s16_w3_re, [](int j) { return Cos(j % 2, 4); });
  Spread(t.s16_w3_im, [](int j) { return Sin(j % 2, 4); });
  for (int e = 0; e < 8; ++e) {
    t.s16_pe[e] = 2 * e;
    t.s16_po[e] = 2 * e + 1;
    // The indices repeat after four because the write mask in Size32, not the index, selects the
    // source vector.
    t.deintEvenQ512x32[e] = 2 * (e % 4);
    t.deintOddQ512x32[e] = 2 * (e % 4) + 1;
  }
  for (int k = 1; k < 8; ++k) {
    Spread(t.crossTw[2 * (k - 1)], [k](int c) { return Cos(k * c, 64); });
    Spread(t.crossTw[2 * (k - 1) + 1], [k](int c) { return Sin(k * c, 64); });
  }
  constexpr int64_t idx[2][8] = {{0, 1, 8, 9, 4, 5, 12, 13}, {2, 3, 10, 11, 6, 7, 14, 15}};
  for (int v = 0; v < 2; ++v)
    for (int e = 0; e < 8; ++e) t.transIdx[v][e] = idx[v][e];
  return t;
}

}  // namespace

// Folded at compile time: constant data, no code runs at load.
alignas(64) constinit const SmallF32Avx512Tables kSmallF32Avx512Tables = Make();

}  // namespace quandra::amd64
