// The AVX2 small codelets (fused products, except where noted).
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

// The radix-4 pairs form the product by entry 2 from plain products.
constexpr Join8 kRadix4{{Factor::kNone, Factor::kFused, Factor::kRounded, Factor::kFused}, Forms::kWork};
constexpr Join8 kRadix8Single{{Factor::kFused, Factor::kFused, Factor::kFused, Factor::kFused}, Forms::kDirect};
constexpr Join8 kRadix8Double{{Factor::kNone, Factor::kFused, Factor::kFused, Factor::kFused}, Forms::kDirect};

}  // namespace

#define QUANDRA_DEFINE(N, Kind, Elem, call)                                                                  \
  bool ForwardAVX2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                  \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {        \
    return call(dst, src, twiddle, scratch, false);                                                         \
  }                                                                                                         \
  bool InverseAVX2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                  \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {        \
    return call(dst, src, twiddle, scratch, true);                                                          \
  }

QUANDRA_DEFINE(4, Radix4, Complex64, Size4Scheme<Complex64>)
QUANDRA_DEFINE(4, Radix4, Complex128, Size4Scheme<Complex128>)
QUANDRA_DEFINE(8, Radix4, Complex64, (Size8Scheme<Complex64, kRadix4>))
QUANDRA_DEFINE(8, Radix4, Complex128, (Size8Scheme<Complex128, kRadix4>))
QUANDRA_DEFINE(8, Radix8, Complex64, (Size8Scheme<Complex64, kRadix8Single>))
QUANDRA_DEFINE(8, Radix8, Complex128, (Size8Scheme<Complex128, kRadix8Double>))
QUANDRA_DEFINE(16, Radix16, Complex64, (Size16Scheme<Complex64, Product::kFused, false>))
QUANDRA_DEFINE(32, Radix32, Complex64, (Size32Scheme<Complex64, Product::kFused, false>))
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
