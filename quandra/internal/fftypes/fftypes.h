// The element types and the kernel contract shared by every part of the FFT
// library.
//
// Complex64 is single precision (two floats), Complex128 double precision
// (two doubles), real part first. They are plain aggregates on purpose:
// kernels spell out their own arithmetic so that the order of operations,
// and with it every result bit, is fixed by the code (the build forbids
// fused multiply-add contraction).
#pragma once

#include <cstdint>
#include <span>

namespace quandra {

struct Complex64 {
  float re;
  float im;
  friend bool operator==(const Complex64&, const Complex64&) = default;
};

struct Complex128 {
  double re;
  double im;
  friend bool operator==(const Complex128&, const Complex128&) = default;
};

static_assert(sizeof(Complex64) == 8 && alignof(Complex64) == 4);
static_assert(sizeof(Complex128) == 16 && alignof(Complex128) == 8);

// The real type of an element type.
template <class C>
struct RealOf;
template <>
struct RealOf<Complex64> {
  using type = float;
};
template <>
struct RealOf<Complex128> {
  using type = double;
};
template <class C>
using Real = typename RealOf<C>::type;

// Every codelet and every any-size transform kernel has this shape:
// (dst, src, twiddle, scratch) -> served.
//
// - false: the call is not served (a span too short for the kernel, or a
//   length the kernel declines); nothing was written to dst. The caller tries
//   its next kernel.
// - true: dst[0..n) holds the transform of src[0..n). Forward is
//   X[k] = sum_j x[j] e^(-2 pi i j k / n); inverse scales by 1/n.
// - twiddle: the plain forward table twiddle[k] = e^(-2 pi i k / n), k < n,
//   for both directions, unless the entry prepares its own table.
// - scratch: at least n elements, contents undefined on return.
// - dst may equal src (in place); no other overlap.
// - Kernels are reentrant: concurrent calls with different buffers are safe.
template <class C>
using CodeletFunc = bool (*)(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                             std::span<C> scratch);

// True for the two element types the library computes with.
template <class C>
inline constexpr bool IsComplexElement = false;
template <>
inline constexpr bool IsComplexElement<Complex64> = true;
template <>
inline constexpr bool IsComplexElement<Complex128> = true;

}  // namespace quandra
