// Complex elements held whole in one 256- or 512-bit register: the moves
// and the lane-wise sums, differences and products written once with GCC's
// vector operators (those intrinsics are these operators), the broadcast by
// the register's own intrinsic, so each level's file gets them in its own
// instructions.
//
// Include only from AVX2 and AVX-512 files. Everything here has internal
// linkage and is instantiated by each file with its own register type.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/radix4_arith.h"

namespace quandra::amd64 {
namespace {

// The register of `bits` bits of Real lanes, and its broadcast.
template <class Real, int bits>
struct Register;
template <>
struct Register<float, 256> {
  using type = __m256;
  static type Splat(float s) { return _mm256_set1_ps(s); }
};
template <>
struct Register<double, 256> {
  using type = __m256d;
  static type Splat(double s) { return _mm256_set1_pd(s); }
};
// The 512-bit registers only where the file's flags have them (their
// values cross calls in registers the other files cannot name).
#if defined(__AVX512F__)
template <>
struct Register<float, 512> {
  using type = __m512;
  static type Splat(float s) { return _mm512_set1_ps(s); }
};
template <>
struct Register<double, 512> {
  using type = __m512d;
  static type Splat(double s) { return _mm512_set1_pd(s); }
};
#endif

// Elem (Complex64 or Complex128) in registers of `bits` bits.
template <class Elem, int bits>
struct VectorLanes {
  using C = Elem;
  using Real = decltype(C::re);
  using V = typename Register<Real, bits>::type;
  static constexpr size_t kWidth = sizeof(V) / sizeof(C);

  static V Load(const C* p) { return *reinterpret_cast<const Unaligned*>(p); }
  static void Store(C* p, V v) { *reinterpret_cast<Unaligned*>(p) = v; }
  static V Add(V a, V b) { return a + b; }
  static V Sub(V a, V b) { return a - b; }
  static V Times(V a, V b) { return a * b; }
  static V Splat(Real s) { return Register<Real, bits>::Splat(s); }

 private:
  // The register at any address, as the unaligned moves take it.
  typedef Real Unaligned __attribute__((vector_size(bits / 8), may_alias, aligned(1)));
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
