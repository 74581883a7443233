// The decimation-in-time size dispatch: any-size kernels (fftypes.h contract,
// n = src.size()) that send a power of two to the fixed-size codelet chosen
// for that size, other powers of four to the radix-4 transform and every
// other length to the iterative radix-2 transform (which refuses lengths
// that are not powers of two). A codelet's refusal is the answer, except at
// the sizes with a second choice (1024, 4096), which try it next.
#pragma once

#include <cstddef>
#include <span>

#include "quandra/internal/kernels/codelet_decl.h"

namespace quandra::kernels {

QUANDRA_CODELET(forwardDITComplex64, Complex64);
QUANDRA_CODELET(inverseDITComplex64, Complex64);
QUANDRA_CODELET(forwardDITComplex128, Complex128);
QUANDRA_CODELET(inverseDITComplex128, Complex128);

// The dispatchers as the execution engine binds them.
inline constexpr CodeletFunc<Complex64> ForwardDITComplex64 = forwardDITComplex64;
inline constexpr CodeletFunc<Complex64> InverseDITComplex64 = inverseDITComplex64;
inline constexpr CodeletFunc<Complex128> ForwardDITComplex128 = forwardDITComplex128;
inline constexpr CodeletFunc<Complex128> InverseDITComplex128 = inverseDITComplex128;

// One size of the dispatch: the codelet it calls, and the one it tries when
// that declines (none: the refusal is the answer).
template <class C>
struct DITRoute {
  std::size_t n;
  CodeletFunc<C> first;
  CodeletFunc<C> fallback;
};

// The fixed-size routes of one precision and direction, for tests and tools.
std::span<const DITRoute<Complex64>> DITRoutesComplex64(bool inverse) noexcept;
std::span<const DITRoute<Complex128>> DITRoutesComplex128(bool inverse) noexcept;

}  // namespace quandra::kernels
