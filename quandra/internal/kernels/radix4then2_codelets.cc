#include "quandra/internal/kernels/radix4then2_codelets.h"

#include "quandra/internal/kernels/permutation_tables.h"
#include "quandra/internal/kernels/radix4_family.h"

namespace quandra::kernels {
namespace {

using namespace radix4;

template <std::size_t N, Storage Store, bool MulAtZero = true>
using Radix4Then2 = Plan<N, true, MulAtZero, Store, Scale::AfterLast>;

// The 128-point members read no table: their loads are fixed at compile time.
// The 32-point members form no product at j = 0 of their twiddled radix-4
// stage and run every stage in place in dst (scratch when in place); 512
// keeps its radix-4 stages in one local array; the others alternate between
// dst and scratch.
using Plan32 = Radix4Then2<32, Storage::InWork, false>;
using Plan128 = Radix4Then2<128, Storage::PingPong>;
using Plan512 = Radix4Then2<512, Storage::Local>;
using Plan2048 = Radix4Then2<2048, Storage::PingPong>;
using Plan8192 = Radix4Then2<8192, Storage::PingPong>;
using Plan32768 = Radix4Then2<32768, Storage::PingPong>;

constexpr auto kLoad128 = radix4::splitDigitReversedLoad<128>();

}  // namespace

#define QUANDRA_RADIX4THEN2_MEMBERS(N, PLAN, LOAD)                                            \
  QUANDRA_CODELET_MEMBERS(DIT##N##Radix4Then2, (PLAN::call<false>(dst, src, twiddle, scratch, LOAD)), \
                          (PLAN::call<true>(dst, src, twiddle, scratch, LOAD)))

QUANDRA_RADIX4THEN2_MEMBERS(32, Plan32, TableLoad{bitrev32Radix4Then2.data()})
QUANDRA_RADIX4THEN2_MEMBERS(128, Plan128, kLoad128)
QUANDRA_RADIX4THEN2_MEMBERS(512, Plan512, TableLoad{bitrevSize512Radix4Then2.data()})
QUANDRA_RADIX4THEN2_MEMBERS(2048, Plan2048, TableLoad{bitrevSize2048Radix4Then2.data()})
QUANDRA_RADIX4THEN2_MEMBERS(8192, Plan8192, TableLoad{bitrevSize8192Radix4Then2.data()})
QUANDRA_RADIX4THEN2_MEMBERS(32768, Plan32768, TableLoad{bitrevSize32768Radix4Then2.data()})

}  // namespace quandra::kernels
