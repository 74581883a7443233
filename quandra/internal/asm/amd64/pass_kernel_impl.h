// The pass-kernel algorithm, written once over a vector traits type.
//
// Include only from a vector source file (*_avx2.cc, *_avx512.cc): everything
// here has internal linkage, so each instruction-set level gets its own copy
// and nothing compiled with vector flags can be picked up by baseline code.
//
// A traits type T is the VectorLanes of its level (vector_lanes.h: the
// moves and sums, Times by a Splat real, the twiddle product Mul, Rho)
// with kRoot2, NegOddMask/NegEvenMask (the masks Rho takes for x times -i
// or +i), Gather (input p of kWidth consecutive first-stage butterflies) and
// StoreTransposed<R> (their R outputs each, contiguously per butterfly);
// optionally StoreTransposedRows<R> (the same to butterflies named by an
// owner table), which lets the first stage read by position
// (FirstStageByOwners), and DupImAt (DupIm of the twiddles at an address,
// read in a cheaper way), which the radix-4 stages then use.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "quandra/internal/asm/amd64/pass_kernels.h"
#include "quandra/internal/asm/amd64/pinned_arith.h"
#include "quandra/internal/asm/amd64/vector_lanes.h"

namespace quandra::amd64 {
namespace {

template <class T>
struct Radix4Butterfly {
  using V = typename T::V;
  [[gnu::always_inline]] static void Run(const V* a, V rho, V* y) {
    V t0 = T::Add(a[0], a[2]);
    V t1 = T::Sub(a[0], a[2]);
    V t2 = T::Add(a[1], a[3]);
    V t3 = T::Sub(a[1], a[3]);
    V r = T::Rho(t3, rho);
    y[0] = T::Add(t0, t2);
    y[1] = T::Add(t1, r);
    y[2] = T::Sub(t0, t2);
    y[3] = T::Sub(t1, r);
  }
};

// StoreTransposed and StoreTransposedRows for a traits type that stores
// lanes through StoreLanes<R>(work, y, at) (lane k's R outputs to work +
// R * at(k)): derive it from TransposedStoresByLanes<itself>.
template <class Traits>
struct TransposedStoresByLanes {
  template <int R, class C, class V>
  static void StoreTransposed(C* work, const V* y) {
    Traits::template StoreLanes<R>(work, y, [](int k) { return static_cast<size_t>(k); });
  }
  template <int R, class C, class V>
  static void StoreTransposedRows(C* work, const V* y, const int32_t* owner) {
    Traits::template StoreLanes<R>(work, y, [owner](int k) { return static_cast<size_t>(owner[k]); });
  }
};

// The level whose radix-8 stages take their inputs as the butterfly needs
// them (RunTaking, kRadix8TakesInputs below): single precision on 256-bit
// registers.
template <class T>
constexpr bool kRadix8TakesInputsAtLevel = sizeof(typename T::V) == 32 && sizeof(typename T::C) == 8;

// The order in which Radix8Butterfly::RunTaking takes its inputs: the even
// inputs' half first, the odd inputs' half first, or the odd inputs' pairs
// and then inputs 0 and 4 before the odd half is finished, inputs 2 and 6
// last.
enum class Radix8Order { kEvenFirst, kOddFirst, kOddPairsFirst };

template <class T>
struct Radix8Butterfly {
  using V = typename T::V;
  [[gnu::always_inline]] static void Run(const V* a, V rho, V root2, V* y) {
    V s0 = T::Add(a[0], a[4]), d0 = T::Sub(a[0], a[4]);
    V s2 = T::Add(a[2], a[6]), d2 = T::Sub(a[2], a[6]);
    V s1 = T::Add(a[1], a[5]), d1 = T::Sub(a[1], a[5]);
    V s3 = T::Add(a[3], a[7]), d3 = T::Sub(a[3], a[7]);
    V e0 = T::Add(s0, s2), e2 = T::Sub(s0, s2);
    V rd2 = T::Rho(d2, rho);
    V e1 = T::Add(d0, rd2), e3 = T::Sub(d0, rd2);
    V o0 = T::Add(s1, s3), o2 = T::Sub(s1, s3);
    V rd3 = T::Rho(d3, rho);
    V o1 = T::Add(d1, rd3), o3 = T::Sub(d1, rd3);
    V o1r = T::Times(T::Add(T::Rho(o1, rho), o1), root2);
    V o2r = T::Rho(o2, rho);
    V o3r = T::Times(T::Sub(T::Rho(o3, rho), o3), root2);
    y[0] = T::Add(e0, o0);
    y[4] = T::Sub(e0, o0);
    y[1] = T::Add(e1, o1r);
    y[5] = T::Sub(e1, o1r);
    y[2] = T::Add(e2, o2r);
    y[6] = T::Sub(e2, o2r);
    y[3] = T::Add(e3, o3r);
    y[7] = T::Sub(e3, o3r);
  }

  // The same butterfly with input k taken from in(k) where the sums first
  // need it, and one half of the butterfly finished before the other's last
  // inputs are taken: fewer values live at once, so a stage that forms its
  // inputs as twiddle products keeps every value in registers. Run keeps its
  // own copy of the last steps: written through Combine, it compiles at the
  // 512-bit level with some sums' operands the other way round, which
  // changes the NaN that survives where two meet. The sums that take
  // operands from two inputs' paths are pinned (SumOf) in the order Run
  // compiles them to, so the same NaN survives whatever order GCC would
  // choose for this form. The orders (Radix8Order) are the same operations,
  // scheduled otherwise.
  template <Radix8Order kOrder = Radix8Order::kEvenFirst, class In>
  [[gnu::always_inline]] static void RunTaking(In&& in, V rho, V root2, V* y) {
    V e[4], o[4];
    V p[8];  // inputs k and k + 4 joined: their sum at p[2k], difference at p[2k + 1]
    constexpr std::array<int, 6> steps = StepsOf(kOrder);
    [&]<size_t... i>(std::index_sequence<i...>) __attribute__((always_inline)) {
      (Step<steps[i]>(in, p, rho, e, o), ...);
    }(std::make_index_sequence<steps.size()>{});
    Combine(e[0], e[1], e[2], e[3], o[0], o[1], o[2], o[3], rho, root2, y);
  }

 private:
  // The steps of each order: k < 4 takes inputs k and k + 4 (Pair), 4 and 5
  // finish the even and the odd half.
  static constexpr std::array<int, 6> StepsOf(Radix8Order order) {
    switch (order) {
      case Radix8Order::kEvenFirst:
        return {0, 2, 4, 1, 3, 5};
      case Radix8Order::kOddFirst:
        return {1, 3, 5, 0, 2, 4};
      case Radix8Order::kOddPairsFirst:
        return {1, 3, 0, 5, 2, 4};
    }
    return {};
  }
  template <int step, class In>
  [[gnu::always_inline]] static void Step(In& in, V* p, V rho, V* e, V* o) {
    if constexpr (step < 4) {
      Pair<step>(in, p);
    } else {
      Finish<step - 4>(p, rho, step == 4 ? e : o);
    }
  }
  // first + second in one instruction, first's NaN the one that survives
  // where two meet; on the levels that do not take RunTaking, T::Add.
  [[gnu::always_inline]] static V SumOf(V first, V second) {
    if constexpr (kRadix8TakesInputsAtLevel<T>) {
      return AddFirst(first, second);
    } else {
      return T::Add(first, second);
    }
  }
  // Inputs k and k + 4 (k < 4) taken and joined. Input 0 enters its sum
  // second, after input 4's product; every other sum takes its operands as
  // written.
  template <int k, class In>
  [[gnu::always_inline]] static void Pair(In& in, V* p) {
    const V a = in(k), b = in(k + 4);
    p[2 * k] = k == 0 ? SumOf(b, a) : SumOf(a, b);
    p[2 * k + 1] = T::Sub(a, b);
  }
  // The 4-point butterfly of inputs first, first + 2, first + 4, first + 6
  // from their joined pairs.
  template <int first>
  [[gnu::always_inline]] static void Finish(const V* p, V rho, V* h) {
    const V s0 = p[2 * first], d0 = p[2 * first + 1], s2 = p[2 * first + 4], d2 = p[2 * first + 5];
    h[0] = SumOf(s0, s2);
    h[2] = T::Sub(s0, s2);
    const V rd2 = T::Rho(d2, rho);
    h[1] = SumOf(d0, rd2);
    h[3] = T::Sub(d0, rd2);
  }
  // The odd half rotated by the eighth roots of unity and joined to the even.
  [[gnu::always_inline]] static void Combine(V e0, V e1, V e2, V e3, V o0, V o1, V o2, V o3, V rho, V root2,
                                             V* y) {
    V o1r = T::Times(SumOf(o1, T::Rho(o1, rho)), root2);
    V o2r = T::Rho(o2, rho);
    V o3r = T::Times(T::Sub(T::Rho(o3, rho), o3), root2);
    y[0] = SumOf(e0, o0);
    y[4] = T::Sub(e0, o0);
    y[1] = SumOf(e1, o1r);
    y[5] = T::Sub(e1, o1r);
    y[2] = SumOf(e2, o2r);
    y[6] = T::Sub(e2, o2r);
    y[3] = SumOf(e3, o3r);
    y[7] = T::Sub(e3, o3r);
  }
};

// Whether the radix-8 stages of a pass take their inputs as the
// butterfly needs them (RunTaking), each factor read from the table where it
// is used: single precision on 256-bit registers, where it was measured
// faster. Double precision measured slower so; the 512-bit level keeps the
// form it was measured with (factors split once per j and held across the
// blocks). The 64- and 128-point plans do not run this pass, so those sizes
// keep the form they had.
template <class T, size_t kN>
constexpr bool kRadix8TakesInputs = kRadix8TakesInputsAtLevel<T> && kN != 64 && kN != 128;
// The order RunTaking takes at kN points, in the stages that run j by j
// over several blocks (kAcrossBlocks) or block by block. At 1024 the odd
// half first, where it was measured faster here and llvm-mca models both
// stages faster on Haswell, Skylake and Zen 1/2. At 512 the odd pairs first
// across the blocks: measured 1 % faster here, and modelled faster on Zen
// 1/2 and no slower on Haswell and Skylake. Elsewhere the odd half first
// models slower on Skylake, so the even half stays first.
template <size_t kN, bool kAcrossBlocks>
constexpr Radix8Order kRadix8OrderAt = kN == 1024                   ? Radix8Order::kOddFirst
                                       : kN == 512 && kAcrossBlocks ? Radix8Order::kOddPairsFirst
                                                                    : Radix8Order::kEvenFirst;

// Whether the radix-8 stage that runs j by j over several blocks is
// unrolled whole at kN points. At 256 points that stage is eight
// butterflies: as one straight block, the schedule starts a butterfly's
// loads and twiddle products while the previous one's sums finish, which
// the out-of-order window of CPUs that split 256-bit operations
// (first-generation Zen) does not reach across loop turns on its own.
template <size_t kN>
constexpr bool kRadix8UnrollAcrossBlocks = kN == 256;

template <class T, int R>
struct PassButterfly;
template <class T>
struct PassButterfly<T, 4> {
  [[gnu::always_inline]] static void Run(const typename T::V* a, typename T::V rho, typename T::V,
                                         typename T::V* y) {
    Radix4Butterfly<T>::Run(a, rho, y);
  }
};
template <class T>
struct PassButterfly<T, 8> {
  [[gnu::always_inline]] static void Run(const typename T::V* a, typename T::V rho, typename T::V root2,
                                         typename T::V* y) {
    Radix8Butterfly<T>::Run(a, rho, root2, y);
  }
};

// Two registers of T handled as one, each operation made on both: the
// butterflies of two independent values side by side, so that their
// dependency chains interleave. Each value's operations are T's, in the
// same order.
template <class T>
struct PairLanes {
  struct V {
    typename T::V a, b;
  };
  [[gnu::always_inline]] static V Both(typename T::V x) { return {x, x}; }
  [[gnu::always_inline]] static V Add(V x, V y) { return {T::Add(x.a, y.a), T::Add(x.b, y.b)}; }
  [[gnu::always_inline]] static V Sub(V x, V y) { return {T::Sub(x.a, y.a), T::Sub(x.b, y.b)}; }
  [[gnu::always_inline]] static V Times(V x, V y) { return {T::Times(x.a, y.a), T::Times(x.b, y.b)}; }
  [[gnu::always_inline]] static V Rho(V x, V mask) { return {T::Rho(x.a, mask.a), T::Rho(x.b, mask.b)}; }
};

// The twiddles of one vector, as the radix-4 products read them: whole,
// or, for traits with DupImAt, split into their duplicated parts as they
// are loaded. The same product either way.
template <class T>
struct Twiddles {
  using V = typename T::V;
  static constexpr bool kSplit = requires(const typename T::C* w) { T::DupImAt(w); };
  V w, w_re, w_im;

  [[gnu::always_inline]] static Twiddles At(const typename T::C* p) {
    Twiddles t;
    if constexpr (kSplit) {
      t.w_re = T::DupRe(T::Load(p));
      t.w_im = T::DupImAt(p);
    } else {
      t.w = T::Load(p);
    }
    return t;
  }
  // x times these twiddles.
  [[gnu::always_inline]] V Times(V x) const {
    if constexpr (kSplit) {
      return T::MulParts(x, w_re, w_im);
    } else {
      return T::Mul(x, w);
    }
  }
};

// Radix-2 combine over halves: work[k] +- work[k + n/2] * u[k].
template <class T>
[[gnu::always_inline]] inline void FinishHalves(typename T::C* work, const typename T::C* u, size_t n) {
  using V = typename T::V;
  const size_t half = n / 2;
  for (size_t k = 0; k < half; k += T::kWidth) {
    V a = T::Load(work + k);
    V t = T::Mul(T::Load(work + k + half), T::Load(u + k));
    T::Store(work + k, T::Add(a, t));
    T::Store(work + k + half, T::Sub(a, t));
  }
}

// Radix-4 combine over quarters with three twiddle blocks of n/4, two
// vectors of k side by side where there are two.
template <class T>
[[gnu::always_inline]] inline void FinishQuarters(typename T::C* work, const typename T::C* u, size_t n,
                                                  typename T::V rho) {
  using V = typename T::V;
  using P = PairLanes<T>;
  const size_t q = n / 4;
  if (q % (2 * T::kWidth) != 0) {
    for (size_t k = 0; k < q; k += T::kWidth) {
      V x[4], y[4];
      x[0] = T::Load(work + k);
      for (int d = 1; d < 4; ++d) x[d] = T::Mul(T::Load(work + k + d * q), T::Load(u + (d - 1) * q + k));
      Radix4Butterfly<T>::Run(x, rho, y);
      for (int p = 0; p < 4; ++p) T::Store(work + k + p * q, y[p]);
    }
    return;
  }
  for (size_t k = 0; k < q; k += 2 * T::kWidth) {
    const size_t k2 = k + T::kWidth;
    typename P::V x[4], y[4];
    x[0] = {T::Load(work + k), T::Load(work + k2)};
    for (int d = 1; d < 4; ++d) {
      x[d] = {T::Mul(T::Load(work + k + d * q), T::Load(u + (d - 1) * q + k)),
              T::Mul(T::Load(work + k2 + d * q), T::Load(u + (d - 1) * q + k2))};
    }
    Radix4Butterfly<P>::Run(x, P::Both(rho), y);
    for (int p = 0; p < 4; ++p) {
      T::Store(work + k + p * q, y[p].a);
      T::Store(work + k2 + p * q, y[p].b);
    }
  }
}

// The first stage by input position rather than by butterfly, for traits
// that can store rows to scattered butterflies (StoreTransposedRows): the
// butterflies whose input 0 lies at src[g .. g + kWidth) read their inputs
// with plain vector loads, then each one's outputs go to its place. The same
// butterflies on the same inputs as the gathering form. `owner` is the
// inverse of the group table (InvertPassGroups); false when the traits
// cannot store rows, so the caller gathers.
template <class T, int R>
constexpr bool kStoresRows = requires(typename T::C* work, const typename T::V* y, const int32_t* owner) {
  T::template StoreTransposedRows<R>(work, y, owner);
};

// A vector read once into a register. A value that feeds two operations
// (as each butterfly input feeds a sum and a difference) is otherwise read
// once per operation, its load folded into each; CPUs that split 256-bit
// loads in two (first-generation Zen) then run out of load slots.
template <class T>
[[gnu::always_inline]] inline typename T::V LoadOnce(const typename T::C* p) {
  typename T::V v = T::Load(p);
  asm("" : "+x"(v));
  return v;
}

template <class T, int R, class Stage>
bool FirstStageByOwners(const typename T::C* in, typename T::C* work, const int32_t* owner, size_t stride,
                        Stage& stage) {
  using V = typename T::V;
  if constexpr (!kStoresRows<T, R>) {
    return false;
  } else {
    if (stride % T::kWidth != 0) return false;
    for (size_t g = 0; g < stride; g += T::kWidth) {
      // Radix 8 reads each input once; radix 4 measured no better so.
      stage(
          [&](size_t offset) {
            if constexpr (R == 8) return LoadOnce<T>(in + g + offset);
            else return T::Load(in + g + offset);
          },
          [&](const V* y, size_t) { T::template StoreTransposedRows<R>(work, y, owner + g); }, g);
    }
    return true;
  }
}

// The owner table of a call that brings none, on the stack for the sizes
// where that is small; nullptr (gather) past them, for a group table that is
// not a permutation, or for traits that cannot store rows.
inline constexpr size_t kMaxOwnedGroups = 512;

struct StackOwners {
  int32_t owner[kMaxOwnedGroups];
  template <class T, int R>
  const int32_t* Build(const int32_t* groups, size_t stride) {
    if (!kStoresRows<T, R> || stride > kMaxOwnedGroups || !InvertPassGroups(groups, stride, owner)) return nullptr;
    return owner;
  }
};

// Between two passes over the work array: the next pass reads its inputs
// from the array. Without this the compiler may carry a whole pass's outputs
// over in registers, spill most of them to the stack beside the stores it
// makes anyway, and read the spills back: two stores and a load where one
// store and a load do.
[[gnu::always_inline]] inline void PassBoundary() { asm volatile("" ::: "memory"); }

// The largest work array (bytes) on which a radix-4 or radix-8 stage runs
// j by j over all blocks.
inline constexpr size_t kFactorsAcrossBlocksBytes = 16384;

struct PassOptions {
  size_t min_n;
  bool fuse_span4;  // whether the span-4 radix-4 stage may carry the fused finish
};

// The limit of a radix-R pass over n points (pass_kernels.h), for sizes
// known when the kernel is compiled.
constexpr size_t PassLimitOf(int radix, size_t n) {
  const int k = __builtin_ctzll(n);
  if (radix == 4) return k % 2 == 0 ? n : n / 2;
  return k % 3 == 0 ? n : k % 3 == 1 ? n / 2 : n / 4;
}

// f(span) for the spans m = R, R^2, ... while R m <= lim, each span a
// compile-time constant.
template <int R, size_t lim, size_t m = R, class F>
[[gnu::always_inline]] inline void ForEachSpan(F&& f) {
  if constexpr (R * m <= lim) {
    f(std::integral_constant<size_t, m>{});
    ForEachSpan<R, lim, m * R>(f);
  }
}

// The pass on arguments already checked (PassAccepts) for n; `owner` the
// inverse of `groups` or nullptr to gather. A nonzero kN is n (and fixes
// the limit) at compile time, so the loops and offsets are constants.
template <class T, int R, size_t kN = 0>
void RunCheckedPass(typename T::C* dst, const typename T::C* src, const typename T::C* twiddle,
                    typename T::C* scratch, size_t n_arg, const int32_t* groups, const int32_t* owner,
                    size_t lim_arg, bool inverse, bool fused, typename T::Real scale, PassOptions options) {
  const size_t n = kN != 0 ? kN : n_arg;
  const size_t lim = kN != 0 ? PassLimitOf(R, kN) : lim_arg;
  using C = typename T::C;
  using V = typename T::V;
  const V rho = inverse ? T::NegEvenMask() : T::NegOddMask();
  const bool scaled = scale != typename T::Real(1);
  const V scale_v = T::Splat(scale);
  const V root2 = T::Splat(T::kRoot2);
  const bool in_place = static_cast<const void*>(dst) == static_cast<const void*>(src);
  C* work = in_place ? scratch : dst;
  const C* in = src;
  const C* tw = twiddle;

  // Stage 1: read by position where the traits can, else gather through the
  // group table; butterfly, scale, store each butterfly's outputs
  // contiguously.
  const size_t stride = n / R;
  // The loop in two forms, with and without the scaling, so that the test
  // is made once rather than per butterfly.
  auto runFirstStage = [&](auto scaledTag) __attribute__((always_inline)) {
    auto firstStage = [&](auto load, auto store, size_t b) __attribute__((always_inline)) {
      V a[R], y[R];
      for (int p = 0; p < R; ++p) a[p] = load(static_cast<size_t>(p) * stride);
      PassButterfly<T, R>::Run(a, rho, root2, y);
      // x * 1 is x in every bit, so the unscaled (forward) pass skips it.
      if constexpr (decltype(scaledTag)::value) {
        for (int q = 0; q < R; ++q) y[q] = T::Times(y[q], scale_v);
      }
      store(y, b);
    };
    if (owner == nullptr || !FirstStageByOwners<T, R>(in, work, owner, stride, firstStage)) {
      for (size_t b = 0; b < stride; b += T::kWidth) {
        firstStage([&](size_t offset) { return T::Gather(in, groups + b, offset); },
                   [&](const V* y, size_t at) { T::template StoreTransposed<R>(work + R * at, y); }, b);
      }
    }
  };
  if (scaled) {
    runFirstStage(std::true_type{});
  } else {
    runFirstStage(std::false_type{});
  }
  PassBoundary();

  size_t cursor = 0;
  bool finished = false;
  // One radix-R stage of span m (a constant where n is one); true when it
  // carried the fused finish, which ends the stages.
  auto runStage = [&](auto span) __attribute__((always_inline)) -> bool {
    const size_t m = span;
    const bool fuse = R == 4 && fused && lim < n && 16 * m > lim && (m > 4 || options.fuse_span4);
    if (fuse) {
      // Last radix-4 stage on both halves, with the radix-2 finish in the same pass.
      const C* u = tw + cursor + 3 * m;
      const size_t half = n / 2;
      using P = PairLanes<T>;
      for (size_t j = 0; j < m; j += T::kWidth) {
        // Both halves' butterflies side by side (a: first half, b: second).
        typename P::V x[4], y[4];
        x[0] = {T::Load(work + j), T::Load(work + half + j)};
        for (int r = 1; r < 4; ++r) {
          const Twiddles<T> w = Twiddles<T>::At(tw + cursor + (r - 1) * m + j);
          x[r] = {w.Times(T::Load(work + j + r * m)), w.Times(T::Load(work + half + j + r * m))};
        }
        Radix4Butterfly<P>::Run(x, P::Both(rho), y);
        for (int q = 0; q < 4; ++q) {
          V t = Twiddles<T>::At(u + j + q * m).Times(y[q].b);
          T::Store(work + j + q * m, T::Add(y[q].a, t));
          T::Store(work + half + j + q * m, T::Sub(y[q].a, t));
        }
      }
      return true;
    }
    // Input r of the butterfly at block s, column j, as RunTaking takes it:
    // the twiddle product with its factor read from the table.
    auto stageInput = [&](size_t s, size_t j) __attribute__((always_inline)) {
      return [&, s, j](int r) __attribute__((always_inline)) {
        if (r == 0) return T::Load(work + s + j);
        return T::Mul(T::Load(work + s + j + r * m), T::Load(tw + cursor + (r - 1) * m + j));
      };
    };
    // Radix 4 on a work array well inside the first-level cache: each j's
    // three factors taken once for every block, kept in registers across
    // the blocks (the same butterflies in another order). On larger arrays
    // that order would bring each cache line in once per j it holds.
    if (R == 4 && n * sizeof(C) <= kFactorsAcrossBlocksBytes) {
      for (size_t j = 0; j < m; j += T::kWidth) {
        Twiddles<T> w[3];
        for (int r = 1; r < 4; ++r) w[r - 1] = Twiddles<T>::At(tw + cursor + (r - 1) * m + j);
        for (size_t s = 0; s < n; s += 4 * m) {
          V x[4], y[4];
          x[0] = T::Load(work + s + j);
          for (int r = 1; r < 4; ++r) x[r] = w[r - 1].Times(T::Load(work + s + j + r * m));
          Radix4Butterfly<T>::Run(x, rho, y);
          for (int q = 0; q < 4; ++q) T::Store(work + s + j + q * m, y[q]);
        }
      }
    } else if (R == 8 && kRadix8TakesInputs<T, kN> && n > R * m && n * sizeof(C) <= kFactorsAcrossBlocksBytes) {
      // Radix 8 on several blocks well inside the first-level cache: j by j
      // over all blocks.
      auto butterfly = [&](size_t s, size_t j) __attribute__((always_inline)) {
        V y[R];
        Radix8Butterfly<T>::template RunTaking<kRadix8OrderAt<kN, true>>(stageInput(s, j), rho, root2, y);
        for (int q = 0; q < R; ++q) T::Store(work + s + j + q * m, y[q]);
      };
      if constexpr (kRadix8UnrollAcrossBlocks<kN>) {
#pragma GCC unroll 8
        for (size_t j = 0; j < m; j += T::kWidth) {
#pragma GCC unroll 8
          for (size_t s = 0; s < n; s += R * m) butterfly(s, j);
        }
      } else {
        for (size_t j = 0; j < m; j += T::kWidth) {
          for (size_t s = 0; s < n; s += R * m) butterfly(s, j);
        }
      }
    } else if (R == 8 && n > R * m && n * sizeof(C) <= kFactorsAcrossBlocksBytes) {
      // Radix 8 on several blocks well inside the first-level cache: each
      // j's seven factors split into their duplicated parts once for every
      // block (the same products in another order).
      for (size_t j = 0; j < m; j += T::kWidth) {
        V w_re[R - 1], w_im[R - 1];
        for (int r = 1; r < R; ++r) {
          const V w = T::Load(tw + cursor + (r - 1) * m + j);
          w_re[r - 1] = T::DupRe(w);
          w_im[r - 1] = T::DupIm(w);
        }
        for (size_t s = 0; s < n; s += R * m) {
          V x[R], y[R];
          x[0] = T::Load(work + s + j);
          for (int r = 1; r < R; ++r) x[r] = T::MulParts(T::Load(work + s + j + r * m), w_re[r - 1], w_im[r - 1]);
          PassButterfly<T, R>::Run(x, rho, root2, y);
          for (int q = 0; q < R; ++q) T::Store(work + s + j + q * m, y[q]);
        }
      }
    } else {
      for (size_t s = 0; s < n; s += R * m) {
        for (size_t j = 0; j < m; j += T::kWidth) {
          V x[R], y[R];
          if constexpr (R == 8 && kRadix8TakesInputs<T, kN>) {
            Radix8Butterfly<T>::template RunTaking<kRadix8OrderAt<kN, false>>(stageInput(s, j), rho, root2, y);
          } else {
            x[0] = T::Load(work + s + j);
            for (int r = 1; r < R; ++r) {
              const C* w = tw + cursor + (r - 1) * m + j;
              if constexpr (R == 4) {
                x[r] = Twiddles<T>::At(w).Times(T::Load(work + s + j + r * m));
              } else {
                x[r] = T::Mul(T::Load(work + s + j + r * m), T::Load(w));
              }
            }
            PassButterfly<T, R>::Run(x, rho, root2, y);
          }
          for (int q = 0; q < R; ++q) T::Store(work + s + j + q * m, y[q]);
        }
      }
    }
    cursor += (R - 1) * m;
    PassBoundary();
    return false;
  };
  if constexpr (kN != 0) {
    ForEachSpan<R, PassLimitOf(R, kN)>([&](auto span) __attribute__((always_inline)) {
      if (!finished) finished = runStage(span);
    });
  } else {
    for (size_t m = R; R * m <= lim && !finished; m *= R) finished = runStage(m);
  }

  if (!finished && lim < n) {
    if (R == 4 || 2 * lim == n) {
      FinishHalves<T>(work, tw + cursor, n);
    } else {
      FinishQuarters<T>(work, tw + cursor, n, rho);
    }
  }
  if (in_place) std::memcpy(static_cast<void*>(dst), work, n * sizeof(C));
}

// The length from which a level may build its kernels' transforms in a
// file of their own (QUANDRA_PASS_KERNELS_SMALL and _LARGE below), for
// code-generation flags that suit the smaller transforms but not these.
inline constexpr size_t kLargePassFrom = 4096;

// The lengths a file's RunCheckedPassSized builds: every one, those below
// kLargePassFrom, or those from it on.
enum class PassSizes { kAll, kSmall, kLarge };

constexpr bool BuildsPassSize(PassSizes sizes, size_t n) {
  return sizes == PassSizes::kAll || (sizes == PassSizes::kSmall) == (n < kLargePassFrom);
}

// The entry of the file that builds the large transforms, called with
// RunCheckedPassSized's arguments but the options, which it knows.
template <class T>
using LargePassEntry = void (*)(typename T::C*, const typename T::C*, const typename T::C*, typename T::C*, size_t,
                                const int32_t*, const int32_t*, size_t, bool, bool, typename T::Real);

// RunCheckedPass with n fixed at compile time for the lengths most plans
// of these kernels run (64 to 4096 points), at run time otherwise; a kSmall
// file hands n from kLargePassFrom on to kLarge.
template <class T, int R, PassSizes kSizes = PassSizes::kAll, LargePassEntry<T> kLarge = nullptr>
void RunCheckedPassSized(typename T::C* dst, const typename T::C* src, const typename T::C* twiddle,
                         typename T::C* scratch, size_t n, const int32_t* groups, const int32_t* owner, size_t lim,
                         bool inverse, bool fused, typename T::Real scale, PassOptions options) {
  if constexpr (kSizes == PassSizes::kSmall) {
    if (n >= kLargePassFrom) return kLarge(dst, src, twiddle, scratch, n, groups, owner, lim, inverse, fused, scale);
  }
  switch (n) {
#define QUANDRA_PASS_SIZE(N)                                                                                    \
  case N:                                                                                                       \
    if constexpr (BuildsPassSize(kSizes, N)) {                                                                  \
      return RunCheckedPass<T, R, N>(dst, src, twiddle, scratch, n, groups, owner, lim, inverse, fused, scale, \
                                     options);                                                                  \
    }                                                                                                           \
    break;
    QUANDRA_PASS_SIZE(64)
    QUANDRA_PASS_SIZE(128)
    QUANDRA_PASS_SIZE(256)
    QUANDRA_PASS_SIZE(512)
    QUANDRA_PASS_SIZE(1024)
    QUANDRA_PASS_SIZE(2048)
    QUANDRA_PASS_SIZE(4096)
#undef QUANDRA_PASS_SIZE
    default:
      break;
  }
  return RunCheckedPass<T, R>(dst, src, twiddle, scratch, n, groups, owner, lim, inverse, fused, scale, options);
}

// The AVX2 kernels' options: fuse4 says whether the radix-4 kernel's span-4
// stage may carry the fused finish.
constexpr PassOptions AVX2PassOptions(int radix, bool fuse4) {
  return radix == 4 ? PassOptions{.min_n = kRadix4AVX2Min, .fuse_span4 = fuse4}
                    : PassOptions{.min_n = kRadix8AVX2Min, .fuse_span4 = false};
}

template <class T, int R>
bool RunPass(std::span<typename T::C> dst, std::span<const typename T::C> src,
             std::span<const typename T::C> twiddle, std::span<typename T::C> scratch,
             std::span<const int32_t> groups, int64_t limit, bool inverse, bool fused,
             typename T::Real scale, PassOptions options) {
  const size_t n = src.size();
  if (!PassAccepts(R, options.min_n, n, dst.size(), twiddle.size(), scratch.size(), groups.size(), limit)) {
    return false;
  }
  StackOwners owners;
  RunCheckedPass<T, R>(dst.data(), src.data(), twiddle.data(), scratch.data(), n, groups.data(),
                       owners.Build<T, R>(groups.data(), n / R), static_cast<size_t>(limit), inverse, fused, scale,
                       options);
  return true;
}

}  // namespace
}  // namespace quandra::amd64

// A 256-bit level's definitions of Radix4<Elem>Asm and Radix8<Elem>Asm
// (pass_kernels.h) over its traits type, and of their checked entries;
// fuse4 says whether the radix-4 kernel's span-4 stage may carry the fused
// finish. QUANDRA_PASS_KERNELS builds every length in one file. A level
// whose large transforms want other code-generation flags builds them in a
// second file: QUANDRA_PASS_KERNELS_SMALL defines the entries and builds the
// lengths below kLargePassFrom, and hands the others to the entries
// QUANDRA_PASS_KERNELS_LARGE defines in the second file.
#define QUANDRA_PASS_KERNELS(Elem, Traits, fuse4) \
  QUANDRA_PASS_ASM_ENTRIES(Elem, Traits, fuse4)   \
  QUANDRA_PASS_CHECKED_ENTRIES(Elem, Traits, fuse4, PassSizes::kAll, nullptr, nullptr)

#define QUANDRA_PASS_KERNELS_SMALL(Elem, Traits, fuse4)                    \
  QUANDRA_PASS_LARGE_ENTRY(4, Elem, Traits);                               \
  QUANDRA_PASS_LARGE_ENTRY(8, Elem, Traits);                               \
  QUANDRA_PASS_ASM_ENTRIES(Elem, Traits, fuse4)                            \
  QUANDRA_PASS_CHECKED_ENTRIES(Elem, Traits, fuse4, PassSizes::kSmall, Radix4##Elem##Large, Radix8##Elem##Large)

#define QUANDRA_PASS_KERNELS_LARGE(Elem, Traits, fuse4)                                                      \
  QUANDRA_PASS_LARGE_ENTRY(4, Elem, Traits) {                                                                \
    RunCheckedPassSized<Traits, 4, PassSizes::kLarge>(dst, src, twiddle, scratch, n, groups, owner, lim, inverse, \
                                                      fused, scale, AVX2PassOptions(4, fuse4));             \
  }                                                                                                           \
  QUANDRA_PASS_LARGE_ENTRY(8, Elem, Traits) {                                                                \
    RunCheckedPassSized<Traits, 8, PassSizes::kLarge>(dst, src, twiddle, scratch, n, groups, owner, lim, inverse, \
                                                      fused, scale, AVX2PassOptions(8, fuse4));             \
  }

// The radix-R entry of the file that builds the large transforms
// (LargePassEntry).
#define QUANDRA_PASS_LARGE_ENTRY(R, Elem, Traits)                                                               \
  void Radix##R##Elem##Large(Elem* dst, const Elem* src, const Elem* twiddle, Elem* scratch, size_t n,           \
                             const int32_t* groups, const int32_t* owner, size_t lim, bool inverse, bool fused, \
                             Traits::Real scale)

#define QUANDRA_PASS_ASM_ENTRIES(Elem, Traits, fuse4)                                                          \
  bool Radix4##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,       \
                         std::span<Elem> scratch, std::span<const int32_t> groups, int64_t limit, bool inverse, \
                         bool fused, Traits::Real scale) {                                                    \
    return RunPass<Traits, 4>(dst, src, twiddle, scratch, groups, limit, inverse, fused, scale,               \
                              AVX2PassOptions(4, fuse4));                                                     \
  }                                                                                                           \
  bool Radix8##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src, std::span<const Elem> twiddle,       \
                         std::span<Elem> scratch, std::span<const int32_t> groups, int64_t limit, bool inverse, \
                         Traits::Real scale) {                                                                \
    return RunPass<Traits, 8>(dst, src, twiddle, scratch, groups, limit, inverse, false, scale,               \
                              AVX2PassOptions(8, fuse4));                                                     \
  }

#define QUANDRA_PASS_CHECKED_ENTRIES(Elem, Traits, fuse4, sizes, large4, large8)                                \
  void Radix4##Elem##Checked(Elem* dst, const Elem* src, const Elem* twiddle, Elem* scratch, size_t n,        \
                             const int32_t* groups, const int32_t* owner, int64_t limit, bool inverse,         \
                             bool fused, Traits::Real scale) {                                                \
    RunCheckedPassSized<Traits, 4, sizes, large4>(dst, src, twiddle, scratch, n, groups, owner,               \
                                                  static_cast<size_t>(limit), inverse, fused, scale,          \
                                                  AVX2PassOptions(4, fuse4));                                 \
  }                                                                                                           \
  void Radix8##Elem##Checked(Elem* dst, const Elem* src, const Elem* twiddle, Elem* scratch, size_t n,        \
                             const int32_t* groups, const int32_t* owner, int64_t limit, bool inverse,         \
                             Traits::Real scale) {                                                            \
    RunCheckedPassSized<Traits, 8, sizes, large8>(dst, src, twiddle, scratch, n, groups, owner,               \
                                                  static_cast<size_t>(limit), inverse, false, scale,          \
                                                  AVX2PassOptions(8, fuse4));                                 \
  }
