// The AVX2 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"

namespace bench {

std::vector<ModelledKernel<quandra::Complex64>> Avx2SingleModels() {
  return {
      QUANDRA_SIZE4(AVX2, Complex64),
      QUANDRA_SMALL8(AVX2, Radix4, Complex64, kAvx2Radix4),
      QUANDRA_SMALL8(AVX2, Radix8, Complex64, kAvx2Radix8Single),
      QUANDRA_GRID(AVX2, 16, Radix16, kAvx2Grid),
      QUANDRA_GRID(AVX2, 32, Radix32, kAvx2Grid),
      QUANDRA_RADIX2(AVX2, 8, Radix2, Complex64, kAvx2Held),
      QUANDRA_RADIX2(AVX2, 16, Radix2, Complex64, kAvx2Held),
      QUANDRA_RADIX2(AVX2, 32, Radix2, Complex64, kAvx2Generic),
      QUANDRA_RADIX2(AVX2, 64, Radix2, Complex64, kAvx2Generic),
      QUANDRA_RADIX2(AVX2, 128, Radix2, Complex64, kAvx2Size128),
      QUANDRA_RADIX2(AVX2, 256, Radix2, Complex64, kAvx2Size256),
      QUANDRA_RADIX2(AVX2, 512, Radix2, Complex64, kAvx2Size512),
  };
}

std::vector<ModelledKernel<quandra::Complex128>> Avx2DoubleModels() {
  return {
      QUANDRA_SIZE4(AVX2, Complex128),
      QUANDRA_SMALL8(AVX2, Radix4, Complex128, kAvx2Radix4),
      QUANDRA_SMALL8(AVX2, Radix8, Complex128, kAvx2Radix8Double),
      QUANDRA_RADIX2(AVX2, 8, Radix2, Complex128, kAvx2Double8),
      QUANDRA_RADIX2(AVX2, 16, Radix2, Complex128, kAvx2Generic),
      QUANDRA_RADIX2(AVX2, 32, , Complex128, kAvx2Generic),
      QUANDRA_RADIX2(AVX2, 64, Radix2, Complex128, kAvx2Generic),
      QUANDRA_RADIX2(AVX2, 512, Radix2, Complex128, kAvx2Generic),
  };
}

}  // namespace bench
