// The single-precision SSE3 small codelets of 8, 16 and 32 points.
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Join8 kRadix4{{Factor::kNone, Factor::kRounded, Factor::kRounded, Factor::kRounded}, Forms::kWork};
// The radix-8 pair multiplies O[0] by entry 0 as well.
constexpr Join8 kRadix8{{Factor::kRounded, Factor::kRounded, Factor::kRounded, Factor::kRounded}, Forms::kWork};

}  // namespace

#define QUANDRA_DEFINE(N, Kind, call)                                                                          \
  bool ForwardSSE3Size##N##Kind##Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,        \
                                              std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    return call(dst, src, twiddle, scratch, false);                                                           \
  }                                                                                                           \
  bool InverseSSE3Size##N##Kind##Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,        \
                                              std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    return call(dst, src, twiddle, scratch, true);                                                            \
  }

QUANDRA_DEFINE(8, Radix4, (Size8Scheme<Complex64, kRadix4>))
QUANDRA_DEFINE(8, Radix8, (Size8Scheme<Complex64, kRadix8>))
QUANDRA_DEFINE(16, Radix16, (Size16Scheme<Complex64, Product::kRounded, true>))
QUANDRA_DEFINE(32, Radix32, (Size32Scheme<Complex64, Product::kRounded, true>))
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
