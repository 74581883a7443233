// The portable radix-8 ladder: every power of two from 8 to 65536 with one
// routine. The first stage gathers its 8-point DFTs through the size's
// group-index table (no separate permutation pass), radix-8 stages follow
// on the prepared radix-8 table of the call's direction, then a radix-2
// (log2 n mod 3 = 1) or radix-4 (= 2) tail.
//
// CodeletFunc contract with n = len(src); twiddle must be the prepared table
// (at least n + 8 entries) of the direction; scratch at least n. The inverse
// scales the first stage's inputs by 1/n. In place (same start) it works in
// scratch.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

template <class C, bool Inverse>
bool Radix8Ladder(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch);

QUANDRA_DECLARE_MEMBERS(QUANDRA_KERNEL, forwardRadix8, inverseRadix8);

}  // namespace quandra::kernels
