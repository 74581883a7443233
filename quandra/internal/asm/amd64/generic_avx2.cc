// Generic power-of-two transforms of the AVX2 level (fused products).
#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Generic kSingle{16, Product::kFused, Order::kComputed};
constexpr Generic kDouble{8, Product::kFused, Order::kFromTable};

}  // namespace

#define QUANDRA_PERMUTED(Name, Elem, call)                                                                 \
  bool Forward##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev) {                     \
    [[maybe_unused]] const int64_t bitrev_size = static_cast<int64_t>(bitrev.size());                     \
    constexpr bool inverse = false;                                                                       \
    return call;                                                                                          \
  }                                                                                                       \
  bool Inverse##Name##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle, \
                          std::span<Elem> scratch, std::span<const int64_t> bitrev) {                     \
    [[maybe_unused]] const int64_t bitrev_size = static_cast<int64_t>(bitrev.size());                     \
    constexpr bool inverse = true;                                                                        \
    return call;                                                                                          \
  }

QUANDRA_PERMUTED(AVX2Complex64, Complex64, (Radix2Generic<Complex64, kSingle>(dst, src, twiddle, scratch, bitrev, inverse)))
// Four butterflies per vector: shorter blocks run one element at a time.
QUANDRA_PERMUTED(AVX2StockhamComplex64, Complex64,
                 (StockhamGeneric<Complex64, 4>(dst, src, twiddle, scratch, &bitrev_size, inverse)))
QUANDRA_PERMUTED(AVX2Complex64Radix4, Complex64, (Radix4Generic<Complex64>(dst, src, twiddle, scratch, false, inverse)))
QUANDRA_PERMUTED(AVX2Complex64Radix4Mixed, Complex64,
                 (Radix4Generic<Complex64>(dst, src, twiddle, scratch, true, inverse)))
QUANDRA_PERMUTED(AVX2Complex128, Complex128,
                 (Radix2Generic<Complex128, kDouble>(dst, src, twiddle, scratch, bitrev, inverse)))
#undef QUANDRA_PERMUTED

bool ForwardAVX2StockhamComplex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                      std::span<const Complex128> twiddle, std::span<Complex128> scratch) {
  return StockhamGeneric<Complex128, 2>(dst, src, twiddle, scratch, nullptr, false);
}
bool InverseAVX2StockhamComplex128Asm(std::span<Complex128> dst, std::span<const Complex128> src,
                                      std::span<const Complex128> twiddle, std::span<Complex128> scratch) {
  return StockhamGeneric<Complex128, 2>(dst, src, twiddle, scratch, nullptr, true);
}

}  // namespace quandra::amd64
