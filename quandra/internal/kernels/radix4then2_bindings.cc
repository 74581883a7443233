/*
 * Adapts four 32768-point assembly kernels, forward and inverse in each precision, to the codelet
 * signature. The kernels take a fifth argument, the permutation table, so they cannot be bound
 * directly; each wrapper adds it and returns the kernel's answer unchanged.
 */
#include "quandra/internal/asm/amd64/radix4_codelets.h"
#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix4then2_codelets.h"

namespace quandra::kernels {

QUANDRA_CODELET(forwardDIT32768Radix4Then2SSE3Complex64, Complex64) {
  return amd64::ForwardSSE3Size32768Radix4Then2Complex64Asm(dst, src, twiddle, scratch, bitrevSize32768Radix4Then2);
}
QUANDRA_CODELET(inverseDIT32768Radix4Then2SSE3Complex64, Complex64) {
  return amd64::InverseSSE3Size32768Radix4Then2Complex64Asm(dst, src, twiddle, scratch, bitrevSize32768Radix4Then2);
}
// Both precisions and both directions pass the same permutation table.
QUANDRA_CODELET(forwardDIT32768Radix4Then2SSE2Complex128, Complex128) {
  return amd64::ForwardSSE2Size32768Radix4Then2Complex128Asm(dst, src, twiddle, scratch, bitrevSize32768Radix4Then2);
}
QUANDRA_CODELET(inverseDIT32768Radix4Then2SSE2Complex128, Complex128) {
  return amd64::InverseSSE2Size32768Radix4Then2Complex128Asm(dst, src, twiddle, scratch, bitrevSize32768Radix4Then2);
}

}  // namespace quandra::kernels
