// Codelet-shaped bindings of the vector pass kernels: each applies its size
// rule, takes the size's shared group-index table and calls the kernel with
// the direction, the fused flag (radix 4) and the scale (1 or 1/n in the
// element precision). twiddle must be the prepared table of the direction
// (prepared_twiddle.h); the kernels refuse a shorter one.
//
// The bindings do not test the CPU: the registry rows that hold them carry
// the level their kernel needs (AVX2 with FMA, or AVX-512).
//
// The AVX-512 radix-2 binding calls the AVX-512 generic transform with the
// start-up bit-reversal table of its length (1024, 4096, 8192 or 16384
// points; false for any other) and the plain twiddle table of n.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels {

#define QUANDRA_BINDING(Name, C)                                                                        \
  bool Name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);
QUANDRA_BINDING(forwardRadix4AVX2Complex64, Complex64)
QUANDRA_BINDING(inverseRadix4AVX2Complex64, Complex64)
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex64, Complex64)
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex64, Complex64)
QUANDRA_BINDING(forwardRadix4AVX2Complex128, Complex128)
QUANDRA_BINDING(inverseRadix4AVX2Complex128, Complex128)
QUANDRA_BINDING(forwardRadix4AVX2FusedComplex128, Complex128)
QUANDRA_BINDING(inverseRadix4AVX2FusedComplex128, Complex128)
QUANDRA_BINDING(forwardRadix8AVX2Complex64, Complex64)
QUANDRA_BINDING(inverseRadix8AVX2Complex64, Complex64)
QUANDRA_BINDING(forwardRadix8AVX2Complex128, Complex128)
QUANDRA_BINDING(inverseRadix8AVX2Complex128, Complex128)
QUANDRA_BINDING(forwardRadix8AVX512Complex64, Complex64)
QUANDRA_BINDING(inverseRadix8AVX512Complex64, Complex64)
QUANDRA_BINDING(forwardRadix8AVX512Complex128, Complex128)
QUANDRA_BINDING(inverseRadix8AVX512Complex128, Complex128)
QUANDRA_BINDING(forwardAVX512Radix2Complex64, Complex64)
QUANDRA_BINDING(inverseAVX512Radix2Complex64, Complex64)
#undef QUANDRA_BINDING

// Size rules (n = len(src)): radix 4 from 16 to 65536; radix 8 AVX2 from 32;
// radix 8 AVX-512 from 64 (single) or 32 (double); all up to 65536.
bool radix4AVX2SizeOK(int64_t n);
bool radix8SizeOK(int64_t n);
int64_t radix8AVX2Limit(int64_t n);
int64_t radix8AVX512Limit64(int64_t n);
int64_t radix8AVX512Limit128(int64_t n);

// A pass binding pair of one length with every test made once, for a plan
// that calls it many times. Resolve answers true when forward and inverse
// are one pair of the radix-4 or radix-8 bindings of C (AVX2 or AVX-512)
// and the kernel accepts n with a dst of `dst`, twiddle tables of these
// lengths and a scratch of `scratch` elements. Forward and Inverse then do
// what the bindings do for src of n and dst, twiddle and scratch of those
// lengths at least, testing nothing. Resolve may build the size's shared
// tables (construction only); Forward and Inverse allocate nothing.
template <class C>
class CheckedPass {
 public:
  bool Resolve(CodeletFunc<C> forward, CodeletFunc<C> inverse, int64_t n, size_t dst, size_t forwardTwiddle,
               size_t inverseTwiddle, size_t scratch);
  void Forward(C* dst, const C* src, const C* twiddle, C* scratch) const {
    run_(*this, dst, src, twiddle, scratch, false);
  }
  void Inverse(C* dst, const C* src, const C* twiddle, C* scratch) const {
    run_(*this, dst, src, twiddle, scratch, true);
  }

 private:
  template <int Kind>
  static void RunAs(const CheckedPass& p, C* dst, const C* src, const C* twiddle, C* scratch, bool inverse);

  void (*run_)(const CheckedPass&, C*, const C*, const C*, C*, bool) = nullptr;
  size_t n_ = 0;
  int64_t limit_ = 0;
  const int32_t* groups_ = nullptr;
  const int32_t* owner_ = nullptr;  // nullptr: gather
  bool fused_ = false;
  Real<C> inverseScale_ = 1;
};

}  // namespace quandra::kernels
