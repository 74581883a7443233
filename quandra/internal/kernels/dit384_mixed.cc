/*
 * Transforms 384 points by treating them as three thirds of 128. Forward works in scratch through
 * the radix-3 and twiddle steps, sends the thirds through the 128-point kernel into a stack array
 * and interleaves them into dst. Inverse undoes these steps in the opposite order, starting with
 * the de-interleave and ending with a scale. Both finish reading src before they write dst, so a
 * call may run in place.
 */
#include "quandra/internal/kernels/dit384_mixed.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "quandra/internal/asm/amd64/elementwise.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/kernels/dit384_tables.h"
#include "quandra/internal/kernels/pass_bindings.h"

namespace quandra::kernels {
namespace {

constexpr size_t kN = 384;
constexpr size_t kSub = 128;

// Binds the routines and tables of one precision so that Forward and Inverse are written once. The
// primary template has no definition, so another element type fails to compile.
template <class C>
struct Steps;

template <>
struct Steps<Complex64> {
  // Completes the inverse scale: 1/384 = 1/128 · 1/3, so the steps before it must account for the
  // 1/128.
  static constexpr float kThird = 0.33333334f;
  static void Radix3(std::span<Complex64> w, bool inverse) {
    inverse ? amd64::Radix3Butterflies384InverseComplex64Asm(w) : amd64::Radix3Butterflies384ForwardComplex64Asm(w);
  }
  static void Twiddle(std::span<Complex64> w, std::span<const Complex64> t, bool conj) {
    conj ? amd64::ApplyConjTwiddle384Complex64Asm(w, t) : amd64::ApplyTwiddle384Complex64Asm(w, t);
  }
  static bool Sub(std::span<Complex64> d, std::span<const Complex64> s, std::span<Complex64> x, bool inverse) {
    return inverse ? inverseRadix4AVX2Complex64(d, s, dit384Sub128InvTwiddleC64, x)
                   : forwardRadix4AVX2Complex64(d, s, dit384Sub128FwdTwiddleC64, x);
  }
  // Single precision copies exactly the 384 elements.
  static size_t CopyCount(size_t, size_t) { return kN; }
};

template <>
struct Steps<Complex128> {
  static constexpr double kThird = 0.3333333333333333;
  static void Radix3(std::span<Complex128> w, bool inverse) {
    inverse ? amd64::Radix3Butterflies384InverseComplex128Asm(w) : amd64::Radix3Butterflies384ForwardComplex128Asm(w);
  }
  static void Twiddle(std::span<Complex128> w, std::span<const Complex128> t, bool conj) {
    conj ? amd64::ApplyConjTwiddle384Complex128Asm(w, t) : amd64::ApplyTwiddle384Complex128Asm(w, t);
  }
  static bool Sub(std::span<Complex128> d, std::span<const Complex128> s, std::span<Complex128> x, bool inverse) {
    return inverse ? inverseRadix4AVX2Complex128(d, s, dit384Sub128InvTwiddleC128, x)
                   : forwardRadix4AVX2Complex128(d, s, dit384Sub128FwdTwiddleC128, x);
  }
  // Double precision copies as much of src as scratch holds.
  static size_t CopyCount(size_t src, size_t scratch) { return std::min(src, scratch); }
};

// Asked anew on each codelet call and not cached here, so forcing generic code affects the next
// call.
bool VectorStepsRun() {
  const cpu::Features f = cpu::DetectFeatures();
  return !f.ForceGeneric && f.HasAVX2 && f.HasFMA;
}

template <class C>
bool Serves(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  // The CPU test comes last, so a short span is refused without querying features.
  return dst.size() >= kN && src.size() >= kN && twiddle.size() >= kN && scratch.size() >= kN && VectorStepsRun();
}

template <class C>
bool Forward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  using S = Steps<C>;
  if (!Serves(dst, src, twiddle, scratch)) return false;
  // When src already is scratch, the data is in place and the copy is skipped.
  if (static_cast<const void*>(src.data()) != static_cast<const void*>(scratch.data())) {
    // Serves guarantees a count of at least 384. With 400 elements in src and 390 in scratch,
    // double precision copies 390. memmove tolerates spans that partly overlap.
    std::memmove(static_cast<void*>(scratch.data()), src.data(), S::CopyCount(src.size(), scratch.size()) * sizeof(C));
  }
  std::span<C> work = scratch.first(kN);
  // The size comparison picks the precision: single passes exactly 384 elements, double the whole
  // scratch span, which may be longer.
  S::Radix3(sizeof(C) == sizeof(Complex64) ? work : scratch, false);
  S::Twiddle(sizeof(C) == sizeof(Complex64) ? work : scratch, twiddle, false);
  std::array<C, kSub> subScratch;
  // Receives the sub-transforms apart from work and dst, so dst stays unwritten until the three
  // have succeeded.
  std::array<C, kN> fftOut;
  for (size_t k2 = 0; k2 < 3; ++k2) {
    if (!S::Sub(std::span(fftOut).subspan(kSub * k2, kSub), work.subspan(kSub * k2, kSub), subScratch, false)) {
      // By now scratch has been overwritten, but dst is still untouched.
      return false;
    }
  }
  for (size_t k1 = 0; k1 < kSub; ++k1) {
    // Third k2 holds the outputs whose index is k2 modulo 3: k1 = 1, k2 = 2 moves fftOut[257] to
    // dst[5].
    for (size_t k2 = 0; k2 < 3; ++k2) dst[3 * k1 + k2] = fftOut[kSub * k2 + k1];
  }
  return true;
}

template <class C>
bool Inverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  using S = Steps<C>;
  if (!Serves(dst, src, twiddle, scratch)) return false;
  std::array<C, kN> ifftIn;
  for (size_t k1 = 0; k1 < kSub; ++k1) {
    // Reverses Forward's interleave, so src[5] goes to ifftIn[257]. Gathering the whole input
    // first also lets scratch or dst be src.
    for (size_t k2 = 0; k2 < 3; ++k2) ifftIn[kSub * k2 + k1] = src[3 * k1 + k2];
  }
  std::array<C, kSub> subScratch;
  std::span<C> work = scratch.first(kN);
  for (size_t k2 = 0; k2 < 3; ++k2) {
    if (!S::Sub(work.subspan(kSub * k2, kSub), std::span<const C>(ifftIn).subspan(kSub * k2, kSub), subScratch,
                true)) {
      return false;
    }
  }
  // The conjugate of a unit-magnitude twiddle is its inverse, so this cancels Forward's product.
  // It must precede the butterflies, which mix the thirds and would otherwise combine values with
  // their twiddles still applied.
  S::Twiddle(sizeof(C) == sizeof(Complex64) ? work : scratch, twiddle, true);
  S::Radix3(sizeof(C) == sizeof(Complex64) ? work : scratch, true);
  for (size_t i = 0; i < kN; ++i) dst[i] = C{work[i].re * S::kThird, work[i].im * S::kThird};
  return true;
}

}  // namespace

QUANDRA_DEFINE_MEMBERS(QUANDRA_KERNEL, forwardDIT384Mixed, inverseDIT384Mixed,
                       (kInverse ? Inverse<C>(dst, src, twiddle, scratch) : Forward<C>(dst, src, twiddle, scratch)))

}  // namespace quandra::kernels
