// The mixed-radix engine's table stage for an odd prime radix P over the
// VectorLanes T of one register width (vector_lanes.h): every column gets
// the same operations whatever the width, so the 256- and 512-bit forms
// give identical results. Included only by the
// engine's vector files; everything here has internal linkage.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace quandra::amd64 {
namespace {

constexpr double Cos(int p, int m) { return p == 3 ? -0.5 : std::cos(2.0 * std::numbers::pi * m / p); }
constexpr double Sin(int p, int m) {
  return p == 3 ? 0.8660254037844386 : std::sin(2.0 * std::numbers::pi * m / p);
}

// Columns [0, span rounded down to kWidth) of the stage described in
// mixed_radix_stages.h.
template <class T, int P>
void Stage(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span,
           bool inverse) {
  using V = typename T::V;
  constexpr int h = (P - 1) / 2;
  const size_t width = static_cast<size_t>(span) / T::kWidth * T::kWidth;
  if (span <= 0 || width == 0) return;
  const size_t s = static_cast<size_t>(span);
  V c[h + 1], sn[h + 1];
  for (int m = 1; m <= h; ++m) {
    c[m] = T::Splat(static_cast<typename T::Real>(Cos(P, m)));
    sn[m] = T::Splat(static_cast<typename T::Real>(Sin(P, m)));
  }
  const V rho = inverse ? T::NegEven() : T::NegOdd();
  for (size_t j = 0; j < width; j += T::kWidth) {
    V x[P];
    x[0] = T::Load(input + j);
    // Each factor times its input, the input's parts duplicated.
    for (int r = 1; r < P; ++r) x[r] = T::Mul(T::Load(table + r * s + j), T::Load(input + r * s + j));
    V sum[h + 1], dif[h + 1];
    for (int m = 1; m <= h; ++m) {
      sum[m] = T::Add(x[m], x[P - m]);
      dif[m] = T::Sub(x[m], x[P - m]);
    }
    V out0;
    if constexpr (P == 5) {
      out0 = T::Add(T::Add(sum[1], sum[2]), x[0]);
    } else {
      out0 = x[0];
      for (int m = 1; m <= h; ++m) out0 = T::Add(out0, sum[m]);
    }
    T::Store(dst + j, out0);
    for (int k = 1; k <= h; ++k) {
      V a = x[0], b{};
      for (int m = 1; m <= h; ++m) {
        const int e = (k * m) % P;
        const int index = e <= h ? e : P - e;
        a = T::Fma(c[index], sum[m], a);
        if (m == 1) {
          b = T::Times(sn[index], dif[m]);
        } else if (e <= h) {
          b = T::Fma(sn[index], dif[m], b);
        } else {
          b = T::Fnma(sn[index], dif[m], b);
        }
      }
      const V rb = T::Rho(b, rho);
      T::Store(dst + k * s + j, T::Add(a, rb));
      T::Store(dst + (P - k) * s + j, T::Sub(a, rb));
    }
  }
}

}  // namespace
}  // namespace quandra::amd64
