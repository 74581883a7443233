// Prepared twiddle tables of the radix-4 pass and the radix-8 ladder, the
// shared group-index tables of their first stage, and the process-wide
// cache of prepared tables by (size, direction, signature).
//
// A prepared table holds, stage by stage, exactly the factors the stage
// multiplies, in the order it reads them, already conjugated for the
// inverse:
// - radix-4 pass (n a power of two, 16 <= n <= 65536), n + 4 entries: for
//   m = 4, 16, ... while 4m <= L three blocks of m entries W^(q j n/(4m)),
//   q = 1, 2, 3; then, when L = n/2, one block W^j, j < n/2; zeros to the end.
// - radix-8 ladder (8 <= n <= 65536), n + 8 entries: for m = 8, 64, ...
//   while 8m <= L seven blocks W^(d j n/(8m)), d = 1..7; then T - 1 tail
//   blocks W^(d j) of n/T entries; zeros to the end.
// W = e^(-+2 pi i / n); L and the tail T follow from log2 n (see the .cc).
//
// Group-index tables are built once per size and shared read-only. Plans
// build the ones they need while they are constructed (WarmGroupIndices), so
// that no transform builds one on the audio thread; the start-up step
// BuildAllGroupIndices builds every size at once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "quandra/internal/fftypes/fftypes.h"
#include "quandra/internal/registry/registry.h"

namespace quandra::kernels {

inline constexpr int radix4AVX2MinSize = 16;
inline constexpr int radix4AVX2MaxSize = 65536;
inline constexpr int radix8MinSize = 8;
inline constexpr int radix8MaxSize = 65536;

// Limit L of the radix-4 pass: n for even log2 n, n/2 for odd; 0 outside the sizes.
int radix4AVX2Limit(int64_t n);
// Limit L and tail T of the radix-8 ladder by log2 n mod 3 (0: T 1, L n;
// 1: T 2, L n/2; 2: T 4, L n/4); false outside the sizes.
bool radix8Limit(int64_t n, int64_t& limit, int& tail);

int twiddleSizeRadix4AVX2(int n);
int twiddleSizeRadix4AVX2Complex128(int n);
void prepareTwiddleRadix4AVX2(int n, bool inverse, std::span<Complex64> dst);
void prepareTwiddleRadix4AVX2Complex128(int n, bool inverse, std::span<Complex128> dst);
int twiddleSizeRadix8(int n);
void prepareTwiddleRadix8Complex64(int n, bool inverse, std::span<Complex64> dst);
void prepareTwiddleRadix8Complex128(int n, bool inverse, std::span<Complex128> dst);

// The shared group-index tables (n/4 and n/8 entries); empty for a size
// outside the family.
std::span<const int32_t> radix4GroupIndices(int64_t n);
std::span<const int32_t> radix8GroupIndices(int64_t n);
// Their inverses, built with them: entry g is the first-stage butterfly
// whose input 0 is element g of src; empty for a size outside the family or
// a table that is no permutation of 0 .. n/R.
std::span<const int32_t> radix4GroupOwners(int64_t n);
std::span<const int32_t> radix8GroupOwners(int64_t n);
// Builds the tables a plan of length n may read (no-op for other sizes).
void WarmGroupIndices(int64_t n);
// Start-up step: every group-index table of both families.
void BuildAllGroupIndices();

// The cached prepared table of a registry entry for n and a direction, built
// on first request; empty when the entry prepares none or memory ran out.
// Many threads may ask at once: one table is stored and given to all.
std::span<const Complex64> GetPreparedTwiddle64(const registry::CodeletEntry<Complex64>& entry, int n, bool inverse);
std::span<const Complex128> GetPreparedTwiddle128(const registry::CodeletEntry<Complex128>& entry, int n,
                                                  bool inverse);

// The cache's look-up itself, for any size and preparation functions.
template <class C>
std::span<const C> GetPreparedTwiddle(int n, bool inverse, std::string_view signature,
                                      registry::TwiddleSizeFunc twiddleSize, registry::PrepareTwiddleFunc<C> prepare);

}  // namespace quandra::kernels
