#include "quandra/internal/kernels/radix8_codelets.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "quandra/internal/kernels/codelet_arith.h"
#include "quandra/internal/kernels/permutation_tables.h"

namespace quandra::kernels {
namespace {

using namespace arith;

// The 8-point codelet: the radix-4 butterflies of the even and the odd
// samples, then the radix-2 join.
template <bool Inverse, class C>
bool radix8Size8(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                 std::span<C> scratch) noexcept {
  if (!fits(8, dst, src, twiddle, scratch)) return false;
  C* const work = dst.data() == src.data() ? scratch.data() : dst.data();
  C e[4], o[4];
  for (std::size_t half = 0; half < 2; ++half) {
    C* const y = half == 0 ? e : o;
    const C a0 = add(src[half], src[half + 4]);
    const C a1 = sub(src[half], src[half + 4]);
    const C a2 = add(src[half + 2], src[half + 6]);
    const C a3 = sub(src[half + 2], src[half + 6]);
    y[0] = add(a0, a2);
    y[2] = sub(a0, a2);
    y[1] = add(a1, rotate<Inverse>(a3));
    y[3] = add(a1, rotate<!Inverse>(a3));
  }
  work[0] = add(e[0], o[0]);
  work[4] = sub(e[0], o[0]);
  for (std::size_t k = 1; k < 4; ++k) {
    const C t = mul(factor<Inverse>(twiddle[k]), o[k]);
    work[k] = add(e[k], t);
    work[k + 4] = sub(e[k], t);
  }
  copyTo(dst.data(), static_cast<const C*>(work), 8);
  if constexpr (Inverse) scaleAll(dst.first(8), Real<C>(0.125));
  return true;
}

// The eighth roots of unity as read from the caller's table (conjugated for
// the inverse).
template <class C>
struct Roots8 {
  C w1, w2, w3;
};

// The 8-point DFT of x in natural order, by the even/odd split.
template <bool Inverse, class C>
inline void dft8(const C (&x)[8], const Roots8<C>& w, C (&y)[8]) noexcept {
  const C a0 = add(x[0], x[4]), a1 = sub(x[0], x[4]);
  const C a2 = add(x[2], x[6]), a3 = sub(x[2], x[6]);
  const C a4 = add(x[1], x[5]), a5 = sub(x[1], x[5]);
  const C a6 = add(x[3], x[7]), a7 = sub(x[3], x[7]);
  const C e0 = add(a0, a2), e2 = sub(a0, a2);
  const C e1 = add(a1, rotate<Inverse>(a3)), e3 = add(a1, rotate<!Inverse>(a3));
  const C o0 = add(a4, a6), o2 = sub(a4, a6);
  const C o1 = add(a5, rotate<Inverse>(a7)), o3 = add(a5, rotate<!Inverse>(a7));
  const C t1 = mul(o1, w.w1), t2 = mul(o2, w.w2), t3 = mul(o3, w.w3);
  y[0] = add(e0, o0);
  y[4] = sub(e0, o0);
  y[1] = add(e1, t1);
  y[5] = sub(e1, t1);
  y[2] = add(e2, t2);
  y[6] = sub(e2, t2);
  y[3] = add(e3, t3);
  y[7] = sub(e3, t3);
}

template <bool Inverse, class C>
bool radix8Size512(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                   std::span<C> scratch) noexcept {
  if (!fits(512, dst, src, twiddle, scratch)) return false;
  const Roots8<C> w{factor<Inverse>(twiddle[64]), factor<Inverse>(twiddle[128]),
                    factor<Inverse>(twiddle[192])};
  std::array<C, 512> stage1, stage2;
  C x[8], y[8];
  for (std::size_t base = 0; base < 512; base += 8) {
    for (std::size_t k = 0; k < 8; ++k) x[k] = src[static_cast<std::size_t>(bitrevSize512Radix8[base + k])];
    dft8<Inverse>(x, w, y);
    for (std::size_t k = 0; k < 8; ++k) stage1[base + k] = y[k];
  }
  for (std::size_t base = 0; base < 512; base += 64) {
    for (std::size_t j = 0; j < 8; ++j) {
      x[0] = stage1[base + j];
      for (std::size_t r = 1; r < 8; ++r) {
        x[r] = mul(stage1[base + j + 8 * r], factor<Inverse>(twiddle[8 * j * r]));
      }
      dft8<Inverse>(x, w, y);
      for (std::size_t k = 0; k < 8; ++k) stage2[base + j + 8 * k] = y[k];
    }
  }
  C* const out = dst.data() == src.data() ? scratch.data() : dst.data();
  for (std::size_t j = 0; j < 64; ++j) {
    x[0] = stage2[j];
    for (std::size_t r = 1; r < 8; ++r) x[r] = mul(stage2[j + 64 * r], factor<Inverse>(twiddle[j * r]));
    dft8<Inverse>(x, w, y);
    for (std::size_t k = 0; k < 8; ++k) out[j + 64 * k] = y[k];
  }
  copyTo(dst.data(), static_cast<const C*>(out), 512);
  if constexpr (Inverse) scaleAll(dst.first(512), Real<C>(0.001953125));
  return true;
}

}  // namespace

#define QUANDRA_DEFINE(name, C, call)                                                        \
  bool name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, \
            std::span<C> scratch) noexcept {                                                 \
    return call(dst, src, twiddle, scratch);                                              \
  }

QUANDRA_DEFINE(forwardDIT8Radix8Complex64, Complex64, (radix8Size8<false, Complex64>))
QUANDRA_DEFINE(inverseDIT8Radix8Complex64, Complex64, (radix8Size8<true, Complex64>))
QUANDRA_DEFINE(forwardDIT8Radix8Complex128, Complex128, (radix8Size8<false, Complex128>))
QUANDRA_DEFINE(inverseDIT8Radix8Complex128, Complex128, (radix8Size8<true, Complex128>))
QUANDRA_DEFINE(forwardDIT512Radix8Complex64, Complex64, (radix8Size512<false, Complex64>))
QUANDRA_DEFINE(inverseDIT512Radix8Complex64, Complex64, (radix8Size512<true, Complex64>))
QUANDRA_DEFINE(forwardDIT512Radix8Complex128, Complex128, (radix8Size512<false, Complex128>))
QUANDRA_DEFINE(inverseDIT512Radix8Complex128, Complex128, (radix8Size512<true, Complex128>))

#undef QUANDRA_DEFINE

}  // namespace quandra::kernels
