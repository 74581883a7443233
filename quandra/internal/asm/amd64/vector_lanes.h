// Complex elements held whole in one vector register: the moves, lane-wise
// sums, differences and products and the broadcast of a real, written once
// with GCC's vector operators (the intrinsics of these operations are those
// operators), so each level's file gets them in its own instructions.
//
// Include only from vector files. Everything here has internal linkage and
// is instantiated by each file with its own register type.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstring>
#include <utility>

#include "quandra/internal/asm/amd64/radix4_arith.h"

namespace quandra::amd64 {
namespace {

// The register type of `bits` bits of R lanes.
template <class R, int bits>
struct Register;
template <>
struct Register<float, 256> {
  using type = __m256;
};
template <>
struct Register<double, 256> {
  using type = __m256d;
};
template <>
struct Register<float, 512> {
  using type = __m512;
};
template <>
struct Register<double, 512> {
  using type = __m512d;
};

// Elem (Complex64 or Complex128) in registers of `bits` bits.
template <class Elem, int bits>
struct VectorLanes {
  using C = Elem;
  using R = decltype(C::re);
  using V = typename Register<R, bits>::type;
  static constexpr size_t kWidth = sizeof(V) / sizeof(C);

  static V Load(const C* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }
  static void Store(C* p, V v) { std::memcpy(p, &v, sizeof v); }
  static V Add(V a, V b) { return a + b; }
  static V Sub(V a, V b) { return a - b; }
  static V Times(V a, V b) { return a * b; }
  static V Splat(R s) { return Broadcast(s, std::make_index_sequence<sizeof(V) / sizeof(R)>{}); }

 private:
  template <size_t... lane>
  static V Broadcast(R s, std::index_sequence<lane...>) {
    return V{((void)lane, s)...};
  }
};

// The full-width lanes of a level with fused multiply-add, as the generic
// transforms take them (generic_transforms_impl.h): twiddles held as their
// parts, each duplicated over its element, and the complex product
// x wr -/+ (swap(x) wi) with the products with wi rounded first. Level
// supplies Prep, Swap (each element's parts exchanged), FmAddSub (a b - c in
// the even lanes, a b + c in the odd ones) and FmSubAdd (the other way).
template <class Level, class Elem, int bits>
struct FusedWideLanes : VectorLanes<Elem, bits> {
  using typename VectorLanes<Elem, bits>::V;
  struct W {
    V re, im;
  };
  static constexpr bool kStrided = true;

  template <Product, bool inverse>
  static V Mul(V x, W w) {
    const V t = Level::Swap(x) * w.im;
    if constexpr (inverse) return Level::FmSubAdd(x, w.re, t);
    return Level::FmAddSub(x, w.re, t);
  }
};

}  // namespace
}  // namespace quandra::amd64
