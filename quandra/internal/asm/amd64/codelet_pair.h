// Declares the forward and inverse functions of a fixed-size codelet pair,
// as ForwardSSE3Size16Radix16Complex64Asm and its inverse.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"

#define QUANDRA_AMD64_CODELET_PAIR(Level, N, Kind, Elem)                                                   \
  bool Forward##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch);  \
  bool Inverse##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch);
