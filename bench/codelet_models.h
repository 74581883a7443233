// The scalar models of the small and radix-2 codelets, compiled with each
// level's flags as the kernels were before they became vector code, beside
// the vector kernels they model: the timing rows of fft_bench. Forward
// direction only.
#pragma once

#include <vector>

#include "quandra/internal/fftypes/fftypes.h"

namespace bench {

template <class C>
struct ModelledKernel {
  const char* name;  // the member, as AVX2Size16Radix2
  int n;
  quandra::CodeletFunc<C> vector, model;
};

// The members of each level and precision that have a model; call only on
// a CPU with the level's features.
std::vector<ModelledKernel<quandra::Complex64>> Sse3SingleModels();
std::vector<ModelledKernel<quandra::Complex64>> Sse2SingleModels();
std::vector<ModelledKernel<quandra::Complex128>> Sse2DoubleModels();
std::vector<ModelledKernel<quandra::Complex64>> Avx2SingleModels();
std::vector<ModelledKernel<quandra::Complex128>> Avx2DoubleModels();
std::vector<ModelledKernel<quandra::Complex128>> Avx512DoubleModels();

}  // namespace bench
