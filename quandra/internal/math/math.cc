/*
 * Supplies the index tables, integer tests, twiddle tables and transposes an FFT is built from.
 * Table builders allocate through MakeVector, which turns an impossible size into an error, while
 * a length or radix they reject gives an empty table. Both digit-reversal forms end in
 * SplitDigitReversal, and IsPrime and PrimitiveRoot both rest on PowMod with 128-bit products.
 * Nothing is kept between calls.
 */
#include "quandra/internal/math/math.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>
#include <utility>

#include "quandra/internal/memory/aligned.h"

namespace quandra::math {
namespace {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// Square matrices up to the cutoff are handled as one tile; larger ones are walked in blocks of 8
// to keep memory accesses close together.
constexpr int64_t transposeBlock = 8;
constexpr int64_t transposeSmallCutoff = 32;
// These bases are known to decide every 64-bit n. The list can't be shortened: 3825123056546413051
// is composite yet passes every base up to 31, and only 37 exposes it.
constexpr uint64_t millerRabinBases[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37};

// A vector of n elements, or the allocation failure.
template <class T>
base::Result<std::vector<T>> MakeVector(int64_t n) {
  size_t bytes = 0;
  // A negative or overflowing n stops here, before the cast to size_t could turn it into a
  // different count.
  if (!memory::CheckedBytes(n, sizeof(T), 0, bytes)) return memory::ErrOutOfMemory();
  try {
    return std::vector<T>(static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    return memory::ErrOutOfMemory();
  } catch (const std::length_error&) {
    return memory::ErrOutOfMemory();
  }
}

// Zero is handled apart because __builtin_clzll(0) is undefined. BitLength(3) is 2, the shift for
// one base-4 digit.
int BitLength(uint64_t x) { return x == 0 ? 0 : 64 - __builtin_clzll(x); }

// Digit count d with n = radix^d, or -1.
int DigitCount(int64_t n, int64_t radix) {
  int d = 0;
  while (n > 1) {
    // For n = 48 and radix 4 the quotients are 12 and 3, and 3 leaves a remainder, so the answer
    // is -1. n = 1 has zero digits.
    if (n % radix != 0) return -1;
    n /= radix;
    ++d;
  }
  return d;
}

// The digit count is fixed so that leading zeros take part. With two base-4 digits, 6 is 12 in
// base 4; r becomes 2, then 2 * 4 + 1 = 9, which is 21 in base 4.
uint64_t ReverseDigits(uint64_t x, int digits, uint64_t mask, int shift) {
  uint64_t r = 0;
  for (int k = 0; k < digits; ++k) {
    r = (r << shift) | (x & mask);
    x >>= shift;
  }
  return r;
}

// Position i of n holds i / a + split · (i mod a with its base-radix digits
// reversed), a = n / split; split 1 is the plain digit reversal.
base::Result<Permutation> SplitDigitReversal(int64_t n, int64_t split, int radix, int digits) {
  auto out = MakeVector<int64_t>(n);
  if (!out) return out.error();
  // Mask and shift pick out a digit only when radix is a power of two.
  const uint64_t mask = static_cast<uint64_t>(radix) - 1;
  const int shift = BitLength(mask);
  const int64_t a = n / split;
  Permutation& p = *out;
  for (int64_t i = 0; i < n; ++i) {
    // For n = 8, split = 2, radix 4, a is 4, and i = 5 gives 5 / 4 + 2 * 1 = 3.
    p[i] = i / a + split * static_cast<int64_t>(ReverseDigits(static_cast<uint64_t>(i % a), digits, mask, shift));
  }
  return out;
}

}  // namespace

uint64_t ReverseBits(uint64_t x, int nbits) {
  if (nbits < 1) return 0;
  uint64_t r = 0;
  // The bound of 64 keeps the shift defined for a larger nbits. Bits of x at or above nbits are
  // ignored: ReverseBits(6, 3) is 3.
  for (int i = 0; i < nbits && i < 64; ++i) {
    r = (r << 1) | ((x >> i) & 1u);
  }
  return r;
}

base::Result<Permutation> ComputeDigitReversal(int64_t n, int radix) {
  if (radix < 2 || n <= 0) return Permutation{};
  int digits = DigitCount(n, radix);
  if (digits < 0) return Permutation{};
  return SplitDigitReversal(n, 1, radix, digits);
}

base::Result<Permutation> ComputeSplitThenDigitReversal(int64_t n, int radix, int split) {
  if (n <= 0 || radix <= 1 || split <= 1 || n % split != 0) return Permutation{};
  int digits = DigitCount(n / split, radix);
  // n equal to split leaves no digit to reverse and so has no table, whereas ComputeDigitReversal
  // accepts n = 1 and answers {0}.
  if (digits < 1) return Permutation{};
  return SplitDigitReversal(n, split, radix, digits);
}

base::Result<Permutation> ComputePermutationIndices(int64_t n, int radix) {
  if (n <= 0) return Permutation{};
  switch (radix) {
    case 0: {
      auto out = MakeVector<int64_t>(n);
      if (!out) return out.error();
      for (int64_t i = 0; i < n; ++i) (*out)[i] = i;
      return out;
    }
    case 2: {
      auto out = MakeVector<int64_t>(n);
      if (!out) return out.error();
      int bits = BitLength(static_cast<uint64_t>(n)) - 1;
      for (int64_t i = 0; i < n; ++i) (*out)[i] = static_cast<int64_t>(ReverseBits(i, bits));
      return out;
    }
    case 4:
      if (!IsPowerOf2(n)) return Permutation{};
      // 16 is 4^2 and takes the plain form; 32 is 2 * 4^2 and takes the split form.
      if (IsPowerOf4(n)) return ComputeDigitReversal(n, 4);
      if (n == 2) return Permutation{};
      return ComputeSplitThenDigitReversal(n, 4, 2);
    case -24:
      return ComputeSplitThenDigitReversal(n, 4, 2);
    default:
      // Digit reversal is defined for power-of-two radices only; others have none.
      if (radix < 2 || (radix & (radix - 1)) != 0) return Permutation{};
      return ComputeDigitReversal(n, radix);
  }
}

base::Result<Permutation> ComputeBitReversalIndices(int64_t n) { return ComputePermutationIndices(n, 2); }

bool IsPowerOf2(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

// A power of 4 has an even number of trailing zero bits: 16 has four, 8 has three. The first test
// also keeps zero away from the builtin.
bool IsPowerOf4(int64_t n) { return IsPowerOf2(n) && (__builtin_ctzll(static_cast<uint64_t>(n)) % 2) == 0; }

int64_t NextPowerOfTwo(int64_t n) {
  if (n <= 1) return 1;
  // Beyond 2^62 the answer would be 2^63, which int64_t can't hold, and the doubling below would
  // overflow.
  if (n > (int64_t{1} << 62)) return 0;
  int64_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

int Log2(uint64_t n) { return n == 0 ? 0 : 63 - __builtin_clzll(n); }

namespace {
// n must not be zero, since zero divides evenly forever; both callers test n >= 1 first.
int64_t StripFactors(int64_t n, std::initializer_list<int64_t> primes) {
  for (int64_t p : primes) {
    while (n % p == 0) n /= p;
  }
  return n;
}
}  // namespace

bool IsMixedRadixSmooth(int64_t n) { return n >= 1 && StripFactors(n, {2, 3, 5, 7, 11}) == 1; }

bool IsHighlyComposite(int64_t n) { return n >= 1 && StripFactors(n, {2, 3, 5}) == 1; }

int64_t IntSqrt(int64_t n) {
  if (n <= 0) return 0;
  // A large n may be rounded on its way to double, so the root is only an estimate. The two loops
  // move it to the exact floor, with 128-bit squares that can't overflow.
  auto m = static_cast<int64_t>(std::sqrt(static_cast<double>(n)));
  while (m > 0 && static_cast<i128>(m) * m > n) --m;
  while (static_cast<i128>(m + 1) * (m + 1) <= n) ++m;
  return m;
}

uint64_t MulMod(uint64_t a, uint64_t b, uint64_t m) {
  return static_cast<uint64_t>(static_cast<u128>(a) * b % m);
}

// Square and multiply, one exponent bit per round. For 3^5 mod 7, result goes 1, 3, 3, 5 while
// base goes 3, 2, 4, 2.
uint64_t PowMod(uint64_t base, uint64_t exp, uint64_t m) {
  if (m == 1) return 0;
  uint64_t result = 1;
  base %= m;
  while (exp > 0) {
    if (exp & 1u) result = MulMod(result, base, m);
    base = MulMod(base, base, m);
    exp >>= 1;
  }
  return result;
}

// Miller-Rabin: with n - 1 = d * 2^s and d odd, a prime n makes a^d equal 1, or one of its first s
// - 1 squarings or a^d itself equal n - 1. For 561, d is 35 and s is 4; base 2 gives 263, 166, 67,
// 1 and never 560, so it is composite.
bool IsPrime(int64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  uint64_t un = static_cast<uint64_t>(n);
  uint64_t d = un - 1;
  int s = 0;
  while ((d & 1u) == 0) {
    d >>= 1;
    ++s;
  }
  for (uint64_t a : millerRabinBases) {
    // A base divisible by n says nothing about n. This lets the small primes in the list pass
    // their own test.
    if (a % un == 0) continue;
    uint64_t x = PowMod(a, d, un);
    if (x == 1 || x == un - 1) continue;
    bool passed = false;
    for (int r = 1; r < s; ++r) {
      x = MulMod(x, x, un);
      if (x == un - 1) {
        passed = true;
        break;
      }
    }
    if (!passed) return false;
  }
  return true;
}

// g generates the group when g^(phi / q) differs from 1 for each prime q dividing phi. For p = 7,
// phi is 6 with primes 2 and 3; 2^3 mod 7 is 1, so 2 fails, while 3 gives 6 and 2 and is returned.
// That p is prime is not checked.
int64_t PrimitiveRoot(int64_t p) {
  uint64_t phi = static_cast<uint64_t>(p) - 1;
  std::vector<uint64_t> factors;
  uint64_t rest = phi;
  if (rest % 2 == 0) {
    factors.push_back(2);
    while (rest % 2 == 0) rest /= 2;
  }
  // Dividing rather than squaring q avoids overflow. What remains after the loop, if above 1, is a
  // single prime.
  for (uint64_t q = 3; q <= rest / q; q += 2) {
    if (rest % q == 0) {
      factors.push_back(q);
      while (rest % q == 0) rest /= q;
    }
  }
  if (rest >= 2) factors.push_back(rest);
  for (uint64_t g = 2;; ++g) {
    bool generator = true;
    for (uint64_t q : factors) {
      if (PowMod(g, phi / q, static_cast<uint64_t>(p)) == 1) {
        generator = false;
        break;
      }
    }
    if (generator) return static_cast<int64_t>(g);
  }
}

template <class C>
void FillTwiddleFactors(std::span<C> dst) {
  using R = Real<C>;
  double n = static_cast<double>(dst.size());
  for (size_t k = 0; k < dst.size(); ++k) {
    // Keep this order of operations in double precision; regrouping can change the last bits of
    // the table.
    double theta = (static_cast<double>(k) * (-2.0 * M_PI)) / n;
    dst[k] = C{static_cast<R>(std::cos(theta)), static_cast<R>(std::sin(theta))};
  }
}

template <class C>
base::Result<std::vector<C>> ComputeTwiddleFactors(int64_t n) {
  if (n < 1) return std::vector<C>{};
  auto out = MakeVector<C>(n);
  if (!out) return out.error();
  FillTwiddleFactors<C>(*out);
  return out;
}

template <class C>
void TransposeSquare(std::span<C> data, int64_t n) {
  if (n <= 1) return;
  int64_t tile = n > transposeSmallCutoff ? transposeBlock : n;
  C* a = data.data();
  for (int64_t bi = 0; bi < n; bi += tile) {
    int64_t iEnd = std::min(bi + tile, n);
    // The diagonal tile: swap below-diagonal elements with their mirrors.
    for (int64_t i = bi; i < iEnd; ++i) {
      // Each pair must be swapped just once, as a second swap would undo the first. Hence j < i
      // here, and only tiles to the right below.
      for (int64_t j = bi; j < i; ++j) std::swap(a[i * n + j], a[j * n + i]);
    }
    // Tiles right of it, each with its mirror below the diagonal.
    for (int64_t bj = bi + tile; bj < n; bj += tile) {
      int64_t jEnd = std::min(bj + tile, n);
      for (int64_t i = bi; i < iEnd; ++i) {
        for (int64_t j = bj; j < jEnd; ++j) std::swap(a[i * n + j], a[j * n + i]);
      }
    }
  }
}

template <class C>
void TransposeRect(std::span<C> dst, std::span<const C> src, int64_t rows, int64_t cols) {
  if (rows < 1 || cols < 1) return;
  if (rows == 1 || cols == 1) {
    // A single row or column has the same linear order once transposed, so a copy is enough, or
    // nothing when both share storage.
    if (dst.data() != src.data()) std::copy_n(src.data(), rows * cols, dst.data());
    return;
  }
  int64_t tile = rows * cols > 1024 ? transposeBlock : std::max(rows, cols);
  for (int64_t bi = 0; bi < rows; bi += tile) {
    int64_t iEnd = std::min(bi + tile, rows);
    for (int64_t bj = 0; bj < cols; bj += tile) {
      int64_t jEnd = std::min(bj + tile, cols);
      for (int64_t i = bi; i < iEnd; ++i) {
        // dst has rows entries per row. In a 2 x 3 matrix, element (1, 0) moves from src[3] to
        // dst[1].
        for (int64_t j = bj; j < jEnd; ++j) dst[i + rows * j] = src[cols * i + j];
      }
    }
  }
}

// The header only declares these templates, so another element type needs its own line here or its
// callers fail to link.
#define QUANDRA_MATH_INSTANTIATE(C)                                                              \
  template void FillTwiddleFactors<C>(std::span<C>);                                              \
  template base::Result<std::vector<C>> ComputeTwiddleFactors<C>(int64_t);                       \
  template void TransposeSquare<C>(std::span<C>, int64_t);                                       \
  template void TransposeRect<C>(std::span<C>, std::span<const C>, int64_t, int64_t);
QUANDRA_MATH_INSTANTIATE(Complex64)
QUANDRA_MATH_INSTANTIATE(Complex128)
#undef QUANDRA_MATH_INSTANTIATE

}  // namespace quandra::math
