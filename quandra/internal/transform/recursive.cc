/*
 * Plans a power-of-two style split of a transform length, lays out its twiddle factors and runs
 * the transform over both. PlanDecomposition builds a chain of nodes, one per level; fillTwiddles
 * and transformNode then walk it in the same pre-order, each handing on the next free twiddle
 * offset, so a change to one walk must be made in the other. run checks the buffers once against
 * estimateTwiddleSize and ScratchSizeRecursive, and the recursion below it relies on those sizes
 * without checking again.
 */
#include "quandra/internal/transform/recursive.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/format.h"
#include "quandra/internal/kernels/dit_radix2.h"
#include "quandra/internal/math/complex.h"
#include "quandra/internal/math/math.h"

namespace quandra::transform {

namespace {

// The radices planning tries, in this order; since a tie keeps the earlier one, 4 is preferred to
// 2. The radix-8 and general combines serve trees built by other means.
constexpr int64_t combineRadices[] = {4, 2};
constexpr double twoPi = 2 * std::numbers::pi;

// Products of the combines: in single precision with double intermediates,
// rounded once; in double precision plain.
template <class C>
C mulWide(C a, C b) {
  if constexpr (std::is_same_v<C, Complex64>) {
    return math::MulComplex64Wide(a, b);
  } else {
    return math::Mul(a, b);
  }
}

// The twiddle buffer holds forward roots only; conjugating them on the fly lets the inverse share
// it.
template <class C>
C conjIf(C a, bool conj) {
  return conj ? math::Conj(a) : a;
}

// The three buffers a split node carves from the front of its scratch.
template <class C>
struct SplitScratch {
  std::span<C> subResults, subInput, subScratch;
};

// For 1024 = 4·256 the first 1024 elements take the sub-results, the next 256 the gathered input,
// and the remaining 256 of the 1536 go to the child.
template <class C>
SplitScratch<C> splitScratch(std::span<C> scratch, const DecomposeStrategy& node) {
  const auto all = static_cast<size_t>(node.SplitFactor * node.SubSize);
  const auto sub = static_cast<size_t>(node.SubSize);
  return {scratch.first(all), scratch.subspan(all, sub), scratch.subspan(all + sub)};
}

// Each combine reads sub-result r at subs[r·q ..] and block row r at
// block[r·q ..]; conj selects the inverse (conjugated block, opposite roots).

template <class C>
void combineRadix2(std::span<C> dst, std::span<const C> subs, std::span<const C> block, size_t q, bool conj) {
  // The root of bin q + k is the negative of that of bin k, so one product serves both outputs.
  for (size_t k = 0; k < q; ++k) {
    const C t = mulWide(conjIf(block[q + k], conj), subs[q + k]);
    dst[k] = math::Add(subs[k], t);
    dst[q + k] = math::Sub(subs[k], t);
  }
}

// The four outputs of each k share three twiddled products; the remaining factors are ±1 and ±i,
// which need no general multiplication.
template <class C>
void combineRadix4(std::span<C> dst, std::span<const C> subs, std::span<const C> block, size_t q, bool conj) {
  for (size_t k = 0; k < q; ++k) {
    const C s0 = subs[k];
    const C t1 = mulWide(subs[q + k], conjIf(block[q + k], conj));
    const C t2 = mulWide(subs[2 * q + k], conjIf(block[2 * q + k], conj));
    const C t3 = mulWide(subs[3 * q + k], conjIf(block[3 * q + k], conj));
    const C u = math::MulNegI(t1);  // −i·t1
    const C v = math::MulI(t3);     // +i·t3
    // Forward: bin 1 = s0 − i·t1 − t2 + i·t3, bin 3 = s0 + i·t1 − t2 − i·t3;
    // the inverse exchanges the two.
    const C plus = math::Add(math::Sub(math::Add(s0, u), t2), v);
    const C minus = math::Sub(math::Sub(math::Sub(s0, u), t2), v);
    dst[k] = math::Add(math::Add(math::Add(s0, t1), t2), t3);
    dst[q + k] = conj ? minus : plus;
    dst[2 * q + k] = math::Sub(math::Add(math::Sub(s0, t1), t2), t3);
    dst[3 * q + k] = conj ? plus : minus;
  }
}

// A direct 8-point transform per k (not a butterfly network).
template <class C>
void combineRadix8(std::span<C> dst, std::span<const C> subs, std::span<const C> block, size_t q, bool conj) {
  // The eighth roots of unity for the chosen direction, computed once and shared by all k.
  C roots[8];
  for (int j = 0; j < 8; ++j) {
    roots[j] = makeComplexFromAngle<C>(static_cast<double>(j) * (conj ? twoPi : -twoPi) * 0.125);
  }
  for (size_t k = 0; k < q; ++k) {
    C t[8];
    t[0] = subs[k];
    for (size_t r = 1; r < 8; ++r) t[r] = mulWide(conjIf(block[r * q + k], conj), subs[r * q + k]);
    for (size_t bin = 0; bin < 8; ++bin) {
      C acc = t[0];
      // Roots repeat after 8, so the exponent is reduced: bin 3 with r = 5 gives 15 % 8 = 7.
      for (size_t r = 1; r < 8; ++r) acc = math::Add(acc, mulWide(t[r], roots[(bin * r) % 8]));
      dst[bin * q + k] = acc;
    }
  }
}

// Sums the sub-results bin by bin for a radix of any size. Row 0 needs no factor, so it is copied
// as the starting value. The sub-results are read again for every bin after dst has been written,
// so the two must not overlap; transformNode keeps them in scratch.
template <class C>
void combineGeneral(std::span<C> dst, std::span<const C> subs, std::span<const C> block, size_t q, size_t radix,
                    bool conj) {
  for (size_t bin = 0; bin < radix; ++bin) {
    const std::span<C> out = dst.subspan(bin * q, q);
    std::copy_n(subs.begin(), q, out.begin());
    for (size_t r = 1; r < radix; ++r) {
      // Reducing bin·r first keeps the angle within one turn: for radix 3, bin 2 and r = 2 give 4
      // % 3 = 1, hence −2π/3 forward.
      const double a = static_cast<double>((bin * r) % radix) * (conj ? twoPi : -twoPi) / static_cast<double>(radix);
      const C w = makeComplexFromAngle<C>(a);
      for (size_t k = 0; k < q; ++k) {
        out[k] = math::Add(out[k], mulWide(mulWide(conjIf(block[r * q + k], conj), subs[r * q + k]), w));
      }
    }
  }
}

// One node; answers the twiddle offset behind everything it and its
// sub-transforms read.
template <class C>
size_t transformNode(std::span<C> dst, std::span<const C> src, const DecomposeStrategy& node,
                     std::span<const C> twiddle, size_t offset, std::span<C> scratch,
                     const registry::CodeletRegistry<C>& reg, const cpu::Features& features, bool inverse) {
  if (node.UseCodelet) {
    const size_t m = src.size();
    const std::span<const C> tw = twiddle.subspan(offset, m);
    if (const auto* e = leafCodelet(reg, static_cast<int64_t>(m), features)) {
      // A codelet may refuse by answering false; the radix-2 transform below then takes over with
      // the same table and scratch.
      if ((inverse ? e->Inverse : e->Forward)(dst, src, tw, scratch)) return offset + m;
    }
    const bool ok = inverse ? kernels::ditInverseBitrev<C>(dst, src, tw, scratch, node.LeafBitrev)
                            : kernels::ditForwardBitrev<C>(dst, src, tw, scratch, node.LeafBitrev);
    // A plan-built leaf is a power of two with a full table and scratch:
    // a refusal would leave dst unwritten behind a reported success.
    if (!ok) base::Panicf("quandra: internal error: recursive leaf transform rejected size %d", m);
    return offset + m;
  }
  // The size functions count a childless split node like a leaf, so the checks in run let it pass
  // and it has to be stopped here. Planning length 10 gives such a node.
  if (!node.Recursive) base::Panic("quandra: internal error: recursive split node without a sub-plan");
  const auto radix = static_cast<size_t>(node.SplitFactor);
  const auto sub = static_cast<size_t>(node.SubSize);
  const SplitScratch<C> parts = splitScratch(scratch, node);
  const std::span<const C> block = twiddle.subspan(offset, radix * sub);
  // Sub-transforms read from behind this node's own block; each call returns where its next
  // sibling's factors start.
  size_t next = offset + radix * sub;
  for (size_t i = 0; i < radix; ++i) {
    // Gathers every radix-th element starting at i: for radix 4 and i = 1 these are src[1],
    // src[5], src[9] and so on. subInput and the child's scratch are reused for each i, because a
    // sub-transform leaves its result in its own slice of subResults before the next gather.
    for (size_t j = 0; j < sub; ++j) parts.subInput[j] = src[i + radix * j];
    next = transformNode<C>(parts.subResults.subspan(i * sub, sub), parts.subInput, *node.Recursive, twiddle, next,
                            parts.subScratch, reg, features, inverse);
  }
  // Every gather is done: dst may be the source itself from here on.
  const std::span<const C> subs = parts.subResults;
  switch (radix) {
    case 2: combineRadix2<C>(dst, subs, block, sub, inverse); break;
    case 4: combineRadix4<C>(dst, subs, block, sub, inverse); break;
    case 8: combineRadix8<C>(dst, subs, block, sub, inverse); break;
    default: combineGeneral<C>(dst, subs, block, sub, radix, inverse); break;
  }
  // Each level contributes 1/radix and the leaves 1/m, which multiply to 1/n: for 1024 = 4·256
  // that is 1/4 · 1/256.
  if (inverse) {
    const auto s = static_cast<Real<C>>(1.0 / static_cast<double>(radix));
    for (size_t k = 0; k < radix * sub; ++k) dst[k] = math::Scale(dst[k], s);
  }
  return next;
}

// Writes the factors of the node and everything below it from offset on, and returns the offset
// behind them.
template <class C>
size_t fillTwiddles(std::span<C> buffer, const DecomposeStrategy& node, size_t offset) {
  if (node.UseCodelet || !node.Recursive) {
    const auto size = static_cast<size_t>(node.Size);
    if (offset + size <= buffer.size()) {
      math::FillTwiddleFactors<C>(buffer.subspan(offset, size));
    } else if (offset < buffer.size()) {  // as much of the full table as fits
      std::vector<C> full(size);
      math::FillTwiddleFactors<C>(std::span<C>(full));
      std::copy_n(full.begin(), buffer.size() - offset, buffer.begin() + static_cast<ptrdiff_t>(offset));
    }
    return offset + size;
  }
  for (int64_t r = 0; r < node.SplitFactor; ++r) {
    for (int64_t k = 0; k < node.SubSize; ++k) {
      // Row r = 0 is all ones and no combine reads it; it is stored so that row r starts at
      // r·SubSize. For Size 1024, r = 2 and k = 3 the angle is −2π·6/1024.
      buffer[offset++] = makeComplexFromAngle<C>(static_cast<double>(r * k) * -twoPi / static_cast<double>(node.Size));
    }
  }
  // The shared child is written out NumSubs times with equal values, because transformNode moves
  // forward through the buffer and gives each sub-transform a copy of its own.
  for (int64_t i = 0; i < node.NumSubs; ++i) offset = fillTwiddles(buffer, *node.Recursive, offset);
  return offset;
}

template <class C>
void run(std::span<C> dst, std::span<const C> src, const DecomposeStrategy& root, std::span<const C> twiddle,
         std::span<C> scratch, const registry::CodeletRegistry<C>& reg, const cpu::Features& features, bool inverse) {
  const auto n = static_cast<size_t>(root.Size);
  // src must match exactly, since a leaf takes its length from src.size(); the other buffers may
  // be longer, and the excess of dst is left untouched.
  if (src.size() != n || dst.size() < n || scratch.size() < static_cast<size_t>(ScratchSizeRecursive(&root)) ||
      twiddle.size() < static_cast<size_t>(estimateTwiddleSize(&root))) {
    base::Panicf("quandra: internal error: recursive transform of size %d given short buffers", root.Size);
  }
  (void)transformNode<C>(dst.first(n), src, root, twiddle, 0, scratch, reg, features, inverse);
}

}  // namespace

std::string DecomposeStrategy::String() const {
  if (UseCodelet) return "Codelet";
  // A single digit is enough for the planned factors 2 and 4.
  return std::string("Split-") + static_cast<char>('0' + SplitFactor);
}

// The list must be ascending for the binary search; an empty one gives false.
bool hasCodelet(int64_t size, std::span<const int64_t> codeletSizes) {
  return std::binary_search(codeletSizes.begin(), codeletSizes.end(), size);
}

// For 1024, radix 4 scores 40 + 10000 + 500 + 100 = 10640 and radix 2 scores 20 + 10000 + 500 =
// 10520, so the split is by 4. The codelet bonus outweighs the other terms for both planned
// radices.
int64_t scoreStrategy(int64_t radix, int64_t subSize, std::span<const int64_t> codeletSizes, int64_t cacheSize) {
  int64_t score = std::min<int64_t>(10 * radix, 200);
  if (hasCodelet(subSize, codeletSizes)) score += 10000;
  if (16 * subSize <= cacheSize) score += 500;
  if (radix == 4) {
    score += 100;
  } else if (radix == 8) {
    score += 50;
  } else if (radix > 8) {
    score -= 50 * radix;
  }
  return score;
}

std::unique_ptr<DecomposeStrategy> newLeafStrategy(int64_t n) {
  auto leaf = std::make_unique<DecomposeStrategy>();
  leaf->Size = n;
  leaf->UseCodelet = true;
  // Other lengths keep an empty permutation; such a leaf depends on a registered codelet, and
  // transformNode faults if none serves it and the radix-2 transform refuses.
  if (math::IsPowerOf2(n)) {
    auto bitrev = math::ComputeBitReversalIndices(n);
    if (!bitrev.ok()) throw std::bad_alloc();
    leaf->LeafBitrev = std::move(bitrev).value();
  }
  return leaf;
}

std::unique_ptr<DecomposeStrategy> PlanDecomposition(int64_t n, std::span<const int64_t> codeletSizes,
                                                     int64_t cacheSize) {
  // front() is the smallest size only because the list is ascending, and the empty test has to
  // come before it.
  if (hasCodelet(n, codeletSizes) || (!codeletSizes.empty() && n < codeletSizes.front())) return newLeafStrategy(n);
  int64_t bestScore = -1;
  std::unique_ptr<DecomposeStrategy> best;
  for (int64_t radix : combineRadices) {
    // Skipping n <= radix keeps sub-lengths at 2 or more.
    if (n <= radix || n % radix != 0) continue;
    const int64_t subSize = n / radix;
    const int64_t score = scoreStrategy(radix, subSize, codeletSizes, cacheSize);
    if (score <= bestScore) continue;  // a tie keeps the earlier radix
    auto node = std::make_unique<DecomposeStrategy>();
    node->Size = n;
    node->SplitFactor = radix;
    node->SubSize = subSize;
    node->NumSubs = radix;
    // May come back null, and the node is kept even so: 10 splits into 2·5, and 5 has no plan.
    node->Recursive = PlanDecomposition(subSize, codeletSizes, cacheSize);
    best = std::move(node);
    bestScore = score;
  }
  return best;
}

// The child's share counts once, because the sub-transforms run one after another in the same
// space. For 4096 this gives 1536 + 1024 + 4096 = 6656.
int64_t ScratchSizeRecursive(const DecomposeStrategy* s) {
  if (!s) return 0;
  if (s->UseCodelet || !s->Recursive) return s->Size;
  return ScratchSizeRecursive(s->Recursive.get()) + s->SubSize + s->SplitFactor * s->SubSize;
}

// Unlike scratch, the child's share counts once per sub-transform, as each has its own copy: 4096
// + 4·2048 = 12288 for length 4096. The sum must match what fillTwiddles writes, since it sizes
// that buffer.
int64_t estimateTwiddleSize(const DecomposeStrategy* s) {
  if (!s) return 0;
  if (s->UseCodelet || !s->Recursive) return s->Size;
  return s->SplitFactor * s->SubSize + s->NumSubs * estimateTwiddleSize(s->Recursive.get());
}

template <class C>
C makeComplexFromAngle(double angle) {
  return C{static_cast<Real<C>>(std::cos(angle)), static_cast<Real<C>>(std::sin(angle))};
}

template <class C>
std::vector<C> TwiddleFactorsRecursive(const DecomposeStrategy& root) {
  std::vector<C> buffer(static_cast<size_t>(estimateTwiddleSize(&root)));
  (void)fillTwiddles<C>(buffer, root, 0);
  return buffer;
}

template <class C>
const registry::CodeletEntry<C>* leafCodelet(const registry::CodeletRegistry<C>& reg, int64_t n,
                                             const cpu::Features& features) {
  // Lookup takes an int, so the range is checked before the narrowing cast.
  if (n < 1 || n > INT32_MAX) return nullptr;
  const auto* e = reg.Lookup(static_cast<int>(n), features);
  // A leaf's block holds the plain table, which a codelet with either hook does not take; null
  // sends transformNode to the radix-2 transform.
  if (!e || e->TwiddleSize != nullptr || e->PrepareTwiddle != nullptr) return nullptr;
  return e;
}

template <class C>
void RecursiveForward(std::span<C> dst, std::span<const C> src, const DecomposeStrategy& strategy,
                      std::span<const C> twiddle, std::span<C> scratch, const registry::CodeletRegistry<C>& reg,
                      const cpu::Features& features) {
  run<C>(dst, src, strategy, twiddle, scratch, reg, features, false);
}

template <class C>
void RecursiveInverse(std::span<C> dst, std::span<const C> src, const DecomposeStrategy& strategy,
                      std::span<const C> twiddle, std::span<C> scratch, const registry::CodeletRegistry<C>& reg,
                      const cpu::Features& features) {
  run<C>(dst, src, strategy, twiddle, scratch, reg, features, true);
}

// The template bodies are in this .cc, so other sources can link only against the element types
// instantiated here; a new type needs a line of its own below.
#define QUANDRA_RECURSIVE_INSTANTIATE(C)                                                                         \
  template C makeComplexFromAngle<C>(double);                                                                    \
  template std::vector<C> TwiddleFactorsRecursive<C>(const DecomposeStrategy&);                                  \
  template const registry::CodeletEntry<C>* leafCodelet<C>(const registry::CodeletRegistry<C>&, int64_t,         \
                                                           const cpu::Features&);                                \
  template void RecursiveForward<C>(std::span<C>, std::span<const C>, const DecomposeStrategy&,                  \
                                    std::span<const C>, std::span<C>, const registry::CodeletRegistry<C>&,       \
                                    const cpu::Features&);                                                       \
  template void RecursiveInverse<C>(std::span<C>, std::span<const C>, const DecomposeStrategy&,                  \
                                    std::span<const C>, std::span<C>, const registry::CodeletRegistry<C>&,       \
                                    const cpu::Features&);

QUANDRA_RECURSIVE_INSTANTIATE(Complex64)
QUANDRA_RECURSIVE_INSTANTIATE(Complex128)

}  // namespace quandra::transform
