// The SSE3 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"

namespace bench {

std::vector<ModelledKernel<quandra::Complex64>> Sse3SingleModels() {
  return {
      QUANDRA_SMALL8(SSE3, Radix4, Complex64, kSse3Radix4),
      QUANDRA_SMALL8(SSE3, Radix8, Complex64, kSse3Radix8),
      QUANDRA_GRID(SSE3, 16, Radix16, kSse3Grid),
      QUANDRA_GRID(SSE3, 32, Radix32, kSse3Grid),
      QUANDRA_RADIX2(SSE3, 8, Radix2, Complex64, kSse3Size8),
      QUANDRA_RADIX2(SSE3, 16, Radix2, Complex64, kSse3Unrolled),
      QUANDRA_RADIX2(SSE3, 32, Radix2, Complex64, kSse3Unrolled),
      QUANDRA_RADIX2(SSE3, 64, Radix2, Complex64, kSse3Blocks),
      QUANDRA_RADIX2(SSE3, 128, Radix2, Complex64, kSse3Blocks),
      QUANDRA_RADIX2(SSE3, 256, Radix2, Complex64, kSse3CopyFirst),
      QUANDRA_RADIX2(SSE3, 512, Radix2, Complex64, kSse3CopyFirst),
  };
}

}  // namespace bench
