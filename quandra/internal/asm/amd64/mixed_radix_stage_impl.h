// The mixed-radix engine's table stage for an odd prime radix P over the
// VectorLanes T of one register width (vector_lanes.h): every column gets
// the same operations whatever the width, so the 256- and 512-bit forms
// give identical results. Included only by the
// engine's vector files; everything here has internal linkage.
#pragma once

#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

#include "quandra/internal/asm/amd64/pinned_arith.h"

namespace quandra::amd64 {
namespace {

constexpr double Cos(int p, int m) { return p == 3 ? -0.5 : std::cos(2.0 * std::numbers::pi * m / p); }
constexpr double Sin(int p, int m) {
  return p == 3 ? 0.8660254037844386 : std::sin(2.0 * std::numbers::pi * m / p);
}

// a − b in the real (even) lanes, a + b in the imaginary (odd) ones.
template <class T>
typename T::V AddSubLanes(typename T::V a, typename T::V b) {
  if constexpr (sizeof(a) == 32) {
    if constexpr (T::kWidth == 4) return _mm256_addsub_ps(a, b);
    else return _mm256_addsub_pd(a, b);
  } else if constexpr (T::kWidth == 8) {
    return _mm512_mask_sub_ps(T::Add(a, b), 0x5555, a, b);
  } else {
    return _mm512_mask_sub_pd(T::Add(a, b), 0x55, a, b);
  }
}

// w·x in the portable product's operations: the real lanes w.re·x.re −
// w.im·x.im, the imaginary lanes w.re·x.im + w.im·x.re (the portable sum
// with its operands swapped), each product rounded.
template <class T>
typename T::V MulWRounded(typename T::V w, typename T::V x) {
  return AddSubLanes<T>(T::Times(x, T::DupRe(w)), T::Times(T::Swap(x), T::DupIm(w)));
}

// The inverse's scalings a stage may fold in, as the engine's separate
// passes would apply them: Pre multiplies every input element by pre as
// (pre·re, pre·im) when it is loaded (the leaves' rescaling), Post every
// result by (post, 0) in the portable complex product before it is stored
// (the transform's 1/n).
template <class T, bool Pre, bool Post>
struct StageScaling {
  using C = typename T::C;
  using V = typename T::V;
  V pre, post;
  StageScaling(typename T::Real preFactor, typename T::Real postFactor)
      : pre(T::Splat(preFactor)), post(RealOnly(postFactor)) {}
  // (f, 0) in every element.
  static V RealOnly(typename T::Real f) {
    if constexpr (sizeof(V) == 32 && T::kWidth == 4) return _mm256_unpacklo_ps(T::Splat(f), T::Splat(0));
    else if constexpr (sizeof(V) == 32) return _mm256_unpacklo_pd(T::Splat(f), T::Splat(0));
    else if constexpr (T::kWidth == 8) return _mm512_unpacklo_ps(T::Splat(f), T::Splat(0));
    else return _mm512_unpacklo_pd(T::Splat(f), T::Splat(0));
  }
  V Load(const C* p) const {
    if constexpr (Pre) return T::Times(T::Load(p), pre);
    return T::Load(p);
  }
  void Store(C* p, V v) const {
    if constexpr (Post) v = MulWRounded<T>(post, v);
    T::Store(p, v);
  }
};

// Each step's twiddled inputs (Twiddled) computed in the step before, two
// steps per turn so that no register moves between them: columns [0,
// width) in steps of kWidth, butterfly(j, x) finishing step j.
template <class T, class Twiddled, class Twiddle, class Butterfly>
[[gnu::always_inline]] inline void Pipelined(size_t width, Twiddle twiddled, Butterfly butterfly) {
  constexpr size_t w = T::kWidth;
  Twiddled even = twiddled(0);
  size_t j = 0;
  for (; j + 2 * w < width; j += 2 * w) {
    const Twiddled odd = twiddled(j + w);
    butterfly(j, even);
    even = twiddled(j + 2 * w);
    butterfly(j + w, odd);
  }
  if (j + w < width) {
    const Twiddled odd = twiddled(j + w);
    butterfly(j, even);
    butterfly(j + w, odd);
  } else {
    butterfly(j, even);
  }
}

// Pipelined with each step split into its results (results(x)) and their
// stores (store(j, y)): the next step's twiddled inputs are computed between
// a step's results and its stores. Where the stores carry work of their own
// (the 1/n's products) this keeps independent work ahead of them in program
// order, so that an out-of-order core with a small scheduler does not fill
// it with stores' products still waiting for their results: llvm-mca's
// Skylake model stalled dispatch that way when the results simply came
// before the stores.
template <class T, class Twiddled, class Twiddle, class Results, class Store>
[[gnu::always_inline]] inline void PipelinedResultsFirst(size_t width, Twiddle twiddled, Results results,
                                                         Store store) {
  constexpr size_t w = T::kWidth;
  Twiddled even = twiddled(0);
  size_t j = 0;
  for (; j + 2 * w < width; j += 2 * w) {
    const Twiddled odd = twiddled(j + w);
    const auto y = results(even);
    even = twiddled(j + 2 * w);
    store(j, y);
    store(j + w, results(odd));
  }
  if (j + w < width) {
    const Twiddled odd = twiddled(j + w);
    store(j, results(even));
    store(j + w, results(odd));
  } else {
    store(j, results(even));
  }
}

// Row r (1 <= r < P) of column j times its factor, the swapped table read
// for the exchanged parts, the input loaded through io.
template <class T, class IO>
[[gnu::always_inline]] inline typename T::V TwiddledRow(const typename T::C* input, const typename T::C* table,
                                                        const typename T::C* swapped, size_t s, size_t j, int r,
                                                        const IO& io) {
  const typename T::V in = io.Load(input + r * s + j);
  return T::FmAddSub(T::Load(table + r * s + j), T::DupRe(in), T::Times(T::Load(swapped + r * s + j), T::DupIm(in)));
}

// TwiddledRow with its multiply-add in a fixed form: with Form231 the
// product of the imaginary parts is the first operand, else the real
// parts (where both of an input's parts are NaN, the form decides which
// comes out).
template <class T, bool Form231, class IO>
[[gnu::always_inline]] inline typename T::V TwiddledRowPinned(const typename T::C* input, const typename T::C* table,
                                                              const typename T::C* swapped, size_t s, size_t j,
                                                              int r, const IO& io) {
  const typename T::V in = io.Load(input + r * s + j);
  const typename T::V im = T::Times(T::DupIm(in), T::Load(swapped + r * s + j));
  if constexpr (Form231) return FmAddSub231(im, T::DupRe(in), T::Load(table + r * s + j));
  return FmAddSub132(T::DupRe(in), im, T::Load(table + r * s + j));
}

// The radix-3 stage over eight-float registers, reading the swapped table,
// with the inverse's scalings io folded in (the leaves' rescaling, the
// 1/n or both): columns [0, width) of the stage described in
// mixed_radix_stages.h. Each step's twiddled inputs are computed in the
// step before, so that the chain from the load through the scalings and
// the product to the butterfly's stores spans two steps in the code, not
// in the core's scheduler: with a small floating-point window (the first
// Zen) the steps of the plain loop hardly overlap. The sums and the
// multiply-add take their operands in the order and form GCC gave them in
// the single loop (x2 + x1, or without the rescaling x1 + x2; x0 + sum,
// a + rb, sum·c + x0), so that where two NaNs meet the same one comes out.
template <class T, bool Pre, bool Post>
[[gnu::always_inline]] inline void PipelinedRadix3(typename T::C* dst, const typename T::C* input,
                                                   const typename T::C* table, size_t s, size_t width,
                                                   const StageScaling<T, Pre, Post>& io, typename T::V c,
                                                   typename T::V sn, typename T::V rho,
                                                   const typename T::C* swapped) {
  using V = typename T::V;
  struct Twiddled {
    V x0, x1, x2;
  };
  const auto twiddled = [&](size_t j) {
    return Twiddled{io.Load(input + j), TwiddledRow<T>(input, table, swapped, s, j, 1, io),
                    TwiddledRow<T>(input, table, swapped, s, j, 2, io)};
  };
  if constexpr (Post) {
    // With the 1/n the three results are formed before the first is stored,
    // so that the scaled stores (a shuffle, two products and a sum each)
    // issue together behind the butterfly: 4-6 % faster on the first Zen.
    struct Results {
      V y0, y1, y2;
    };
    const auto results = [&](Twiddled x) {
      KeepInRegister(x.x0);  // the first operand of its sum
      const V sum = Pre ? AddFirst(x.x2, x.x1) : AddFirst(x.x1, x.x2);
      const V dif = T::Sub(x.x1, x.x2);
      const V y0 = AddFirst(x.x0, sum);
      const V a = Fma132(sum, x.x0, c);
      const V rb = T::Rho(T::Times(sn, dif), rho);
      return Results{y0, AddFirst(a, rb), T::Sub(a, rb)};
    };
    const auto store = [&](size_t j, Results y) {
      io.Store(dst + j, y.y0);
      io.Store(dst + s + j, y.y1);
      io.Store(dst + 2 * s + j, y.y2);
    };
    if constexpr (Pre) {
      // With the rescaling too, the next step's inputs are also twiddled
      // before the stores go out: 4 % faster on the first Zen and faster in
      // llvm-mca's Skylake, Haswell and Zen 2 models. Results first with the
      // stores straight after them ran as fast here but 6 % slower in the
      // Skylake model, its scheduler filled with the stores' products. The
      // rows' multiply-adds are pinned in the form the single loop had (the
      // real parts' product first): in this schedule GCC would pick the
      // other form for one of them.
      const auto twiddledPinned = [&](size_t j) {
        return Twiddled{io.Load(input + j), TwiddledRowPinned<T, false>(input, table, swapped, s, j, 1, io),
                        TwiddledRowPinned<T, false>(input, table, swapped, s, j, 2, io)};
      };
      return PipelinedResultsFirst<T, Twiddled>(width, twiddledPinned, results, store);
    } else {
      return Pipelined<T, Twiddled>(width, twiddled, [&](size_t j, Twiddled x) { store(j, results(x)); });
    }
  } else {
    // The rescaling alone keeps its own body, each store as soon as its
    // result is formed: written through the results and stores above, the
    // same operations compile to another schedule, and an earlier such form
    // changed which NaN survives in this function's loops.
    Pipelined<T, Twiddled>(width, twiddled, [&](size_t j, Twiddled x) {
      KeepInRegister(x.x0);  // the first operand of its sum
      const V sum = AddFirst(x.x2, x.x1);
      const V dif = T::Sub(x.x1, x.x2);
      io.Store(dst + j, AddFirst(x.x0, sum));
      const V a = Fma132(sum, x.x0, c);
      const V rb = T::Rho(T::Times(sn, dif), rho);
      io.Store(dst + s + j, AddFirst(a, rb));
      io.Store(dst + 2 * s + j, T::Sub(a, rb));
    });
  }
}

// PipelinedRadix3 with the 1/n alone (a top stage whose inputs are not
// rescaled), out of line: inlined in the stage of every radix it would
// change GCC's choices of operand order in the other radices' loops.
template <class T>
[[gnu::noinline]] void PipelinedRadix3Top(typename T::C* dst, const typename T::C* input, const typename T::C* table,
                                          size_t s, size_t width, const StageScaling<T, false, true>& io,
                                          typename T::V c, typename T::V sn, typename T::V rho,
                                          const typename T::C* swapped) {
  PipelinedRadix3<T, false, true>(dst, input, table, s, width, io, c, sn, rho, swapped);
}

// The radix-5 stage over eight-float registers, reading the swapped table,
// with the inverse's scalings io folded in, pipelined and out of line as
// PipelinedRadix3Top. Every sum and multiply-add takes its operands in the
// order and form GCC gave them in the single loop (x1 + x4, x2 + x3, s1 +
// s2, (s1 + s2) + x0, a + rb; each multiply-add's form below), so that
// where two NaNs meet the same one comes out. With the leaves' rescaling
// too each row's product is pinned, in the form GCC gave it there (the
// imaginary parts' product first in row 4 alone). A stage with the
// rescaling alone keeps the single loop: pipelined, it ran faster by
// itself but made whole inverses (1920 points) slower on the first Zen.
template <class T, bool Pre>
[[gnu::noinline]] void PipelinedRadix5(typename T::C* dst, const typename T::C* input, const typename T::C* table,
                                       size_t s, size_t width, const StageScaling<T, Pre, true>& io,
                                       const typename T::V* c, const typename T::V* sn, typename T::V rho,
                                       const typename T::C* swapped) {
  using V = typename T::V;
  struct Twiddled {
    V x[5];
  };
  const auto twiddled = [&](size_t j) {
    Twiddled t;
    t.x[0] = io.Load(input + j);
    if constexpr (Pre) {
      for (int r = 1; r < 4; ++r) t.x[r] = TwiddledRowPinned<T, false>(input, table, swapped, s, j, r, io);
      t.x[4] = TwiddledRowPinned<T, true>(input, table, swapped, s, j, 4, io);
    } else {
      for (int r = 1; r < 5; ++r) t.x[r] = TwiddledRow<T>(input, table, swapped, s, j, r, io);
    }
    return t;
  };
  const V c1 = c[1], c2 = c[2], s1 = sn[1], s2 = sn[2];
  Pipelined<T, Twiddled>(width, twiddled, [&](size_t j, const Twiddled& t) {
    V x0 = t.x[0];
    KeepInRegister(x0);
    const V sum1 = AddFirst(t.x[1], t.x[4]), dif1 = T::Sub(t.x[1], t.x[4]);
    const V sum2 = AddFirst(t.x[2], t.x[3]), dif2 = T::Sub(t.x[2], t.x[3]);
    const V y0 = AddFirst(AddFirst(sum1, sum2), x0);
    // Outputs 1 and 4: a = c1·s1 + x0 + c2·s2, b = S1·d1 + S2·d2; 2 and 3:
    // a = c2·s1 + x0 + c1·s2, b = S2·d1 − S1·d2.
    const V a1 = Fma231(Fma132(c1, x0, sum1), c2, sum2);
    const V a2 = Fma231(Fma132(sum1, x0, c2), c1, sum2);
    const V b1 = Fma231(T::Times(dif1, s1), s2, dif2);
    const V b2 = Fnma132(dif2, T::Times(dif1, s2), s1);
    const V rb1 = T::Rho(b1, rho), rb2 = T::Rho(b2, rho);
    // Output 0's scaled store waits until outputs 1 and 4 are formed, and
    // those until 2 and 3 are: the stores' products then overlap the
    // butterfly's last sums (5-7 % faster on the first Zen).
    const V y1 = AddFirst(a1, rb1), y4 = T::Sub(a1, rb1);
    io.Store(dst + j, y0);
    const V y2 = AddFirst(a2, rb2), y3 = T::Sub(a2, rb2);
    io.Store(dst + s + j, y1);
    io.Store(dst + 4 * s + j, y4);
    io.Store(dst + 2 * s + j, y2);
    io.Store(dst + 3 * s + j, y3);
  });
}

// Columns [0, span rounded down to kWidth) of the stage described in
// mixed_radix_stages.h. With Swapped, swapped holds the table with each
// entry's parts exchanged, read where the product would exchange them in a
// register (a load in place of a shuffle; the same bits).
template <class T, int P, bool Pre = false, bool Post = false, bool Swapped = false>
[[gnu::always_inline]] inline void Stage(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span,
           bool inverse, typename T::Real pre = 0, typename T::Real post = 0,
           const typename T::C* swapped = nullptr) {
  using V = typename T::V;
  const StageScaling<T, Pre, Post> io(pre, post);
  constexpr int h = (P - 1) / 2;
  const size_t width = static_cast<size_t>(span) / T::kWidth * T::kWidth;
  if (span <= 0 || width == 0) return;
  const size_t s = static_cast<size_t>(span);
  V c[h + 1], sn[h + 1];
  for (int m = 1; m <= h; ++m) {
    c[m] = T::Splat(static_cast<typename T::Real>(Cos(P, m)));
    sn[m] = T::Splat(static_cast<typename T::Real>(Sin(P, m)));
  }
  const V rho = inverse ? T::NegEven() : T::NegOdd();
  // The pipelined forms: eight floats per register, the swapped table read.
  constexpr bool kPipelines = Swapped && sizeof(V) == 32 && T::kWidth == 4;
  if constexpr (kPipelines && P == 3 && Pre) {
    return PipelinedRadix3<T, true, Post>(dst, input, table, s, width, io, c[1], sn[1], rho, swapped);
  }
  if constexpr (kPipelines && P == 3 && !Pre && Post) {
    return PipelinedRadix3Top<T>(dst, input, table, s, width, io, c[1], sn[1], rho, swapped);
  }
  if constexpr (kPipelines && P == 5 && Post) {
    return PipelinedRadix5<T, Pre>(dst, input, table, s, width, io, c, sn, rho, swapped);
  }
  for (size_t j = 0; j < width; j += T::kWidth) {
    V x[P];
    x[0] = io.Load(input + j);
    // Each factor times its input, the input's parts duplicated.
    for (int r = 1; r < P; ++r) {
      const V w = T::Load(table + r * s + j), in = io.Load(input + r * s + j);
      if constexpr (Swapped) {
        x[r] = T::FmAddSub(w, T::DupRe(in), T::Times(T::Load(swapped + r * s + j), T::DupIm(in)));
      } else {
        x[r] = T::Mul(w, in);
      }
    }
    V sum[h + 1], dif[h + 1];
    for (int m = 1; m <= h; ++m) {
      sum[m] = T::Add(x[m], x[P - m]);
      dif[m] = T::Sub(x[m], x[P - m]);
    }
    V out0;
    if constexpr (P == 5) {
      out0 = T::Add(T::Add(sum[1], sum[2]), x[0]);
    } else {
      out0 = x[0];
      for (int m = 1; m <= h; ++m) out0 = T::Add(out0, sum[m]);
    }
    io.Store(dst + j, out0);
    for (int k = 1; k <= h; ++k) {
      V a = x[0], b{};
      for (int m = 1; m <= h; ++m) {
        const int e = (k * m) % P;
        const int index = e <= h ? e : P - e;
        a = T::Fma(c[index], sum[m], a);
        if (m == 1) {
          b = T::Times(sn[index], dif[m]);
        } else if (e <= h) {
          b = T::Fma(sn[index], dif[m], b);
        } else {
          b = T::Fnma(sn[index], dif[m], b);
        }
      }
      const V rb = T::Rho(b, rho);
      io.Store(dst + k * s + j, T::Add(a, rb));
      io.Store(dst + (P - k) * s + j, T::Sub(a, rb));
    }
  }
}

// The engine's portable stage of radix 3 (the 3-point butterfly) or of an
// odd radix p (5, 7, 11: the tabled butterfly with the constants cosT/sinT,
// p/2 entries each), kWidth columns per step, the same operations in every
// lane: row r >= 1 of column j times its factor table[r*span + j], then the
// butterfly, element r of column j to dst[r*span + j]. span is a multiple
// of kWidth; dst may be input (each column is read whole before it is
// written), not table.
template <class T, int P, bool Inverse, bool Pre, bool Post>
[[gnu::always_inline]] inline void OddStage(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span,
              const float* cosT, const float* sinT, typename T::Real pre, typename T::Real post) {
  using V = typename T::V;
  using R = typename T::Real;
  const StageScaling<T, Pre, Post> io(pre, post);
  constexpr int h = (P - 1) / 2;
  for (int64_t j = 0; j < span; j += static_cast<int64_t>(T::kWidth)) {
    V a[P];
    a[0] = io.Load(input + j);
    for (int r = 1; r < P; ++r) a[r] = MulWRounded<T>(T::Load(table + r * span + j), io.Load(input + r * span + j));
    if constexpr (P == 3) {
      // s = a1 + a2, d = a1 − a2, t = a0 + (−1/2, 0)·s, u = (0, ∓√3/2)·d.
      constexpr R c = sizeof(R) == 4 ? R(Inverse ? 0.8660254037844386f : -0.8660254037844386f)
                                     : R(Inverse ? 0.8660254037844386 : -0.8660254037844386);
      const V s = T::Add(a[1], a[2]), d = T::Sub(a[1], a[2]);
      const V half = T::Splat(R(-0.5)), zero = T::Splat(R(0));
      const V hs = AddSubLanes<T>(T::Times(s, half), T::Times(T::Swap(s), zero));
      const V t = T::Add(a[0], hs);
      const V u = AddSubLanes<T>(T::Times(d, zero), T::Times(T::Swap(d), T::Splat(c)));
      io.Store(dst + j, T::Add(a[0], s));
      io.Store(dst + span + j, T::Add(t, u));
      io.Store(dst + 2 * span + j, T::Sub(t, u));
    } else {
      V s[h + 1], d[h + 1];
      for (int k = 1; k <= h; ++k) {
        s[k] = T::Add(a[k], a[P - k]);
        d[k] = T::Sub(a[k], a[P - k]);
      }
      V y0 = a[0];
      for (int k = 1; k <= h; ++k) y0 = T::Add(y0, s[k]);
      io.Store(dst + j, y0);
      for (int m = 1; m <= h; ++m) {
        V M = a[0], sumS = T::Splat(R(0));
        for (int k = 1; k <= h; ++k) {
          const int r = (k * m) % P;
          const R cr = r <= h ? cosT[r - 1] : cosT[P - r - 1];
          const R sr = r <= h ? sinT[r - 1] : -sinT[P - r - 1];
          M = T::Add(M, T::Times(s[k], T::Splat(cr)));
          sumS = T::Add(sumS, T::Times(d[k], T::Splat(sr)));
        }
        const V q = T::Rho(sumS, T::NegOdd());  // −i·sumS
        io.Store(dst + m * span + j, Inverse ? T::Sub(M, q) : T::Add(M, q));
        io.Store(dst + (P - m) * span + j, Inverse ? T::Add(M, q) : T::Sub(M, q));
      }
    }
  }
}

// OddStage of the radix and direction on `count` stages one after
// another, p·span elements apart; any other radix writes nothing.
template <class T, bool Pre, bool Post>
void OddStageScaled(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span,
                    int p, const float* cosT, const float* sinT, bool inverse, float pre, float post, int64_t count) {
  const int64_t n = p * span;
  // One stage (the usual call) without the loop around it, which would cost
  // a short stage its constants' registers.
  if (count == 1) {
#define QUANDRA_ODD1(P)                                                                             \
  case P:                                                                                           \
    if (inverse) return OddStage<T, P, true, Pre, Post>(dst, input, table, span, cosT, sinT, pre, post); \
    return OddStage<T, P, false, Pre, Post>(dst, input, table, span, cosT, sinT, pre, post);
    switch (p) {
      QUANDRA_ODD1(3)
      QUANDRA_ODD1(5)
      QUANDRA_ODD1(7)
      QUANDRA_ODD1(11)
      default: return;
    }
#undef QUANDRA_ODD1
  }
#define QUANDRA_ODD(P)                                                                                      \
  case P:                                                                                                   \
    if (inverse) {                                                                                          \
      for (int64_t k = 0; k < count; ++k) {                                                                 \
        OddStage<T, P, true, Pre, Post>(dst + k * n, input + k * n, table, span, cosT, sinT, pre, post);    \
      }                                                                                                     \
    } else {                                                                                                \
      for (int64_t k = 0; k < count; ++k) {                                                                 \
        OddStage<T, P, false, Pre, Post>(dst + k * n, input + k * n, table, span, cosT, sinT, pre, post);   \
      }                                                                                                     \
    }                                                                                                       \
    return;
  switch (p) {
    QUANDRA_ODD(3)
    QUANDRA_ODD(5)
    QUANDRA_ODD(7)
    QUANDRA_ODD(11)
    default: return;
  }
#undef QUANDRA_ODD
}

// Stage of the radix on `count` stages as above, Swapped reading swapped;
// any other radix writes nothing.
template <class T, bool Pre, bool Post, bool Swapped>
void TableStageScaled(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span,
                      int p, bool inverse, float pre, float post, int64_t count, const typename T::C* swapped) {
  const int64_t n = p * span;
#define QUANDRA_TABLE(P)                                                                                      \
  case P:                                                                                                     \
    for (int64_t k = 0; k < count; ++k) {                                                                     \
      Stage<T, P, Pre, Post, Swapped>(dst + k * n, input + k * n, table, span, inverse, pre, post, swapped);  \
    }                                                                                                         \
    return;
  switch (p) {
    QUANDRA_TABLE(3)
    QUANDRA_TABLE(5)
    QUANDRA_TABLE(7)
    QUANDRA_TABLE(11)
    default: return;
  }
#undef QUANDRA_TABLE
}

// The stage with the scalings asked for (a factor of 0 asks for none).
template <class T>
void OddStageOf(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span, int p,
                const float* cosT, const float* sinT, bool inverse, float pre, float post, int64_t count) {
  auto* run = pre != 0 ? (post != 0 ? OddStageScaled<T, true, true> : OddStageScaled<T, true, false>)
                       : (post != 0 ? OddStageScaled<T, false, true> : OddStageScaled<T, false, false>);
  run(dst, input, table, span, p, cosT, sinT, inverse, pre, post, count);
}
template <class T, bool Swapped>
void TableStageWith(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span, int p,
                    bool inverse, float pre, float post, int64_t count, const typename T::C* swapped) {
  auto* run = pre != 0 ? (post != 0 ? TableStageScaled<T, true, true, Swapped>
                                     : TableStageScaled<T, true, false, Swapped>)
                       : (post != 0 ? TableStageScaled<T, false, true, Swapped>
                                    : TableStageScaled<T, false, false, Swapped>);
  run(dst, input, table, span, p, inverse, pre, post, count, swapped);
}
// The same, reading swapped unless it is null.
template <class T>
void TableStageOf(typename T::C* dst, const typename T::C* input, const typename T::C* table, int64_t span, int p,
                  bool inverse, float pre, float post, int64_t count, const typename T::C* swapped) {
  if (swapped != nullptr) {
    return TableStageWith<T, true>(dst, input, table, span, p, inverse, pre, post, count, swapped);
  }
  TableStageWith<T, false>(dst, input, table, span, p, inverse, pre, post, count, nullptr);
}

}  // namespace
}  // namespace quandra::amd64
