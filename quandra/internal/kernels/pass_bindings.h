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
#include <vector>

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

// The AVX-512 radix-8 bindings of one length with every test made once, for
// a plan that calls them many times. Resolve answers true when forward and
// inverse are that length's AVX-512 radix-8 bindings of C and the kernel
// accepts n with twiddle tables of these lengths and a scratch of n; it
// keeps the group table's inverse so the first stage reads by position.
// Forward and Inverse then do what the bindings do for dst and src of n
// elements with those tables and a scratch of n, testing nothing.
// Resolve allocates (construction only); Forward and Inverse do not.
template <class C>
class CheckedRadix8Pass {
 public:
  bool Resolve(CodeletFunc<C> forward, CodeletFunc<C> inverse, int64_t n, size_t forwardTwiddle,
               size_t inverseTwiddle);
  void Forward(C* dst, const C* src, const C* twiddle, C* scratch) const;
  void Inverse(C* dst, const C* src, const C* twiddle, C* scratch) const;

 private:
  size_t n_ = 0;
  int64_t limit_ = 0;
  std::span<const int32_t> groups_;
  std::vector<int32_t> owner_;  // empty: gather
};

}  // namespace quandra::kernels
