// Complex elements held whole in one 256- or 512-bit register: the moves,
// the lane-wise and fused arithmetic, the element shuffles, the complex
// product and the sign masks every level of these widths uses, written
// once. GCC's vector operators stand where the intrinsics are those
// operators; elsewhere each width's own intrinsic is chosen at compile time,
// so each level's file gets exactly its own instructions.
//
// Include only from AVX2 and AVX-512 files. Everything here has internal
// linkage and is instantiated by each file with its own register type.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "quandra/internal/asm/amd64/radix4_arith.h"

namespace quandra::amd64 {
namespace {

// The operation `name` of this register, as _mm256_<name>_ps.
#define QUANDRA_LANES_OP(name, ...)                                            \
  if constexpr (bits == 256 && kSingle) return _mm256_##name##_ps(__VA_ARGS__); \
  else if constexpr (bits == 256) return _mm256_##name##_pd(__VA_ARGS__);      \
  else if constexpr (kSingle) return _mm512_##name##_ps(__VA_ARGS__);         \
  else return _mm512_##name##_pd(__VA_ARGS__);

// Elem (Complex64 or Complex128) in registers of `bits` bits: x and w are
// registers of elements, parts interleaved (re, im).
template <class Elem, int bits>
struct VectorLanes {
  using C = Elem;
  using Real = decltype(C::re);
  // The level's register type (as __m256 or __m512d are made).
  typedef Real V __attribute__((vector_size(bits / 8), may_alias));
  static constexpr size_t kWidth = sizeof(V) / sizeof(C);

  static V Load(const C* p) { return *reinterpret_cast<const Unaligned*>(p); }
  static void Store(C* p, V v) { *reinterpret_cast<Unaligned*>(p) = v; }
  static V Add(V a, V b) { return a + b; }
  static V Sub(V a, V b) { return a - b; }
  static V Times(V a, V b) { return a * b; }
  static V Splat(Real s) { QUANDRA_LANES_OP(set1, s) }
  static V Fma(V a, V b, V c) { QUANDRA_LANES_OP(fmadd, a, b, c) }    // a b + c
  static V Fnma(V a, V b, V c) { QUANDRA_LANES_OP(fnmadd, a, b, c) }  // c - a b
  // a b - c in the even lanes, a b + c in the odd ones; FmSubAdd the other way.
  static V FmAddSub(V a, V b, V c) { QUANDRA_LANES_OP(fmaddsub, a, b, c) }
  static V FmSubAdd(V a, V b, V c) { QUANDRA_LANES_OP(fmsubadd, a, b, c) }
  // Each element's parts exchanged.
  static V Swap(V x) { QUANDRA_LANES_OP(permute, x, kSingle ? 0xB1 : bits == 256 ? 0x5 : 0x55) }
  // Each element's real (imaginary) part in both its lanes.
  static V DupRe(V x) {
    if constexpr (bits == 256 && kSingle) return _mm256_moveldup_ps(x);
    else if constexpr (bits == 256) return _mm256_movedup_pd(x);
    else if constexpr (kSingle) return _mm512_moveldup_ps(x);
    else return _mm512_movedup_pd(x);
  }
  static V DupIm(V x) {
    if constexpr (bits == 256 && kSingle) return _mm256_movehdup_ps(x);
    else if constexpr (bits == 256) return _mm256_permute_pd(x, 0xF);
    else if constexpr (kSingle) return _mm512_movehdup_ps(x);
    else return _mm512_permute_pd(x, 0xFF);
  }
  // The complex products x w (re x re w - im x im w, im x re w + re x im w),
  // the products with im w rounded first, then one fused multiply-add.
  static V Mul(V x, V w) { return MulParts(x, DupRe(w), DupIm(w)); }
  // Mul with w's parts already duplicated (DupRe(w), DupIm(w)).
  static V MulParts(V x, V w_re, V w_im) { return FmAddSub(x, w_re, Times(Swap(x), w_im)); }
  // The bits of a and b joined by exclusive or.
  static V Xor(V a, V b) {
    if constexpr (bits == 256) {
      QUANDRA_LANES_OP(xor, a, b)
    } else {
      return V(_mm512_xor_si512(__m512i(a), __m512i(b)));
    }
  }
  // Swap, then the sign bits of mask flipped: x times -i or +i by the mask.
  static V Rho(V x, V mask) { return Xor(Swap(x), mask); }
  // The sign bits of the imaginary (odd) or the real (even) lanes: Rho by
  // NegOdd is x times -i, by NegEven x times +i.
  static V NegOdd() {
    if constexpr (kSingle && bits == 256) return _mm256_castsi256_ps(_mm256_set1_epi64x(kHighSign));
    else if constexpr (kSingle) return _mm512_castsi512_ps(_mm512_set1_epi64(kHighSign));
    else if constexpr (bits == 256) return _mm256_castsi256_pd(_mm256_setr_epi64x(0, INT64_MIN, 0, INT64_MIN));
    else return _mm512_castsi512_pd(_mm512_setr_epi64(0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN));
  }
  static V NegEven() {
    if constexpr (kSingle && bits == 256) return _mm256_castsi256_ps(_mm256_set1_epi64x(kLowSign));
    else if constexpr (kSingle) return _mm512_castsi512_ps(_mm512_set1_epi64(kLowSign));
    else if constexpr (bits == 256) return _mm256_castsi256_pd(_mm256_setr_epi64x(INT64_MIN, 0, INT64_MIN, 0));
    else return _mm512_castsi512_pd(_mm512_setr_epi64(INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0, INT64_MIN, 0));
  }

 private:
  static constexpr bool kSingle = sizeof(Real) == 4;
  // The sign bit of the high or the low float of a 64-bit lane.
  static constexpr int64_t kHighSign = static_cast<int64_t>(0x8000000000000000ull), kLowSign = 0x80000000ll;
  // The register at any address, as the unaligned moves take it.
  typedef Real Unaligned __attribute__((vector_size(bits / 8), may_alias, aligned(1)));
};

#undef QUANDRA_LANES_OP

// The full-width lanes of a level with fused multiply-add, as the generic
// transforms take them (generic_transforms_impl.h): twiddles held as their
// parts, each duplicated over its element, and the complex product
// x wr -/+ (swap(x) wi) with the products with wi rounded first. Level
// supplies Strided(w, step): the kWidth twiddles w[0], w[step], ... in one
// register.
template <class Level, class Elem, int bits>
struct FusedWideLanes : VectorLanes<Elem, bits> {
  using L = VectorLanes<Elem, bits>;
  using typename L::C;
  using typename L::V;
  struct W {
    V re, im;
  };
  static constexpr bool kStrided = true;

  // Consecutive twiddles in one load.
  template <Product, Negate, bool>
  static W Prep(const C* w, size_t step) {
    V v;
    if (step == 1) {
      v = L::Load(w);
    } else {
      v = Level::Strided(w, step);
    }
    return {L::DupRe(v), L::DupIm(v)};
  }
  template <Product, bool inverse>
  static V Mul(V x, W w) {
    const V t = L::Times(L::Swap(x), w.im);
    if constexpr (inverse) return L::FmSubAdd(x, w.re, t);
    return L::FmAddSub(x, w.re, t);
  }
};

}  // namespace
}  // namespace quandra::amd64
