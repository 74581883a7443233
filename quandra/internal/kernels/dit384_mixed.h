// The 384-point codelet (3 x 128): radix-3 butterflies across the three
// thirds, one twiddle pass, and three 128-point transforms on the AVX2
// radix-4 pass kernel with tables prepared at start-up.
//
// Codelet contract with n = 384; twiddle is the plain forward table of 384
// entries (entries 0..254 are read); scratch (at least 384 elements) is
// overwritten. The steps need AVX2 and FMA: on a CPU without them (or with
// the library forced to its generic code) the codelet answers false before
// touching anything, and the caller falls back. The sub-transforms' work
// arrays live on the stack (under 8 KiB), so a call never allocates or locks.
#pragma once

#include <span>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels {

bool forwardDIT384MixedComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch);
bool inverseDIT384MixedComplex64(std::span<Complex64> dst, std::span<const Complex64> src,
                                 std::span<const Complex64> twiddle, std::span<Complex64> scratch);
bool forwardDIT384MixedComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                                  std::span<const Complex128> twiddle, std::span<Complex128> scratch);
bool inverseDIT384MixedComplex128(std::span<Complex128> dst, std::span<const Complex128> src,
                                  std::span<const Complex128> twiddle, std::span<Complex128> scratch);

}  // namespace quandra::kernels
