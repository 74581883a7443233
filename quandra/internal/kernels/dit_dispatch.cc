#include "quandra/internal/kernels/dit_dispatch.h"

#include <bit>

#include "quandra/internal/kernels/dit1024_decomposed.h"
#include "quandra/internal/kernels/dit_radix2.h"
#include "quandra/internal/kernels/radix2_codelets.h"
#include "quandra/internal/kernels/radix4.h"
#include "quandra/internal/kernels/radix4_codelets.h"
#include "quandra/internal/kernels/radix4then2_codelets.h"
#include "quandra/internal/kernels/radix8_codelets.h"
#include "quandra/internal/kernels/sixstep4096.h"

namespace quandra::kernels {
namespace {

// 8192 and 32768 take the radix-2 transform and 16384 the radix-4 road
// below, although codelets of those sizes exist; 1024 and 4096 try their
// decomposed codelet first.
constexpr DITRoute<Complex64> kForward64[] = {
    {8, forwardDIT8Radix8Complex64, nullptr},
    {16, forwardDIT16Radix4Complex64, nullptr},
    {32, forwardDIT32Radix2Complex64, nullptr},
    {64, forwardDIT64Radix4Complex64, nullptr},
    {128, forwardDIT128Radix2Complex64, nullptr},
    {256, forwardDIT256Complex64, nullptr},
    {512, forwardDIT512Complex64, nullptr},
    {1024, forwardDIT1024Mixed32x32Complex64, forwardDIT1024Radix4Complex64},
    {2048, forwardDIT2048Radix4Then2Complex64, nullptr},
    {4096, forwardDIT4096SixStepComplex64, forwardDIT4096Radix4Complex64},
    {65536, forwardDIT65536Radix4Complex64, nullptr},
};
constexpr DITRoute<Complex64> kInverse64[] = {
    {8, inverseDIT8Radix8Complex64, nullptr},
    {16, inverseDIT16Radix4Complex64, nullptr},
    {32, inverseDIT32Radix2Complex64, nullptr},
    {64, inverseDIT64Radix4Complex64, nullptr},
    {128, inverseDIT128Radix2Complex64, nullptr},
    {256, inverseDIT256Complex64, nullptr},
    {512, inverseDIT512Complex64, nullptr},
    {1024, inverseDIT1024Mixed32x32Complex64, inverseDIT1024Radix4Complex64},
    {2048, inverseDIT2048Radix4Then2Complex64, nullptr},
    {4096, inverseDIT4096SixStepComplex64, inverseDIT4096Radix4Complex64},
    {65536, inverseDIT65536Radix4Complex64, nullptr},
};
constexpr DITRoute<Complex128> kForward128[] = {
    {8, forwardDIT8Radix8Complex128, nullptr},
    {16, forwardDIT16Radix4Complex128, nullptr},
    {32, forwardDIT32Radix2Complex128, nullptr},
    {64, forwardDIT64Radix4Complex128, nullptr},
    {128, forwardDIT128Radix2Complex128, nullptr},
    {256, forwardDIT256Complex128, nullptr},
    {512, forwardDIT512Complex128, nullptr},
    {1024, forwardDIT1024Mixed32x32Complex128, forwardDIT1024Radix4Complex128},
    {2048, forwardDIT2048Radix4Then2Complex128, nullptr},
    {4096, forwardDIT4096SixStepComplex128, forwardDIT4096Radix4Complex128},
    {65536, forwardDIT65536Radix4Complex128, nullptr},
};
constexpr DITRoute<Complex128> kInverse128[] = {
    {8, inverseDIT8Radix8Complex128, nullptr},
    {16, inverseDIT16Radix4Complex128, nullptr},
    {32, inverseDIT32Radix2Complex128, nullptr},
    {64, inverseDIT64Radix4Complex128, nullptr},
    {128, inverseDIT128Radix2Complex128, nullptr},
    {256, inverseDIT256Complex128, nullptr},
    {512, inverseDIT512Complex128, nullptr},
    {1024, inverseDIT1024Mixed32x32Complex128, inverseDIT1024Radix4Complex128},
    {2048, inverseDIT2048Radix4Then2Complex128, nullptr},
    {4096, inverseDIT4096SixStepComplex128, inverseDIT4096Radix4Complex128},
    {65536, inverseDIT65536Radix4Complex128, nullptr},
};

// A power of two with an even exponent: 1, 4, 16, ...
constexpr bool isPowerOf4(std::size_t n) noexcept {
  return std::has_single_bit(n) && std::countr_zero(n) % 2 == 0;
}

template <class C>
bool dispatch(std::span<const DITRoute<C>> routes, CodeletFunc<C> radix4, CodeletFunc<C> radix2,
              std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
              std::span<C> scratch) noexcept {
  const std::size_t n = src.size();
  for (const DITRoute<C>& r : routes) {
    if (r.n != n) continue;
    if (r.first(dst, src, twiddle, scratch)) return true;
    return r.fallback != nullptr && r.fallback(dst, src, twiddle, scratch);
  }
  if (isPowerOf4(n) && radix4(dst, src, twiddle, scratch)) return true;
  return radix2(dst, src, twiddle, scratch);
}

}  // namespace

std::span<const DITRoute<Complex64>> DITRoutesComplex64(bool inverse) noexcept {
  if (inverse) return kInverse64;
  return kForward64;
}
std::span<const DITRoute<Complex128>> DITRoutesComplex128(bool inverse) noexcept {
  if (inverse) return kInverse128;
  return kForward128;
}

bool forwardDITComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                         std::span<const Complex64> twiddle, std::span<Complex64> scratch) noexcept {
  return dispatch<Complex64>(kForward64, ForwardRadix4Complex64, ditForwardComplex64, dst, src, twiddle, scratch);
}
bool inverseDITComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                         std::span<const Complex64> twiddle, std::span<Complex64> scratch) noexcept {
  return dispatch<Complex64>(kInverse64, InverseRadix4Complex64, ditInverseComplex64, dst, src, twiddle, scratch);
}
bool forwardDITComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                          std::span<const Complex128> twiddle, std::span<Complex128> scratch) noexcept {
  return dispatch<Complex128>(kForward128, ForwardRadix4Complex128, ditForwardComplex128, dst, src, twiddle, scratch);
}
bool inverseDITComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                          std::span<const Complex128> twiddle, std::span<Complex128> scratch) noexcept {
  return dispatch<Complex128>(kInverse128, InverseRadix4Complex128, ditInverseComplex128, dst, src, twiddle, scratch);
}

}  // namespace quandra::kernels
