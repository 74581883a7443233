/*
 * Holds the input-order tables of the fixed-size codelets in one zero-initialised object and fills
 * them once at start-up. The public names are const references into that object, so readers see
 * the filled entries without any lookup or pointer change. The row list kAll ties each table to
 * its name and radix code, and initKernelTables walks it by position, handing each row to build.
 * The order of the rows therefore matters: the 384-point codelet's tables are built between two
 * fixed positions of the list.
 */
#include "quandra/internal/kernels/permutation_tables.h"

#include <algorithm>
#include <iterator>
#include <mutex>

#include "internal/base/format.h"
#include "quandra/internal/kernels/dit384_tables.h"
#include "quandra/internal/math/math.h"

namespace quandra::kernels {
namespace {

// The single object that owns the storage. It is deliberately not const: build writes through a
// const_cast, which the language allows only because the object itself can be modified.
struct Tables {
  PermutationTable<16> size16Radix2;
  PermutationTable<64> size64Radix4;
  PermutationTable<256> size256Radix2;
  PermutationTable<256> size256Radix4;
  PermutationTable<512> size512Radix2;
  PermutationTable<512> size512Radix8;
  PermutationTable<512> size512Radix4Then2;
  PermutationTable<1024> size1024Radix4;
  PermutationTable<2048> size2048Radix4Then2;
  PermutationTable<4096> size4096Radix4;
  PermutationTable<8192> size8192Radix4Then2;
  PermutationTable<16384> size16384Radix4;
  PermutationTable<32768> size32768Radix4Then2;
  PermutationTable<65536> size65536Radix4;
  PermutationTable<128> t128Radix2;
  // Has the same code (-24) and length as t32Radix4Then2, so both end up with equal entries under
  // two public names.
  PermutationTable<32> t32Mixed24;
  PermutationTable<32> t32Radix2;
  PermutationTable<32> t32Radix4Then2;
  PermutationTable<64> t64Radix2;
  PermutationTable<1024> size1024Radix2;
  PermutationTable<4096> size4096Radix2;
  PermutationTable<8192> size8192Radix2;
  PermutationTable<16384> size16384Radix2;
};

// 1.3 MB of zeros until start-up fills them.
Tables tables;

// Usable in a constant expression because the span only records the address and length of a static
// object, so the rows exist before any table is filled.
template <std::size_t N>
constexpr PermutationTableInfo info(const char* name, int code, const PermutationTable<N>& t) {
  return {name, code, std::span<const std::int64_t>(t)};
}

// In build order: the tables the 384-point codelet's tables follow come last.
constexpr PermutationTableInfo kAll[] = {
    info("bitrevSize16Radix2", 2, tables.size16Radix2),
    info("bitrevSize64Radix4", 4, tables.size64Radix4),
    info("bitrevSize256Radix2", 2, tables.size256Radix2),
    info("bitrevSize256Radix4", 4, tables.size256Radix4),
    info("bitrevSize512Radix2", 2, tables.size512Radix2),
    info("bitrevSize512Radix8", 8, tables.size512Radix8),
    info("bitrevSize512Radix4Then2", -24, tables.size512Radix4Then2),
    info("bitrevSize1024Radix4", 4, tables.size1024Radix4),
    info("bitrevSize2048Radix4Then2", -24, tables.size2048Radix4Then2),
    info("bitrevSize4096Radix4", 4, tables.size4096Radix4),
    info("bitrevSize8192Radix4Then2", -24, tables.size8192Radix4Then2),
    info("bitrevSize16384Radix4", 4, tables.size16384Radix4),
    info("bitrevSize32768Radix4Then2", -24, tables.size32768Radix4Then2),
    info("bitrevSize65536Radix4", 4, tables.size65536Radix4),
    info("bitrev128Radix2", 2, tables.t128Radix2),
    info("bitrev32Mixed24", -24, tables.t32Mixed24),
    info("bitrev32Radix2", 2, tables.t32Radix2),
    info("bitrev32Radix4Then2", -24, tables.t32Radix4Then2),
    info("bitrev64Radix2", 2, tables.t64Radix2),
    info("bitrevSize1024Radix2", 2, tables.size1024Radix2),
    info("bitrevSize4096Radix2", 2, tables.size4096Radix2),
    info("bitrevSize8192Radix2", 2, tables.size8192Radix2),
    info("bitrevSize16384Radix2", 2, tables.size16384Radix2),
};

// Computes the permutation into a temporary and copies it only when its length matches the table,
// because a short result would leave zeros that a codelet would take for source index 0. A failure
// here ends in a panic, not in an error for the caller.
void build(const PermutationTableInfo& t) {
  const auto indices = math::ComputePermutationIndices(static_cast<std::int64_t>(t.entries.size()), t.code);
  if (!indices.ok() || indices->size() != t.entries.size()) {
    base::Panicf("quandra: no permutation of code %d for table %s", t.code, t.name);
  }
  std::copy(indices->begin(), indices->end(), const_cast<std::int64_t*>(t.entries.data()));
}

}  // namespace

// The array type carries the length, so binding a name to a table of another size does not
// compile. Tables of one size, such as the three of 512 points, can be swapped without any
// complaint from the compiler.
const PermutationTable<16>& bitrevSize16Radix2 = tables.size16Radix2;
const PermutationTable<64>& bitrevSize64Radix4 = tables.size64Radix4;
const PermutationTable<256>& bitrevSize256Radix2 = tables.size256Radix2;
const PermutationTable<256>& bitrevSize256Radix4 = tables.size256Radix4;
const PermutationTable<512>& bitrevSize512Radix2 = tables.size512Radix2;
const PermutationTable<512>& bitrevSize512Radix8 = tables.size512Radix8;
const PermutationTable<512>& bitrevSize512Radix4Then2 = tables.size512Radix4Then2;
const PermutationTable<1024>& bitrevSize1024Radix4 = tables.size1024Radix4;
const PermutationTable<2048>& bitrevSize2048Radix4Then2 = tables.size2048Radix4Then2;
const PermutationTable<4096>& bitrevSize4096Radix4 = tables.size4096Radix4;
const PermutationTable<8192>& bitrevSize8192Radix4Then2 = tables.size8192Radix4Then2;
const PermutationTable<16384>& bitrevSize16384Radix4 = tables.size16384Radix4;
const PermutationTable<32768>& bitrevSize32768Radix4Then2 = tables.size32768Radix4Then2;
const PermutationTable<65536>& bitrevSize65536Radix4 = tables.size65536Radix4;
const PermutationTable<128>& bitrev128Radix2 = tables.t128Radix2;
const PermutationTable<32>& bitrev32Mixed24 = tables.t32Mixed24;
const PermutationTable<32>& bitrev32Radix2 = tables.t32Radix2;
const PermutationTable<32>& bitrev32Radix4Then2 = tables.t32Radix4Then2;
const PermutationTable<64>& bitrev64Radix2 = tables.t64Radix2;
const PermutationTable<1024>& bitrevSize1024Radix2 = tables.size1024Radix2;
const PermutationTable<4096>& bitrevSize4096Radix2 = tables.size4096Radix2;
const PermutationTable<8192>& bitrevSize8192Radix2 = tables.size8192Radix2;
const PermutationTable<16384>& bitrevSize16384Radix2 = tables.size16384Radix2;

// The rows view the live tables, so a span taken before start-up shows the filled entries
// afterwards.
std::span<const PermutationTableInfo> AllPermutationTables() noexcept { return kAll; }

void initKernelTables() {
  // A caller that arrives while another thread is building waits in call_once until all tables are
  // complete.
  static std::once_flag once;
  std::call_once(once, [] {
    // Tables 1 to 18, the 384-point codelet's sub-transform tables, then the
    // radix-2 tables of the vector bindings.
    for (std::size_t i = 0; i < 18; ++i) build(kAll[i]);
    // The split at 18 counts rows: 0 to 17 end with bitrev32Radix4Then2, and 18 to 22 start with
    // bitrev64Radix2. A row inserted before that point shifts the split, so both loop bounds must
    // change with it.
    buildDIT384SubTables();
    for (std::size_t i = 18; i < std::size(kAll); ++i) build(kAll[i]);
  });
}

}  // namespace quandra::kernels
