// The AVX2 small codelets (fused products, except where the member table
// says otherwise): 4 points single precision on one 256-bit vector, 16 and
// 32 points two elements per 128-bit vector, the others one.
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

using namespace small_members;

template <bool kInverse>
using Single = SmallScheme<Avx2Single, kInverse>;
template <bool kInverse>
using Double = SmallScheme<Avx2Double, kInverse>;
template <bool kInverse>
using Pairs = PairScheme<SinglePairs<Avx2Single>, kInverse>;

// One 256-bit load of all four elements, the butterfly on its 128-bit
// halves, one 256-bit store.
template <bool kInverse>
struct Size4Single {
  static void Size4(Complex64* dst, const Complex64* src, const Complex64*, Complex64*) {
    const __m256 x = _mm256_loadu_ps(&src[0].re);
    __m128 y01, y23;
    Size4Pairs<kInverse>(_mm256_castps256_ps128(x), _mm256_extractf128_ps(x, 1), y01, y23);
    __m256 y = _mm256_set_m128(y23, y01);
    if constexpr (kInverse) y = _mm256_mul_ps(y, _mm256_set1_ps(quarter32));
    _mm256_storeu_ps(&dst[0].re, y);
  }
};

}  // namespace

QUANDRA_SMALL_PAIR(AVX2, 4, Radix4, Complex64, Size4Single<kInverse>, Size4)
QUANDRA_SMALL_PAIR(AVX2, 4, Radix4, Complex128, Double<kInverse>, Size4)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix4, Complex64, Single<kInverse>, Size8<kAvx2Radix4>)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix4, Complex128, Double<kInverse>, Size8<kAvx2Radix4>)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix8, Complex64, Single<kInverse>, Size8<kAvx2Radix8Single>)
QUANDRA_SMALL_PAIR(AVX2, 8, Radix8, Complex128, Double<kInverse>, Size8<kAvx2Radix8Double>)
QUANDRA_SMALL_PAIR(AVX2, 16, Radix16, Complex64, Pairs<kInverse>, Size16<kAvx2Grid>)
QUANDRA_SMALL_PAIR(AVX2, 32, Radix32, Complex64, Pairs<kInverse>, Size32<kAvx2Grid>)

}  // namespace quandra::amd64
