/*
 * Computes a long power-of-two transform as many short ones: the samples form a matrix whose rows
 * go through Stockham, each element takes a twiddle, and the rows of the transposed matrix follow.
 * The six-step path needs a square matrix and stays in dst; the four-step path picks its shape by
 * cache cost and alternates between dst and scratch. Row twiddles and row scratch are cut from
 * those buffers, so what scratch held is lost. A refused row returns false with dst already
 * overwritten.
 */
#include "quandra/internal/kernels/sixstep.h"

#include <algorithm>
#include <cstdlib>

#include "quandra/internal/kernels/same_buffer.h"
#include "quandra/internal/kernels/stockham.h"
#include "quandra/internal/math/complex.h"
#include "quandra/internal/math/math.h"

namespace quandra::kernels {
namespace {

template <class C>
constexpr int complexElemSize() {
  return sizeof(C);
}

// With stride = n / row length, entry i becomes the row transform's own i-th root: for n = 16 and
// rows of 4, stride 4 takes entries 0, 4, 8 and 12.
template <class C>
void fillRowTwiddle(std::span<C> rowTwiddle, std::span<const C> twiddle, size_t stride) {
  for (size_t i = 0; i < rowTwiddle.size(); ++i) rowTwiddle[i] = twiddle[i * stride];
}

template <class C>
bool rowStockham(std::span<C> row, std::span<const C> rowTwiddle, bool inverse, std::span<C> rowScratch) {
  std::span<const C> in(row.data(), row.size());
  return inverse ? stockhamInverse<C>(row, in, rowTwiddle, rowScratch)
                 : stockhamForward<C>(row, in, rowTwiddle, rowScratch);
}

// Rows of a transform whose checks have passed (power-of-two rows, buffers
// long enough) cannot refuse; a refusal is passed on.
template <class C>
bool RowPass(std::span<C> data, size_t rows, size_t len, std::span<const C> rowTwiddle, bool inverse,
             std::span<C> rowScratch) {
  for (size_t r = 0; r < rows; ++r) {
    if (!rowStockham<C>(data.subspan(r * len, len), rowTwiddle, inverse, rowScratch)) return false;
  }
  return true;
}

// Weights m·log2(m) by the first cache level that holds fourStepRowBuffers · elemSize · m bytes.
// For 16-byte elements and m = 1024 that is 49152 bytes; past a 32 KiB L1 but within L2, the cost
// is 10240 · 1.4 = 14336.
double fourStepRowCost(int64_t m, int elemSize, const cpu::CacheInfo& caches) {
  double cost = static_cast<double>(math::Log2(static_cast<uint64_t>(m))) * static_cast<double>(m);
  int64_t bytes = int64_t{fourStepRowBuffers} * elemSize * m;
  if (bytes <= caches.L1DataBytes) return cost * 1.0;
  if (bytes <= caches.L2Bytes) return cost * 1.4;
  return cost * 3.0;
}

template <class C, bool Inverse>
bool SixStep(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  if (const auto first = FirstAnswer(dst, src, twiddle, scratch)) return *first;
  const size_t n = src.size();
  // Only the square of a power of two goes on: n = 16 gives m = 4, while n = 8 gives m = 2 and 2 ·
  // 2 != 8, so it is refused before dst is touched.
  const auto m = static_cast<size_t>(math::IntSqrt(static_cast<int64_t>(n)));
  if (m * m != n || !math::IsPowerOf2(static_cast<int64_t>(m))) return false;
  std::span<C> data = dst.first(n);
  if (!SameStart(dst, src)) std::copy_n(src.data(), n, data.data());
  // Sample r + m·c moves to row r, column c, so a row holds every m-th sample in contiguous
  // memory.
  math::TransposeSquare<C>(data, m);
  // m >= 2 here, so 2m <= n and both row buffers fit; at n = 4 they fill scratch exactly.
  std::span<C> rowTwiddle = scratch.first(m);
  std::span<C> rowScratch = scratch.subspan(m, m);
  fillRowTwiddle<C>(rowTwiddle, twiddle, m);
  if (!RowPass<C>(data, m, m, rowTwiddle, Inverse, rowScratch)) return false;
  math::TransposeSquare<C>(data, m);
  // The two passes are joined by the n-point root to the power i·j, whose largest exponent (m -
  // 1)² is below n. The table is the forward one, so the inverse conjugates.
  for (size_t i = 0; i < m; ++i) {
    for (size_t j = 0; j < m; ++j) {
      C w = twiddle[(i * j) % n];
      if constexpr (Inverse) w = math::Conj(w);
      data[i * m + j] = math::Mul(data[i * m + j], w);
    }
  }
  if (!RowPass<C>(data, m, m, rowTwiddle, Inverse, rowScratch)) return false;
  // Row i, column j now holds frequency i + m·j; the transpose stores it at that index.
  math::TransposeSquare<C>(data, m);
  return true;
}

}  // namespace

template <class C>
bool sixStepForward(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return SixStep<C, false>(dst, src, twiddle, scratch);
}
template <class C>
bool sixStepInverse(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) {
  return SixStep<C, true>(dst, src, twiddle, scratch);
}

// Prices n2 rows of n1 plus n1 rows of n2 for each power of two n1 up to n / 2. n must itself be a
// power of two. Below 4 there is no candidate, and the {0, 0} returned is refused by
// fourStepTransform.
std::pair<int64_t, int64_t> fourStepSplit(int64_t n, int elemSize, const cpu::CacheInfo& caches) {
  int64_t best = 0;
  double bestCost = 0;
  int bestImbalance = 0;
  for (int64_t n1 = 2; n1 <= n / 2; n1 *= 2) {
    int64_t n2 = n / n1;
    double cost = fourStepRowCost(n1, elemSize, caches) * static_cast<double>(n2) +
                  fourStepRowCost(n2, elemSize, caches) * static_cast<double>(n1);
    int imbalance = std::abs(math::Log2(static_cast<uint64_t>(n2)) - math::Log2(static_cast<uint64_t>(n1)));
    // Mirrored splits cost the same, so a tie goes to the more balanced split, then to the smaller
    // n1. For n = 32 with all rows in L1, each split costs 160; 4 × 8 and 8 × 4 tie at imbalance
    // 1, and {4, 8} stays.
    if (best == 0 || cost < bestCost || (cost == bestCost && imbalance < bestImbalance)) {
      best = n1;
      bestCost = cost;
      bestImbalance = imbalance;
    }
  }
  if (best == 0) return {0, 0};
  return {best, n / best};
}

// The caller must have checked that dst, twiddle and scratch hold n elements. Both factors must be
// at least 2, which also leaves room for two row buffers of either length within n elements.
template <class C>
bool fourStepTransform(std::span<C> dst, std::span<const C> src, int64_t n1s, bool inverse,
                       std::span<const C> twiddle, std::span<C> scratch) {
  const size_t n = src.size();
  if (n1s <= 1 || n % static_cast<size_t>(n1s) != 0) return false;
  const auto n1 = static_cast<size_t>(n1s);
  const size_t n2 = n / n1;
  if (n2 <= 1) return false;
  // The rectangular transpose needs separate buffers, so an in-place call goes through scratch.
  // That copy is spent after the transpose, which frees scratch for the row buffers.
  if (SameStart(dst, src)) {
    std::copy_n(src.data(), n, scratch.data());
    math::TransposeRect<C>(dst, std::span<const C>(scratch.data(), n), n1, n2);
  } else {
    math::TransposeRect<C>(dst, src, n1, n2);
  }
  // dst: n2 rows of n1.
  fillRowTwiddle<C>(scratch.first(n1), twiddle, n2);
  if (!RowPass<C>(dst, n2, n1, scratch.first(n1), inverse, scratch.subspan(n1, n1))) return false;
  // index follows i·j by addition. With n1 = 4 and n2 = 8, row j = 3 uses entries 0, 3, 6 and 9.
  for (size_t j = 0; j < n2; ++j) {
    size_t index = 0;
    for (size_t i = 0; i < n1; ++i) {
      C w = twiddle[index];
      if (inverse) w = math::Conj(w);
      dst[j * n1 + i] = math::Mul(dst[j * n1 + i], w);
      index += j;
      if (index >= n) index -= n;
    }
  }
  // This overwrites the row buffers in scratch and leaves the values in dst spent, so the row
  // twiddles are rebuilt there, now for length n2.
  math::TransposeRect<C>(scratch, std::span<const C>(dst.data(), n), n2, n1);
  // scratch: n1 rows of n2; the row buffers now live in dst.
  fillRowTwiddle<C>(dst.first(n2), twiddle, n1);
  if (!RowPass<C>(scratch.first(n), n1, n2, dst.first(n2), inverse, dst.subspan(n2, n2))) return false;
  math::TransposeRect<C>(dst, std::span<const C>(scratch.data(), n), n1, n2);
  return true;
}

template <class C>
bool fourStepDispatch(std::span<C> dst, std::span<const C> src, bool inverse, std::span<const C> twiddle,
                      std::span<C> scratch) {
  static_assert(IsComplexElement<C>, "unsupported complex type");
  if (const auto first = FirstAnswer(dst, src, twiddle, scratch)) return *first;
  const size_t n = src.size();
  // FirstAnswer has settled 0 and 1, so the first test turns away 2 and 3, which have no two
  // factors of at least 2.
  if (n <= 3 || !math::IsPowerOf2(static_cast<int64_t>(n))) return false;
  auto [n1, n2] = fourStepSplit(static_cast<int64_t>(n), complexElemSize<C>(), cpu::DetectCaches());
  (void)n2;
  return fourStepTransform<C>(dst, src, n1, inverse, twiddle, scratch);
}

#define QUANDRA_INSTANTIATE(C)                                                                                 \
  template bool sixStepForward<C>(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>);       \
  template bool sixStepInverse<C>(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>);       \
  template bool fourStepTransform<C>(std::span<C>, std::span<const C>, int64_t, bool, std::span<const C>,   \
                                     std::span<C>);                                                          \
  template bool fourStepDispatch<C>(std::span<C>, std::span<const C>, bool, std::span<const C>, std::span<C>);
QUANDRA_INSTANTIATE(Complex64)
QUANDRA_INSTANTIATE(Complex128)
#undef QUANDRA_INSTANTIATE

#define QUANDRA_MATRIX_KERNEL(Name, C, Body)                                                             \
  bool Name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch) { \
    return Body;                                                                                          \
  }
QUANDRA_MATRIX_KERNEL(ForwardSixStepComplex64, Complex64, (sixStepForward<Complex64>(dst, src, twiddle, scratch)))
QUANDRA_MATRIX_KERNEL(InverseSixStepComplex64, Complex64, (sixStepInverse<Complex64>(dst, src, twiddle, scratch)))
QUANDRA_MATRIX_KERNEL(ForwardSixStepComplex128, Complex128, (sixStepForward<Complex128>(dst, src, twiddle, scratch)))
QUANDRA_MATRIX_KERNEL(InverseSixStepComplex128, Complex128, (sixStepInverse<Complex128>(dst, src, twiddle, scratch)))
QUANDRA_MATRIX_KERNEL(ForwardFourStepComplex64, Complex64,
                      (fourStepDispatch<Complex64>(dst, src, false, twiddle, scratch)))
QUANDRA_MATRIX_KERNEL(InverseFourStepComplex64, Complex64,
                      (fourStepDispatch<Complex64>(dst, src, true, twiddle, scratch)))
QUANDRA_MATRIX_KERNEL(ForwardFourStepComplex128, Complex128,
                      (fourStepDispatch<Complex128>(dst, src, false, twiddle, scratch)))
QUANDRA_MATRIX_KERNEL(InverseFourStepComplex128, Complex128,
                      (fourStepDispatch<Complex128>(dst, src, true, twiddle, scratch)))
#undef QUANDRA_MATRIX_KERNEL

}  // namespace quandra::kernels
