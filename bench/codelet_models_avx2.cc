// The AVX2 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"

namespace bench {

std::vector<ModelledKernel<quandra::Complex64>> Avx2SingleModels() { return {QUANDRA_AVX2_SINGLE_MODELS(QUANDRA_BENCH_ROW)}; }
std::vector<ModelledKernel<quandra::Complex128>> Avx2DoubleModels() { return {QUANDRA_AVX2_DOUBLE_MODELS(QUANDRA_BENCH_ROW)}; }

}  // namespace bench
