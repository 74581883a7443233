/*
 * Binds each radix-4 codelet name to a body, in both directions and precisions. The 4-point
 * transform has its own butterfly here and the 8-point one goes to radix4::eightPoint; from 16
 * points up, a Plan instance runs the stages. What varies there is the storage, the place of the
 * inverse scale and the load order. Lengths from 64 up load through start-up permutation tables,
 * which must be filled before the first call.
 */
#include "quandra/internal/kernels/radix4_codelets.h"

#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix4_family.h"

namespace quandra::kernels {
namespace {

using namespace radix4;

// Pure radix 4: butterfly j = 0 of every twiddled stage multiplies by
// twiddle[0] like any other entry.
template <std::size_t N, Storage Store, Scale Sc = Scale::AfterLast>
using Radix4 = Plan<N, false, true, Store, Sc>;

// Built at compile time, so 16 points need no start-up table. Position 6 is 12 in base 4, reversed
// 21, so it loads src[9].
constexpr auto kLoad16 = radix4::digitReversedLoad<16>();

// Reversing a single base-4 digit changes nothing, so src is read in natural order. No twiddle is
// read, yet a short twiddle span is still refused.
template <bool Inverse, class C>
bool fourPoint(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
               std::span<C> scratch) noexcept {
  if (!arith::fits(std::size_t{4}, dst, src, twiddle, scratch)) return false;
  C* const work = dst.data() == src.data() ? scratch.data() : dst.data();
  C y0 = src[0], y1 = src[1], y2 = src[2], y3 = src[3];
  radix4::butterfly<Inverse>(y0, y1, y2, y3);
  if constexpr (Inverse) {
    // A complex product with (1/4, 0), not a real factor: it differs in the
    // sign of zeros and turns an infinite part into NaN in the other part.
    const C quarter{Real<C>(0.25), Real<C>(0)};
    // For y0 = (0, inf) the real part is 0.25·0 - 0·inf = NaN, while the imaginary part stays inf.
    y0 = radix4::mul(quarter, y0);
    y1 = radix4::mul(quarter, y1);
    y2 = radix4::mul(quarter, y2);
    y3 = radix4::mul(quarter, y3);
  }
  work[0] = y0;
  work[1] = y1;
  work[2] = y2;
  work[3] = y3;
  arith::copyTo(dst.data(), work, 4);
  return true;
}

}  // namespace

// The parentheses around each body keep the commas of the Radix4 argument list from splitting it
// into several macro arguments.
#define QUANDRA_RADIX4_MEMBERS(N, STORE, SCALE, LOAD)                                              \
  QUANDRA_CODELET_MEMBERS(DIT##N##Radix4,                                                          \
                          (Radix4<N, Storage::STORE, Scale::SCALE>::call<false>(dst, src, twiddle, \
                                                                              scratch, LOAD)),     \
                          (Radix4<N, Storage::STORE, Scale::SCALE>::call<true>(dst, src, twiddle,  \
                                                                             scratch, LOAD)))

// Local stops at 1024 because 1024 · 16 bytes exactly meets Plan's 16 KiB limit. With PingPong,
// 4096 and 65536 have 6 and 8 stages and end in dst without a copy; 16384 has 7, so in place it
// ends in scratch and is copied.
QUANDRA_CODELET_MEMBERS(DIT4Radix4, fourPoint<false>(dst, src, twiddle, scratch),
                        fourPoint<true>(dst, src, twiddle, scratch))
QUANDRA_CODELET_MEMBERS(DIT8Radix4, radix4::eightPoint<false>(dst, src, twiddle, scratch),
                        radix4::eightPoint<true>(dst, src, twiddle, scratch))
QUANDRA_RADIX4_MEMBERS(16, Local, AfterLast, kLoad16)
QUANDRA_RADIX4_MEMBERS(64, Local, AfterLast, TableLoad{bitrevSize64Radix4.data()})
QUANDRA_RADIX4_MEMBERS(256, Local, AfterLast, TableLoad{bitrevSize256Radix4.data()})
QUANDRA_RADIX4_MEMBERS(1024, Local, AfterLast, TableLoad{bitrevSize1024Radix4.data()})
QUANDRA_RADIX4_MEMBERS(4096, PingPong, AfterLast, TableLoad{bitrevSize4096Radix4.data()})
QUANDRA_RADIX4_MEMBERS(16384, PingPong, Folded, TableLoad{bitrevSize16384Radix4.data()})
QUANDRA_RADIX4_MEMBERS(65536, PingPong, Folded, TableLoad{bitrevSize65536Radix4.data()})

bool inverseDIT64Radix4Complex64NoScale(std::span<Complex64> dst, std::span<const Complex64> src,
                                        std::span<const Complex64> twiddle,
                                        std::span<Complex64> scratch) noexcept {
  // Scale::None skips the final pass over dst, so 64 ones give 64 at index 0, not 1.
  return Radix4<64, Storage::Local, Scale::None>::call<true>(dst, src, twiddle, scratch,
                                                             TableLoad{bitrevSize64Radix4.data()});
}

bool inverseDIT64Radix4Complex128NoScale(std::span<Complex128> dst, std::span<const Complex128> src,
                                         std::span<const Complex128> twiddle,
                                         std::span<Complex128> scratch) noexcept {
  return Radix4<64, Storage::Local, Scale::None>::call<true>(dst, src, twiddle, scratch,
                                                             TableLoad{bitrevSize64Radix4.data()});
}

}  // namespace quandra::kernels
