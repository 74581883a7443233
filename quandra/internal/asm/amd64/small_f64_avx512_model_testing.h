// The scalar model of the AVX-512 double-precision codelets
// (small_f64_avx512.h): every element computed on its own with the
// operations and roundings of its vector lane, for the tests to hold the
// vector code to bit for bit. Test code only (see
// small_codelets_model_testing.h). Templated on the product form so that
// the tests can tell the fused from the rounded products apart.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/small_f64_avx512.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64::model {

// The 8-point factor tables: A holds Re w in both halves, B (-Im w, Im w).
// The product O*A + swap(O)*B (inverse O*A - swap(O)*B) rounds the second
// product first.
struct Pair8 {
  double a, b_re, b_im;
};

template <Product product>
struct Avx512Double {
  using C = Complex128;
  using O = Ops<C>;

  static C Scale(C x, double s) { return {x.re * s, x.im * s}; }
  static C Mul(C x, C w, bool inverse) { return O::Mul(x, w, inverse, product, Negate::kSignFlip); }
  static void Butterfly(C* y, C a, C b, C c, C d, bool inverse) {
    O::Butterfly(y, a, b, c, d, inverse, Negate::kSignFlip);
  }

  static C Mul8(C x, Pair8 f, bool inverse) {
    const double p = x.im * f.b_re, q = x.re * f.b_im;
    if (product == Product::kRounded) {
      if (inverse) return {x.re * f.a - p, x.im * f.a - q};
      return {x.re * f.a + p, x.im * f.a + q};
    }
    if (inverse) return {__builtin_fma(x.re, f.a, -p), __builtin_fma(x.im, f.a, -q)};
    return {__builtin_fma(x.re, f.a, p), __builtin_fma(x.im, f.a, q)};
  }

  static void Size4(C* dst, const C* src, bool inverse) {
    C y[4];
    Butterfly(y, src[0], src[1], src[2], src[3], inverse);
    for (int k = 0; k < 4; ++k) dst[k] = inverse ? Scale(y[k], quarter64) : y[k];
  }

  static void Size8(C* dst, const C* src, bool inverse) {
    constexpr double c = 0.7071067811865476;
    constexpr Pair8 forward[4] = {{1, 0, 0}, {c, c, -c}, {0, 1, -1}, {-c, c, -c}};
    constexpr Pair8 backward[4] = {{0.125, 0, 0}, {c / 8, c / 8, -c / 8}, {0, 0.125, -0.125}, {-c / 8, c / 8, -c / 8}};
    C e[4], o[4];
    Butterfly(e, src[0], src[2], src[4], src[6], inverse);
    Butterfly(o, src[1], src[3], src[5], src[7], inverse);
    C out[8];
    for (int k = 0; k < 4; ++k) {
      const C ek = inverse ? Scale(e[k], eighth64) : e[k];
      const C t = Mul8(o[k], inverse ? backward[k] : forward[k], inverse);
      out[k] = O::Add(ek, t);
      out[k + 4] = O::Sub(ek, t);
    }
    std::memcpy(static_cast<void*>(dst), out, sizeof(out));
  }

  // 4 x 4 over x[4m + j] (stride `stride` between samples); factors f[j-1][k1]
  // for column j; results X[k1 + 4*k2] into out.
  static void Sixteen(const C* x, size_t stride, const C (&f)[3][4], bool inverse, C* out) {
    C y[4][4];  // y[k1][j]
    for (size_t j = 0; j < 4; ++j) {
      C col[4];
      Butterfly(col, x[j * stride], x[(4 + j) * stride], x[(8 + j) * stride], x[(12 + j) * stride], inverse);
      for (size_t k1 = 0; k1 < 4; ++k1) y[k1][j] = j == 0 ? col[k1] : Mul(col[k1], f[j - 1][k1], inverse);
    }
    for (size_t k1 = 0; k1 < 4; ++k1) {
      C z[4];
      Butterfly(z, y[k1][0], y[k1][1], y[k1][2], y[k1][3], inverse);
      for (size_t k2 = 0; k2 < 4; ++k2) out[k1 + 4 * k2] = z[k2];
    }
  }

  static void Size16(C* dst, const C* src, const C* tw, bool inverse) {
    const C f[3][4] = {{tw[0], tw[1], tw[2], tw[3]}, {tw[0], tw[2], tw[4], tw[6]}, {tw[0], tw[3], tw[6], tw[9]}};
    C out[16];
    Sixteen(src, 1, f, inverse, out);
    for (int k = 0; k < 16; ++k) dst[k] = inverse ? Scale(out[k], sixteenth64) : out[k];
  }

  static void Size32(C* dst, const C* src, const C* tw, bool inverse) {
    const C f[3][4] = {{tw[0], tw[2], tw[4], tw[6]}, {tw[0], tw[4], tw[8], tw[12]}, {tw[0], tw[6], tw[12], tw[18]}};
    C e[16], o[16];
    Sixteen(src, 2, f, inverse, e);
    Sixteen(src + 1, 2, f, inverse, o);
    for (int k = 0; k < 16; ++k) {
      const C t = Mul(o[k], tw[k], inverse);
      C a = O::Add(e[k], t), b = O::Sub(e[k], t);
      if (inverse) a = Scale(a, thirtySecond64), b = Scale(b, thirtySecond64);
      dst[k] = a;
      dst[16 + k] = b;
    }
  }

  // Three radix-4 stages over x[16*m1 + 4*b + l] (stride between samples);
  // out[c + 4q + 16r]. The inverse folds `scale` into the last stage.
  static void SixtyFour(const C* x, size_t stride, bool inverse, double scale, C* out) {
    const C* w = kSmallF64Avx512Roots.w64;
    C s1[4][4][4];  // [c][b][l]
    for (size_t b = 0; b < 4; ++b) {
      for (size_t l = 0; l < 4; ++l) {
        C y[4];
        const size_t m = 4 * b + l;
        Butterfly(y, x[m * stride], x[(16 + m) * stride], x[(32 + m) * stride], x[(48 + m) * stride], inverse);
        for (size_t c = 0; c < 4; ++c) s1[c][b][l] = y[c];
      }
    }
    C s2[4][4][4];  // [c][q][l]
    for (size_t c = 0; c < 4; ++c) {
      for (size_t l = 0; l < 4; ++l) {
        C in[4];
        for (size_t b = 0; b < 4; ++b) in[b] = (c == 0 || b == 0) ? s1[c][b][l] : Mul(s1[c][b][l], w[4 * b * c], inverse);
        C y[4];
        Butterfly(y, in[0], in[1], in[2], in[3], inverse);
        for (size_t q = 0; q < 4; ++q) s2[c][q][l] = y[q];
      }
    }
    for (size_t q = 0; q < 4; ++q) {
      for (size_t c = 0; c < 4; ++c) {
        C in[4];
        in[0] = inverse ? Scale(s2[c][q][0], scale) : s2[c][q][0];
        for (size_t l = 1; l < 4; ++l) {
          C f = w[(l * (4 * q + c)) % 64];
          if (inverse) f = Scale(f, scale);
          in[l] = Mul(s2[c][q][l], f, inverse);
        }
        C y[4];
        Butterfly(y, in[0], in[1], in[2], in[3], inverse);
        for (size_t r = 0; r < 4; ++r) out[c + 4 * q + 16 * r] = y[r];
      }
    }
  }

  static void Size64(C* dst, const C* src, bool inverse) {
    C out[64];
    SixtyFour(src, 1, inverse, sixtyFourth64, out);
    std::memcpy(static_cast<void*>(dst), out, sizeof(out));
  }

  static void Size128(C* dst, const C* src, C* work, bool inverse) {
    // Odd samples to work[0..64), the even half's transform to work[64..128).
    C even[64];
    for (size_t m = 0; m < 64; ++m) {
      even[m] = src[2 * m];
      work[m] = src[2 * m + 1];
    }
    C half[64];
    SixtyFour(even, 1, inverse, oneTwentyEighth64, half);
    std::memcpy(static_cast<void*>(work + 64), half, sizeof(half));
    SixtyFour(work, 1, inverse, oneTwentyEighth64, half);
    for (size_t k = 0; k < 64; ++k) {
      const C e = work[64 + k];
      const C t = Mul(half[k], kSmallF64Avx512Roots.w128[k], inverse);
      dst[k] = O::Add(e, t);
      dst[64 + k] = O::Sub(e, t);
    }
  }

};

// The n-point pair's model with the codelet contract's length tests.
template <size_t n, Product product = Product::kFused>
bool Avx512DoubleScheme(std::span<Complex128> dst, std::span<const Complex128> src, std::span<const Complex128> twiddle,
                        std::span<Complex128> scratch, bool inverse) {
  using S = Avx512Double<product>;
  if (src.size() != n || dst.size() < n || twiddle.size() < n || scratch.size() < n) return false;
  Complex128* work = dst.data() == src.data() ? scratch.data() : dst.data();
  if constexpr (n == 4) S::Size4(dst.data(), src.data(), inverse);
  if constexpr (n == 8) S::Size8(dst.data(), src.data(), inverse);
  if constexpr (n == 16) S::Size16(dst.data(), src.data(), twiddle.data(), inverse);
  if constexpr (n == 32) S::Size32(dst.data(), src.data(), twiddle.data(), inverse);
  if constexpr (n == 64) S::Size64(dst.data(), src.data(), inverse);
  if constexpr (n == 128) S::Size128(dst.data(), src.data(), work, inverse);
  return true;
}

}  // namespace quandra::amd64::model
