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
#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_DECLARE_MEMBERS(QUANDRA_KERNEL, forwardDIT384Mixed, inverseDIT384Mixed);

}  // namespace quandra::kernels
