// Single-precision sums and fused multiply-adds in one instruction each,
// with their operands in fixed places. x86 lets the NaN of one operand
// through where two meet, so the operand order is part of the result; the
// compiler keeps no order of its own. Kernels whose schedule was changed use
// these to keep the order their earlier form compiled to. 128- and 256-bit
// vectors alike (the VEX forms). Include only from a vector source file:
// everything here has internal linkage.
#pragma once

namespace quandra::amd64 {
namespace {

// a + b in one vaddps with a its first operand, so that where both hold a
// NaN, a's comes out (GCC orders the operands of a commutative sum as it
// likes, and changes that order when the code around it changes).
template <class V>
[[gnu::always_inline]] inline V AddFirst(V a, V b) {
  V r;
  asm("vaddps %2, %1, %0" : "=x"(r) : "x"(a), "xm"(b));
  return r;
}

// Fused multiply-adds in one instruction of a fixed form, its operands in
// fixed places (GCC picks a form as it likes, and where two NaNs meet the
// form decides which comes out): Fma132(a, b, c) = a·c + b, Fma231(a, b,
// c) = b·c + a, Fnma132(a, b, c) = b − a·c; for the complex product's
// multiply-add, the even lanes subtracting, FmAddSub132(a, b, c) = a·c ∓ b
// and FmAddSub231(a, b, c) = b·c ∓ a.
#define QUANDRA_PINNED_FMA(name, instruction)                          \
  template <class V>                                                   \
  [[gnu::always_inline]] inline V name(V a, V b, V c) {                \
    asm(instruction " %2, %1, %0" : "+x"(a) : "x"(b), "xm"(c));        \
    return a;                                                          \
  }
QUANDRA_PINNED_FMA(Fma132, "vfmadd132ps")
QUANDRA_PINNED_FMA(Fma231, "vfmadd231ps")
QUANDRA_PINNED_FMA(Fnma132, "vfnmadd132ps")
QUANDRA_PINNED_FMA(FmAddSub132, "vfmaddsub132ps")
QUANDRA_PINNED_FMA(FmAddSub231, "vfmaddsub231ps")
#undef QUANDRA_PINNED_FMA

// v made to live in a register at this point: the compiler can neither fold
// its load into each operation that reads it nor take it as an operand
// straight from memory.
template <class V>
[[gnu::always_inline]] inline void KeepInRegister(V& v) {
  asm("" : "+x"(v));
}

}  // namespace
}  // namespace quandra::amd64
