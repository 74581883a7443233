// The generic power-of-two transforms, written once over a level's vector
// operations: radix-2 decimation in time, Stockham, radix 4 and radix 4
// then 2.
//
// Include only from a per-level source file, which defines two level types
// in an anonymous namespace with its own intrinsics: `One`, one element per
// 128-bit vector, and `Wide`, Wide::kWidth elements per vector of the
// level's full width. Both provide the operations listed in
// radix4_codelets_impl.h, except that Prep takes the stride between the
// twiddles of consecutive elements (One ignores it), and add
//   Splat(Real), Times(V, V)     the scaling by 1/n
// Wide::kStrided says whether stages whose twiddles are not consecutive use
// the full width (false: they run one element at a time).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quandra/internal/asm/amd64/radix4_arith.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

// The shared prologue; answers whether the call is decided, with `result`.
template <class C>
bool GenericPrologue(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                     const std::span<const int64_t>* bitrev, bool& result) {
  const size_t n = src.size();
  result = true;
  if (n == 0) return true;
  result = false;
  if (dst.size() < n || twiddle.size() < n || scratch.size() < n) return true;
  if (bitrev != nullptr && bitrev->size() < n) return true;
  if (n == 1) {
    dst[0] = src[0];
    result = true;
    return true;
  }
  return (n & (n - 1)) != 0;
}

inline int GenericLog2(size_t n) {
  int b = 0;
  while ((size_t{1} << b) < n) ++b;
  return b;
}

// The copy from the work array and, for the inverse, 1/n (one divided by n
// in the kernel's precision) on dst, a full vector at a time.
template <class One, class Wide, bool inverse>
void CopyAndScale(typename One::C* dst, const typename One::C* work, size_t n) {
  using R = Real<typename One::C>;
  if (work != dst) {
    for (size_t i = 0; i < n; ++i) One::Store(dst + i, One::Load(work + i));
  }
  if constexpr (inverse) {
    const R s = R(1) / static_cast<R>(n);
    size_t i = 0;
    for (const auto sw = Wide::Splat(s); i + Wide::kWidth <= n; i += Wide::kWidth) {
      Wide::Store(dst + i, Wide::Times(Wide::Load(dst + i), sw));
    }
    for (const auto s1 = One::Splat(s); i < n; ++i) One::Store(dst + i, One::Times(One::Load(dst + i), s1));
  }
}

// Radix-2 decimation in time; the permutation comes from `bitrev` when
// `from_table`, else it is computed.
template <class One, class Wide, size_t min_n, Product product, bool from_table, bool inverse>
bool Radix2Vector(std::span<typename One::C> dst, std::span<const typename One::C> src,
                  std::span<const typename One::C> twiddle, std::span<typename One::C> scratch,
                  std::span<const int64_t> bitrev) {
  using C = typename One::C;
  bool result;
  if (GenericPrologue(dst, src, twiddle, scratch, from_table ? &bitrev : nullptr, result)) return result;
  const size_t n = src.size();
  if (n < min_n) return false;
  C* const work = dst.data() == src.data() ? scratch.data() : dst.data();
  const C* const in = src.data();
  const C* const tw = twiddle.data();
  const int bits = GenericLog2(n);
  for (size_t i = 0; i < n; ++i) {
    size_t r = 0;
    if constexpr (from_table) {
      r = static_cast<size_t>(bitrev[i]);
    } else {
      size_t v = i;
      for (int b = 0; b < bits; ++b, v >>= 1) r = (r << 1) | (v & 1);
    }
    One::Store(work + i, One::Load(in + r));
  }
  for (size_t size = 2; size <= n; size *= 2) {
    const size_t half = size / 2, step = n / size;
    if (half >= Wide::kWidth && (Wide::kStrided || step == 1)) {
      Radix2Stage<Wide, product, Negate::kSignFlip, inverse>(work, n, half, tw, step);
    } else {
      Radix2Stage<One, product, Negate::kSignFlip, inverse>(work, n, half, tw, step);
    }
  }
  CopyAndScale<One, Wide, inverse>(dst.data(), work, n);
  return true;
}

// Stockham: passes alternate between dst and scratch. Passes of at least a
// vector of butterflies per group take the fused product, narrower ones the
// product with every partial product rounded.
template <class One, class Wide, bool tests_bitrev, bool inverse>
bool StockhamVector(std::span<typename One::C> dst, std::span<const typename One::C> src,
                    std::span<const typename One::C> twiddle, std::span<typename One::C> scratch,
                    std::span<const int64_t> bitrev) {
  using C = typename One::C;
  bool result;
  if (GenericPrologue(dst, src, twiddle, scratch, tests_bitrev ? &bitrev : nullptr, result)) return result;
  const size_t n = src.size();
  if (n < 16) return false;
  const C* in = src.data();
  C* out = dst.data() == src.data() ? scratch.data() : dst.data();
  const C* const tw = twiddle.data();
  for (size_t len = n; len >= 2; len /= 2) {
    const size_t m = len / 2, s = n / len;
    for (size_t g = 0; g < s; ++g) {
      const C* const a_in = in + g * len;
      C* const o = out + g * m;
      if (m >= Wide::kWidth) {
        for (size_t k = 0; k < m; k += Wide::kWidth) {
          const auto a = Wide::Load(a_in + k), b = Wide::Load(a_in + k + m);
          const auto w = Wide::template Prep<Product::kFused, Negate::kSignFlip, inverse>(tw + k * s, s);
          Wide::Store(o + k, Wide::Add(a, b));
          Wide::Store(o + k + n / 2, Wide::template Mul<Product::kFused, inverse>(Wide::Sub(a, b), w));
        }
      } else {
        for (size_t k = 0; k < m; ++k) {
          const auto a = One::Load(a_in + k), b = One::Load(a_in + k + m);
          const auto w = One::template Prep<Product::kRounded, Negate::kSignFlip, inverse>(tw + k * s, s);
          One::Store(o + k, One::Add(a, b));
          One::Store(o + k + n / 2, One::template Mul<Product::kRounded, inverse>(One::Sub(a, b), w));
        }
      }
    }
    in = out;
    out = out == dst.data() ? scratch.data() : dst.data();
  }
  CopyAndScale<One, Wide, inverse>(dst.data(), in, n);
  return true;
}

// Radix 4 (n = 4^k, then2 false) or radix 4 on each half then one radix-2
// stage (n = 2*4^k); fused products, rotations negating by subtraction from
// zero, the first stage one element at a time.
template <class One, class Wide, bool then2, bool inverse>
bool Radix4Vector(std::span<typename One::C> dst, std::span<const typename One::C> src,
                  std::span<const typename One::C> twiddle, std::span<typename One::C> scratch) {
  using C = typename One::C;
  constexpr Product kF = Product::kFused;
  constexpr Negate kConj = Negate::kSignFlip, kRot = Negate::kFromZero;
  bool result;
  if (GenericPrologue(dst, src, twiddle, scratch, nullptr, result)) return result;
  const size_t n = src.size();
  const int bits = GenericLog2(n);
  if (then2 ? (n < 128 || bits % 2 == 0) : (n < 64 || bits % 2 == 1)) return false;
  C* const work = dst.data() == src.data() ? scratch.data() : dst.data();
  const C* const in = src.data();
  const C* const tw = twiddle.data();
  const size_t half = n / 2;
  const int digits = then2 ? (bits - 1) / 2 : bits / 2;
  for (size_t i = 0; i < n; ++i) {
    size_t v = then2 ? i % half : i, r = 0;
    for (int d = 0; d < digits; ++d, v >>= 2) r = (r << 2) | (v & 3);
    One::Store(work + i, One::Load(in + (then2 ? 2 * r + i / half : r)));
  }
  const size_t top = then2 ? half : n;
  for (size_t size = 4; size <= top; size *= 4) {
    const size_t q = size / 4, step = n / size;
    if (q >= Wide::kWidth) {
      for (C* k = work; k < work + n; k += size) {
        for (size_t j = 0; j < q; j += Wide::kWidth) {
          auto x0 = Wide::Load(k + j);
          auto x1 = Wide::template Mul<kF, inverse>(
              Wide::Load(k + j + q), Wide::template Prep<kF, kConj, inverse>(tw + j * step, step));
          auto x2 = Wide::template Mul<kF, inverse>(
              Wide::Load(k + j + 2 * q), Wide::template Prep<kF, kConj, inverse>(tw + 2 * j * step, 2 * step));
          auto x3 = Wide::template Mul<kF, inverse>(
              Wide::Load(k + j + 3 * q), Wide::template Prep<kF, kConj, inverse>(tw + 3 * j * step, 3 * step));
          Butterfly4<Wide, kRot, inverse>(x0, x1, x2, x3);
          Wide::Store(k + j, x0), Wide::Store(k + j + q, x1), Wide::Store(k + j + 2 * q, x2);
          Wide::Store(k + j + 3 * q, x3);
        }
      }
    } else {
      for (C* k = work; k < work + n; k += size) {
        for (size_t j = 0; j < q; ++j) {
          auto x0 = One::Load(k + j);
          auto x1 = One::template Mul<kF, inverse>(One::Load(k + j + q),
                                                   One::template Prep<kF, kConj, inverse>(tw + j * step, 0));
          auto x2 = One::template Mul<kF, inverse>(One::Load(k + j + 2 * q),
                                                   One::template Prep<kF, kConj, inverse>(tw + 2 * j * step, 0));
          auto x3 = One::template Mul<kF, inverse>(One::Load(k + j + 3 * q),
                                                   One::template Prep<kF, kConj, inverse>(tw + 3 * j * step, 0));
          Butterfly4<One, kRot, inverse>(x0, x1, x2, x3);
          One::Store(k + j, x0), One::Store(k + j + q, x1), One::Store(k + j + 2 * q, x2);
          One::Store(k + j + 3 * q, x3);
        }
      }
    }
  }
  if constexpr (then2) Radix2Stage<Wide, kF, kConj, inverse>(work, n, half, tw, 1);  // half >= 64
  CopyAndScale<One, Wide, inverse>(dst.data(), work, n);
  return true;
}

}  // namespace
}  // namespace quandra::amd64

// A level file's definitions of the pairs declared in generic_transforms.h:
// the expression after the element type gives each function's answer, with
// the function's arguments and `inverse`, its direction, in scope.
#define QUANDRA_GENERIC_DEFINE(Name, Elem, ...)                                                                \
  bool Forward##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,      \
                          std::span<Elem> scratch) {                                                           \
    constexpr bool inverse = false;                                                                            \
    return __VA_ARGS__;                                                                                        \
  }                                                                                                            \
  bool Inverse##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,      \
                          std::span<Elem> scratch) {                                                           \
    constexpr bool inverse = true;                                                                             \
    return __VA_ARGS__;                                                                                        \
  }
#define QUANDRA_GENERIC_PERMUTED_DEFINE(Name, Elem, ...)                                                       \
  bool Forward##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,      \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev) {                          \
    constexpr bool inverse = false;                                                                            \
    return __VA_ARGS__;                                                                                        \
  }                                                                                                            \
  bool Inverse##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,      \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev) {                          \
    constexpr bool inverse = true;                                                                             \
    return __VA_ARGS__;                                                                                        \
  }
