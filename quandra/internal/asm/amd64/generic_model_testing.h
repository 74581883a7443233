// The scalar model of the generic power-of-two transforms, written once over
// each member's product form and permutation source. Every butterfly is
// lane-wise, so the per-element expressions with contraction off give the
// vector results; the tests hold every vector member to it bit for bit.
// Internal linkage throughout (see radix4_model_testing.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "quandra/internal/asm/amd64/radix4_model_testing.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

// Where the input order comes from.
enum class Order {
  kComputed,        // bit reversal computed; the fifth argument is never read
  kFromTable,       // read from the fifth argument, whose length is tested
};

struct Generic {
  size_t min_n;
  Product product;
  Order order;
};

inline bool IsPowerOfTwo(size_t n) { return n != 0 && (n & (n - 1)) == 0; }
inline int Log2Of(size_t n) {
  int b = 0;
  while ((size_t{1} << b) < n) ++b;
  return b;
}
inline size_t ReverseLowBits(size_t i, int bits) {
  size_t r = 0;
  for (int b = 0; b < bits; ++b, i >>= 1) r = (r << 1) | (i & 1);
  return r;
}
inline size_t ReverseDigits4(size_t i, int digits) {
  size_t r = 0;
  for (int d = 0; d < digits; ++d, i >>= 2) r = (r << 2) | (i & 3);
  return r;
}

// The shared prologue; answers whether the call is decided, with `result`.
template <class C>
bool Prologue(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
              const int64_t* bitrev_size, bool& result) {
  const size_t n = src.size();
  result = true;
  if (n == 0) return true;
  result = false;
  if (dst.size() < n || twiddle.size() < n || scratch.size() < n) return true;
  if (bitrev_size != nullptr && static_cast<size_t>(*bitrev_size) < n) return true;
  if (n == 1) {
    dst[0] = src[0];
    result = true;
    return true;
  }
  return !IsPowerOfTwo(n);
}

template <class C>
void ScaleInPlace(std::span<C> dst, size_t n) {
  const Real<C> s = Real<C>(1) / static_cast<Real<C>>(n);
  for (size_t i = 0; i < n; ++i) dst[i] = C{dst[i].re * s, dst[i].im * s};
}

template <class C, Generic g>
bool Radix2Generic(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                   std::span<const int64_t> bitrev, bool inverse) {
  using O = Ops<C>;
  const int64_t bitrev_size = static_cast<int64_t>(bitrev.size());
  bool result;
  if (Prologue(dst, src, twiddle, scratch, g.order == Order::kFromTable ? &bitrev_size : nullptr, result)) {
    return result;
  }
  const size_t n = src.size();
  if (n < g.min_n) return false;
  C* work = dst.data() == src.data() ? scratch.data() : dst.data();
  const int bits = Log2Of(n);
  for (size_t i = 0; i < n; ++i) {
    work[i] = src[g.order == Order::kFromTable ? static_cast<size_t>(bitrev[i]) : ReverseLowBits(i, bits)];
  }
  for (size_t size = 2; size <= n; size *= 2) {
    const size_t half = size / 2, step = n / size;
    for (size_t k = 0; k < n; k += size) {
      for (size_t j = 0; j < half; ++j) {
        const C t = O::Mul(work[k + j + half], twiddle[j * step], inverse, g.product, Negate::kSignFlip);
        const C a = work[k + j];
        work[k + j] = O::Add(a, t);
        work[k + j + half] = O::Sub(a, t);
      }
    }
  }
  if (work != dst.data()) std::memcpy(static_cast<void*>(dst.data()), work, n * sizeof(C));
  if (inverse) ScaleInPlace(dst, n);
  return true;
}

// Stockham: passes alternate between dst and scratch; the blocks of fewer
// than `vector` butterflies round every partial product.
template <class C, size_t vector>
bool StockhamGeneric(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                     const int64_t* bitrev_size, bool inverse) {
  using O = Ops<C>;
  bool result;
  if (Prologue(dst, src, twiddle, scratch, bitrev_size, result)) return result;
  const size_t n = src.size();
  if (n < 16) return false;
  const C* in = src.data();
  C* out = dst.data() == src.data() ? scratch.data() : dst.data();
  for (size_t len = n; len >= 2; len /= 2) {
    const size_t m = len / 2, s = n / len;
    const Product product = m >= vector ? Product::kFused : Product::kRounded;
    for (size_t g = 0; g < s; ++g) {
      for (size_t k = 0; k < m; ++k) {
        const C a = in[g * len + k], b = in[g * len + k + m];
        out[g * m + k] = O::Add(a, b);
        out[g * m + k + n / 2] = O::Mul(O::Sub(a, b), twiddle[k * s], inverse, product, Negate::kSignFlip);
      }
    }
    in = out;
    out = out == dst.data() ? scratch.data() : dst.data();
  }
  if (in != dst.data()) std::memcpy(static_cast<void*>(dst.data()), in, n * sizeof(C));
  if (inverse) ScaleInPlace(dst, n);
  return true;
}

// Radix 4 (then2 = false, n = 4^k) or radix 4 on each half then one radix-2
// stage (then2 = true, n = 2*4^k); rotations negate by subtraction from zero.
template <class C>
bool Radix4Generic(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                   bool then2, bool inverse) {
  using O = Ops<C>;
  bool result;
  if (Prologue(dst, src, twiddle, scratch, nullptr, result)) return result;
  const size_t n = src.size();
  const int bits = Log2Of(n);
  if (then2 ? (n < 128 || bits % 2 == 0) : (n < 64 || bits % 2 == 1)) return false;
  C* work = dst.data() == src.data() ? scratch.data() : dst.data();
  const size_t half = n / 2;
  for (size_t i = 0; i < n; ++i) {
    work[i] = then2 ? src[2 * ReverseDigits4(i % half, (bits - 1) / 2) + i / half] : src[ReverseDigits4(i, bits / 2)];
  }
  const size_t top = then2 ? half : n;
  for (size_t size = 4; size <= top; size *= 4) {
    const size_t q = size / 4, step = n / size;
    for (size_t k = 0; k < n; k += size) {
      for (size_t j = 0; j < q; ++j) {
        C a[4];
        a[0] = work[k + j];
        for (size_t p = 1; p < 4; ++p) {
          a[p] = O::Mul(work[k + j + p * q], twiddle[p * j * step], inverse, Product::kFused, Negate::kSignFlip);
        }
        C y[4];
        O::Butterfly(y, a[0], a[1], a[2], a[3], inverse, Negate::kFromZero);
        for (size_t p = 0; p < 4; ++p) work[k + j + p * q] = y[p];
      }
    }
  }
  if (then2) {
    for (size_t j = 0; j < half; ++j) {
      const C t = O::Mul(work[j + half], twiddle[j], inverse, Product::kFused, Negate::kSignFlip);
      const C a = work[j];
      work[j] = O::Add(a, t);
      work[j + half] = O::Sub(a, t);
    }
  }
  if (work != dst.data()) std::memcpy(static_cast<void*>(dst.data()), work, n * sizeof(C));
  if (inverse) ScaleInPlace(dst, n);
  return true;
}

}  // namespace
}  // namespace quandra::amd64
