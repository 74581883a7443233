// The generic transforms as the tests and the benchmark see them: every
// member with its level, accepted lengths, whether it tests the permutation
// argument, and its scalar model (product form, permutation source and
// vector width written from the members' rules). Test-only, built for the
// baseline.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quandra/internal/asm/amd64/generic_model_testing.h"
#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/radix4_members_testing.h"

namespace quandra::amd64 {
namespace {

// Puts transforms with differing signatures behind one function-pointer type, so that a caller can
// loop over a list and run a member and its scalar model on the same arguments. Captureless
// lambdas made by the macros choose the forward or inverse entry and drop the permutation where an
// entry takes none. GenericSingles and GenericDoubles build the lists, one per element type.
// BitReversalOf supplies an index table that suits the last argument.
template <class C>
using Call = bool (*)(bool inverse, std::span<C>, std::span<const C>, std::span<const C>, std::span<C>,
                      std::span<const int64_t>);

template <class C>
struct GenericMember {
  std::string name;
  Level level;
  Call<C> call;
  bool (*accepts)(size_t n);  // for powers of two from 2 on
  // True where a permutation shorter than the input makes the call fail. The Stockham model tests
  // the length alone and doesn't read the entries.
  bool tests_permutation;
  Call<C> model;  // the scalar model of the member's arithmetic
};

#define QUANDRA_CALL_P(Name)                                                                             \
  [](bool inv, auto d, auto s, auto t, auto x, std::span<const int64_t> p) {                             \
    return inv ? Inverse##Name##Asm(d, s, t, x, p) : Forward##Name##Asm(d, s, t, x, p);                 \
  }
// For entries of four arguments: the permutation is accepted, to fit Call, and ignored.
#define QUANDRA_CALL(Name)                                                                               \
  [](bool inv, auto d, auto s, auto t, auto x, std::span<const int64_t>) {                               \
    return inv ? Inverse##Name##Asm(d, s, t, x) : Forward##Name##Asm(d, s, t, x);                       \
  }

// The models, each with the member's product form, permutation source and
// vector width, written here from the members' rules.
constexpr Generic kFusedComputed16{16, Product::kFused, Order::kComputed};
constexpr Generic kFusedTable8{8, Product::kFused, Order::kFromTable};
constexpr Generic kFusedTable16{16, Product::kFused, Order::kFromTable};
// A minimum of 2 turns no power of two away, since the model settles lengths 0 and 1 before it
// compares.
constexpr Generic kRoundedComputed2{2, Product::kRounded, Order::kComputed};
#define QUANDRA_RADIX2_MODEL(C, g) \
  [](bool inv, auto d, auto s, auto t, auto x, std::span<const int64_t> p) { return Radix2Generic<C, g>(d, s, t, x, p, inv); }
// A null size pointer switches the length test off. Passes with fewer than width butterflies per
// group round every partial product: at n = 16 and width 4, those of 8 and 4 are fused, those of 2
// and 1 are not.
#define QUANDRA_STOCKHAM_MODEL(C, width, tests)                                                 \
  [](bool inv, auto d, auto s, auto t, auto x, std::span<const int64_t> p) {                   \
    const int64_t size = static_cast<int64_t>(p.size());                                       \
    return StockhamGeneric<C, width>(d, s, t, x, tests ? &size : nullptr, inv);                \
  }
#define QUANDRA_RADIX4_MODEL(C, then2) \
  [](bool inv, auto d, auto s, auto t, auto x, std::span<const int64_t>) { return Radix4Generic<C>(d, s, t, x, then2, inv); }

// Adding 0.5 before truncation absorbs a logarithm that lands just below a whole number: 128 gives
// 7.5, then 7. n must not be 0.
inline int Bits(size_t n) { return static_cast<int>(std::log2(static_cast<double>(n)) + 0.5); }

inline std::vector<GenericMember<Complex64>> GenericSingles() {
  using C = Complex64;
  // The two radix-4 members split the lengths by parity of the exponent: 64 = 4^3 and 256 go to
  // the plain one, 128 = 2 * 4^3 to the mixed one.
  return {
      {"AVX2Complex64", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex64), [](size_t n) { return n >= 16; }, false,
       QUANDRA_RADIX2_MODEL(C, kFusedComputed16)},
      {"AVX2StockhamComplex64", Level::kAvx2, QUANDRA_CALL_P(AVX2StockhamComplex64),
       [](size_t n) { return n >= 16; }, true, QUANDRA_STOCKHAM_MODEL(C, 4, true)},
      {"AVX2Complex64Radix4", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex64Radix4),
       [](size_t n) { return n >= 64 && Bits(n) % 2 == 0; }, false, QUANDRA_RADIX4_MODEL(C, false)},
      {"AVX2Complex64Radix4Mixed", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex64Radix4Mixed),
       [](size_t n) { return n >= 128 && Bits(n) % 2 == 1; }, false, QUANDRA_RADIX4_MODEL(C, true)},
      {"AVX512Complex64", Level::kAvx512, QUANDRA_CALL_P(AVX512Complex64), [](size_t n) { return n >= 16; }, true,
       QUANDRA_RADIX2_MODEL(C, kFusedTable16)},
      {"SSE2Complex64", Level::kSse2, Call<C>(QUANDRA_CALL(SSE2Complex64)), [](size_t) { return true; }, false,
       QUANDRA_RADIX2_MODEL(C, kRoundedComputed2)},
      {"SSE3Complex64", Level::kSse3, Call<C>(QUANDRA_CALL(SSE3Complex64)), [](size_t) { return true; }, false,
       QUANDRA_RADIX2_MODEL(C, kRoundedComputed2)},
  };
}
inline std::vector<GenericMember<Complex128>> GenericDoubles() {
  using C = Complex128;
  // The Stockham member takes no permutation, as its passes reorder the elements while they
  // alternate between two buffers.
  return {
      {"AVX2Complex128", Level::kAvx2, QUANDRA_CALL_P(AVX2Complex128), [](size_t n) { return n >= 8; }, true,
       QUANDRA_RADIX2_MODEL(C, kFusedTable8)},
      {"AVX2StockhamComplex128", Level::kAvx2, Call<C>(QUANDRA_CALL(AVX2StockhamComplex128)),
       [](size_t n) { return n >= 16; }, false, QUANDRA_STOCKHAM_MODEL(C, 2, false)},
      {"AVX512Complex128", Level::kAvx512, QUANDRA_CALL_P(AVX512Complex128), [](size_t n) { return n >= 16; }, true,
       QUANDRA_RADIX2_MODEL(C, kFusedTable16)},
  };
}

// n must be a power of two; the result is then its own inverse, p[p[i]] = i.
inline std::vector<int64_t> BitReversalOf(size_t n) {
  std::vector<int64_t> p(n);
  const int bits = Bits(n);
  for (size_t i = 0; i < n; ++i) {
    size_t r = 0;
    // Bit b moves to position bits - 1 - b: for n = 8, i = 3 (011) gives 6 (110).
    for (int b = 0; b < bits; ++b) r |= ((i >> b) & 1) << (bits - 1 - b);
    p[i] = static_cast<int64_t>(r);
  }
  return p;
}

}  // namespace
}  // namespace quandra::amd64
