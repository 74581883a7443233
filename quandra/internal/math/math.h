// Numeric helpers of the FFT library: index permutations for decimation in
// time, integer tests and modular arithmetic, the plain twiddle table and
// matrix transposes. Stateless and safe on any thread.
//
// Functions that allocate answer base::Result and fail with
// memory::ErrOutOfMemory() rather than hand back a short table.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/base/error.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::math {

// An index permutation: entry i names the input element that goes to
// position i. Empty means "none" (no permutation of that kind exists).
using Permutation = std::vector<int64_t>;

// By radix: 0 identity; 2 bit reversal; 4 base-4 digit reversal for powers of
// 4 and the split-then-digit reversal (radix 4, split 2) for 2*4^k; -24 that
// split form directly; any other radix digit reversal with that radix.
// None for n <= 0 or when the form does not exist for n.
base::Result<Permutation> ComputePermutationIndices(int64_t n, int radix);
base::Result<Permutation> ComputeBitReversalIndices(int64_t n);
// index[i] = i's base-radix digits reversed; n must be radix^d (radix a
// power of two >= 2).
base::Result<Permutation> ComputeDigitReversal(int64_t n, int radix);
// index[i] = i / a + split * digitReverse(i mod a), a = n / split = radix^d, d >= 1.
base::Result<Permutation> ComputeSplitThenDigitReversal(int64_t n, int radix, int split);

// The low nbits bits of x reversed; 0 for nbits < 1.
uint64_t ReverseBits(uint64_t x, int nbits);

bool IsPowerOf2(int64_t n);
bool IsPowerOf4(int64_t n);
// Smallest power of two >= n; 1 for n <= 1; 0 when it is not representable (n > 2^62).
int64_t NextPowerOfTwo(int64_t n);
// log2 of a power of two.
int Log2(uint64_t n);
// n >= 1 with no prime factor other than 2, 3, 5, 7, 11.
bool IsMixedRadixSmooth(int64_t n);
// n >= 1 with no prime factor other than 2, 3, 5.
bool IsHighlyComposite(int64_t n);
// Largest m with m*m <= n (exact), for n >= 0.
int64_t IntSqrt(int64_t n);

// a*b mod m and base^exp mod m with 128-bit intermediates; 0 when m is 1.
// m = 0 is a broken contract.
uint64_t MulMod(uint64_t a, uint64_t b, uint64_t m);
uint64_t PowMod(uint64_t base, uint64_t exp, uint64_t m);
// Deterministic for every 64-bit n.
bool IsPrime(int64_t n);
// Smallest generator >= 2 of the multiplicative group modulo the prime p.
int64_t PrimitiveRoot(int64_t p);

// twiddle[k] = e^(-2 pi i k / n): angle (k * -2pi) / n in double precision,
// cos and sin rounded to the element precision. Empty for n < 1.
template <class C>
base::Result<std::vector<C>> ComputeTwiddleFactors(int64_t n);
// The same values written into dst (n = dst.size()); no allocation.
template <class C>
void FillTwiddleFactors(std::span<C> dst);

// Transposes the n x n row-major matrix in data[0, n*n) in place.
template <class C>
void TransposeSquare(std::span<C> data, int64_t n);
// dst (cols x rows) = transpose of src (rows x cols); dst and src must not
// overlap unless the matrix is a single row or column.
template <class C>
void TransposeRect(std::span<C> dst, std::span<const C> src, int64_t rows, int64_t cols);

}  // namespace quandra::math
