/*
 * Runs a 4096-point transform as two passes of 64-point rows, moving the data from src to scratch,
 * dst, scratch and dst again, so that each of the three transposes goes between separate buffers.
 * The row twiddles and row scratch sit on the stack, because both large buffers hold data during
 * the passes.
 */
#include "quandra/internal/kernels/sixstep4096.h"

#include <array>
#include <cstddef>

#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix4_family.h"

namespace quandra::kernels {
namespace {

constexpr std::size_t kSide = 64;
constexpr std::size_t kN = kSide * kSide;

// The 64-point radix-4 rows: run forward, this is forwardDIT64Radix4; run
// inverse, the unscaled inverseDIT64Radix4...NoScale. The rows are called
// past their length gate (the six-step gate covers them), so once dst has
// been written no row can refuse.
using Rows = radix4::Plan<kSide, false, true, radix4::Storage::Local, radix4::Scale::None>;

// to and from must not overlap, or elements written early would be read later as input.
template <class C>
void transpose(C* to, const C* from) noexcept {
  for (std::size_t i = 0; i < kSide; ++i) {
    for (std::size_t j = 0; j < kSide; ++j) to[kSide * i + j] = from[kSide * j + i];
  }
}

template <bool Inverse, class C>
void transformRows(C* matrix, const C* rowTwiddle, C* rowScratch) noexcept {
  const radix4::TableLoad load{bitrevSize64Radix4.data()};
  for (std::size_t r = 0; r < kSide; ++r) {
    C* const row = matrix + kSide * r;
    Rows::run<Inverse>(row, row, rowTwiddle, rowScratch, load);
  }
}

template <bool Inverse, class C>
bool sixStep(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
             std::span<C> scratch) noexcept {
  if (!arith::fits(kN, dst, src, twiddle, scratch)) return false;
  C* const d = dst.data();
  C* const s = scratch.data();
  arith::copyTo(s, src.data(), kN);
  transpose(d, s);

  std::array<C, kSide> rowTwiddle;
  // Every 64th entry of the 4096-point table is a 64-point root: k = 1 takes entry 64, k = 63
  // entry 4032.
  for (std::size_t k = 0; k < kSide; ++k) rowTwiddle[k] = twiddle[kSide * k];
  std::array<C, kSide> rowScratch{};

  transformRows<Inverse>(d, rowTwiddle.data(), rowScratch.data());
  transpose(s, d);
  // i · j peaks at 63 · 63 = 3969, inside the 4096-entry table, so the index needs no reduction.
  for (std::size_t i = 0; i < kSide; ++i) {
    for (std::size_t j = 0; j < kSide; ++j) {
      C& x = s[kSide * i + j];
      x = radix4::mul(radix4::factor<Inverse>(twiddle[i * j]), x);
    }
  }
  transformRows<Inverse>(s, rowTwiddle.data(), rowScratch.data());
  transpose(d, s);
  // Limited to the first 4096 elements, so the tail of a longer dst stays as it was.
  if constexpr (Inverse) arith::scaleAll(dst.first(kN), Real<C>(1) / Real<C>(kN));
  return true;
}

}  // namespace

QUANDRA_CODELET_MEMBERS(DIT4096SixStep, sixStep<false>(dst, src, twiddle, scratch),
                        sixStep<true>(dst, src, twiddle, scratch))

}  // namespace quandra::kernels
