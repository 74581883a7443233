/*
 * Picks a kernel by transform length. One list of sizes is expanded at compile time into four
 * tables, one per direction and precision, and each public entry point hands its table, plus a
 * general radix-4 and radix-2 kernel, to one template that scans it. The caller's spans pass
 * through unchanged, and the answer is that of the last kernel tried. The table accessors return
 * views of the same arrays the dispatch reads.
 */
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
// The routes of one direction (forward or inverse) and precision P.
#define QUANDRA_DIT_ROUTES(DIR, P)                                   \
  {8, DIR##DIT8Radix8##P, nullptr},                                  \
  {16, DIR##DIT16Radix4##P, nullptr},                                \
  {32, DIR##DIT32Radix2##P, nullptr},                                \
  {64, DIR##DIT64Radix4##P, nullptr},                                \
  {128, DIR##DIT128Radix2##P, nullptr},                              \
  {256, DIR##DIT256##P, nullptr},                                    \
  {512, DIR##DIT512##P, nullptr},                                    \
  {1024, DIR##DIT1024Mixed32x32##P, DIR##DIT1024Radix4##P},          \
  {2048, DIR##DIT2048Radix4Then2##P, nullptr},                       \
  {4096, DIR##DIT4096SixStep##P, DIR##DIT4096Radix4##P},             \
  {65536, DIR##DIT65536Radix4##P, nullptr}
// All four tables come from the one macro, so they list the same sizes in the same order; a size
// added there reaches both directions and both precisions.
constexpr DITRoute<Complex64> kForward64[] = {QUANDRA_DIT_ROUTES(forward, Complex64)};
constexpr DITRoute<Complex64> kInverse64[] = {QUANDRA_DIT_ROUTES(inverse, Complex64)};
constexpr DITRoute<Complex128> kForward128[] = {QUANDRA_DIT_ROUTES(forward, Complex128)};
constexpr DITRoute<Complex128> kInverse128[] = {QUANDRA_DIT_ROUTES(inverse, Complex128)};
#undef QUANDRA_DIT_ROUTES

// A power of two with an even exponent: 1, 4, 16, ...
constexpr bool isPowerOf4(std::size_t n) noexcept {
  // The single-bit test also keeps out 0. Of the larger sizes, 16384 = 2^14 passes and 8192 = 2^13
  // does not.
  return std::has_single_bit(n) && std::countr_zero(n) % 2 == 0;
}

template <class C>
bool dispatch(std::span<const DITRoute<C>> routes, CodeletFunc<C> radix4, CodeletFunc<C> radix2,
              std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
              std::span<C> scratch) noexcept {
  // The length comes from src alone; dst, twiddle and scratch may be longer.
  const std::size_t n = src.size();
  for (const DITRoute<C>& r : routes) {
    if (r.n != n) continue;
    if (r.first(dst, src, twiddle, scratch)) return true;
    // A listed size ends here and never reaches the general kernels below. The fallback receives
    // the same buffers, so in place it depends on the first codelet having left src intact when it
    // refused.
    return r.fallback != nullptr && r.fallback(dst, src, twiddle, scratch);
  }
  // Reached for 1, 4 and 16384, among others. A radix-4 refusal is not final: the radix-2 kernel
  // is asked next, and its answer stands.
  if (isPowerOf4(n) && radix4(dst, src, twiddle, scratch)) return true;
  return radix2(dst, src, twiddle, scratch);
}

}  // namespace

// The span views an array with static storage, so it stays valid for the whole run.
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
  // The element type is spelled out because an array does not deduce to a span parameter; once C
  // is fixed, the table converts.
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
