/*
 * Holds the four sub-transform tables in static storage and exposes them through const references,
 * so readers see what the build step writes but cannot change it. Nothing here locks, so the build
 * must finish before a codelet reads a table.
 */
#include "quandra/internal/kernels/dit384_tables.h"

#include <algorithm>

#include "quandra/internal/kernels/prepared_twiddle.h"

namespace quandra::kernels {
namespace {

template <class C>
using SubTable = std::array<C, kDIT384SubTableSize>;

SubTable<Complex64> fwd64, inv64;
SubTable<Complex128> fwd128, inv128;

// Copies without a length check, so src must not exceed 132 elements.
template <class C, class V>
void store(SubTable<C>& dst, const V& src) {
  std::copy(src.begin(), src.end(), dst.begin());
}

}  // namespace

// These bind to the arrays themselves and not to copies, so they need no update after the build.
const SubTable<Complex64>& dit384Sub128FwdTwiddleC64 = fwd64;
const SubTable<Complex64>& dit384Sub128InvTwiddleC64 = inv64;
const SubTable<Complex128>& dit384Sub128FwdTwiddleC128 = fwd128;
const SubTable<Complex128>& dit384Sub128InvTwiddleC128 = inv128;

std::vector<Complex64> newDIT384Sub128TwiddleC64(bool inverse) {
  // Zero filling gives the entries that the preparation leaves unwritten, 124 to 131, a defined
  // value.
  std::vector<Complex64> t(kDIT384SubTableSize, Complex64{0, 0});
  prepareTwiddleRadix4AVX2(128, inverse, t);
  return t;
}

std::vector<Complex128> newDIT384Sub128TwiddleC128(bool inverse) {
  std::vector<Complex128> t(kDIT384SubTableSize, Complex128{0, 0});
  prepareTwiddleRadix4AVX2Complex128(128, inverse, t);
  return t;
}

void buildDIT384SubTables() {
  store(fwd64, newDIT384Sub128TwiddleC64(false));
  store(inv64, newDIT384Sub128TwiddleC64(true));
  store(fwd128, newDIT384Sub128TwiddleC128(false));
  store(inv128, newDIT384Sub128TwiddleC128(true));
}

}  // namespace quandra::kernels
