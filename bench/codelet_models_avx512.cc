// The AVX-512 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"
#include "quandra/internal/asm/amd64/small_f64_avx512.h"
#include "quandra/internal/asm/amd64/small_f64_avx512_model_testing.h"

namespace bench {

#define QUANDRA_AVX512(N, Kind) QUANDRA_ROW(AVX512, N, Kind, Complex128, quandra::amd64::model::Avx512DoubleScheme<N>)

std::vector<ModelledKernel<quandra::Complex128>> Avx512DoubleModels() {
  return {QUANDRA_AVX512(4, Radix4),  QUANDRA_AVX512(8, Radix8),  QUANDRA_AVX512(16, Radix4),
          QUANDRA_AVX512(32, Radix4Then2), QUANDRA_AVX512(64, Radix4), QUANDRA_AVX512(128, Radix4Then2)};
}

}  // namespace bench
