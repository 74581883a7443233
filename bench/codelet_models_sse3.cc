// The SSE3 rows of codelet_models.h.
#include "bench/codelet_models_impl.h"

namespace bench {

std::vector<ModelledKernel<quandra::Complex64>> Sse3SingleModels() { return {QUANDRA_SSE3_SINGLE_MODELS(QUANDRA_BENCH_ROW)}; }

}  // namespace bench
