// Declares codelets of the CodeletFunc shape (see fftypes.h) in headers.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"

// bool name(dst, src, twiddle, scratch) over element type C: a kernel that
// may raise a Fault or allocate (on first use of its tables, say).
#define QUANDRA_KERNEL(name, C)                                                   \
  bool name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, \
            std::span<C> scratch)

// The same for a codelet that never throws.
#define QUANDRA_CODELET(name, C) QUANDRA_KERNEL(name, C) noexcept

// The forward and inverse pair of one size in one precision.
#define QUANDRA_CODELET_PAIR(stem, C) \
  QUANDRA_CODELET(forward##stem, C);  \
  QUANDRA_CODELET(inverse##stem, C)

// The four members of one transform, forward and inverse in both precisions:
// FWD##Complex64, INV##Complex64, FWD##Complex128 and INV##Complex128. DECL is
// QUANDRA_KERNEL or QUANDRA_CODELET.
#define QUANDRA_DECLARE_MEMBERS(DECL, FWD, INV) \
  DECL(FWD##Complex64, Complex64);              \
  DECL(INV##Complex64, Complex64);              \
  DECL(FWD##Complex128, Complex128);            \
  DECL(INV##Complex128, Complex128)

// Defines those four members, each returning BODY (in parentheses), written
// over the parameters dst, src, twiddle and scratch, the member's element type
// C and its direction kInverse.
#define QUANDRA_DEFINE_MEMBERS(DECL, FWD, INV, BODY)                    \
  QUANDRA_DETAIL_MEMBER(DECL, FWD##Complex64, Complex64, false, BODY)   \
  QUANDRA_DETAIL_MEMBER(DECL, INV##Complex64, Complex64, true, BODY)    \
  QUANDRA_DETAIL_MEMBER(DECL, FWD##Complex128, Complex128, false, BODY) \
  QUANDRA_DETAIL_MEMBER(DECL, INV##Complex128, Complex128, true, BODY)
#define QUANDRA_DETAIL_MEMBER(DECL, NAME, ELEMENT, INVERSE, BODY) \
  DECL(NAME, ELEMENT) {                                           \
    using C [[maybe_unused]] = ELEMENT;                           \
    [[maybe_unused]] constexpr bool kInverse = INVERSE;           \
    return BODY;                                                  \
  }
