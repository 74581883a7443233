// The decomposed 1024-point codelets: 1024 = 32 × 32, a pass of 32 column
// transforms, a product with twiddle[j1·k1], and a pass of 32 row
// transforms; every 32-point transform is two 16-point kernels and a radix-2
// combine with twiddle[32·k].
//
// CodeletFunc shape and frame for n = 1024 (false with nothing written for a
// short span); plain forward twiddle table for both directions.
// - Forward: writes dst only in its second pass, so dst may be src; src may
//   be scratch; dst must not overlap scratch. Afterwards scratch holds the
//   first pass (element j1 + 32·k1).
// - Inverse: works in scratch, scales by the complex product with
//   (2^-10, 0) and copies into dst unless dst is scratch; dst may be src or
//   scratch, src must not overlap scratch.
#pragma once

#include <span>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET_PAIR(DIT1024Mixed32x32Complex64, Complex64);
QUANDRA_CODELET_PAIR(DIT1024Mixed32x32Complex128, Complex128);

// The forward codelets' first pass: out[j1 + 32·k1] = (column j1's result
// k1)·tw[j1·k1]. Each span holds at least 1024 elements (the codelet has
// checked); out may be src.
void stage1ForwardDIT1024Radix32x32Complex64(std::span<Complex64> out, std::span<const Complex64> src,
                                             std::span<const Complex64> tw) noexcept;
void stage1ForwardDIT1024Radix32x32Complex128(std::span<Complex128> out, std::span<const Complex128> src,
                                              std::span<const Complex128> tw) noexcept;

}  // namespace quandra::kernels
