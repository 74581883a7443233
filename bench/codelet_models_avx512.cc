// The AVX-512 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"

namespace bench {

std::vector<ModelledKernel<quandra::Complex128>> Avx512DoubleModels() {
  return {QUANDRA_AVX512_DOUBLE_MODELS(QUANDRA_BENCH_ROW)};
}

}  // namespace bench
