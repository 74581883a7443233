// The single-precision SSE3 small codelets of 8, 16 and 32 points: 8 points
// one element per vector, 16 and 32 points two.
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

using namespace small_members;

template <bool kInverse>
using Single = SmallScheme<Sse3Single, kInverse>;
// 16 and 32 points: two elements per vector.
template <bool kInverse>
using Pairs = PairScheme<SinglePairs<Sse3Single>, kInverse>;

}  // namespace

#define QUANDRA_DEFINE(N, Kind, Scheme, call)                                                                          \
  bool ForwardSSE3Size##N##Kind##Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,        \
                                              std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    if (!Serves(N, dst, src, twiddle, scratch)) return false;                                                 \
    Scheme<false>::call(dst.data(), src.data(), twiddle.data(), scratch.data());                              \
    return true;                                                                                              \
  }                                                                                                           \
  bool InverseSSE3Size##N##Kind##Complex64Asm(std::span<Complex64> dst, std::span<const Complex64> src,        \
                                              std::span<const Complex64> twiddle, std::span<Complex64> scratch) { \
    if (!Serves(N, dst, src, twiddle, scratch)) return false;                                                 \
    Scheme<true>::call(dst.data(), src.data(), twiddle.data(), scratch.data());                               \
    return true;                                                                                              \
  }

QUANDRA_DEFINE(8, Radix4, Single, Size8<kSse3Radix4>)
QUANDRA_DEFINE(8, Radix8, Single, Size8<kSse3Radix8>)
QUANDRA_DEFINE(16, Radix16, Pairs, Size16<kSse3Grid>)
QUANDRA_DEFINE(32, Radix32, Pairs, Size32<kSse3Grid>)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
