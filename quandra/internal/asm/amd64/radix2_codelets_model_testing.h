// The scalar model of the radix-2 codelets (radix2_codelets.h): a
// permutation copy followed by the stages, one element at a time in the
// order of arithmetic of the vector code, for each member's plan
// (radix2_codelets_members.h). Test code only, compiled for the baseline
// (see small_codelets_model_testing.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "quandra/internal/asm/amd64/radix2_codelets_members.h"
#include "quandra/internal/asm/amd64/radix4_codelets_impl.h"
#include "quandra/internal/asm/amd64/small_codelets_model_testing.h"
#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64::model {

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
          v = O::Mul(v, twiddle[e], inverse, ProductOf(plan.product), Negate::kSignFlip);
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

// The model of the n-point member of the given plan; every member's input
// order is the bit reversal.
template <class C, size_t n, Radix2Plan plan>
bool Radix2Scheme(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                  bool inverse) {
  static constexpr auto order = BitReversal<n>();
  return Radix2Codelet<C, plan>(n, order.data(), dst, src, twiddle, scratch, inverse);
}

}  // namespace quandra::amd64::model
