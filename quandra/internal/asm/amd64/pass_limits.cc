#include "quandra/internal/asm/amd64/pass_kernels.h"

#include <algorithm>

namespace quandra::amd64 {

namespace {
int Log2IfPowerOfTwo(int64_t n) {
  if (n <= 0 || (n & (n - 1)) != 0) return -1;
  return __builtin_ctzll(static_cast<uint64_t>(n));
}
}  // namespace

int64_t Radix4PassLimit(int64_t n) {
  int k = Log2IfPowerOfTwo(n);
  if (k < 4 || k > 16) return 0;
  return (k % 2 == 0) ? n : n / 2;
}

int64_t Radix8PassLimit(int64_t n) {
  int k = Log2IfPowerOfTwo(n);
  if (k < 3 || k > 16) return 0;
  switch (k % 3) {
    case 0: return n;
    case 1: return n / 2;
    default: return n / 4;
  }
}

bool PassAccepts(int radix, size_t min_n, size_t n, size_t dst, size_t twiddle, size_t scratch, size_t groups,
                 int64_t limit) {
  const auto r = static_cast<size_t>(radix);
  if (n < min_n || dst < n || scratch < n || twiddle < n + r || groups < n / r) return false;
  // A wrong caller must not make the stages run past n: n has to be a power
  // of two and limit the value that belongs to it.
  if ((n & (n - 1)) != 0) return false;
  const auto sn = static_cast<int64_t>(n);
  return limit == (radix == 4 ? Radix4PassLimit(sn) : Radix8PassLimit(sn));
}

bool InvertPassGroups(const int32_t* groups, size_t stride, int32_t* owner) {
  std::fill_n(owner, stride, -1);
  for (size_t b = 0; b < stride; ++b) {
    const auto g = static_cast<size_t>(static_cast<uint32_t>(groups[b]));
    if (g >= stride || owner[g] >= 0) return false;
    owner[g] = static_cast<int32_t>(b);
  }
  return true;
}

}  // namespace quandra::amd64
