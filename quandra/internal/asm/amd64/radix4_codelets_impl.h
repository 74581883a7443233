// The radix-4 and radix-4-then-2 codelet scheme, written once over a
// level's vector operations and a member's arithmetic choices.
//
// Include only from a per-level source file. The level type `L` is defined
// there (or in that level's level_*.h), in an anonymous namespace, with
// that level's intrinsics; it holds
// one element per 128-bit vector (single precision in the low 64 bits) and
// provides:
//   C, V, kWidth                 element and vector types, elements per vector (1)
//   Load(const C*), Store(C*, V) one element
//   Add, Sub                     lane by lane
//   MinusI<Negate>, PlusI<Negate>  exact rotations by -i and +i
//   kOneRotation                 true: one rotation r per butterfly, y3 = t1 - r
//   W, Prep<Product, Negate, inverse>(const C* w, size_t step = 0)  a twiddle
//                                made ready for the product (conjugated for
//                                the inverse); `step` serves wider types only
//   Mul<Product, inverse>(V x, W w)  the twiddle product
//   Splat(Real), Times(V, V)     the factor 1/n and the scaling by it
//   CopyOut<n>(C* dst, const C* work)  the final copy when work is not dst
// Everything here has internal linkage, so no copy compiled with vector
// flags can be picked up by baseline code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quandra/internal/asm/amd64/radix4_arith.h"
#include "quandra/internal/fftypes/fftypes.h"
// The small codelets still compute on the element model through this header.
#include "quandra/internal/asm/amd64/radix4_model_testing.h"

namespace quandra::amd64 {
namespace {

// The bytes of work array a stage pass keeps in the first-level cache.
constexpr size_t kCacheBlockBytes = 16 * 1024;

template <class C>
bool CodeletLengthsServe(size_t n, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                         std::span<C> scratch) {
  return src.size() == n && dst.size() >= n && twiddle.size() >= n && scratch.size() >= n;
}

// t0 = a + c, t1 = a - c, t2 = b + d, t3 = b - d; y0 = t0 + t2,
// y1 = t1 - i t3, y2 = t0 - t2, y3 = t1 + i t3 (the rotations exchanged in
// the inverse), written back over a, b, c, d.
template <class L, Negate how, bool inverse>
inline void Butterfly4(typename L::V& a, typename L::V& b, typename L::V& c, typename L::V& d) {
  using V = typename L::V;
  const V t0 = L::Add(a, c), t1 = L::Sub(a, c), t2 = L::Add(b, d), t3 = L::Sub(b, d);
  a = L::Add(t0, t2);
  c = L::Sub(t0, t2);
  if constexpr (L::kOneRotation) {
    const V r = inverse ? L::template PlusI<how>(t3) : L::template MinusI<how>(t3);
    b = L::Add(t1, r);
    d = L::Sub(t1, r);
  } else {
    b = L::Add(t1, inverse ? L::template PlusI<how>(t3) : L::template MinusI<how>(t3));
    d = L::Add(t1, inverse ? L::template MinusI<how>(t3) : L::template PlusI<how>(t3));
  }
}

// The factor 1/scale_by in every lane: the inverse's 1/n, applied by its
// last stage.
template <class L, size_t scale_by>
inline typename L::V StoreFactor() {
  using R = Real<typename L::C>;
  return L::Splat(R(1) / static_cast<R>(scale_by));
}

// Radix-2 butterflies over the pairs (p[j], p[j + half]) of every group of
// 2*half elements, L::kWidth consecutive j at a time, twiddle[j*stride] for
// pair j. The groups are independent: where a run of them fits the
// first-level cache, pair j of each runs before j + 1, so each twiddle is
// made ready once per run. With `scale_by` > 1 (the last stage of an
// inverse) each output is multiplied by 1/scale_by before it is stored.
template <class L, Product product, Negate conjugate, bool inverse, size_t scale_by = 1>
[[gnu::always_inline]] inline void Radix2Stage(typename L::C* work, size_t n, size_t half, const typename L::C* tw,
                                               size_t stride) {
  using C = typename L::C;
  using V = typename L::V;
  [[maybe_unused]] const V s = scale_by > 1 ? StoreFactor<L, scale_by>() : V{};
  auto put = [&](C* p, V y) {
    if constexpr (scale_by > 1) y = L::Times(y, s);
    L::Store(p, y);
  };
  auto pair = [&](C* p, const typename L::W& w) {
    const V a = L::Load(p);
    const V t = L::template Mul<product, inverse>(L::Load(p + half), w);
    put(p, L::Add(a, t));
    put(p + half, L::Sub(a, t));
  };
  auto ready = [&](size_t k) { return L::template Prep<product, conjugate, inverse>(tw + k, stride); };
  const size_t chunk = kCacheBlockBytes / (2 * half * sizeof(C));
  // One group (the last stage of a transform) or groups too large to
  // block: one after the other, a single loop over the pairs of each.
  if (chunk < 4 || 2 * half == n) {
    for (C* base = work; base < work + n; base += 2 * half) {
      for (size_t j = 0; j < half; j += L::kWidth) pair(base + j, ready(j * stride));
    }
    return;
  }
  for (C* block = work; block < work + n; block += chunk * 2 * half) {
    C* const end = block + chunk * 2 * half < work + n ? block + chunk * 2 * half : work + n;
    for (size_t j = 0; j < half; j += L::kWidth) {
      const typename L::W w = ready(j * stride);
      for (C* p = block + j; p < end; p += 2 * half) pair(p, w);
    }
  }
}

// The radix-4 stage of span m of an n-point transform: n/m groups of m/4
// butterflies, butterfly j taking twiddle[q*j*(n/m)] for q = 1, 2, 3. The
// span, the stride and the blocking are constants of each stage, so the
// loops run on pointer increments alone. The butterflies are independent:
// where a block of groups fits the first-level cache, butterfly j of each
// of its groups runs before j + 1, so each twiddle is made ready once per
// block; otherwise the groups run one after the other, each twiddle made
// ready where used. With `scale_by` > 1 (the last stage of an inverse) each
// output is multiplied by 1/scale_by before it is stored.
template <class L, Arith arith, size_t n, size_t m, bool inverse, size_t scale_by>
inline void Radix4Stage(typename L::C* work, const typename L::C* tw) {
  using C = typename L::C;
  using V = typename L::V;
  using W = typename L::W;
  constexpr Negate how = arith.rotation;
  constexpr size_t quarter = m / 4, stride = n / m;
  constexpr bool skip = arith.skip_first_twiddle && m == 16;
  [[maybe_unused]] const V s = scale_by > 1 ? StoreFactor<L, scale_by>() : V{};
  auto put = [&](C* p, V y) {
    if constexpr (scale_by > 1) y = L::Times(y, s);
    L::Store(p, y);
  };
  auto butterfly = [&](C* p, V x0, V x1, V x2, V x3) {
    Butterfly4<L, how, inverse>(x0, x1, x2, x3);
    put(p, x0), put(p + quarter, x1), put(p + 2 * quarter, x2), put(p + 3 * quarter, x3);
  };
  auto plain = [&](C* p) {
    butterfly(p, L::Load(p), L::Load(p + quarter), L::Load(p + 2 * quarter), L::Load(p + 3 * quarter));
  };
  auto twiddled = [&](C* p, const W& w1, const W& w2, const W& w3) {
    constexpr Product product = arith.radix4_product;
    butterfly(p, L::Load(p), L::template Mul<product, inverse>(L::Load(p + quarter), w1),
              L::template Mul<product, inverse>(L::Load(p + 2 * quarter), w2),
              L::template Mul<product, inverse>(L::Load(p + 3 * quarter), w3));
  };
  auto ready = [](const C* w) { return L::template Prep<arith.radix4_product, arith.conjugate, inverse>(w); };
  constexpr size_t chunk = kCacheBlockBytes / (m * sizeof(C));
  if constexpr (chunk < 4) {
    for (C* base = work; base != work + n; base += m) {
      const C *w1 = tw, *w2 = tw, *w3 = tw;
      for (C* p = base; p != base + quarter; ++p, w1 += stride, w2 += 2 * stride, w3 += 3 * stride) {
        if (skip && p == base) plain(p);
        else twiddled(p, ready(w1), ready(w2), ready(w3));
      }
    }
  } else {
    constexpr size_t block = (chunk < n / m ? chunk : n / m) * m;
    for (C* start = work; start != work + n; start += block) {
      const C *w1 = tw, *w2 = tw, *w3 = tw;
      for (C* q = start; q != start + quarter; ++q, w1 += stride, w2 += 2 * stride, w3 += 3 * stride) {
        if (skip && q == start) {
          for (C* p = q; p != start + block; p += m) plain(p);
          continue;
        }
        const W t1 = ready(w1), t2 = ready(w2), t3 = ready(w3);
        for (C* p = q; p != q + block; p += m) twiddled(p, t1, t2, t3);
      }
    }
  }
}

// Stages m, 4m, ... up to `top`; the last of an inverse without a radix-2
// stage after it applies the factor 1/n.
template <class L, Arith arith, size_t n, size_t m, size_t top, bool inverse>
inline void Radix4Stages(typename L::C* work, const typename L::C* tw) {
  if constexpr (m <= top) {
    constexpr bool last = m == n;
    Radix4Stage<L, arith, n, m, inverse, inverse && last ? n : 1>(work, tw);
    Radix4Stages<L, arith, n, 4 * m, top, inverse>(work, tw);
  }
}

// The permutation into the work array (or, with `merged`, straight into the
// stage-1 butterflies), radix-4 stages m = 4, 16, ... up to n (n/2 for a
// then-2 size, each half its own transform), for a then-2 size one radix-2
// stage joining the halves; the last stage of an inverse scales by 1/n on
// the registers it stores; then the copy when the work array is scratch.
template <class L, Arith arith, size_t n, bool then2, bool merged, bool inverse>
bool Radix4Codelet(const int64_t* perm, std::span<typename L::C> dst, std::span<const typename L::C> src,
                   std::span<const typename L::C> twiddle, std::span<typename L::C> scratch) {
  using C = typename L::C;
  using V = typename L::V;
  constexpr Negate how = arith.rotation;
  if (!CodeletLengthsServe(n, dst, src, twiddle, scratch)) return false;
  C* const work = dst.data() == src.data() ? scratch.data() : dst.data();
  const C* const in = src.data();
  const C* const tw = twiddle.data();
  if constexpr (!merged) {
    for (size_t i = 0; i < n; ++i) L::Store(work + i, L::Load(in + perm[i]));
  }
  for (C* p = work; p != work + n; p += 4, perm += 4) {
    V x0, x1, x2, x3;
    if constexpr (merged) {
      x0 = L::Load(in + perm[0]), x1 = L::Load(in + perm[1]), x2 = L::Load(in + perm[2]), x3 = L::Load(in + perm[3]);
    } else {
      x0 = L::Load(p), x1 = L::Load(p + 1), x2 = L::Load(p + 2), x3 = L::Load(p + 3);
    }
    Butterfly4<L, how, inverse>(x0, x1, x2, x3);
    L::Store(p, x0), L::Store(p + 1, x1), L::Store(p + 2, x2), L::Store(p + 3, x3);
  }
  Radix4Stages<L, arith, n, 16, then2 ? n / 2 : n, inverse>(work, tw);
  if constexpr (then2) {
    Radix2Stage<L, arith.radix2_product, arith.conjugate, inverse, inverse ? n : 1>(work, n, n / 2, tw, 1);
  }
  L::template CopyOut<n>(dst.data(), work);
  return true;
}

// The double-precision 128-point pair of the SSE2 level: bit reversal, a
// first stage of 4-point transforms, then five radix-2 stages.
template <class L, bool inverse>
bool Radix2Codelet128(const int64_t* perm, std::span<typename L::C> dst, std::span<const typename L::C> src,
                      std::span<const typename L::C> twiddle, std::span<typename L::C> scratch) {
  using C = typename L::C;
  using V = typename L::V;
  constexpr size_t n = 128;
  if (!CodeletLengthsServe(n, dst, src, twiddle, scratch)) return false;
  C* const work = dst.data() == src.data() ? scratch.data() : dst.data();
  const C* const in = src.data();
  for (size_t i = 0; i < n; ++i) L::Store(work + i, L::Load(in + perm[i]));
  for (C* p = work; p < work + n; p += 4) {
    const V x0 = L::Load(p), x1 = L::Load(p + 1), x2 = L::Load(p + 2), x3 = L::Load(p + 3);
    const V s0 = L::Add(x0, x1), d0 = L::Sub(x0, x1), s1 = L::Add(x2, x3), d1 = L::Sub(x2, x3);
    const V r = inverse ? L::template PlusI<Negate::kSignFlip>(d1) : L::template MinusI<Negate::kSignFlip>(d1);
    L::Store(p, L::Add(s0, s1)), L::Store(p + 1, L::Add(d0, r));
    L::Store(p + 2, L::Sub(s0, s1)), L::Store(p + 3, L::Sub(d0, r));
  }
  for (size_t m = 8; m < n; m *= 2) {
    Radix2Stage<L, Product::kRounded, Negate::kSignFlip, inverse>(work, n, m / 2, twiddle.data(), n / m);
  }
  Radix2Stage<L, Product::kRounded, Negate::kSignFlip, inverse, inverse ? n : 1>(work, n, n / 2, twiddle.data(), 1);
  L::template CopyOut<n>(dst.data(), work);
  return true;
}

}  // namespace
}  // namespace quandra::amd64
