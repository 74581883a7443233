// Mixed-radix combining stages of radix 3, 5, 7 and 11 on 256-bit vectors.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <numbers>

#include "quandra/internal/asm/amd64/mixed_radix_stages.h"

namespace quandra::amd64 {
namespace {

constexpr double Cos(int p, int m) { return p == 3 ? -0.5 : std::cos(2.0 * std::numbers::pi * m / p); }
constexpr double Sin(int p, int m) {
  return p == 3 ? 0.8660254037844386 : std::sin(2.0 * std::numbers::pi * m / p);
}

struct F32 {
  using C = Complex64;
  using V = __m256;
  using R = float;
  static constexpr size_t kLanes = 4;
  static V Load(const C* p) { return _mm256_loadu_ps(reinterpret_cast<const float*>(p)); }
  static void Store(C* p, V v) { _mm256_storeu_ps(reinterpret_cast<float*>(p), v); }
  static V Add(V a, V b) { return _mm256_add_ps(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_ps(a, b); }
  static V Set(double v) { return _mm256_set1_ps(static_cast<float>(v)); }
  static V Mul(V a, V b) { return _mm256_mul_ps(a, b); }
  static V Fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
  static V Fnma(V a, V b, V c) { return _mm256_fnmadd_ps(a, b, c); }
  static V Swap(V v) { return _mm256_permute_ps(v, 0xB1); }
  static V Xor(V a, V b) { return _mm256_xor_ps(a, b); }
  static V NegOdd() { return _mm256_castsi256_ps(_mm256_set1_epi64x(static_cast<int64_t>(0x8000000000000000ull))); }
  static V NegEven() { return _mm256_castsi256_ps(_mm256_set1_epi64x(0x0000000080000000ll)); }
  // x * w, x's parts duplicated, w swapped; the products with im(x) first.
  static V Twiddle(V x, V w) {
    return _mm256_fmaddsub_ps(w, _mm256_moveldup_ps(x), _mm256_mul_ps(Swap(w), _mm256_movehdup_ps(x)));
  }
};

struct F64 {
  using C = Complex128;
  using V = __m256d;
  using R = double;
  static constexpr size_t kLanes = 2;
  static V Load(const C* p) { return _mm256_loadu_pd(reinterpret_cast<const double*>(p)); }
  static void Store(C* p, V v) { _mm256_storeu_pd(reinterpret_cast<double*>(p), v); }
  static V Add(V a, V b) { return _mm256_add_pd(a, b); }
  static V Sub(V a, V b) { return _mm256_sub_pd(a, b); }
  static V Set(double v) { return _mm256_set1_pd(v); }
  static V Mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static V Fma(V a, V b, V c) { return _mm256_fmadd_pd(a, b, c); }
  static V Fnma(V a, V b, V c) { return _mm256_fnmadd_pd(a, b, c); }
  static V Swap(V v) { return _mm256_permute_pd(v, 0x5); }
  static V Xor(V a, V b) { return _mm256_xor_pd(a, b); }
  static V NegOdd() { return _mm256_castsi256_pd(_mm256_setr_epi64x(0, INT64_MIN, 0, INT64_MIN)); }
  static V NegEven() { return _mm256_castsi256_pd(_mm256_setr_epi64x(INT64_MIN, 0, INT64_MIN, 0)); }
  static V Twiddle(V x, V w) {
    return _mm256_fmaddsub_pd(w, _mm256_movedup_pd(x), _mm256_mul_pd(Swap(w), _mm256_permute_pd(x, 0xF)));
  }
};

template <class T, int P>
void Stage(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span,
           bool inverse) {
  using V = typename T::V;
  constexpr int h = (P - 1) / 2;
  const size_t width = static_cast<size_t>(span) / T::kLanes * T::kLanes;
  if (span <= 0 || width == 0) return;
  const size_t s = static_cast<size_t>(span);
  V c[h + 1], sn[h + 1];
  for (int m = 1; m <= h; ++m) {
    c[m] = T::Set(Cos(P, m));
    sn[m] = T::Set(Sin(P, m));
  }
  const V rho = inverse ? T::NegEven() : T::NegOdd();
  for (size_t j = 0; j < width; j += T::kLanes) {
    V x[P];
    x[0] = T::Load(input + j);
    for (int r = 1; r < P; ++r) x[r] = T::Twiddle(T::Load(input + r * s + j), T::Load(table + r * s + j));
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
          b = T::Mul(sn[index], dif[m]);
        } else if (e <= h) {
          b = T::Fma(sn[index], dif[m], b);
        } else {
          b = T::Fnma(sn[index], dif[m], b);
        }
      }
      const V rb = T::Xor(T::Swap(b), rho);
      T::Store(dst + k * s + j, T::Add(a, rb));
      T::Store(dst + (P - k) * s + j, T::Sub(a, rb));
    }
  }
}

}  // namespace

#define QUANDRA_STAGE(P, Elem, Traits)                                                                      \
  void MixedRadixStage##P##Elem##AVX2Asm(std::span<Elem> dst, std::span<const Elem> input,                \
                                         std::span<const Elem> table, int64_t span, bool inverse) {       \
    Stage<Traits, P>(dst.data(), input.data(), table.data(), span, inverse);                              \
  }
QUANDRA_STAGE(3, Complex64, F32)
QUANDRA_STAGE(5, Complex64, F32)
QUANDRA_STAGE(7, Complex64, F32)
QUANDRA_STAGE(11, Complex64, F32)
QUANDRA_STAGE(3, Complex128, F64)
QUANDRA_STAGE(5, Complex128, F64)
QUANDRA_STAGE(7, Complex128, F64)
QUANDRA_STAGE(11, Complex128, F64)
#undef QUANDRA_STAGE

}  // namespace quandra::amd64
