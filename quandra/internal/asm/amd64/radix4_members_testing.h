// The radix-4 family as the tests and the benchmark see it: every member
// with its level, size and functions, and the scalar model of each member
// (its arithmetic choices and permutation, written from the levels' rules
// rather than taken from the kernels). Test-only, built for the baseline.
#pragma once

#include <cstddef>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quandra/internal/asm/amd64/levels_testing.h"
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/asm/amd64/radix4_model_testing.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/fft/dft_testing.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

using testing::Twiddle;

// Lists the radix-4 codelets of one element type and runs the scalar model that each is held to.
// Members<C>() expands a shared family macro, filtered by element type, and appends the
// 32768-point pair, whose extra table argument is bound by small wrappers. An entry's level and
// size select the rules in MemberArith and the order in ModelPermutation, and both results go into
// RunModel.
template <class C>
struct Member {
  std::string name;
  Level level;
  size_t n;
  CodeletFunc<C> forward, inverse;
};

// 4^7 = 16384, so each half of the table reverses seven base-4 digits. Even source indices fill
// the lower half and odd ones the upper, giving the two half-size transforms that the last radix-2
// stage joins.
inline std::vector<int64_t> Split32768() {
  std::vector<int64_t> p(32768);
  for (int64_t i = 0; i < 32768; ++i) p[i] = i / 16384 + 2 * ReverseBase4(i % 16384, 7);
  return p;
}
inline const std::vector<int64_t>& Bitrev32768() {
  static const std::vector<int64_t> table = Split32768();
  return table;
}
// The 32768-point codelets take their permutation as a fifth argument. Binding it here gives the
// four-argument shape that Member's function pointers hold.
inline bool Forward32768F32(std::span<Complex64> d, std::span<const Complex64> s, std::span<const Complex64> t,
                     std::span<Complex64> x) {
  return ForwardSSE3Size32768Radix4Then2Complex64Asm(d, s, t, x, Bitrev32768());
}
inline bool Inverse32768F32(std::span<Complex64> d, std::span<const Complex64> s, std::span<const Complex64> t,
                     std::span<Complex64> x) {
  return InverseSSE3Size32768Radix4Then2Complex64Asm(d, s, t, x, Bitrev32768());
}
inline bool Forward32768F64(std::span<Complex128> d, std::span<const Complex128> s, std::span<const Complex128> t,
                     std::span<Complex128> x) {
  return ForwardSSE2Size32768Radix4Then2Complex128Asm(d, s, t, x, Bitrev32768());
}
inline bool Inverse32768F64(std::span<Complex128> d, std::span<const Complex128> s, std::span<const Complex128> t,
                     std::span<Complex128> x) {
  return InverseSSE2Size32768Radix4Then2Complex128Asm(d, s, t, x, Bitrev32768());
}

template <class C>
std::vector<Member<C>> Members();

// Level_ is used in two ways: as text it keeps the spelling found in the function names, while the
// pasted kAVX2 is scanned again and becomes the enumerator kAvx2 through the defines below.
#define QUANDRA_MEMBER(Level_, N, Kind, Elem) \
  {#Level_ "Size" #N #Kind #Elem, Level::k##Level_, N, Forward##Level_##Size##N##Kind##Elem##Asm, \
   Inverse##Level_##Size##N##Kind##Elem##Asm},
// Pasting Elem onto the helper's name does the filtering: a Complex64 row becomes a list entry and
// a Complex128 row expands to nothing.
#define QUANDRA_MEMBER64(Level_, Size, Kind, Elem) QUANDRA_MEMBER_IF_##Elem(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER_IF_Complex64(Level_, Size, Kind, Elem) QUANDRA_MEMBER(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER_IF_Complex128(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER128(Level_, Size, Kind, Elem) QUANDRA_MEMBER128_IF_##Elem(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER128_IF_Complex128(Level_, Size, Kind, Elem) QUANDRA_MEMBER(Level_, Size, Kind, Elem)
#define QUANDRA_MEMBER128_IF_Complex64(Level_, Size, Kind, Elem)
#define kAVX2 kAvx2
#define kSSE2 kSse2
#define kSSE3 kSse3

template <>
inline std::vector<Member<Complex64>> Members<Complex64>() {
  std::vector<Member<Complex64>> m = {QUANDRA_RADIX4_FAMILY(QUANDRA_MEMBER64)};
  m.push_back({"SSE3Size32768Radix4Then2Complex64", Level::kSse3, 32768, Forward32768F32, Inverse32768F32});
  return m;
}
template <>
inline std::vector<Member<Complex128>> Members<Complex128>() {
  std::vector<Member<Complex128>> m = {QUANDRA_RADIX4_FAMILY(QUANDRA_MEMBER128)};
  m.push_back({"SSE2Size32768Radix4Then2Complex128", Level::kSse2, 32768, Forward32768F64, Inverse32768F64});
  return m;
}

// Each member's arithmetic, written from the levels' rules rather than
// taken from the kernels.
inline Arith MemberArith(Level level, size_t n, bool single) {
  constexpr Product R = Product::kRounded, F = Product::kFused;
  // The two negations differ at x = +0, where the sign flip gives -0 and 0 - x gives +0, which a
  // bitwise comparison notices.
  constexpr Negate Flip = Negate::kSignFlip, Zero = Negate::kFromZero;
  const bool then2 = Log2(n) % 2 == 1;
  switch (level) {
    case Level::kSse3:
      if (n == 16) return {R, R, Zero, Zero, false};
      if (n == 32) return {R, R, Flip, Flip, true};
      return {R, R, Flip, Zero, false};
    case Level::kSse2: return {R, R, Flip, Flip, false};
    case Level::kAvx2:
      if (single) return n == 32 ? Arith{R, R, Flip, Flip, true} : Arith{F, F, Zero, Flip, false};
      return then2 && n == 32 ? Arith{F, R, Flip, Flip, false} : Arith{F, F, Flip, Flip, false};
    case Level::kAvx512: break;  // no member at this level
  }
  return {};
}

// work[i] = src[perm[i]]: base-4 digit reversal for n = 4^k, even samples then
// odd ones (each half digit-reversed) for n = 2*4^k, plain bit reversal for
// the SSE2 128-point pair.
inline std::vector<int64_t> ModelPermutation(size_t n, bool bit_reversal) {
  const int bits = Log2(n);
  // Digits come off the low end of i and are pushed onto r, so the first one read ends up highest:
  // rev(6, 2, 2) reads 2, then 1, and returns 2 * 4 + 1 = 9.
  auto rev = [](size_t i, int digits, int width) {
    size_t r = 0;
    for (int d = 0; d < digits; ++d, i >>= width) r = (r << width) | (i & ((size_t{1} << width) - 1));
    return r;
  };
  std::vector<int64_t> p(n);
  // For n = 32 the last branch maps i = 17 to 17 / 16 + 2 * rev(1, 2, 2) = 1 + 2 * 4 = 9.
  for (size_t i = 0; i < n; ++i) {
    if (bit_reversal) p[i] = static_cast<int64_t>(rev(i, bits, 1));
    else if (bits % 2 == 0) p[i] = static_cast<int64_t>(rev(i, bits / 2, 2));
    else p[i] = static_cast<int64_t>(i / (n / 2) + 2 * rev(i % (n / 2), bits / 2, 2));
  }
  return p;
}

template <class C>
bool RunModel(const Arith& arith, size_t n, const std::vector<int64_t>& perm, bool radix2_128, std::span<C> dst,
              std::span<const C> src, std::span<const C> tw, std::span<C> scratch, bool inverse) {
  // Radix2Scheme128 fixes its own size and arithmetic, so arith and n are ignored here and perm
  // must be the plain bit reversal of 128 points.
  if (radix2_128) return Radix2Scheme128<C>(perm.data(), dst, src, tw, scratch, inverse);
  return Radix4Scheme<C>(arith, n, Log2(n) % 2 == 1, perm.data(), dst, src, tw, scratch, inverse);
}

}  // namespace
}  // namespace quandra::amd64
