// Generic single-precision radix-2 transform of the SSE3 level (each partial
// product rounded), for any power of two.
#include "quandra/internal/asm/amd64/generic_transforms.h"
#include "quandra/internal/asm/amd64/generic_transforms_impl.h"

namespace quandra::amd64 {
namespace {

constexpr Generic kRadix2{2, Product::kRounded, Order::kComputed};

}  // namespace

bool ForwardSSE3Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                           std::span<const Complex64> twiddle, std::span<Complex64> scratch) {
  return Radix2Generic<Complex64, kRadix2>(dst, src, twiddle, scratch, {}, false);
}
bool InverseSSE3Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,
                           std::span<const Complex64> twiddle, std::span<Complex64> scratch) {
  return Radix2Generic<Complex64, kRadix2>(dst, src, twiddle, scratch, {}, true);
}

}  // namespace quandra::amd64
