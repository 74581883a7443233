// The input-order tables of the fixed-size codelets, built once at start-up.
//
// Each table has n signed 64-bit entries; entry i is the source index that a
// codelet loads into position i, and each table is a permutation of 0..n-1:
//
// - Radix2: bit reversal of log2 n bits;
// - Radix4: base-4 digit reversal;
// - Radix8: base-8 digit reversal;
// - Radix4Then2 and Mixed24: split-then-digit reversal, entry i =
//   i / (n/2) + 2·rev4(i mod n/2), so the first half holds the even and the
//   second half the odd source elements, each in base-4 reversed order.
//
// initKernelTables fills them; until then every entry is 0. It runs on the
// library's start-up chain before anything can call a codelet; afterwards the
// tables are only read, by any number of threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace quandra::kernels {

template <std::size_t N>
using PermutationTable = std::array<std::int64_t, N>;

extern const PermutationTable<16>& bitrevSize16Radix2;
extern const PermutationTable<64>& bitrevSize64Radix4;
extern const PermutationTable<256>& bitrevSize256Radix2;
extern const PermutationTable<256>& bitrevSize256Radix4;
extern const PermutationTable<512>& bitrevSize512Radix2;
extern const PermutationTable<512>& bitrevSize512Radix8;
extern const PermutationTable<512>& bitrevSize512Radix4Then2;
extern const PermutationTable<1024>& bitrevSize1024Radix4;
extern const PermutationTable<2048>& bitrevSize2048Radix4Then2;
extern const PermutationTable<4096>& bitrevSize4096Radix4;
extern const PermutationTable<8192>& bitrevSize8192Radix4Then2;
extern const PermutationTable<16384>& bitrevSize16384Radix4;
extern const PermutationTable<32768>& bitrevSize32768Radix4Then2;
extern const PermutationTable<65536>& bitrevSize65536Radix4;
extern const PermutationTable<128>& bitrev128Radix2;
extern const PermutationTable<32>& bitrev32Mixed24;
extern const PermutationTable<32>& bitrev32Radix2;
extern const PermutationTable<32>& bitrev32Radix4Then2;
extern const PermutationTable<64>& bitrev64Radix2;
extern const PermutationTable<1024>& bitrevSize1024Radix2;
extern const PermutationTable<4096>& bitrevSize4096Radix2;
extern const PermutationTable<8192>& bitrevSize8192Radix2;
extern const PermutationTable<16384>& bitrevSize16384Radix2;

// One start-up table, as the tests and tools see it.
struct PermutationTableInfo {
  const char* name;
  int code;  // the radix code of ComputePermutationIndices: 2, 4, 8 or -24
  std::span<const std::int64_t> entries;
};

// The 23 tables in the order start-up builds them.
std::span<const PermutationTableInfo> AllPermutationTables() noexcept;

// Builds every table, and the 384-point codelet's sub-transform tables
// (dit384_tables.h). A second call does nothing.
void initKernelTables();

}  // namespace quandra::kernels
