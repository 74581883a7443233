// The SSE2 small codelets: 4 points in both precisions, 8 points in double
// precision.
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Join8 kRadix4{{Factor::kNone, Factor::kRounded, Factor::kRounded, Factor::kRounded},
                        Forms::kScratchInverse};
// Entry 2 is the exact quarter turn; every input is loaded before the first
// store, so the forward needs no in-place test.
constexpr Join8 kRadix8{{Factor::kNone, Factor::kRounded, Factor::kRotate, Factor::kRounded},
                        Forms::kDirectScratchInverse};

}  // namespace

#define QUANDRA_DEFINE(N, Kind, Elem, call)                                                                  \
  bool ForwardSSE2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                  \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {        \
    return call(dst, src, twiddle, scratch, false);                                                         \
  }                                                                                                         \
  bool InverseSSE2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                  \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {        \
    return call(dst, src, twiddle, scratch, true);                                                          \
  }

QUANDRA_DEFINE(4, Radix4, Complex64, Size4Scheme<Complex64>)
QUANDRA_DEFINE(4, Radix4, Complex128, Size4Scheme<Complex128>)
QUANDRA_DEFINE(8, Radix4, Complex128, (Size8Scheme<Complex128, kRadix4>))
QUANDRA_DEFINE(8, Radix8, Complex128, (Size8Scheme<Complex128, kRadix8>))
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
