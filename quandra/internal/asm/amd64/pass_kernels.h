// Radix-4 and radix-8 pass kernels: whole power-of-two transforms from a
// prepared twiddle table and a group-index table.
//
// Each kernel gathers its first-stage inputs through `groups` (entry b is the
// source index of input 0 of first-stage butterfly b; input p sits n/R further
// on per p), runs radix-R stages in one work array (dst, or scratch when dst
// and src start at the same address) and finishes with a radix-2 stage over
// halves (or, radix 8, a radix-4 stage over quarters) when log2 n is not a
// multiple of the radix's exponent. Every first-stage output is multiplied by
// `scale`. The twiddle table must be the one prepared for this n and
// direction; `limit` is the largest block the radix-R stages build (radix 4:
// n or n/2; radix 8: n, n/2 or n/4 by log2 n mod 3).
//
// false means not served and nothing written: n below the kernel's minimum
// (16 for radix 4; 32 for the radix-8 kernels, 64 for the AVX-512
// single-precision one), n not a power of two, `limit` not the value for n,
// dst or scratch shorter than n, twiddle shorter than n + 4 (n + 8), groups
// shorter than n/4 (n/8).
//
// Callers must have checked the CPU: the AVX2 kernels need AVX2 and FMA, the
// AVX512 kernels AVX-512 Foundation. Reentrant; no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {

bool Radix4Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                        std::span<const Complex64> twiddle, std::span<Complex64> scratch,
                        std::span<const int32_t> groups, int64_t limit, bool inverse, bool fused, float scale);
bool Radix4Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                         std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                         std::span<const int32_t> groups, int64_t limit, bool inverse, bool fused, double scale);

bool Radix8Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                        std::span<const Complex64> twiddle, std::span<Complex64> scratch,
                        std::span<const int32_t> groups, int64_t limit, bool inverse, float scale);
bool Radix8Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                         std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                         std::span<const int32_t> groups, int64_t limit, bool inverse, double scale);

bool Radix8AVX512Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                              std::span<const Complex64> twiddle, std::span<Complex64> scratch,
                              std::span<const int32_t> groups, int64_t limit, bool inverse, float scale);
bool Radix8AVX512Complex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                               std::span<const Complex128> twiddle, std::span<Complex128> scratch,
                               std::span<const int32_t> groups, int64_t limit, bool inverse, double scale);

// The limit for n by the rules above; 0 when the kernel family does not serve n.
int64_t Radix4PassLimit(int64_t n);
int64_t Radix8PassLimit(int64_t n);

// Whether a radix-`radix` kernel with minimum `min_n` serves n with spans of
// these lengths and this limit: every test above that makes a kernel answer
// false.
bool PassAccepts(int radix, size_t min_n, size_t n, size_t dst, size_t twiddle, size_t scratch, size_t groups,
                 int64_t limit);

// owner[g] = b for groups[b] = g over 0 .. stride; false (owner then
// unspecified) when groups is not a permutation of 0 .. stride.
bool InvertPassGroups(const int32_t* groups, size_t stride, int32_t* owner);

// Each kernel for a caller that has had PassAccepts answer true for n, the
// lengths of its spans and `limit` once, and calls with spans of those
// lengths: the same transform without the tests. owner is InvertPassGroups
// of groups (the first stage then reads by position where the level can) or
// nullptr (it gathers); the outputs are the same bits either way.
void Radix4Complex64Checked(Complex64* dst, const Complex64* src, const Complex64* twiddle, Complex64* scratch,
                            size_t n, const int32_t* groups, const int32_t* owner, int64_t limit, bool inverse,
                            bool fused, float scale);
void Radix4Complex128Checked(Complex128* dst, const Complex128* src, const Complex128* twiddle, Complex128* scratch,
                             size_t n, const int32_t* groups, const int32_t* owner, int64_t limit, bool inverse,
                             bool fused, double scale);
void Radix8Complex64Checked(Complex64* dst, const Complex64* src, const Complex64* twiddle, Complex64* scratch,
                            size_t n, const int32_t* groups, const int32_t* owner, int64_t limit, bool inverse,
                            float scale);
void Radix8Complex128Checked(Complex128* dst, const Complex128* src, const Complex128* twiddle, Complex128* scratch,
                             size_t n, const int32_t* groups, const int32_t* owner, int64_t limit, bool inverse,
                             double scale);
// The minimum n of the AVX2 kernels (the one the checking entries apply).
inline constexpr size_t kRadix4AVX2Min = 16;
inline constexpr size_t kRadix8AVX2Min = 32;

// The AVX-512 radix-8 kernels for a caller that has had PassAccepts answer
// true for n, the lengths of its spans and `limit` once, and calls with spans
// of those lengths: the same transform without the tests. owner is
// InvertPassGroups of groups (the first stage then reads by position) or
// nullptr (it gathers); the outputs are the same bits either way.
void Radix8AVX512Complex64Checked(Complex64* dst, const Complex64* src, const Complex64* twiddle,
                                  Complex64* scratch, size_t n, const int32_t* groups, const int32_t* owner,
                                  int64_t limit, bool inverse, float scale);
void Radix8AVX512Complex128Checked(Complex128* dst, const Complex128* src, const Complex128* twiddle,
                                   Complex128* scratch, size_t n, const int32_t* groups, const int32_t* owner,
                                   int64_t limit, bool inverse, double scale);
// The minimum n of each (the one the checking entries apply).
inline constexpr size_t kRadix8AVX512MinComplex64 = 64;
inline constexpr size_t kRadix8AVX512MinComplex128 = 32;

}  // namespace quandra::amd64
