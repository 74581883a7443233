#include "quandra/internal/asm/amd64/pass_kernels.h"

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

}  // namespace quandra::amd64
