// The scalar model of the small codelets (small_codelets.h): the 4-, 8-,
// 16- and 32-point schemes written once over each member's choices
// (small_codelets_members.h), one element at a time in the order of
// arithmetic of the vector code, for the tests to hold every vector member
// to bit for bit. Test code only: compiled for the baseline, where plain
// expressions with contraction off round every product and the fused
// products go through the fma builtins.
#pragma once

#include <cstddef>
#include <cstring>
#include <span>

#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/small_codelets_members.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64::model {

constexpr Product ProductOf(Factor f) { return f == Factor::kFused ? Product::kFused : Product::kRounded; }

template <class C>
struct Small {
  using O = Ops<C>;
  using R = Real<C>;

  static C Scale(C x, R s) { return {x.re * s, x.im * s}; }
  static C Product(C x, C w, bool inverse, Factor f) {
    switch (f) {
      case Factor::kNone: return x;
      case Factor::kRounded: return O::Mul(x, w, inverse, Product::kRounded, Negate::kSignFlip);
      case Factor::kFused: return O::Mul(x, w, inverse, Product::kFused, Negate::kSignFlip);
      case Factor::kRotate: return inverse ? O::PlusI(x, Negate::kSignFlip) : O::MinusI(x, Negate::kSignFlip);
    }
    return x;
  }
  static void Butterfly(C* y, C a, C b, C c, C d, bool inverse) {
    O::Butterfly(y, a, b, c, d, inverse, Negate::kSignFlip);
  }
  // Stores n results, honouring where the member forms them.
  static void Store(const C* y, size_t n, std::span<C> dst, std::span<const C> src, std::span<C> scratch,
                    Forms forms, bool inverse) {
    const R s = R(1) / static_cast<R>(n);  // exact: n is a power of two
    const bool through_scratch = inverse && (forms == Forms::kScratchInverse ||
                                             forms == Forms::kDirectScratchInverse);
    if (through_scratch) {
      for (size_t i = 0; i < n; ++i) scratch[i] = y[i];
      for (size_t i = 0; i < n; ++i) dst[i] = Scale(scratch[i], s);
      return;
    }
    C* work = dst.data();
    if ((forms == Forms::kWork || forms == Forms::kScratchInverse) && dst.data() == src.data()) {
      work = scratch.data();
    }
    for (size_t i = 0; i < n; ++i) work[i] = inverse ? Scale(y[i], s) : y[i];
    if (work != dst.data()) std::memcpy(static_cast<void*>(dst.data()), work, n * sizeof(C));
  }
};

template <class C>
bool Size4Scheme(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                 bool inverse) {
  if (!LengthsServe(4, dst, src, twiddle, scratch)) return false;
  C y[4];
  Small<C>::Butterfly(y, src[0], src[1], src[2], src[3], inverse);
  Small<C>::Store(y, 4, dst, src, scratch, Forms::kDirect, inverse);
  return true;
}

template <class C, Join8 join>
bool Size8Scheme(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                 bool inverse) {
  using S = Small<C>;
  if (!LengthsServe(8, dst, src, twiddle, scratch)) return false;
  C e[4], o[4], y[8];
  S::Butterfly(e, src[0], src[2], src[4], src[6], inverse);
  S::Butterfly(o, src[1], src[3], src[5], src[7], inverse);
  for (size_t k = 0; k < 4; ++k) {
    const C t = S::Product(o[k], twiddle[k], inverse, join.factor[k]);
    y[k] = Ops<C>::Add(e[k], t);
    y[k + 4] = Ops<C>::Sub(e[k], t);
  }
  S::Store(y, 8, dst, src, scratch, join.forms, inverse);
  return true;
}

// What a grid member reads its n inputs from: src, or their copy in the
// work array (dst, or scratch in place) when `grid.stage_through_work`.
template <class C>
const C* GridInput(const Grid& grid, size_t n, std::span<C> dst, std::span<const C> src, std::span<C> scratch) {
  if (!grid.stage_through_work) return src.data();
  C* work = dst.data() == src.data() ? scratch.data() : dst.data();
  if (work != src.data()) std::memcpy(static_cast<void*>(work), src.data(), n * sizeof(C));
  return work;
}

// The four-point column transforms of a 4 x cols grid: rows[k1 * cols + j]
// is output k1 of column j (inputs x[j + m * cols]), times factor(j, k1)
// for k1 > 0.
template <class C, size_t cols, class FactorOf>
void GridColumns(C* rows, const C* x, bool inverse, Product product, FactorOf factor) {
  for (size_t j = 0; j < cols; ++j) {
    C y[4];
    Small<C>::Butterfly(y, x[j], x[j + cols], x[j + 2 * cols], x[j + 3 * cols], inverse);
    rows[j] = y[0];
    for (size_t k1 = 1; k1 < 4; ++k1) {
      rows[j + cols * k1] = Ops<C>::Mul(y[k1], factor(j, k1), inverse, product, Negate::kSignFlip);
    }
  }
}

// 4 x 4: column transforms, factors w^(j*k1) (w^0 multiplied too, w^9 as
// 0 - w^1), row transforms. `grid.stage_through_work` copies the input to the
// work array first and reads it back.
template <class C, Grid grid>
bool Size16Scheme(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                  bool inverse) {
  using S = Small<C>;
  using R = Real<C>;
  if (!LengthsServe(16, dst, src, twiddle, scratch)) return false;
  const C* x = GridInput(grid, 16, dst, src, scratch);
  const C w9{R(0) - twiddle[1].re, R(0) - twiddle[1].im};
  const C factors[3][4] = {{twiddle[0], twiddle[1], twiddle[2], twiddle[3]},
                           {twiddle[0], twiddle[2], twiddle[4], twiddle[6]},
                           {twiddle[0], twiddle[3], twiddle[6], w9}};
  C y[16];
  GridColumns<C, 4>(y, x, inverse, ProductOf(grid.product), [&](size_t j, size_t k1) { return factors[k1 - 1][j]; });
  C out[16];
  for (size_t k1 = 0; k1 < 4; ++k1) {
    C z[4];
    const C* r = y + 4 * k1;
    S::Butterfly(z, r[0], r[1], r[2], r[3], inverse);
    for (size_t k2 = 0; k2 < 4; ++k2) out[k1 + 4 * k2] = z[k2];
  }
  S::Store(out, 16, dst, src, scratch, Forms::kDirect, inverse);
  return true;
}

// 4 x 8 four-step through scratch[0..32): column transforms with factors
// w^(j*k1), then per row an 8-point transform whose join reads entries
// 0, 4, 8, 12.
template <class C, Grid grid>
bool Size32Scheme(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                  bool inverse) {
  using S = Small<C>;
  using R = Real<C>;
  if (!LengthsServe(32, dst, src, twiddle, scratch)) return false;
  const C* x = GridInput(grid, 32, dst, src, scratch);
  C* mid = scratch.data();
  GridColumns<C, 8>(mid, x, inverse, ProductOf(grid.product), [&](size_t j, size_t k1) { return twiddle[j * k1]; });
  const R s = inverse ? R(1) / R(32) : R(1);
  for (size_t k1 = 0; k1 < 4; ++k1) {
    const C* r = mid + 8 * k1;
    C e[4], o[4];
    S::Butterfly(e, r[0], r[2], r[4], r[6], inverse);
    S::Butterfly(o, r[1], r[3], r[5], r[7], inverse);
    for (size_t k2 = 0; k2 < 4; ++k2) {
      const C t = Ops<C>::Mul(o[k2], twiddle[4 * k2], inverse, ProductOf(grid.product), Negate::kSignFlip);
      C a = Ops<C>::Add(e[k2], t), b = Ops<C>::Sub(e[k2], t);
      if (inverse) a = S::Scale(a, s), b = S::Scale(b, s);
      dst[k1 + 4 * k2] = a;
      dst[k1 + 4 * k2 + 16] = b;
    }
  }
  return true;
}

}  // namespace quandra::amd64::model
