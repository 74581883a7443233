// The radix-2 decimation-in-time codelet scheme of 8 to 512 points, written
// once over each member's stage forms and products.
//
// Include only from a per-level source file (internal linkage throughout;
// see radix4_codelets_impl.h). The members gather their input in
// bit-reversed order in different ways (fixed loads, a table, four-point
// blocks fused with the first two stages); all of them give the same values
// as a permutation copy followed by the stages, which is what runs here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <cstring>
#include <span>

#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

// How a stage treats the factor 1 (butterfly 0) and the quarter turn
// (the butterfly whose index k*n/m is n/4).
enum class Stage {
  kGeneric,      // every butterfly multiplies, by w(0) and w(n/4) too
  kSpecialised,  // no product for 1, the exact rotation for the quarter turn
  kSkipFirst,    // no product for 1 only
};

// Where a member forms its results.
enum class Lands {
  kWork,                  // dst, or scratch when in place; scaled, then copied
  kDirect,                // every input held before the first store; straight to dst
  kDirectScratchInverse,  // forward as kDirect; the inverse always in scratch, scaled into dst
};

struct Radix2Plan {
  Stage stage2;          // the stage of span 4 (forward)
  Stage stage2_inverse;  // the same stage in the inverse
  Stage later;           // the stages of span 8 and more
  Product product;
  Lands lands;
};

constexpr Radix2Plan Plan(Stage stage2, Stage later, Product product, Lands lands = Lands::kWork) {
  return {stage2, stage2, later, product, lands};
}

template <class C, Radix2Plan plan>
bool Radix2Codelet(size_t n, const int64_t* perm, std::span<C> dst, std::span<const C> src,
                   std::span<const C> twiddle, std::span<C> scratch, bool inverse) {
  using O = Ops<C>;
  using R = Real<C>;
  if (!LengthsServe(n, dst, src, twiddle, scratch)) return false;
  C held[16];  // the register-held members form their results apart from dst
  C* work = dst.data() == src.data() ? scratch.data() : dst.data();
  if (plan.lands != Lands::kWork) {
    if (n > 16) return false;
    work = plan.lands == Lands::kDirectScratchInverse && inverse ? scratch.data() : held;
  }
  for (size_t i = 0; i < n; ++i) work[i] = src[perm[i]];
  const size_t quarter = n / 4;
  for (size_t m = 2; m <= n; m *= 2) {
    const size_t h = m / 2, stride = n / m;
    const Stage form = m == 4 ? (inverse ? plan.stage2_inverse : plan.stage2) : plan.later;
    for (size_t b = 0; b < n; b += m) {
      for (size_t k = 0; k < h; ++k) {
        const C u = work[b + k];
        C v = work[b + k + h];
        const size_t e = k * stride;
        if (m == 2 || (form != Stage::kGeneric && e == 0)) {
          // the factor 1: no product
        } else if (form == Stage::kSpecialised && e == quarter) {
          v = inverse ? O::PlusI(v, Negate::kSignFlip) : O::MinusI(v, Negate::kSignFlip);
        } else {
          v = O::Mul(v, twiddle[e], inverse, plan.product, Negate::kSignFlip);
        }
        work[b + k] = O::Add(u, v);
        work[b + k + h] = O::Sub(u, v);
      }
    }
  }
  if (inverse) {
    const R scale = R(1) / static_cast<R>(n);  // exact: n is a power of two
    for (size_t i = 0; i < n; ++i) dst[i] = C{work[i].re * scale, work[i].im * scale};
  } else if (work != dst.data()) {
    std::memcpy(static_cast<void*>(dst.data()), work, n * sizeof(C));
  }
  return true;
}

// Bit reversal of the 8- and 16-point members and of the double-precision
// ones of 32 to 256 points, whose load order is fixed in their code.
template <size_t N>
constexpr std::array<int64_t, N> kFixedOrder = BitReversal<N>();

}  // namespace
}  // namespace quandra::amd64
