// Double-precision radix-4 and radix-8 pass kernels on 256-bit vectors (AVX,
// FMA): two complex elements per vector; the first stage reads two inputs
// by position with one load where an owner table is given, else loads each
// with a plain 128-bit load.
#include <immintrin.h>

#include "quandra/internal/asm/amd64/pass_kernel_impl.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

struct F64x2 : VectorLanes<Complex128, 256>, TransposedStoresByLanes<F64x2> {
  static constexpr double kRoot2 = r8Root2f64;

  static V NegOddMask() { return _mm256_load_pd(reinterpret_cast<const double*>(r4dNegOdd.lanes)); }
  static V NegEvenMask() { return _mm256_load_pd(reinterpret_cast<const double*>(r4dNegEven.lanes)); }
  // DupIm of the two twiddles at w, as a duplicate move from memory: their
  // imaginary parts are the even lanes of the 32 bytes from the first one
  // on. The in-lane permute of a load that DupIm makes costs a shuffle
  // besides the load, and the radix-4 stages make one per factor. Reads
  // the 8 bytes past the pair: the radix-4 stages and finish read entries
  // below n - 4 of a table of at least n + 4 (PassAccepts).
  static V DupImAt(const C* w) { return _mm256_movedup_pd(_mm256_loadu_pd(&w->im)); }
  static __m128d Load1(const C* p) { return _mm_loadu_pd(reinterpret_cast<const double*>(p)); }
  static V Gather(const C* src, const int32_t* groups, size_t offset) {
    return _mm256_set_m128d(Load1(src + groups[1] + offset), Load1(src + groups[0] + offset));
  }
  // Lane k's R outputs to work + R * at(k).
  template <int R, class At>
  static void StoreLanes(C* work, const V* y, At at) {
    C* const row0 = work + R * at(0);
    C* const row1 = work + R * at(1);
    // Each 128-bit half stored as it is: no cross-lane permute, which CPUs
    // that split 256-bit operations run many times slower than a store.
    for (int q = 0; q < R; ++q) {
      _mm_storeu_pd(&row0[q].re, _mm256_castpd256_pd128(y[q]));
      _mm_storeu_pd(&row1[q].re, _mm256_extractf128_pd(y[q], 1));
    }
  }
};

}  // namespace

QUANDRA_PASS_KERNELS(Complex128, F64x2, true)

}  // namespace quandra::amd64
