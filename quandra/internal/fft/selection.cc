/*
 * Picks the forward and inverse transform kernels for a set of CPU features and a strategy. Select
 * chooses one instruction-set tier when the pair is made; the body bound for that tier then looks
 * at the length on each call, tries the kernels listed for that size, and goes on to a generic
 * kernel. Throughout, a false result means "declined, try the next candidate", and FallbackKernel
 * applies the same rule between the vector tier and the scalar kernels. The vector bodies are for
 * powers of two, so other lengths reach the mixed-radix engine through AutoKernel.
 */
#include "quandra/internal/fft/selection.h"

#include <array>
#include <bit>
#include <utility>

#include "quandra/internal/fft/elementwise.h"
#include "quandra/internal/fft/mixed_radix.h"
#include "quandra/internal/fft/simd.h"

namespace quandra::fft {
namespace {

template <class C>
using Span = std::span<C>;
template <class C>
using CSpan = std::span<const C>;

// False means the transform was not done: either the table has no kernel for this direction or the
// kernel declined. Callers then hand the same buffers to the next candidate, and for an in-place
// call dst is src, so a kernel that returns false must have left its input unchanged.
template <class C>
bool CallPair(const KernelPair<C>& pair, bool inverse, Span<C> dst, CSpan<C> src, CSpan<C> tw, Span<C> scratch) {
  const CodeletFunc<C> f = inverse ? pair.inverse : pair.forward;
  return f != nullptr && f(dst, src, tw, scratch);
}

// The same contract as CallPair for kernels that also take an index table. Without withPermutation
// the kernel gets an empty span in that place, so pass false only for kernels that do not read it.
template <class C>
bool CallPermuted(const PermutedPair<C>& pair, bool inverse, Span<C> dst, CSpan<C> src, CSpan<C> tw,
                  Span<C> scratch, bool withPermutation) {
  const PermutedKernel<C> f = inverse ? pair.inverse : pair.forward;
  if (f == nullptr) return false;  // before any other work: no table fetch for an absent kernel
  if (!withPermutation) return f(dst, src, tw, scratch, {});
  const auto& perm = CachedBitReversalIndices(static_cast<int64_t>(src.size()));
  return f(dst, src, tw, scratch, perm);
}

// ---- Per-size lists. ----

template <class Table, size_t K>
struct SizeList {
  // The exact transform length this entry serves; it is compared for equality, not used as a
  // bound.
  int64_t n;
  // Pointers to members of the transform table, in order of preference. An entry that names fewer
  // than K kernels leaves the rest null, which TryList skips.
  std::array<typename Table::P Table::*, K> members;
};

using List64 = SizeList<SimdTransforms64, 3>;
// Being listed affects more than the AVX2 tier: Avx512First sends a covered length here when the
// strategy resolves to DIT, so adding an entry takes that length away from the AVX-512 kernel.
// 1024 and 4096 have no entry and fall to Avx2Generic64 on the AVX2 tier.
constexpr List64 kAvx2Lists64[] = {
    {8, {&SimdTransforms64::avx2Size8Radix4, &SimdTransforms64::avx2Size8Radix2}},
    {16, {&SimdTransforms64::avx2Size16Radix4, &SimdTransforms64::avx2Size16Radix2}},
    {32, {&SimdTransforms64::avx2Size32Radix32, &SimdTransforms64::avx2Size32Radix4Then2,
          &SimdTransforms64::avx2Size32Radix2}},
    {64, {&SimdTransforms64::avx2Size64Radix4, &SimdTransforms64::avx2Size64Radix2}},
    {128, {&SimdTransforms64::avx2Size128Radix4Then2, &SimdTransforms64::avx2Size128Radix2}},
    {256, {&SimdTransforms64::avx2Size256Radix4, &SimdTransforms64::avx2Size256Radix2}},
    {512, {&SimdTransforms64::avx2Size512Radix4Then2, &SimdTransforms64::avx2Size512Radix2}},
    {2048, {&SimdTransforms64::avx2Size2048Radix4Then2}},
    {8192, {&SimdTransforms64::avx2Size8192Radix4Then2}},
};

using List128 = SizeList<SimdTransforms128, 3>;
// Double precision has no entries for 128 and 256, so those go to Avx2Generic128, or to the
// AVX-512 kernel first on a CPU with that tier.
constexpr List128 kAvx2Lists128[] = {
    {4, {&SimdTransforms128::avx2Size4Radix4}},
    {8, {&SimdTransforms128::avx2Size8Radix4, &SimdTransforms128::avx2Size8Radix8,
         &SimdTransforms128::avx2Size8Radix2}},
    {16, {&SimdTransforms128::avx2Size16Radix4, &SimdTransforms128::avx2Size16Radix2}},
    {32, {&SimdTransforms128::avx2Size32Radix4Then2, &SimdTransforms128::avx2Size32}},
    {64, {&SimdTransforms128::avx2Size64Radix4, &SimdTransforms128::avx2Size64Radix2}},
    {512, {&SimdTransforms128::avx2Size512Radix4Then2, &SimdTransforms128::avx2Size512Radix2}},
};

// Single precision only, as is the tier that uses it. The length 4 entry names an SSE2 kernel.
constexpr List64 kSse3List64[] = {
    {4, {&SimdTransforms64::sse2Size4Radix4}},
    {8, {&SimdTransforms64::sse3Size8Radix8, &SimdTransforms64::sse3Size8Radix4}},
    {16, {&SimdTransforms64::sse3Size16Radix16}},
    {32, {&SimdTransforms64::sse3Size32Radix32, &SimdTransforms64::sse3Size32Radix4Then2,
          &SimdTransforms64::sse3Size32Radix2}},
    {64, {&SimdTransforms64::sse3Size64Radix4, &SimdTransforms64::sse3Size64Radix2}},
    {128, {&SimdTransforms64::sse3Size128Radix4Then2, &SimdTransforms64::sse3Size128Radix2}},
    {256, {&SimdTransforms64::sse3Size256Radix4}},
    {512, {&SimdTransforms64::sse3Size512Radix4Then2, &SimdTransforms64::sse3Size512Radix2}},
    {1024, {&SimdTransforms64::sse3Size1024Radix4}},
    {2048, {&SimdTransforms64::sse3Size2048Radix4Then2}},
    {4096, {&SimdTransforms64::sse3Size4096Radix4}},
    {8192, {&SimdTransforms64::sse3Size8192Radix4Then2}},
    {16384, {&SimdTransforms64::sse3Size16384Radix4}},
};

// Runs the first kernel listed for len(src) that exists and accepts the call. False covers both an
// unlisted length and a listed one whose kernels all declined; callers go on to their generic
// kernel in either case.
template <class Table, size_t N, class C>
bool TryList(const SizeList<Table, 3> (&lists)[N], const Table& table, bool inverse, Span<C> dst, CSpan<C> src,
             CSpan<C> tw, Span<C> scratch) {
  const auto n = static_cast<int64_t>(src.size());
  for (const auto& list : lists) {
    if (list.n != n) continue;
    for (auto member : list.members) {
      // The null test must come first, since a null member pointer cannot be applied to the table.
      // For n = 2048 in kAvx2Lists64 one kernel is tried, then two null slots are passed over.
      if (member != nullptr && CallPair<C>(table.*member, inverse, dst, src, tw, scratch)) return true;
    }
    // The first entry with this length ends the search, so a second entry for the same n would not
    // be reached.
    return false;
  }
  return false;
}

// Says only that the length has an entry, not that its kernels are present or will accept a call.
template <class Table, size_t N>
bool Covers(const SizeList<Table, 3> (&lists)[N], int64_t n) {
  for (const auto& list : lists) {
    if (list.n == n) return true;
  }
  return false;
}

// ---- Generic and adapting wrappers. ----

bool Avx2Generic64(bool inverse, Span<Complex64> dst, CSpan<Complex64> src, CSpan<Complex64> tw,
                   Span<Complex64> scratch) {
  const SimdTransforms64& t = SimdTransforms64Table();
  const auto n = static_cast<int64_t>(src.size());
  if (n >= 64 && IsPowerOf2(n)) {
    // For a power of two the trailing-zero count is log2(n). 256 gives 8, even, so it is made of
    // radix-4 stages alone and takes avx2Radix4; 128 gives 7, odd, and takes avx2Radix4Mixed.
    const bool evenLog = std::countr_zero(static_cast<uint64_t>(n)) % 2 == 0;
    if (CallPermuted<Complex64>(evenLog ? t.avx2Radix4 : t.avx2Radix4Mixed, inverse, dst, src, tw, scratch,
                                false)) {
      return true;
    }
  }
  // Reached by lengths below 64 and by larger ones whose radix-4 kernel is absent or declined.
  return CallPermuted<Complex64>(t.avx2Radix2, inverse, dst, src, tw, scratch, false);
}

bool Avx2Stockham64(bool inverse, Span<Complex64> dst, CSpan<Complex64> src, CSpan<Complex64> tw,
                    Span<Complex64> scratch) {
  // Tested before CallPermuted so that no bit-reversal table is fetched for a length that is
  // refused.
  if (!IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  return CallPermuted<Complex64>(SimdTransforms64Table().avx2Stockham, inverse, dst, src, tw, scratch, true);
}

bool Avx2Generic128(bool inverse, Span<Complex128> dst, CSpan<Complex128> src, CSpan<Complex128> tw,
                    Span<Complex128> scratch) {
  return CallPermuted<Complex128>(SimdTransforms128Table().avx2Radix2, inverse, dst, src, tw, scratch, true);
}

bool Avx2Stockham128(bool inverse, Span<Complex128> dst, CSpan<Complex128> src, CSpan<Complex128> tw,
                     Span<Complex128> scratch) {
  if (!IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  // Unlike the single-precision version, a declined call goes straight to the scalar Stockham
  // kernel here instead of returning false to the caller.
  if (CallPair<Complex128>(SimdTransforms128Table().avx2Stockham, inverse, dst, src, tw, scratch)) return true;
  const ScalarKernels<Complex128> scalar = CurrentScalarKernels<Complex128>();
  return (inverse ? scalar.inverseStockham : scalar.forwardStockham)(dst, src, tw, scratch);
}

template <class C>
bool Avx512Generic(bool inverse, Span<C> dst, CSpan<C> src, CSpan<C> tw, Span<C> scratch) {
  if (!IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  if constexpr (std::is_same_v<C, Complex64>) {
    return CallPermuted<C>(SimdTransforms64Table().avx512, inverse, dst, src, tw, scratch, true);
  } else {
    return CallPermuted<C>(SimdTransforms128Table().avx512, inverse, dst, src, tw, scratch, true);
  }
}

bool Sse2Generic64(bool inverse, Span<Complex64> dst, CSpan<Complex64> src, CSpan<Complex64> tw,
                   Span<Complex64> scratch) {
  if (!IsPowerOf2(static_cast<int64_t>(src.size()))) return false;
  return CallPair<Complex64>(SimdTransforms64Table().sse2, inverse, dst, src, tw, scratch);
}

bool Sse2Generic128(bool inverse, Span<Complex128> dst, CSpan<Complex128> src, CSpan<Complex128> tw,
                    Span<Complex128> scratch) {
  return CallPair<Complex128>(SimdTransforms128Table().sse2, inverse, dst, src, tw, scratch);
}

// ---- Size-specific-or-generic kernels. ----

template <class C>
bool Avx2SizeSpecificOrGeneric(KernelStrategy strategy, bool inverse, Span<C> dst, CSpan<C> src, CSpan<C> tw,
                               Span<C> scratch) {
  const auto n = static_cast<int64_t>(src.size());
  if (!IsPowerOf2(n)) return false;
  // Resolved on each call because the outcome may depend on the length. Only DIT and Stockham are
  // served; any other result returns false, which leaves the call to the scalar kernels behind
  // FallbackKernel.
  const KernelStrategy resolved = ResolveKernelStrategyWithDefault(n, strategy);
  if constexpr (std::is_same_v<C, Complex64>) {
    if (resolved != KernelDIT) {
      return resolved == KernelStockham && Avx2Stockham64(inverse, dst, src, tw, scratch);
    }
    if (TryList(kAvx2Lists64, SimdTransforms64Table(), inverse, dst, src, tw, scratch)) return true;
    return Avx2Generic64(inverse, dst, src, tw, scratch);
  } else {
    if (resolved != KernelDIT) {
      return resolved == KernelStockham && Avx2Stockham128(inverse, dst, src, tw, scratch);
    }
    if (TryList(kAvx2Lists128, SimdTransforms128Table(), inverse, dst, src, tw, scratch)) return true;
    return Avx2Generic128(inverse, dst, src, tw, scratch);
  }
}

bool Sse3SizeSpecificOrGeneric(KernelStrategy strategy, bool inverse, Span<Complex64> dst, CSpan<Complex64> src,
                               CSpan<Complex64> tw, Span<Complex64> scratch) {
  const auto n = static_cast<int64_t>(src.size());
  if (!IsPowerOf2(n)) return false;
  // The lists are tried only when the strategy resolves to DIT. Other strategies, unlisted lengths
  // and declined calls go to the generic SSE3 pair below.
  if (ResolveKernelStrategyWithDefault(n, strategy) == KernelDIT &&
      TryList(kSse3List64, SimdTransforms64Table(), inverse, dst, src, tw, scratch)) {
    return true;
  }
  return CallPair<Complex64>(SimdTransforms64Table().sse3, inverse, dst, src, tw, scratch);
}

// Puts the AVX-512 kernel ahead of the AVX2 path except where the AVX2 path is preferred. With DIT
// in single precision, 512 is covered and stays on AVX2, while 1024 is not and tries AVX-512
// first.
template <class C>
bool Avx512First(KernelStrategy strategy, bool inverse, Span<C> dst, CSpan<C> src, CSpan<C> tw, Span<C> scratch) {
  const auto n = static_cast<int64_t>(src.size());
  if (!IsPowerOf2(n)) return false;
  const KernelStrategy resolved = ResolveKernelStrategyWithDefault(n, strategy);
  bool covered;
  if constexpr (std::is_same_v<C, Complex64>) {
    covered = Avx2SizeSpecificDITComplex64Covers(n);
  } else {
    covered = Avx2SizeSpecificDITComplex128Covers(n);
  }
  if (resolved == KernelDIT) {
    // This is a return, not a first attempt: if the listed kernels decline, the AVX2 generic
    // kernel follows, and the AVX-512 one is not tried.
    if (covered) return Avx2SizeSpecificOrGeneric<C>(strategy, inverse, dst, src, tw, scratch);
  } else if (resolved == KernelStockham) {
    // Compares the requested strategy, not the resolved one. An explicit Stockham request keeps to
    // the AVX2 Stockham path; a request that merely resolved to Stockham goes on to AVX-512.
    if (strategy == KernelStockham) return Avx2SizeSpecificOrGeneric<C>(strategy, inverse, dst, src, tw, scratch);
  } else {
    return false;
  }
  if (Avx512Generic<C>(inverse, dst, src, tw, scratch)) return true;
  // Passes the caller's strategy rather than the resolved one, since the callee resolves it again
  // itself.
  return Avx2SizeSpecificOrGeneric<C>(strategy, inverse, dst, src, tw, scratch);
}

template <class C>
bool AutoKernel(KernelStrategy strategy, bool inverse, Span<C> dst, CSpan<C> src, CSpan<C> tw, Span<C> scratch) {
  const auto n = static_cast<int64_t>(src.size());
  if (!IsPowerOf2(n)) {
    // 360 = 2·2·2·3·3·5 can run in the mixed-radix engine; 26 = 2·13 has a prime factor above 11
    // and yields false.
    return IsMixedRadixSmooth(n) && MixedRadixTransform<C>(dst, src, tw, scratch, inverse);
  }
  const ScalarKernels<C> k = CurrentScalarKernels<C>();
  CodeletFunc<C> f;
  switch (ResolveKernelStrategyWithDefault(n, strategy)) {
    case KernelDIT: f = inverse ? k.inverseDIT : k.forwardDIT; break;
    case KernelSixStep: f = inverse ? k.inverseSixStep : k.forwardSixStep; break;
    case KernelSplitRadix: f = inverse ? k.inverseSplitRadix : k.forwardSplitRadix; break;
    case KernelFourStep: f = inverse ? k.inverseFourStep : k.forwardFourStep; break;
    // Takes Stockham itself and any resolved value without a case above, so f is set on every
    // path.
    default: f = inverse ? k.inverseStockham : k.forwardStockham; break;
  }
  return f != nullptr && f(dst, src, tw, scratch);
}


// Captures everything by value, so the kernel can outlive the selection call. The length is not
// bound: bodies read it from src, and one kernel serves different lengths.
template <class C, class F>
Kernel<C> Bind(F body, KernelStrategy strategy, bool inverse) {
  return [body, strategy, inverse](Span<C> dst, CSpan<C> src, CSpan<C> tw, Span<C> scratch) {
    return body(strategy, inverse, dst, src, tw, scratch);
  };
}

template <class C>
Kernels<C> BindPair(bool (*body)(KernelStrategy, bool, Span<C>, CSpan<C>, CSpan<C>, Span<C>),
                    KernelStrategy strategy) {
  return {Bind<C>(body, strategy, false), Bind<C>(body, strategy, true)};
}

// Tests the tiers from the widest down and takes the first match. The choice is fixed in the
// returned pair, so a later change of features needs a new selection.
template <class C>
Kernels<C> Select(Features f, KernelStrategy strategy) {
  const Kernels<C> scalar = AutoKernels<C>(strategy);
  Kernels<C> primary;
  const bool vector = !f.ForceGeneric;
  // AVX2 and FMA are required as well because Avx512First hands calls to the AVX2 bodies.
  if (vector && f.HasAVX512 && f.HasAVX2 && f.HasFMA) {
    primary = BindPair<C>(&Avx512First<C>, strategy);
  } else if (vector && f.HasAVX2 && f.HasFMA) {
    primary = BindPair<C>(&Avx2SizeSpecificOrGeneric<C>, strategy);
  } else if (std::is_same_v<C, Complex64> && vector && f.HasSSE3) {
    // The SSE3 body exists for Complex64 only, so the assignment must be discarded at compile time
    // for Complex128. A double-precision selection on an SSE3 CPU moves on to the SSE2 test.
    if constexpr (std::is_same_v<C, Complex64>) primary = BindPair<C>(&Sse3SizeSpecificOrGeneric, strategy);
  } else if (vector && f.HasSSE2 && SimdTierServesStrategy(strategy)) {
    auto body = [](KernelStrategy, bool inverse, Span<C> dst, CSpan<C> src, CSpan<C> tw, Span<C> scratch) {
      if constexpr (std::is_same_v<C, Complex64>) {
        return Sse2Generic64(inverse, dst, src, tw, scratch);
      } else {
        return Sse2Generic128(inverse, dst, src, tw, scratch);
      }
    };
    // The unary plus turns the captureless lambda into the plain function pointer that BindPair
    // takes.
    primary = BindPair<C>(+body, strategy);
  } else {
    return scalar;
  }
  // The scalar pair is built with the same strategy, so a call the vector tier declines is still
  // resolved from the caller's request.
  return {FallbackKernel<C>(primary.Forward, scalar.Forward), FallbackKernel<C>(primary.Inverse, scalar.Inverse)};
}

}  // namespace

bool Avx2SizeSpecificDITComplex64Covers(int64_t n) { return Covers(kAvx2Lists64, n); }
bool Avx2SizeSpecificDITComplex128Covers(int64_t n) { return Covers(kAvx2Lists128, n); }
// Select asks this for the SSE2 tier only; with any other strategy that tier is passed over and
// the scalar pair is returned unwrapped.
bool SimdTierServesStrategy(KernelStrategy strategy) { return strategy == KernelAuto || strategy == KernelDIT; }

// An empty primary gives back the fallback itself, with no wrapper. Otherwise the fallback runs
// only when the primary returns false, and the result is false only if both decline.
template <class C>
Kernel<C> FallbackKernel(Kernel<C> primary, Kernel<C> fallback) {
  if (!primary) return fallback;
  return [primary = std::move(primary), fallback = std::move(fallback)](Span<C> dst, CSpan<C> src, CSpan<C> tw,
                                                                         Span<C> scratch) {
    return primary(dst, src, tw, scratch) || fallback(dst, src, tw, scratch);
  };
}

template <class C>
Kernels<C> AutoKernels(KernelStrategy strategy) {
  return BindPair<C>(&AutoKernel<C>, strategy);
}

template <class C>
Kernels<C> SelectKernelsWithStrategy(Features features, KernelStrategy strategy) {
  return Select<C>(features, strategy);
}

// The template bodies live in this source file, so other translation units can link only against
// the two precisions instantiated here.
template Kernel<Complex64> FallbackKernel<Complex64>(Kernel<Complex64>, Kernel<Complex64>);
template Kernel<Complex128> FallbackKernel<Complex128>(Kernel<Complex128>, Kernel<Complex128>);
template Kernels<Complex64> AutoKernels<Complex64>(KernelStrategy);
template Kernels<Complex128> AutoKernels<Complex128>(KernelStrategy);
template Kernels<Complex64> SelectKernelsWithStrategy<Complex64>(Features, KernelStrategy);
template Kernels<Complex128> SelectKernelsWithStrategy<Complex128>(Features, KernelStrategy);

}  // namespace quandra::fft
