// The SSE2 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"

namespace bench {

std::vector<ModelledKernel<quandra::Complex64>> Sse2SingleModels() { return {QUANDRA_SIZE4(SSE2, Complex64)}; }

std::vector<ModelledKernel<quandra::Complex128>> Sse2DoubleModels() {
  return {
      QUANDRA_SIZE4(SSE2, Complex128),
      QUANDRA_SMALL8(SSE2, Radix4, Complex128, kSse2Radix4),
      QUANDRA_SMALL8(SSE2, Radix8, Complex128, kSse2Radix8),
      QUANDRA_RADIX2(SSE2, 8, Radix2, Complex128, kSse2Size8),
      QUANDRA_RADIX2(SSE2, 16, Radix2, Complex128, kSse2Size16),
      QUANDRA_RADIX2(SSE2, 32, Radix2, Complex128, kSse2Generic),
      QUANDRA_RADIX2(SSE2, 64, Radix2, Complex128, kSse2Generic),
      QUANDRA_RADIX2(SSE2, 128, Radix2, Complex128, kSse2Generic),
      QUANDRA_RADIX2(SSE2, 256, Radix2, Complex128, kSse2Generic),
      QUANDRA_RADIX2(SSE2, 512, Radix2, Complex128, kSse2Generic),
  };
}

}  // namespace bench
