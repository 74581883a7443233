// The 4-, 8-, 16- and 32-point codelet schemes, written once over a level's
// element arithmetic V (element_vectors_impl.h) and each member's choices
// (small_codelets_members.h): SmallScheme one element per 128-bit vector,
// PairScheme two single-precision elements.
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

  // Where the grids read their input: src, or a copy in the work array.
  template <size_t n, Grid grid>
  QUANDRA_SC const C* Input(C* dst, const C* src, C* scratch) {
    if constexpr (grid.stage_through_work) {
      C* work = dst == src ? scratch : dst;
      V::Copy(work, src, n);
      return work;
    } else {
      return src;
    }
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
};

// The 16- and 32-point schemes on two single-precision elements per
// 128-bit vector (P = SinglePairs<V>), two columns or two rows at a time.
//
// 16 points, 4 x 4: column transforms, factors w^(j*k1) (w^0 multiplied
// too, w^9 as 0 - w^1), row transforms. 32 points, 4 x 8 four-step through
// scratch[0..32): column transforms with factors w^(j*k1) into scratch,
// then per row an 8-point transform whose join reads entries 0, 4, 8, 12.
template <class P, bool kInverse>
struct PairScheme : SmallScheme<P, kInverse> {
  using S = SmallScheme<P, kInverse>;
  using C = Complex64;
  using T = __m128;

  // 8 points on the natural pairs (x0, x1) .. (x6, x7): their lane-wise
  // butterfly gives (E[k], O[k]); regrouped by 64-bit unpacking into
  // (E[k], E[k + 1]) and (O[k], O[k + 1]), whose factors are the entries k,
  // k + 1 as one pair.
  template <Join8 join>
  QUANDRA_SC void Size8(C* dst, const C* src, const C* tw, C* scratch) {
    static_assert(join.factor[0] == join.factor[1] && join.factor[2] == join.factor[3] &&
                  join.factor[0] == join.factor[2] && join.factor[0] != Factor::kNone &&
                  join.factor[0] != Factor::kRotate, "one product form for all four entries");
    static_assert(join.forms == Forms::kWork || join.forms == Forms::kDirect);
    T y[4];
    S::Butterfly(y, P::Load(src), P::Load(src + 2), P::Load(src + 4), P::Load(src + 6));
    T out[4];  // (X0, X1), (X2, X3), (X4, X5), (X6, X7)
#pragma GCC unroll 2
    for (size_t h = 0; h < 2; ++h) {
      const T e = P::Lows(y[2 * h], y[2 * h + 1]), o = P::Highs(y[2 * h], y[2 * h + 1]);
      const T t = S::template Mul<join.factor[0]>(o, P::Load(tw + 2 * h));
      out[h] = P::Add(e, t);
      out[h + 2] = P::Sub(e, t);
    }
    C* work = join.forms == Forms::kWork && dst == src ? scratch : dst;
#pragma GCC unroll 4
    for (size_t i = 0; i < 4; ++i) P::Store(work + 2 * i, kInverse ? P::Scale(out[i], S::InverseScale(8)) : out[i]);
    if (work != dst) P::Copy(dst, work, 8);
  }

  // Step 1 on the column pairs (0, 1) and (2, 3), step 3 on the row pairs
  // (k1, k1 + 1) taken from them; outputs paired as (X[k1 + 4 k2],
  // X[k1 + 1 + 4 k2]).
  template <Grid grid>
  QUANDRA_SC void Size16(C* dst, const C* src, const C* tw, C* scratch) {
    const C* x = S::template Input<16, grid>(dst, src, scratch);
    const T w9 = P::Negated(P::Join(tw + 1, tw + 1));
    // factors[k1 - 1][h]: the factor pair of column pair h.
    const T factors[3][2] = {{P::Load(tw), P::Load(tw + 2)},
                             {P::Join(tw, tw + 2), P::Join(tw + 4, tw + 6)},
                             {P::Join(tw, tw + 3), _mm_movelh_ps(P::Join(tw + 6, tw + 6), w9)}};
    T y[4][2];  // y[k1][h]: columns 2h, 2h + 1 of row k1
#pragma GCC unroll 2
    for (size_t h = 0; h < 2; ++h) {
      T col[4];
      S::Butterfly(col, P::Load(x + 2 * h), P::Load(x + 2 * h + 4), P::Load(x + 2 * h + 8), P::Load(x + 2 * h + 12));
      y[0][h] = col[0];
#pragma GCC unroll 3
      for (size_t k1 = 1; k1 < 4; ++k1) y[k1][h] = S::template Mul<grid.product>(col[k1], factors[k1 - 1][h]);
    }
#pragma GCC unroll 2
    for (size_t k1 = 0; k1 < 4; k1 += 2) {
      T z[4];
      S::Butterfly(z, P::Lows(y[k1][0], y[k1 + 1][0]), P::Highs(y[k1][0], y[k1 + 1][0]), P::Lows(y[k1][1], y[k1 + 1][1]),
                   P::Highs(y[k1][1], y[k1 + 1][1]));
#pragma GCC unroll 4
      for (size_t k2 = 0; k2 < 4; ++k2) {
        P::Store(dst + k1 + 4 * k2, kInverse ? P::Scale(z[k2], S::InverseScale(16)) : z[k2]);
      }
    }
  }

  // Columns in blocks of two neighbouring columns into scratch, then rows
  // two at a time.
  template <Grid grid>
  QUANDRA_SC void Size32(C* dst, const C* src, const C* tw, C* scratch) {
    const C* x = S::template Input<32, grid>(dst, src, scratch);
#pragma GCC unroll 4
    for (size_t j = 0; j < 8; j += 2) {
      T y[4];
      S::Butterfly(y, P::Load(x + j), P::Load(x + j + 8), P::Load(x + j + 16), P::Load(x + j + 24));
      P::Store(scratch + j, y[0]);
#pragma GCC unroll 3
      for (size_t k1 = 1; k1 < 4; ++k1) {
        const T w = P::Join(tw + j * k1, tw + (j + 1) * k1);
        P::Store(scratch + j + 8 * k1, S::template Mul<grid.product>(y[k1], w));
      }
    }
    const T w8[4] = {P::Join(tw, tw), P::Join(tw + 4, tw + 4), P::Join(tw + 8, tw + 8), P::Join(tw + 12, tw + 12)};
    const T s = _mm_set1_ps(S::InverseScale(32));
#pragma GCC unroll 2
    for (size_t k1 = 0; k1 < 4; k1 += 2) {
      const C* r = scratch + 8 * k1;
      T v[8];
#pragma GCC unroll 8
      for (size_t i = 0; i < 8; ++i) v[i] = P::Join(r + i, r + 8 + i);
      T e[4], o[4];
      S::Butterfly(e, v[0], v[2], v[4], v[6]);
      S::Butterfly(o, v[1], v[3], v[5], v[7]);
#pragma GCC unroll 4
      for (size_t k2 = 0; k2 < 4; ++k2) {
        const T t = S::template Mul<grid.product>(o[k2], w8[k2]);
        T a = P::Add(e[k2], t), b = P::Sub(e[k2], t);
        if constexpr (kInverse) a = _mm_mul_ps(a, s), b = _mm_mul_ps(b, s);
        P::Store(dst + k1 + 4 * k2, a);
        P::Store(dst + k1 + 4 * k2 + 16, b);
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

// The forward and inverse function of a pair: S is the scheme struct of
// the direction given kInverse, call its member function.
#define QUANDRA_SMALL_PAIR(Level, N, Kind, Elem, S, call)                                                 \
  bool Forward##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,          \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch) { \
    if (!Serves(N, dst, src, twiddle, scratch)) return false;                                             \
    constexpr bool kInverse = false;                                                                      \
    S::call(dst.data(), src.data(), twiddle.data(), scratch.data());                                      \
    return true;                                                                                          \
  }                                                                                                       \
  bool Inverse##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,          \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch) { \
    if (!Serves(N, dst, src, twiddle, scratch)) return false;                                             \
    constexpr bool kInverse = true;                                                                       \
    S::call(dst.data(), src.data(), twiddle.data(), scratch.data());                                      \
    return true;                                                                                          \
  }

}  // namespace
}  // namespace quandra::amd64
