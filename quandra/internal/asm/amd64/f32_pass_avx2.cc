// Single-precision radix-4 and radix-8 pass kernels on 256-bit vectors
// (AVX, FMA): four complex elements per vector. The transforms of 4096
// points and more are built in f32_pass_large_avx2.cc, with other
// code-generation flags (quandra/CMakeLists.txt).
#include "quandra/internal/asm/amd64/f32_pass_traits_avx2.h"
#include "quandra/internal/asm/amd64/pass_kernel_impl.h"

namespace quandra::amd64 {

QUANDRA_PASS_KERNELS_SMALL(Complex64, F32x4, false)

}  // namespace quandra::amd64
