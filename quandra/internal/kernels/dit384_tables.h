// The prepared twiddle tables of the 384-point codelet's three 128-point
// sub-transforms: the radix-4 pass layout for n = 128 (124 entries written,
// the last 8 of 132 zero), one per direction and precision, built at
// start-up by initKernelTables and only read afterwards.
#pragma once

#include <array>
#include <vector>

#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::kernels {

inline constexpr int kDIT384SubTableSize = 132;

// A new table of 132 elements for the given direction.
std::vector<Complex64> newDIT384Sub128TwiddleC64(bool inverse);
std::vector<Complex128> newDIT384Sub128TwiddleC128(bool inverse);

extern const std::array<Complex64, kDIT384SubTableSize>& dit384Sub128FwdTwiddleC64;
extern const std::array<Complex64, kDIT384SubTableSize>& dit384Sub128InvTwiddleC64;
extern const std::array<Complex128, kDIT384SubTableSize>& dit384Sub128FwdTwiddleC128;
extern const std::array<Complex128, kDIT384SubTableSize>& dit384Sub128InvTwiddleC128;

// Fills the four tables (forward single, inverse single, forward double,
// inverse double); part of initKernelTables.
void buildDIT384SubTables();

}  // namespace quandra::kernels
