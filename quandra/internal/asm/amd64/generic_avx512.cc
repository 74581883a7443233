// Generic radix-2 transforms of the AVX-512 level, reading their input
// order from the permutation argument (fused products throughout).
#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Generic kRadix2{16, Product::kFused, Order::kFromTable};

}  // namespace

#define QUANDRA_PERMUTED(Elem)                                                                              \
  bool ForwardAVX512##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                                std::span<Elem> scratch, std::span<const int64_t> bitrev) {                 \
    return Radix2Generic<Elem, kRadix2>(dst, src, twiddle, scratch, bitrev, false);                         \
  }                                                                                                         \
  bool InverseAVX512##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                                std::span<Elem> scratch, std::span<const int64_t> bitrev) {                 \
    return Radix2Generic<Elem, kRadix2>(dst, src, twiddle, scratch, bitrev, true);                          \
  }

QUANDRA_PERMUTED(Complex64)
QUANDRA_PERMUTED(Complex128)
#undef QUANDRA_PERMUTED

}  // namespace quandra::amd64
