// The SSE2 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"

namespace bench {

std::vector<ModelledKernel<quandra::Complex64>> Sse2SingleModels() { return {QUANDRA_SSE2_SINGLE_MODELS(QUANDRA_BENCH_ROW)}; }
std::vector<ModelledKernel<quandra::Complex128>> Sse2DoubleModels() { return {QUANDRA_SSE2_DOUBLE_MODELS(QUANDRA_BENCH_ROW)}; }

}  // namespace bench
