// The single-precision SSE3 small codelets of 8, 16 and 32 points: the
// 8-point radix-4 pair one element per vector, the others two.
#include "quandra/internal/asm/amd64/small_codelets.h"
#include "quandra/internal/asm/amd64/small_codelets_impl.h"

namespace quandra::amd64 {
namespace {

using namespace small_members;

template <bool kInverse>
using Single = SmallScheme<Sse3Single, kInverse>;
// The 8-point radix-8, 16- and 32-point pairs: two elements per vector.
template <bool kInverse>
using Pairs = PairScheme<SinglePairs<Sse3Single>, kInverse>;

}  // namespace

QUANDRA_SMALL_PAIR(SSE3, 8, Radix4, Complex64, Single<kInverse>, Size8<kSse3Radix4>)
QUANDRA_SMALL_PAIR(SSE3, 8, Radix8, Complex64, Pairs<kInverse>, Size8<kSse3Radix8>)
QUANDRA_SMALL_PAIR(SSE3, 16, Radix16, Complex64, Pairs<kInverse>, Size16<kSse3Grid>)
QUANDRA_SMALL_PAIR(SSE3, 32, Radix32, Complex64, Pairs<kInverse>, Size32<kSse3Grid>)

}  // namespace quandra::amd64
