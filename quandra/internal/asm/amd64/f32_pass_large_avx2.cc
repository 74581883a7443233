// The single-precision radix-4 and radix-8 pass kernels' transforms of 4096
// points and more on 256-bit vectors (AVX, FMA), which f32_pass_avx2.cc's
// entries hand over: a file of their own because they run faster without
// the code-generation flags that file takes (quandra/CMakeLists.txt).
#include "quandra/internal/asm/amd64/f32_pass_traits_avx2.h"
#include "quandra/internal/asm/amd64/pass_kernel_impl.h"

namespace quandra::amd64 {

QUANDRA_PASS_KERNELS_LARGE(Complex64, F32x4, false)

}  // namespace quandra::amd64
