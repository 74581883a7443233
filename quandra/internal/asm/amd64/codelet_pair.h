// Declares the forward and inverse functions of a fixed-size codelet pair,
// as ForwardSSE3Size16Radix16Complex64Asm and its inverse, and defines them
// in a level's own file.
#pragma once

#include <cstdint>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

#define QUANDRA_AMD64_CODELET_PAIR(Level, N, Kind, Elem)                                                   \
  bool Forward##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch);  \
  bool Inverse##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch);
// The same with the input permutation as a fifth argument.
#define QUANDRA_AMD64_PERMUTED_CODELET_PAIR(Level, N, Kind, Elem)                                          \
  bool Forward##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch,   \
                                                std::span<const int64_t> bitrev);                         \
  bool Inverse##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch,   \
                                                std::span<const int64_t> bitrev);

// The pair's definitions: the body (statements ending in a return) sees dst,
// src, twiddle and scratch, and `kInverse` as the direction of its function.
#define QUANDRA_AMD64_DEFINE_CODELET_PAIR(Level, N, Kind, Elem, ...)                                       \
  bool Forward##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch) { \
    [[maybe_unused]] constexpr bool kInverse = false;                                                     \
    __VA_ARGS__                                                                                           \
  }                                                                                                       \
  bool Inverse##Level##Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,           \
                                                std::span<const Elem> twiddle, std::span<Elem> scratch) { \
    [[maybe_unused]] constexpr bool kInverse = true;                                                      \
    __VA_ARGS__                                                                                           \
  }
