#include "quandra/internal/kernels/radix2_codelets.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "quandra/internal/kernels/codelet_arith.h"
#include "quandra/internal/kernels/permutation_tables.h"

namespace quandra::kernels {
namespace {

using namespace arith;

// When a call counts as in place.
enum class InPlace {
  kSameStart,  // dst and src start at the same element
  kSameSlice,  // ... and have the same length
};
// Where the inverse applies its 1/n.
enum class ScaleAt {
  kDstAfterCopy,
  kWorkBeforeCopy,
};

constexpr std::int64_t kBitrev8[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The radix-2 codelets of 8, 32 and 64 points: every stage but the last in
// the codelet's own storage (at most 1 KiB), so no caller buffer is written
// before the last stage and src may be dst whatever the work buffer.
template <std::size_t N, bool Inverse, InPlace Rule, ScaleAt At, class C>
bool unrolledRadix2(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                    std::span<C> scratch, const std::int64_t* perm) noexcept {
  if (!fits(N, dst, src, twiddle, scratch)) return false;
  const bool inPlace =
      dst.data() == src.data() && (Rule == InPlace::kSameStart || dst.size() == src.size());
  C* const work = inPlace ? scratch.data() : dst.data();
  std::array<C, N> v;
#pragma GCC unroll 32
  for (std::size_t k = 0; k < N / 2; ++k) {
    const C x0 = src[static_cast<std::size_t>(perm[2 * k])];
    const C x1 = src[static_cast<std::size_t>(perm[2 * k + 1])];
    v[2 * k] = add(x0, x1);
    v[2 * k + 1] = sub(x0, x1);
  }
  for (std::size_t s = 4; s < N; s *= 2) {
    const std::size_t h = s / 2;
    for (std::size_t g = 0; g < N; g += s) {
      const C u0 = v[g], b0 = v[g + h];
      v[g] = add(u0, b0);
      v[g + h] = sub(u0, b0);
#pragma GCC unroll 16
      for (std::size_t j = 1; j < h; ++j) {
        const C u = v[g + j];
        const C t = mul(factor<Inverse>(twiddle[j * (N / s)]), v[g + j + h]);
        v[g + j] = add(u, t);
        v[g + j + h] = sub(u, t);
      }
    }
  }
  constexpr std::size_t h = N / 2;
  work[0] = add(v[0], v[h]);
  work[h] = sub(v[0], v[h]);
#pragma GCC unroll 32
  for (std::size_t j = 1; j < h; ++j) {
    const C t = mul(factor<Inverse>(twiddle[j]), v[j + h]);
    work[j] = add(v[j], t);
    work[j + h] = sub(v[j], t);
  }
  constexpr Real<C> kScale = Real<C>(1) / Real<C>(N);
  if constexpr (Inverse && At == ScaleAt::kWorkBeforeCopy) scaleAll(std::span<C>(work, N), kScale);
  if (inPlace) copyTo(dst.data(), work, N);
  if constexpr (Inverse && At == ScaleAt::kDstAfterCopy) scaleAll(dst.first(N), kScale);
  return true;
}

// One radix-2 stage of group size s from `in` to `out` (16 points). With
// Fold, u and t are each scaled by 1/16 before their sum and difference.
template <bool Inverse, bool Fold, class C>
inline void stage16(const C* in, C* out, std::size_t s, const C* twiddle) noexcept {
  constexpr Real<C> kScale = Real<C>(1) / Real<C>(16);
  const std::size_t h = s / 2;
  for (std::size_t g = 0; g < 16; g += s) {
    for (std::size_t j = 0; j < h; ++j) {
      C u = in[g + j];
      C t = j == 0 ? in[g + j + h] : mul(factor<Inverse>(twiddle[j * (16 / s)]), in[g + j + h]);
      if constexpr (Fold) {
        u = scaled(u, kScale);
        t = scaled(t, kScale);
      }
      out[g + j] = add(u, t);
      out[g + j + h] = sub(u, t);
    }
  }
}

// The 16-point codelets keep their stages in scratch and dst alternately;
// every read of src happens in the first stage, before dst is written.
template <bool Inverse, class C>
bool radix2Size16(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                  std::span<C> scratch) noexcept {
  if (!fits(16, dst, src, twiddle, scratch)) return false;
  static constexpr std::size_t kPairs[8][2] = {{0, 8}, {4, 12}, {2, 10}, {6, 14},
                                               {1, 9}, {5, 13}, {3, 11}, {7, 15}};
  C* const s = scratch.data();
  C* const d = dst.data();
  for (std::size_t k = 0; k < 8; ++k) {
    const C x0 = src[kPairs[k][0]];
    const C x1 = src[kPairs[k][1]];
    s[2 * k] = add(x0, x1);
    s[2 * k + 1] = sub(x0, x1);
  }
  stage16<Inverse, false>(s, d, 4, twiddle.data());
  stage16<Inverse, false>(d, s, 8, twiddle.data());
  stage16<Inverse, Inverse>(s, d, 16, twiddle.data());
  return true;
}

// The stage-loop codelets of 128, 256 and 512 points: every stage in place in
// the work buffer. Stages of group size up to NoProductUpTo form no product
// for butterfly j = 0; all others multiply by twiddle[0] there too.
template <std::size_t N, bool Inverse, std::size_t NoProductUpTo, class C>
bool stageLoopRadix2(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                     std::span<C> scratch, const std::int64_t* perm) noexcept {
  if (!fits(N, dst, src, twiddle, scratch)) return false;
  // A dst that starts at src counts as in place whatever its length: the
  // first stage writes the work buffer while it still gathers from src.
  const bool inPlace = dst.data() == src.data();
  C* const work = inPlace ? scratch.data() : dst.data();
  for (std::size_t base = 0; base < N; base += 2) {
    const C a = src[static_cast<std::size_t>(perm[base])];
    const C b = src[static_cast<std::size_t>(perm[base + 1])];
    work[base] = add(a, b);
    work[base + 1] = sub(a, b);
  }
  for (std::size_t s = 4; s <= N; s *= 2) {
    const std::size_t h = s / 2;
    const std::size_t step = N / s;
    const bool productAtZero = s > NoProductUpTo;
    for (std::size_t base = 0; base < N; base += s) {
      for (std::size_t j = 0; j < h; ++j) {
        const C a = work[base + j];
        const C b = work[base + j + h];
        const C t = (j == 0 && !productAtZero) ? b : mul(factor<Inverse>(twiddle[j * step]), b);
        work[base + j] = add(a, t);
        work[base + j + h] = sub(a, t);
      }
    }
  }
  if (inPlace) copyTo(dst.data(), static_cast<const C*>(work), N);
  if constexpr (Inverse) scaleAll(dst.first(N), Real<C>(1) / Real<C>(N));
  return true;
}

}  // namespace

#define QUANDRA_DEFINE(name, C, call)                                                        \
  bool name(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, \
            std::span<C> scratch) noexcept {                                                 \
    return call;                                                                             \
  }

#define QUANDRA_UNROLLED(stem, C, N, rule, at, perm)                                               \
  QUANDRA_DEFINE(forward##stem, C,                                                                 \
                 (unrolledRadix2<N, false, rule, at, C>(dst, src, twiddle, scratch, perm)))        \
  QUANDRA_DEFINE(inverse##stem, C, (unrolledRadix2<N, true, rule, at, C>(dst, src, twiddle, scratch, perm)))

#define QUANDRA_STAGELOOP(stem, C, N, noProduct, perm)                                                  \
  QUANDRA_DEFINE(forward##stem, C, (stageLoopRadix2<N, false, noProduct, C>(dst, src, twiddle, scratch, perm))) \
  QUANDRA_DEFINE(inverse##stem, C, (stageLoopRadix2<N, true, noProduct, C>(dst, src, twiddle, scratch, perm)))

QUANDRA_UNROLLED(DIT8Radix2Complex64, Complex64, 8, InPlace::kSameStart, ScaleAt::kDstAfterCopy, kBitrev8)
QUANDRA_UNROLLED(DIT8Radix2Complex128, Complex128, 8, InPlace::kSameStart, ScaleAt::kDstAfterCopy, kBitrev8)
QUANDRA_UNROLLED(DIT32Radix2Complex64, Complex64, 32, InPlace::kSameStart, ScaleAt::kDstAfterCopy,
                 bitrev32Radix2.data())
QUANDRA_UNROLLED(DIT32Radix2Complex128, Complex128, 32, InPlace::kSameStart, ScaleAt::kDstAfterCopy,
                 bitrev32Radix2.data())
QUANDRA_UNROLLED(DIT64Radix2Complex64, Complex64, 64, InPlace::kSameSlice, ScaleAt::kWorkBeforeCopy,
                 bitrev64Radix2.data())
QUANDRA_UNROLLED(DIT64Radix2Complex128, Complex128, 64, InPlace::kSameSlice, ScaleAt::kWorkBeforeCopy,
                 bitrev64Radix2.data())

QUANDRA_DEFINE(forwardDIT16Radix2Complex64, Complex64, (radix2Size16<false, Complex64>(dst, src, twiddle, scratch)))
QUANDRA_DEFINE(inverseDIT16Radix2Complex64, Complex64, (radix2Size16<true, Complex64>(dst, src, twiddle, scratch)))
QUANDRA_DEFINE(forwardDIT16Radix2Complex128, Complex128,
               (radix2Size16<false, Complex128>(dst, src, twiddle, scratch)))
QUANDRA_DEFINE(inverseDIT16Radix2Complex128, Complex128,
               (radix2Size16<true, Complex128>(dst, src, twiddle, scratch)))

QUANDRA_STAGELOOP(DIT128Radix2Complex64, Complex64, 128, 0, bitrev128Radix2.data())
QUANDRA_STAGELOOP(DIT128Radix2Complex128, Complex128, 128, 0, bitrev128Radix2.data())
QUANDRA_STAGELOOP(DIT256Complex64, Complex64, 256, 16, bitrevSize256Radix2.data())
QUANDRA_STAGELOOP(DIT256Complex128, Complex128, 256, 16, bitrevSize256Radix2.data())
QUANDRA_STAGELOOP(DIT512Complex64, Complex64, 512, 0, bitrevSize512Radix2.data())
QUANDRA_STAGELOOP(DIT512Complex128, Complex128, 512, 0, bitrevSize512Radix2.data())

#undef QUANDRA_STAGELOOP
#undef QUANDRA_UNROLLED
#undef QUANDRA_DEFINE

}  // namespace quandra::kernels
