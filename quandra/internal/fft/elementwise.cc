/*
 * Multiplies and scales complex arrays through vector kernels when the CPU and the array length
 * allow it, and through plain loops otherwise; it also keeps one bit-reversal table per length for
 * the whole process. The public functions are thin wrappers for the two precisions around shared
 * templates, which check operand lengths, read the kernel table and the CPU flags on each call,
 * and then pick a path. The kernel tables and the permutation cache are shared state, but only the
 * cache is guarded by a lock.
 */
#include "quandra/internal/fft/elementwise.h"

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "internal/base/error.h"
#include "internal/base/format.h"
#include "quandra/internal/asm/amd64/elementwise.h"
#include "quandra/internal/asm/amd64/mixed_radix_stages.h"
#include "quandra/internal/fft/deps.h"
#include "quandra/internal/fft/simd.h"
#include "quandra/internal/math/complex.h"

namespace quandra::fft {

// The members in the order SimdKernels declares them.
#define QUANDRA_ELEMENT_KERNELS(Elem)                                                                    \
  SimdKernels<Elem> {                                                                                   \
    &amd64::ComplexMulArray##Elem##AVX2Asm, &amd64::ComplexMulArrayInPlace##Elem##AVX2Asm,               \
        &amd64::Scale##Elem##AVX2Asm, &amd64::Scale##Elem##SSE2Asm, &amd64::MixedRadixStage3##Elem##AVX2Asm, \
        &amd64::MixedRadixStage5##Elem##AVX2Asm, &amd64::MixedRadixStage7##Elem##AVX2Asm,                \
        &amd64::MixedRadixStage11##Elem##AVX2Asm                                                         \
  }

// Built on first use and handed out by mutable reference, so a replaced or cleared entry affects
// later calls; the gates below therefore test a pointer for null before calling through it.
SimdKernels<Complex64>& Simd64() {
  static SimdKernels<Complex64> table = QUANDRA_ELEMENT_KERNELS(Complex64);
  return table;
}
SimdKernels<Complex128>& Simd128() {
  static SimdKernels<Complex128> table = QUANDRA_ELEMENT_KERNELS(Complex128);
  return table;
}

#undef QUANDRA_ELEMENT_KERNELS


namespace {

using math::Mul;

// The reported index equals the length because that is the first missing element: with 3 elements
// where 4 are wanted, index 3 is the one that fails.
void CheckOperand(size_t have, size_t want) {
  if (have < want) {
    base::Panic(base::Sprintf("quandra: index out of range [%d] with length %d", have, have));
  }
}

template <class C>
void MulArray(std::span<C> dst, std::span<const C> a, std::span<const C> b) {
  const size_t n = dst.size();
  CheckOperand(a.size(), n);
  CheckOperand(b.size(), n);
  const SimdKernels<C>& simd = Simd<C>();
  // Four Complex64 or two Complex128 values fill one 32-byte AVX2 register. Longer arrays go to
  // the kernel whole, so it has to handle any remainder itself: no scalar loop follows it.
  const size_t minVector = std::is_same_v<C, Complex64> ? 4 : 2;
  if (simd.mulArrayAVX2 != nullptr && n >= minVector && VectorMulAllowed()) {
    simd.mulArrayAVX2(dst, a.first(n), b.first(n));
    return;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = Mul(a[i], b[i]);
}

template <class C>
void MulArrayInPlace(std::span<C> dst, std::span<const C> src) {
  const size_t n = dst.size();
  CheckOperand(src.size(), n);
  const SimdKernels<C>& simd = Simd<C>();
  const size_t minVector = std::is_same_v<C, Complex64> ? 4 : 2;
  if (simd.mulArrayInPlaceAVX2 != nullptr && n >= minVector && VectorMulAllowed()) {
    simd.mulArrayInPlaceAVX2(dst, src.first(n));
    return;
  }
  for (size_t i = 0; i < n; ++i) dst[i] = Mul(dst[i], src[i]);
}

// True means dst is fully scaled; false means it was not touched and the caller must run its own
// loop. Mixing these up would scale twice or not at all.
template <class C>
bool ScaleSIMD(std::span<C> dst, Real<C> scale) {
  const SimdKernels<C>& simd = Simd<C>();
  if (simd.scaleAVX2 == nullptr && simd.scaleSSE2 == nullptr) return false;
  const ScaleFeatures f = CurrentScaleFeatures();
  if (f.forceGeneric) return false;
  if (dst.empty()) return true;
  const size_t minVector = std::is_same_v<C, Complex64> ? 4 : 2;
  if (f.avx2 && dst.size() >= minVector && simd.scaleAVX2 != nullptr) {
    simd.scaleAVX2(dst, scale);
    return true;
  }
  // No minimum length here, so arrays too short for AVX2, even a single element, still reach this
  // kernel.
  if (f.sse2 && simd.scaleSSE2 != nullptr) {
    simd.scaleSSE2(dst, scale);
    return true;
  }
  return false;
}

struct BitrevCache {
  std::shared_mutex mu;
  std::map<int64_t, std::unique_ptr<const std::vector<int64_t>>> tables;
};

BitrevCache& Bitrevs() {
  static BitrevCache* cache = new BitrevCache;  // lives until the process ends
  return *cache;
}

}  // namespace

void ComplexMulArrayComplex64(std::span<Complex64> dst, std::span<const Complex64> a,
                              std::span<const Complex64> b) {
  MulArray<Complex64>(dst, a, b);
}
void ComplexMulArrayComplex128(std::span<Complex128> dst, std::span<const Complex128> a,
                               std::span<const Complex128> b) {
  MulArray<Complex128>(dst, a, b);
}
void ComplexMulArrayInPlaceComplex64(std::span<Complex64> dst, std::span<const Complex64> src) {
  MulArrayInPlace<Complex64>(dst, src);
}
void ComplexMulArrayInPlaceComplex128(std::span<Complex128> dst, std::span<const Complex128> src) {
  MulArrayInPlace<Complex128>(dst, src);
}

void ScaleComplex64InPlace(std::span<Complex64> dst, float scale) {
  if (scale == 1.0f) return;
  if (ScaleSIMD<Complex64>(dst, scale)) return;
  for (Complex64& v : dst) {
    v.re = v.re * scale;
    v.im = v.im * scale;
  }
}

void ScaleComplex128InPlace(std::span<Complex128> dst, double scale) {
  if (scale == 1.0) return;
  if (ScaleSIMD<Complex128>(dst, scale)) return;
  // With scale 2, (inf, 1) gives a real part of inf·2 - 1·0 = inf and an imaginary part of inf·0 +
  // 1·2 = NaN.
  for (Complex128& v : dst) v = Mul(v, Complex128{scale, 0});
}

const std::vector<int64_t>& CachedBitReversalIndices(int64_t n) {
  BitrevCache& cache = Bitrevs();
  {
    std::shared_lock lock(cache.mu);
    auto it = cache.tables.find(n);
    if (it != cache.tables.end()) return *it->second;
  }
  // Computed without holding a lock, so lookups of other lengths are not held up. Two threads may
  // both build the table for n; try_emplace keeps the first and the loser's copy is dropped on
  // return, so references already given out stay valid.
  auto computed = std::make_unique<const std::vector<int64_t>>(BitReversal(n));
  std::unique_lock lock(cache.mu);
  auto [it, inserted] = cache.tables.try_emplace(n, std::move(computed));
  return *it->second;
}

}  // namespace quandra::fft
