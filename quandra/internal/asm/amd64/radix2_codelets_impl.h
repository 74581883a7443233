// The radix-2 decimation-in-time codelets on one element per 128-bit
// vector, written once over a level's element arithmetic V
// (element_vectors_impl.h) and each member's plan
// (radix2_codelets_members.h).
//
// Include only from a per-level source file (internal linkage throughout).
// The input is gathered in bit-reversed order four positions at a time,
// with the stages of span 2 and 4 done on the four values before they are
// stored; the later stages run over the work array. The register-held
// members keep all n values in vectors and never touch the work array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "quandra/internal/asm/amd64/element_vectors_impl.h"
#include "quandra/internal/asm/amd64/radix2_codelets_members.h"
#include "quandra/internal/asm/amd64/tables.h"

namespace quandra::amd64 {
namespace {

#define QUANDRA_R2 [[gnu::always_inline]] static inline

template <class C>
QUANDRA_R2 bool Radix2Serves(size_t n, std::span<C> dst, std::span<const C> src, std::span<const C> twiddle,
                             std::span<C> scratch) {
  return src.size() == n && dst.size() >= n && twiddle.size() >= n && scratch.size() >= n;
}

// Bit reversal of the members whose load order is fixed in their code.
template <size_t N>
constexpr std::array<int64_t, N> kFixedOrder = BitReversal<N>();

template <class V, size_t N, Radix2Plan plan, bool kInverse>
struct Radix2Elements {
  using C = typename V::C;
  using R = typename V::R;
  using T = typename V::T;
  static constexpr size_t kQuarter = N / 4;
  static constexpr Stage kStage2 = kInverse ? plan.stage2_inverse : plan.stage2;

  QUANDRA_R2 T Mul(T v, T w) {
    if constexpr (plan.product == Factor::kFused) {
      return V::template Fused<kInverse>(v, w);
    } else {
      return V::template Rounded<kInverse>(v, w);
    }
  }
  // u, v = u + t, u - t with t the stage's factor of entry e times v.
  template <Stage form>
  QUANDRA_R2 void Butterfly(T& u, T& v, const C* tw, size_t e) {
    T t;
    if (form != Stage::kGeneric && e == 0) {
      t = v;
    } else if (form == Stage::kSpecialised && e == kQuarter) {
      t = kInverse ? V::PlusI(v) : V::MinusI(v);
    } else {
      t = Mul(v, V::Load(tw + e));
    }
    const T a = u;
    u = V::Add(a, t);
    v = V::Sub(a, t);
  }
  // The stages of span 2 (never a product) and 4 on four positions.
  QUANDRA_R2 void FirstTwo(T* y, const C* tw) {
    Butterfly<Stage::kSkipFirst>(y[0], y[1], tw, 0);
    Butterfly<Stage::kSkipFirst>(y[2], y[3], tw, 0);
    Butterfly<kStage2>(y[0], y[2], tw, 0);
    Butterfly<kStage2>(y[1], y[3], tw, kQuarter);
  }

  // The stage of span m on the N held values.
  template <size_t m>
  QUANDRA_R2 void SpanStage(T* a, const C* tw) {
#pragma GCC unroll 16
    for (size_t b = 0; b < N; b += m) {
#pragma GCC unroll 16
      for (size_t k = 0; k < m / 2; ++k) Butterfly<plan.later>(a[b + k], a[b + k + m / 2], tw, k * (N / m));
    }
  }
  template <size_t... spans>
  QUANDRA_R2 void Stages(T* a, const C* tw, std::index_sequence<spans...>) {
    (SpanStage<(size_t{8} << spans)>(a, tw), ...);
  }

  QUANDRA_R2 void Held(C* dst, const C* src, const C* tw, C* scratch) {
    static_assert(N <= 16, "held in registers");
    constexpr auto order = BitReversal<N>();
    T a[N];
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i) a[i] = V::Load(src + order[i]);
#pragma GCC unroll 4
    for (size_t g = 0; g < N; g += 4) FirstTwo(a + g, tw);
    Stages(a, tw, std::make_index_sequence<Log2(N) - 2>{});
    constexpr R s = R(1) / static_cast<R>(N);  // exact: N is a power of two
    if constexpr (kInverse && plan.lands == Lands::kDirectScratchInverse) {
#pragma GCC unroll 16
      for (size_t i = 0; i < N; ++i) V::Store(scratch + i, a[i]);
      V::ScaleCopy(dst, scratch, N, s);
    } else {
#pragma GCC unroll 16
      for (size_t i = 0; i < N; ++i) V::Store(dst + i, kInverse ? V::Scale(a[i], s) : a[i]);
    }
  }

  // One butterfly of the stage of span m on the work array.
  QUANDRA_R2 void MemoryButterfly(C* work, const C* tw, size_t m, size_t b, size_t k) {
    const size_t h = m / 2;
    T u = V::Load(work + b + k), v = V::Load(work + b + k + h);
    Butterfly<plan.later>(u, v, tw, k * (N / m));
    V::Store(work + b + k, u);
    V::Store(work + b + k + h, v);
  }
  // The butterflies of a stage are independent. Where every butterfly
  // multiplies, each factor is loaded once and applied across the blocks
  // (held in a register: the compiler cannot tell that the stores to the
  // work array leave the table alone), the span a constant of each stage
  // and the loops on pointer increments; the last stage of an inverse
  // multiplies its results by 1/N before storing them. Otherwise, where
  // blocks outnumber factors, each factor is taken once and applied across
  // the blocks.
  static constexpr bool kScalesInStage = kInverse && plan.later == Stage::kGeneric;
  template <size_t m>
  QUANDRA_R2 void MemoryStage(C* work, const C* tw) {
    constexpr size_t h = m / 2, s = N / m;
    if constexpr (plan.later == Stage::kGeneric) {
      auto put = [](C* p, T y) {
        if constexpr (kScalesInStage && m == N) y = V::Scale(y, R(1) / static_cast<R>(N));
        V::Store(p, y);
      };
      auto butterfly = [&](C* p, T f) {
        const T t = Mul(V::Load(p + h), f), a = V::Load(p);
        put(p, V::Add(a, t));
        put(p + h, V::Sub(a, t));
      };
      // Two factors per step (h is at least 4): half the loop overhead.
      const C* w = tw;
      for (C* q = work; q != work + h; q += 2, w += 2 * s) {
        const T f0 = V::Load(w), f1 = V::Load(w + s);
        for (C* p = q; p != q + N; p += m) butterfly(p, f0), butterfly(p + 1, f1);
      }
    } else if constexpr (N / m >= h) {
      for (size_t k = 0; k < h; ++k) {
        for (size_t b = 0; b < N; b += m) MemoryButterfly(work, tw, m, b, k);
      }
    } else {
      for (size_t b = 0; b < N; b += m) {
        for (size_t k = 0; k < h; ++k) MemoryButterfly(work, tw, m, b, k);
      }
    }
  }
  template <size_t... spans>
  QUANDRA_R2 void MemoryStages(C* work, const C* tw, std::index_sequence<spans...>) {
    (MemoryStage<(size_t{8} << spans)>(work, tw), ...);
  }
  // Up to 32 points every butterfly written out, so that the factor 1 and
  // the quarter turn of the specialised stages cost no test.
  template <size_t m>
  QUANDRA_R2 void WrittenOutStage(C* work, const C* tw) {
#pragma GCC unroll 16
    for (size_t b = 0; b < N; b += m) {
#pragma GCC unroll 16
      for (size_t k = 0; k < m / 2; ++k) MemoryButterfly(work, tw, m, b, k);
    }
  }
  template <size_t... spans>
  QUANDRA_R2 void WrittenOutStages(C* work, const C* tw, std::index_sequence<spans...>) {
    (WrittenOutStage<(size_t{8} << spans)>(work, tw), ...);
  }

  QUANDRA_R2 void Staged(C* dst, const C* src, const C* tw, C* scratch, const int64_t* perm) {
    C* const work = dst == src ? scratch : dst;
    for (size_t g = 0; g < N; g += 4) {
      T y[4] = {V::Load(src + perm[g]), V::Load(src + perm[g + 1]), V::Load(src + perm[g + 2]),
                V::Load(src + perm[g + 3])};
      FirstTwo(y, tw);
#pragma GCC unroll 4
      for (size_t i = 0; i < 4; ++i) V::Store(work + g + i, y[i]);
    }
    if constexpr (N <= 32 && plan.later != Stage::kGeneric) {
      WrittenOutStages(work, tw, std::make_index_sequence<Log2(N) - 2>{});
    } else {
      MemoryStages(work, tw, std::make_index_sequence<Log2(N) - 2>{});
    }
    if constexpr (kInverse && !kScalesInStage) {
      V::ScaleCopy(dst, work, N, R(1) / static_cast<R>(N));
    } else if (work != dst) {
      V::Copy(dst, work, N);
    }
  }

  QUANDRA_R2 void Run(C* dst, const C* src, const C* tw, C* scratch, const int64_t* perm) {
    if constexpr (plan.lands == Lands::kWork) {
      Staged(dst, src, tw, scratch, perm);
    } else {
      Held(dst, src, tw, scratch);
    }
  }
};

#undef QUANDRA_R2

}  // namespace
}  // namespace quandra::amd64
