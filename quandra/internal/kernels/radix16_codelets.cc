/*
 * Computes the 16-point DFT on local arrays, with direction and precision fixed at compile time.
 * The codelet wrapper checks lengths, gathers all sixteen inputs into a local array, runs the
 * kernel and only then writes dst, so dst may overlap src. The exported fft16 functions expose the
 * bare kernel: their callers must supply bit-reversed input and apply any inverse scaling
 * themselves.
 */
#include "quandra/internal/kernels/radix16_codelets.h"

#include <bit>
#include <cstddef>
#include <cstdint>

#include "quandra/internal/kernels/codelet_arith.h"
#include "quandra/internal/kernels/permutation_tables.h"

namespace quandra::kernels {
namespace {

using namespace arith;

// √½, cos π/8 and sin π/8, correctly rounded, by bit pattern.
template <class T>
struct Constants16;
template <>
struct Constants16<float> {
  static constexpr float kH = std::bit_cast<float>(std::uint32_t{0x3F3504F3});
  static constexpr float kC = std::bit_cast<float>(std::uint32_t{0x3F6C835E});
  static constexpr float kS = std::bit_cast<float>(std::uint32_t{0x3EC3EF15});
};
template <>
struct Constants16<double> {
  static constexpr double kH = std::bit_cast<double>(std::uint64_t{0x3FE6A09E667F3BCD});
  static constexpr double kC = std::bit_cast<double>(std::uint64_t{0x3FED906BCF328D46});
  static constexpr double kS = std::bit_cast<double>(std::uint64_t{0x3FD87DE2A6AEA963});
};

template <bool Inverse, class C>
std::array<C, 16> fft16(const std::array<C, 16>& v) noexcept {
  using T = Real<C>;
  constexpr T h = Constants16<T>::kH, c = Constants16<T>::kC, s = Constants16<T>::kS;
  // The imaginary parts below carry the forward sign; the inverse negates them.
  constexpr T sg = Inverse ? T(1) : T(-1);
  std::array<C, 16> a, b, r;
  // Bit-reversed input puts x[0] beside x[8], x[4] beside x[12] and so on, so the first
  // butterflies join neighbours and need no factor.
  for (std::size_t j = 0; j < 8; ++j) {
    a[2 * j] = add(v[2 * j], v[2 * j + 1]);
    a[2 * j + 1] = sub(v[2 * j], v[2 * j + 1]);
  }
  for (std::size_t g = 0; g < 16; g += 4) {
    b[g] = add(a[g], a[g + 2]);
    b[g + 2] = sub(a[g], a[g + 2]);
    // The only factor in a group of four besides 1 is -i forward or +i inverse, applied to the
    // last element before its butterfly.
    const C t = rotate<Inverse>(a[g + 3]);
    b[g + 1] = add(a[g + 1], t);
    b[g + 3] = sub(a[g + 1], t);
  }
  // W8(1) = (h, ∓h), W8(3) = (-h, ∓h); W8(2) = ∓i is an exchange.
  const C w8[4] = {{T(1), T(0)}, {h, sg * h}, {T(0), sg}, {-h, sg * h}};
  // The first-stage values are dead once b is filled, so a is reused as output here; the loop
  // reads b alone.
  std::array<C, 16>& cc = a;
  for (std::size_t g = 0; g < 16; g += 8) {
    for (std::size_t k = 0; k < 4; ++k) {
      const C y = b[g + k + 4];
      const C t = k == 0 ? y : k == 2 ? rotate<Inverse>(y) : mul(w8[k], y);
      cc[g + k] = add(b[g + k], t);
      cc[g + k + 4] = sub(b[g + k], t);
    }
  }
  // Entry k is (cos kπ/8, ∓sin kπ/8), upper sign forward; k = 3 gives (s, ∓c) because cos 3π/8 =
  // sin π/8. Entries 0 and 4 are never multiplied and only keep the index equal to k.
  const C w16[8] = {{T(1), T(0)}, {c, sg * s},  {h, sg * h},  {s, sg * c},
                    {T(0), sg},   {-s, sg * c}, {-h, sg * h}, {-c, sg * s}};
  for (std::size_t k = 0; k < 8; ++k) {
    const C y = cc[k + 8];
    const C t = k == 0 ? y : k == 4 ? rotate<Inverse>(y) : mul(w16[k], y);
    r[k] = add(cc[k], t);
    r[k + 8] = sub(cc[k], t);
  }
  return r;
}

template <bool Inverse, class C>
bool radix16Size16(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                   std::span<C> scratch) noexcept {
  if (!fits(16, dst, src, twiddle, scratch)) return false;
  std::array<C, 16> v;
  for (std::size_t i = 0; i < 16; ++i) v[i] = src[static_cast<std::size_t>(bitrevSize16Radix2[i])];
  const std::array<C, 16> r = fft16<Inverse>(v);
  for (std::size_t k = 0; k < 16; ++k) {
    // 0.0625 is 1/16, a power of two and so exact in both precisions.
    dst[k] = Inverse ? scaled(r[k], Real<C>(0.0625)) : r[k];
  }
  return true;
}

}  // namespace

Values16Complex64 fft16Complex64(const Values16Complex64& v) noexcept { return fft16<false>(v); }
Values16Complex64 fft16Complex64Inverse(const Values16Complex64& v) noexcept { return fft16<true>(v); }
Values16Complex128 fft16Complex128(const Values16Complex128& v) noexcept { return fft16<false>(v); }
Values16Complex128 fft16Complex128Inverse(const Values16Complex128& v) noexcept { return fft16<true>(v); }

QUANDRA_DEFINE_MEMBERS(QUANDRA_CODELET, forwardDIT16Radix16, inverseDIT16Radix16,
                       (radix16Size16<kInverse>(dst, src, twiddle, scratch)))

}  // namespace quandra::kernels
