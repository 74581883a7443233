/*
 * Runs the packed-twiddle transform and decides when a plan should use it. ComputePackedTwiddles
 * lays out the factors stage by stage; the forward and inverse entry points hand that table to
 * stockhamPacked, which checks its inputs before writing, then runs stages that alternate between
 * dst and scratch while the sub-transform length m shrinks to 1. Table builder and transform agree
 * on the stage order through the offsets and packedStageIndex. The choice of path is separate:
 * PackedStockhamEnabled combines a process-wide override with a threshold per CPU tier and
 * precision.
 */
#include "quandra/internal/transform/stockham_packed.h"

#include <algorithm>

#include "quandra/internal/math/complex.h"
#include "quandra/internal/math/math.h"

namespace quandra::transform {

namespace {

// Relaxed loads and stores are enough because the value publishes no other data; a reader racing
// with a store sees either the old or the new setting.
std::atomic<uint32_t> packedOverride{PackedOverrideDefault};

template <class C>
C conjIf(C a, bool conj) {
  return conj ? math::Conj(a) : a;
}

// One decimation-in-frequency radix-2 stage over blocks of m.
template <class C>
bool stockhamRadix2Stage(std::span<const C> in, std::span<C> out, std::span<const C> twiddle, size_t n, size_t m,
                         bool inverse) {
  if (m < 2) return false;
  // Sums go to the first half of out and twiddled differences to the second, which separates even
  // bins from odd ones. The full table is indexed with stride n / m, since its factors are for
  // length n.
  const size_t step = n / m, half = m / 2;
  for (size_t k = 0; k < step; ++k) {
    for (size_t j = 0; j < half; ++j) {
      const C a = in[k * m + j], b = in[k * m + j + half];
      const C w = conjIf(twiddle[step * j], inverse);
      out[k * half + j] = math::Add(a, b);
      out[n / 2 + k * half + j] = math::Mul(math::Sub(a, b), w);
    }
  }
  return true;
}

// One radix-4 stage over blocks of m, twiddles from the stage's packed block.
template <class C>
bool stockhamRadix4Stage(std::span<const C> in, std::span<C> out, std::span<const C> packed, size_t n, size_t m,
                         size_t stageOffset, bool inverse) {
  if (m < 4) return false;
  // Block k of length m becomes four blocks of length m / 4, one in each quarter of out. For n = m
  // = 16 and j = 1 the inputs are 1, 5, 9, 13 and so are the outputs; at m = 4, block k reads 4k
  // to 4k + 3 and writes k, 4 + k, 8 + k, 12 + k. This spreading replaces a reordering pass, so in
  // and out must not overlap.
  const size_t span = m / 4, q = n / 4;
  for (size_t k = 0; k < n / m; ++k) {
    const size_t base = k * m, o = k * span;
    for (size_t j = 0; j < span; ++j) {
      const C w1 = conjIf(packed[stageOffset + 3 * j], inverse);
      const C w2 = conjIf(packed[stageOffset + 3 * j + 1], inverse);
      const C w3 = conjIf(packed[stageOffset + 3 * j + 2], inverse);
      const C a0 = in[base + j], a1 = in[base + span + j], a2 = in[base + 2 * span + j], a3 = in[base + 3 * span + j];
      const C t0 = math::Add(a0, a2), t1 = math::Sub(a0, a2), t2 = math::Add(a1, a3), t3 = math::Sub(a1, a3);
      const C y0 = math::Add(t0, t2), y2 = math::Sub(t0, t2);
      C y1 = math::Sub(t1, math::MulI(t3)), y3 = math::Add(t1, math::MulI(t3));
      // Conjugating the twiddles is not enough for the inverse: the butterfly's own factor i
      // changes sign too, which exchanges y1 and y3. The swap must come before the multiplications
      // by w1 and w3.
      if (inverse) std::swap(y1, y3);
      out[o + j] = y0;
      out[q + o + j] = math::Mul(y1, w1);
      out[2 * q + o + j] = math::Mul(y2, w2);
      out[3 * q + o + j] = math::Mul(y3, w3);
    }
  }
  return true;
}

// Precondition: scratch overlaps neither src nor dst, and src and dst either start at the same
// element or do not overlap, because each stage reads one buffer while writing another.
template <class C>
bool stockhamPacked(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle, std::span<C> scratch,
                    const PackedTwiddles<C>* packed, bool inverse) {
  const size_t n = src.size();
  if (n == 0) return true;
  if (dst.size() < n || twiddle.size() < n || scratch.size() < n || !packed || packed->Radix != 4 ||
      !math::IsPowerOf2(static_cast<int64_t>(n))) {
    return false;
  }
  if (n == 1) {
    dst[0] = src[0];
    return true;
  }
  // Dividing out the fours leaves 1 for 4^k and 2 for 2·4^k: 64 ends at 1, 32 at 2. A remainder of
  // 2 calls for the leading radix-2 stage.
  size_t rest = n;
  while (rest % 4 == 0) rest /= 4;
  if (rest != 1 && rest != 2) return false;
  // Every stage index must lie in the table before anything is written.
  const size_t first = rest == 2 ? n / 2 : n;
  // Later stages use smaller indexes, so checking the first radix-4 stage covers them. Length 64
  // needs index 2 and is refused with a table for 16, which has offsets 0 and 1 only. Length 2
  // runs no radix-4 stage and needs no offset.
  if (first >= 4 && static_cast<size_t>(packedStageIndex(static_cast<int64_t>(first))) >= packed->StageOffsets.size()) {
    return false;
  }

  // Recognised by its first element: a longer dst that begins at src is
  // still the source's own storage.
  const bool inPlace = static_cast<const void*>(dst.data()) == static_cast<const void*>(src.data());
  const std::span<C> bufs[2] = {dst.first(n), scratch.first(n)};
  // In place, the first stage must write scratch, or it would overwrite input it has yet to read.
  int out = inPlace ? 1 : 0;  // the buffer the next stage writes
  std::span<const C> in = src.first(n);
  size_t m = n;
  if (rest == 2) {
    stockhamRadix2Stage<C>(in, bufs[out], twiddle, n, m, inverse);
    in = bufs[out];
    out ^= 1;
    m = n / 2;
  }
  // The table is walked from its last needed stage back to stage 0. For n = 32, m is 16 and then
  // 4, using stages 1 and 0.
  while (m >= 4) {
    const int s = packedStageIndex(static_cast<int64_t>(m));
    stockhamRadix4Stage<C>(in, bufs[out], packed->Values, n, m,
                           static_cast<size_t>(packed->StageOffsets[static_cast<size_t>(s)]), inverse);
    in = bufs[out];
    out ^= 1;
    m /= 4;
  }
  // The result ends in scratch after an even number of stages out of place, or an odd number in
  // place. For n = 16 (two stages) only the out-of-place call copies.
  if (in.data() != dst.data()) std::copy_n(in.begin(), n, dst.begin());
  if (inverse) {
    const auto s = static_cast<Real<C>>(1.0 / static_cast<double>(n));
    for (size_t k = 0; k < n; ++k) dst[k] = math::Scale(dst[k], s);
  }
  return true;
}

}  // namespace

uint32_t PackedStockhamOverride() { return packedOverride.load(std::memory_order_relaxed); }
void SetPackedStockhamOverride(uint32_t value) { packedOverride.store(value, std::memory_order_relaxed); }

// The first match wins, so a CPU with both AVX-512 and AVX2 takes the AVX-512 row and not the AVX2
// thresholds.
int packedTierFor(const cpu::Features& f) {
  if (f.ForceGeneric) return tierGeneric;
  if (f.HasAVX512) return tierAVX512;
  if (f.HasAVX2) return tierAVX2;
  if (f.HasNEON) return tierNEON;
  if (f.HasSSE2) return tierSSE;
  return tierGeneric;
}

// A forced answer ignores n, precision and features.
bool PackedStockhamEnabled(int64_t n, bool wide, const cpu::Features& features) {
  switch (PackedStockhamOverride()) {
    case PackedOverrideForceOn: return true;
    case PackedOverrideForceOff: return false;
    default: break;
  }
  return n >= packedStockhamMinSize[packedTierFor(features)][wide ? 1 : 0];
}

// Sizes between powers of four round up (8 gives 1); the transform passes only powers of four.
int packedStageIndex(int64_t size) {
  int s = 0;
  for (int64_t l = 4; l < size; l *= 4) ++s;
  return s;
}

// Both counts are zeroed first, so a refusal leaves them at 0. For n = 32 and radix 4, lengths 4
// and 16 add 3 and 12 values: two stages, 15 values.
bool PackedTwiddleLen(int64_t n, int64_t radix, int64_t& stages, int64_t& values) {
  stages = values = 0;
  if (n < 1 || radix < 2 || !math::IsPowerOf2(radix)) return false;
  for (int64_t l = radix; l <= n; l *= radix) {
    ++stages;
    values += (radix - 1) * (l / radix);
    if (l > n / radix) break;  // the next length would exceed n (and may overflow)
  }
  return stages > 0;
}

template <class C>
std::optional<PackedTwiddles<C>> ComputePackedTwiddles(int64_t n, int64_t radix, std::span<const C> twiddle) {
  int64_t stages = 0, values = 0;
  if (static_cast<int64_t>(twiddle.size()) < n || !PackedTwiddleLen(n, radix, stages, values)) return std::nullopt;
  PackedTwiddles<C> t;
  t.Radix = radix;
  t.StageOffsets.reserve(static_cast<size_t>(stages));
  t.Values.reserve(static_cast<size_t>(values));
  for (int64_t l = radix, s = 0; s < stages; l *= radix, ++s) {
    t.StageOffsets.push_back(static_cast<int64_t>(t.Values.size()));
    // The full table holds powers for length n, so a stride of n / l yields those for length l.
    // With n = 32 and l = 16 the stride is 2, and column j = 1 takes entries 2, 4 and 6.
    const int64_t step = n / l;
    for (int64_t j = 0; j < l / radix; ++j) {
      for (int64_t k = 1; k < radix; ++k) t.Values.push_back(twiddle[static_cast<size_t>((step * j * k) % n)]);
    }
  }
  return t;
}

template <class C>
bool ForwardStockhamPacked(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                           std::span<C> scratch, const PackedTwiddles<C>* packed) {
  return stockhamPacked<C>(dst, src, twiddle, scratch, packed, false);
}

template <class C>
bool InverseStockhamPacked(std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                           std::span<C> scratch, const PackedTwiddles<C>* packed) {
  return stockhamPacked<C>(dst, src, twiddle, scratch, packed, true);
}

#define QUANDRA_PACKED_INSTANTIATE(C)                                                                             \
  template std::optional<PackedTwiddles<C>> ComputePackedTwiddles<C>(int64_t, int64_t, std::span<const C>);       \
  template bool ForwardStockhamPacked<C>(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>,      \
                                         const PackedTwiddles<C>*);                                                \
  template bool InverseStockhamPacked<C>(std::span<C>, std::span<const C>, std::span<const C>, std::span<C>,      \
                                         const PackedTwiddles<C>*);

// The templates are defined in this source file, so other files can link only against the element
// types instantiated here.
QUANDRA_PACKED_INSTANTIATE(Complex64)
QUANDRA_PACKED_INSTANTIATE(Complex128)

}  // namespace quandra::transform
