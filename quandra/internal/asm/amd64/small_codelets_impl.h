// The 4-, 8-, 16- and 32-point codelet schemes on one element per 128-bit
// vector, written once over a level's element arithmetic V
// (element_vectors_impl.h) and each member's choices
// (small_codelets_members.h).
//
// Include only from a per-level source file (internal linkage throughout).
// Every scheme is straight-line code once its constant loops unroll; the
// register-held members hold all their inputs before the first store.
#pragma once

#include <cstddef>
#include <span>

#include "quandra/internal/asm/amd64/element_vectors_impl.h"
#include "quandra/internal/asm/amd64/small_codelets_members.h"

namespace quandra::amd64 {
namespace {

#define QUANDRA_SC [[gnu::always_inline]] static inline

template <class C>
QUANDRA_SC bool Serves(size_t n, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                       std::span<C> scratch) {
  return src.size() == n && dst.size() >= n && twiddle.size() >= n && scratch.size() >= n;
}

template <class V, bool kInverse>
struct SmallScheme {
  using C = typename V::C;
  using R = typename V::R;
  using T = typename V::T;

  QUANDRA_SC T Rotate(T x) { return kInverse ? V::PlusI(x) : V::MinusI(x); }
  QUANDRA_SC T Counter(T x) { return kInverse ? V::MinusI(x) : V::PlusI(x); }
  QUANDRA_SC void Butterfly(T* y, T a, T b, T c, T d) {
    const T t0 = V::Add(a, c), t1 = V::Sub(a, c), t2 = V::Add(b, d), t3 = V::Sub(b, d);
    y[0] = V::Add(t0, t2);
    y[1] = V::Add(t1, Rotate(t3));
    y[2] = V::Sub(t0, t2);
    y[3] = V::Add(t1, Counter(t3));
  }
  template <Factor f>
  QUANDRA_SC T Mul(T x, T w) {
    if constexpr (f == Factor::kFused) {
      return V::template Fused<kInverse>(x, w);
    } else {
      return V::template Rounded<kInverse>(x, w);
    }
  }
  template <Factor f>
  QUANDRA_SC T Product(T x, const C* w) {
    if constexpr (f == Factor::kNone) {
      return x;
    } else if constexpr (f == Factor::kRotate) {
      return Rotate(x);
    } else {
      return Mul<f>(x, V::Load(w));
    }
  }
  QUANDRA_SC R InverseScale(size_t n) { return R(1) / static_cast<R>(n); }  // exact: n is a power of two

  // Stores the n results y where the member forms them.
  template <size_t n, Forms forms>
  QUANDRA_SC void Land(const T* y, C* dst, const C* src, C* scratch) {
    const R s = InverseScale(n);
    if constexpr (kInverse && (forms == Forms::kScratchInverse || forms == Forms::kDirectScratchInverse)) {
      #pragma GCC unroll 32
      for (size_t i = 0; i < n; ++i) V::Store(scratch + i, y[i]);
      V::ScaleCopy(dst, scratch, n, s);
      return;
    }
    C* work = dst;
    if constexpr (forms == Forms::kWork || forms == Forms::kScratchInverse) {
      if (dst == src) work = scratch;
    }
    #pragma GCC unroll 32
    for (size_t i = 0; i < n; ++i) V::Store(work + i, kInverse ? V::Scale(y[i], s) : y[i]);
    if (work != dst) V::Copy(dst, work, n);
  }

  QUANDRA_SC void Size4(C* dst, const C* src, const C*, C*) {
    T y[4];
    Butterfly(y, V::Load(src), V::Load(src + 1), V::Load(src + 2), V::Load(src + 3));
    #pragma GCC unroll 32
    for (size_t i = 0; i < 4; ++i) V::Store(dst + i, kInverse ? V::Scale(y[i], InverseScale(4)) : y[i]);
  }

  template <Join8 join>
  QUANDRA_SC void Size8(C* dst, const C* src, const C* tw, C* scratch) {
    T x[8];
    #pragma GCC unroll 32
    for (size_t i = 0; i < 8; ++i) x[i] = V::Load(src + i);
    T e[4], o[4], y[8];
    Butterfly(e, x[0], x[2], x[4], x[6]);
    Butterfly(o, x[1], x[3], x[5], x[7]);
    const T t[4] = {Product<join.factor[0]>(o[0], tw), Product<join.factor[1]>(o[1], tw + 1),
                    Product<join.factor[2]>(o[2], tw + 2), Product<join.factor[3]>(o[3], tw + 3)};
    #pragma GCC unroll 32
    for (size_t k = 0; k < 4; ++k) {
      y[k] = V::Add(e[k], t[k]);
      y[k + 4] = V::Sub(e[k], t[k]);
    }
    Land<8, join.forms>(y, dst, src, scratch);
  }

  // 4 x 4: column transforms, factors w^(j*k1) (w^0 multiplied too, w^9 as
  // 0 - w^1), row transforms.
  template <Grid grid>
  QUANDRA_SC void Size16(C* dst, const C* src, const C* tw, C* scratch) {
    const C* x = src;
    if constexpr (grid.stage_through_work) {
      C* work = dst == src ? scratch : dst;
      V::Copy(work, src, 16);
      x = work;
    }
    const T w[7] = {V::Load(tw), V::Load(tw + 1), V::Load(tw + 2), V::Load(tw + 3),
                    V::Load(tw + 4), V::Load(tw + 6), V::Negated(V::Load(tw + 1))};
    const T factors[3][4] = {{w[0], w[1], w[2], w[3]}, {w[0], w[2], w[4], w[5]}, {w[0], w[3], w[5], w[6]}};
    T y[4][4];
    #pragma GCC unroll 32
    for (size_t j = 0; j < 4; ++j) {
      T col[4];
      Butterfly(col, V::Load(x + j), V::Load(x + j + 4), V::Load(x + j + 8), V::Load(x + j + 12));
      y[0][j] = col[0];
      #pragma GCC unroll 32
      for (size_t k1 = 1; k1 < 4; ++k1) y[k1][j] = Mul<grid.product>(col[k1], factors[k1 - 1][j]);
    }
    T out[16];
    #pragma GCC unroll 32
    for (size_t k1 = 0; k1 < 4; ++k1) {
      T z[4];
      Butterfly(z, y[k1][0], y[k1][1], y[k1][2], y[k1][3]);
      #pragma GCC unroll 32
      for (size_t k2 = 0; k2 < 4; ++k2) out[k1 + 4 * k2] = z[k2];
    }
    Land<16, Forms::kDirect>(out, dst, src, scratch);
  }

  // 4 x 8 four-step through scratch[0..32): column transforms with factors
  // w^(j*k1) into scratch, then per row an 8-point transform whose join
  // reads entries 0, 4, 8, 12.
  template <Grid grid>
  QUANDRA_SC void Size32(C* dst, const C* src, const C* tw, C* scratch) {
    const C* x = src;
    if constexpr (grid.stage_through_work) {
      C* work = dst == src ? scratch : dst;
      V::Copy(work, src, 32);
      x = work;
    }
    #pragma GCC unroll 32
    for (size_t j = 0; j < 8; ++j) {
      T y[4];
      Butterfly(y, V::Load(x + j), V::Load(x + j + 8), V::Load(x + j + 16), V::Load(x + j + 24));
      V::Store(scratch + j, y[0]);
      #pragma GCC unroll 32
      for (size_t k1 = 1; k1 < 4; ++k1) V::Store(scratch + j + 8 * k1, Mul<grid.product>(y[k1], V::Load(tw + j * k1)));
    }
    const T w8[4] = {V::Load(tw), V::Load(tw + 4), V::Load(tw + 8), V::Load(tw + 12)};
    const R s = InverseScale(32);
    #pragma GCC unroll 32
    for (size_t k1 = 0; k1 < 4; ++k1) {
      const C* r = scratch + 8 * k1;
      T e[4], o[4];
      Butterfly(e, V::Load(r), V::Load(r + 2), V::Load(r + 4), V::Load(r + 6));
      Butterfly(o, V::Load(r + 1), V::Load(r + 3), V::Load(r + 5), V::Load(r + 7));
      #pragma GCC unroll 32
      for (size_t k2 = 0; k2 < 4; ++k2) {
        const T t = Mul<grid.product>(o[k2], w8[k2]);
        T a = V::Add(e[k2], t), b = V::Sub(e[k2], t);
        if constexpr (kInverse) a = V::Scale(a, s), b = V::Scale(b, s);
        V::Store(dst + k1 + 4 * k2, a);
        V::Store(dst + k1 + 4 * k2 + 16, b);
      }
    }
  }
};

// The 4-point butterfly on two elements per 128-bit vector: a = (x0, x1),
// b = (x2, x3) give (X0, X1) and (X2, X3). The sums and differences are
// split by 64-bit half exchanges; X3 = t1 - rho(t3) equals t1 + rho'(t3)
// bit for bit (rho' = -rho exactly).
template <bool kInverse>
QUANDRA_SC void Size4Pairs(__m128 a, __m128 b, __m128& y01, __m128& y23) {
  const __m128 s = _mm_add_ps(a, b), d = _mm_sub_ps(a, b);  // (t0, t2), (t1, t3)
  const __m128 p = _mm_movelh_ps(s, d), q = _mm_movehl_ps(d, s);  // (t0, t1), (t2, t3)
  // rho(t3) = -i t3 = (im, -re), inverse +i t3 = (-im, re), in the high half.
  const __m128 sign = _mm_castsi128_ps(kInverse ? _mm_set_epi32(0, static_cast<int>(signbit32), 0, 0)
                                                : _mm_set_epi32(static_cast<int>(signbit32), 0, 0, 0));
  const __m128 r = _mm_xor_ps(_mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 3, 1, 0)), sign);
  y01 = _mm_add_ps(p, r);
  y23 = _mm_sub_ps(p, r);
}

#undef QUANDRA_SC

}  // namespace
}  // namespace quandra::amd64
