// Declares codelets of the CodeletFunc shape (see fftypes.h) in headers.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"

// bool name(dst, src, twiddle, scratch) noexcept over element type C.
#define QUANDRA_CODELET(name, C)                                                              \
  bool name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, \
            std::span<C> scratch) noexcept

// The forward and inverse pair of one size in one precision.
#define QUANDRA_CODELET_PAIR(stem, C) \
  QUANDRA_CODELET(forward##stem, C);  \
  QUANDRA_CODELET(inverse##stem, C)
