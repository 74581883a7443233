// The recursive split-radix transform for any power of two: length n from
// one transform of n/2 over the even samples and two of n/4 over the samples
// at 1 and 3 mod 4, combined with w^k and w^3k.
//
// CodeletFunc contract with n = len(src). The twiddle table is the plain
// forward table of some length L >= n, read with the step L / n (a table of
// a multiple of n serves as well). Scratch (at least n) is used only in place.
#pragma once

#include <cstddef>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_DECLARE_MEMBERS(QUANDRA_KERNEL, ForwardSplitRadix, InverseSplitRadix);

// The transform of the dst.size() samples src[0], src[stride], ... into dst,
// reading twiddle[step * k]; unscaled. dst must not overlap src.
template <class C, bool Inverse>
void SplitRadixRecurse(std::span<C> dst, const C* src, size_t stride, size_t step, std::span<const C> twiddle);

}  // namespace quandra::kernels
