// The SSE2 small codelets: 4 points in both precisions (single precision two
// elements per vector), 8 points in double precision.
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

using namespace small_members;

template <bool kInverse>
using Double = SmallScheme<Sse2Double, kInverse>;

// The single-precision pair holds two elements per vector.
template <bool kInverse>
struct Size4Single {
  static void Size4(Complex64* dst, const Complex64* src, const Complex64*, Complex64*) {
    __m128 y01, y23;
    Size4Pairs<kInverse>(_mm_loadu_ps(&src[0].re), _mm_loadu_ps(&src[2].re), y01, y23);
    if constexpr (kInverse) {
      y01 = _mm_mul_ps(y01, _mm_set1_ps(quarter32));
      y23 = _mm_mul_ps(y23, _mm_set1_ps(quarter32));
    }
    _mm_storeu_ps(&dst[0].re, y01);
    _mm_storeu_ps(&dst[2].re, y23);
  }
};

}  // namespace

QUANDRA_SMALL_PAIR(SSE2, 4, Radix4, Complex64, Size4Single<kInverse>, Size4)
QUANDRA_SMALL_PAIR(SSE2, 4, Radix4, Complex128, Double<kInverse>, Size4)
QUANDRA_SMALL_PAIR(SSE2, 8, Radix4, Complex128, Double<kInverse>, Size8<kSse2Radix4>)
QUANDRA_SMALL_PAIR(SSE2, 8, Radix8, Complex128, Double<kInverse>, Size8<kSse2Radix8>)

}  // namespace quandra::amd64
