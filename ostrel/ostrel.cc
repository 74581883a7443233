/*
 * Lists the AVX2, SSE2 and portable operation tables and connects them to the global registry.
 * RegisterImplementations has to run before Choose, which otherwise finds no entry. The tables are
 * filled by position in the field order of OpEntry, and neighbours such as MaxAbs and Sum share a
 * signature, so the compiler would not notice a swap. The SSE2 table holds a null
 * AddScaledBlockInPlace, which a user must test for before calling.
 */
#include "ostrel/ostrel.h"

#include <mutex>

#include "ostrel/arch/amd64/avx2/ops_avx2.h"
#include "ostrel/arch/amd64/sse2/ops_sse2.h"
#include "ostrel/arch/generic/ops.h"

namespace ostrel {

namespace {

namespace avx2 = arch::amd64::avx2;
namespace sse2 = arch::amd64::sse2;
namespace generic = arch::generic;

// Taking the addresses runs nothing: the vector forms are reached only
// through Choose(), after the CPU test. Constant-initialised: module start-up
// may register the table before any dynamic initialiser has run.
constinit const registry::OpEntry kEntries[] = {
    {"avx2",
     registry::kLevelAVX2,
     20,
     avx2::AddBlock,
     avx2::AddBlockInPlace,
     avx2::MulBlock,
     avx2::MulBlockInPlace,
     avx2::ScaleBlock,
     avx2::ScaleBlockInPlace,
     avx2::AddMulBlock,
     avx2::MulAddBlock,
     avx2::AddScaledBlockInPlace,
     avx2::MaxAbs,
     avx2::Sum,
     avx2::DotProduct,
     avx2::Magnitude,
     avx2::Power,
     avx2::GenerateTPDF,
     avx2::AddDitherTPDF,
     avx2::RotateDecayComplexF32,
     avx2::RotateDecayAccumulateF32},
    {"sse2",
     registry::kLevelSSE2,
     10,
     sse2::AddBlock,
     sse2::AddBlockInPlace,
     sse2::MulBlock,
     sse2::MulBlockInPlace,
     sse2::ScaleBlock,
     sse2::ScaleBlockInPlace,
     sse2::AddMulBlock,
     sse2::MulAddBlock,
     nullptr,
     sse2::MaxAbs,
     sse2::Sum,
     sse2::DotProduct,
     sse2::Magnitude,
     sse2::Power,
     sse2::GenerateTPDF,
     sse2::AddDitherTPDF,
     sse2::RotateDecayComplexF32,
     sse2::RotateDecayAccumulateF32},
    {"generic",
     registry::kLevelGeneric,
     0,
     generic::AddBlock,
     generic::AddBlockInPlace,
     generic::MulBlock,
     generic::MulBlockInPlace,
     generic::ScaleBlock,
     generic::ScaleBlockInPlace,
     generic::AddMulBlock,
     generic::MulAddBlock,
     generic::AddScaledBlockInPlace,
     generic::MaxAbs,
     generic::Sum,
     generic::DotProduct,
     generic::Magnitude,
     generic::Power,
     generic::GenerateTPDF,
     generic::AddDitherTPDF,
     generic::RotateDecayComplexF32,
     generic::RotateDecayAccumulateF32},
};

}  // namespace

// Concurrent first callers wait until the one doing the work has finished, so the tables are
// complete whenever this returns.
void RegisterImplementations() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (const registry::OpEntry& e : kEntries) registry::Global().Register(e);
  });
}

// On a level 1 CPU the AVX2 entry at level 3 is passed over and SSE2 wins over generic. Without
// registered entries the answer is empty.
std::optional<registry::OpEntry> Choose() { return registry::Global().Choose(registry::CPULevel()); }

}  // namespace ostrel
