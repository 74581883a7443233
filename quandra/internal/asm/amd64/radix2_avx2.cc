// Radix-2 codelets of the AVX2 level (fused products, except the
// single-precision 128-point pair). Single precision holds four elements
// per 256-bit vector: adjacent ones from 8 to 16 and from 256 points on,
// the stages of span 2 and 4 done inside each vector; at 32 and 64 points
// positions n/4 apart, so that all stages but the last two pair whole
// vectors. The 128-point pair and double precision hold one element per
// 128-bit vector.
#include "quandra/internal/asm/amd64/pinned_arith.h"
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_impl.h"

#include <utility>

namespace quandra::amd64 {
namespace {

using namespace radix2_members;

// Four single-precision elements per vector: a[4v .. 4v + 3] in vector v,
// except in QuarterSpread (32 and 64 points).
template <size_t N, Radix2Plan plan, bool kInverse>
struct Radix2Wide {
  using C = Complex64;
  using T = __m256;
  static_assert(plan.product == Factor::kFused && plan.later == Stage::kGeneric);
  static constexpr Stage kStage2 = kInverse ? plan.stage2_inverse : plan.stage2;
  static_assert(kStage2 != Stage::kSpecialised);

  [[gnu::always_inline]] static inline __m128 Pair(const C* a, const C* b) {
    const __m128 lo = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(a)));
    return _mm_loadh_pi(lo, reinterpret_cast<const __m64*>(b));
  }
  // Four elements from 64-bit loads.
  [[gnu::always_inline]] static inline T Gather(const C* a, const C* b, const C* c, const C* d) {
    return _mm256_set_m128(Pair(c, d), Pair(a, b));
  }
  [[gnu::always_inline]] static inline T Load(const C* p) { return _mm256_loadu_ps(&p->re); }
  [[gnu::always_inline]] static inline void Store(C* p, T x) { _mm256_storeu_ps(&p->re, x); }
  [[gnu::always_inline]] static inline T Mul(T x, T w) {
    const T t = _mm256_mul_ps(_mm256_permute_ps(x, 0xB1), _mm256_movehdup_ps(w));
    if constexpr (kInverse) return _mm256_fmsubadd_ps(x, _mm256_moveldup_ps(w), t);
    return _mm256_fmaddsub_ps(x, _mm256_moveldup_ps(w), t);
  }
  // The factors of butterflies k .. k + 3 of a stage whose entries are s apart.
  [[gnu::always_inline]] static inline T Factors(const C* tw, size_t k, size_t s) {
    if (s == 1) return Load(tw + k);
    return Gather(tw + k * s, tw + (k + 1) * s, tw + (k + 2) * s, tw + (k + 3) * s);
  }
  [[gnu::always_inline]] static inline void Butterfly(T& u, T& v, T w) {
    const T t = Mul(v, w);
    const T a = u;
    u = _mm256_add_ps(a, t);
    v = _mm256_sub_ps(a, t);
  }
  // x times w, two elements at a time: w's real and imaginary parts
  // already duplicated over each element (wr, wi).
  [[gnu::always_inline]] static inline __m128 Mul(__m128 x, __m128 wr, __m128 wi) {
    const __m128 t = _mm_mul_ps(_mm_permute_ps(x, 0xB1), wi);
    if constexpr (kInverse) return _mm_fmsubadd_ps(x, wr, t);
    return _mm_fmaddsub_ps(x, wr, t);
  }
  // The factors (twiddle[0], twiddle[N/4]) of the stage of span 4, split
  // into their duplicated real and imaginary parts.
  struct Span4Factors {
    __m128 re, im;
    [[gnu::always_inline]] explicit Span4Factors(const C* tw) {
      const __m128 w = Pair(tw, tw + N / 4);
      re = _mm_moveldup_ps(w);
      im = _mm_movehdup_ps(w);
    }
  };
  // The stages of span 2 and 4 on the four elements e0 .. e3 of vector v
  // (e0, e1 into the lower half, e2, e3 into the upper): (e0 + e1 + t0,
  // e0 - e1 + t1, e0 + e1 - t0, e0 - e1 - t1) with (t0, t1) = (e2 + e3,
  // e2 - e3) times (twiddle[0], twiddle[N/4]), e2 + e3 taken as it is when
  // the stage skips the factor 1. The even and the odd elements are loaded
  // into separate 128-bit vectors, so that span 2 is one sum and one
  // difference and span 4 works on whole halves: no shuffle within the
  // element pairs and none across the lanes, which CPUs that split 256-bit
  // operations (AMD's first AVX2 generation) run slowly.
  [[gnu::always_inline]] static inline T First(const C* src, const int64_t* perm, size_t v, const Span4Factors& w) {
    const __m128 even = Pair(src + perm[4 * v], src + perm[4 * v + 2]);
    const __m128 odd = Pair(src + perm[4 * v + 1], src + perm[4 * v + 3]);
    const __m128 sum = _mm_add_ps(even, odd), diff = _mm_sub_ps(even, odd);
    const __m128 lo = _mm_movelh_ps(sum, diff), hi = _mm_movehl_ps(diff, sum);
    __m128 t = Mul(hi, w.re, w.im);
    if constexpr (kStage2 == Stage::kSkipFirst) t = _mm_blend_ps(t, hi, 0x3);
    return _mm256_set_m128(_mm_sub_ps(lo, t), _mm_add_ps(lo, t));
  }

  // The stage of span m on the N/4 held vectors.
  template <size_t m>
  [[gnu::always_inline]] static inline void SpanStage(T* q, const C* tw) {
    constexpr size_t half = m / 8;  // vectors
#pragma GCC unroll 4
    for (size_t b = 0; b < N / 4; b += 2 * half) {
#pragma GCC unroll 4
      for (size_t k = 0; k < half; ++k) Butterfly(q[b + k], q[b + k + half], Factors(tw, 4 * k, N / m));
    }
  }
  template <size_t... spans>
  [[gnu::always_inline]] static inline void Stages(T* q, const C* tw, std::index_sequence<spans...>) {
    (SpanStage<(size_t{8} << spans)>(q, tw), ...);
  }

  // 8 and 16 points: every stage on the N/4 vectors; straight into dst.
  [[gnu::always_inline]] static inline void Held(C* dst, const C* src, const C* tw) {
    static constexpr auto order = BitReversal<N>();
    const Span4Factors w4(tw);
    T q[N / 4];
#pragma GCC unroll 4
    for (size_t v = 0; v < N / 4; ++v) q[v] = First(src, order.data(), v, w4);
    Stages(q, tw, std::make_index_sequence<Log2(N) - 2>{});
    const T s = _mm256_set1_ps(1.0f / static_cast<float>(N));
#pragma GCC unroll 4
    for (size_t v = 0; v < N / 4; ++v) Store(dst + 4 * v, kInverse ? _mm256_mul_ps(q[v], s) : q[v]);
  }

  // The stages of span 8, 16 and 32 on the eight vectors of one 32-element
  // block, held in registers between the stages; w holds each stage's
  // factor vectors (1, 2 and 4 of them).
  [[gnu::always_inline]] static inline void BlockStages(T* q, const T* w) {
#pragma GCC unroll 4
    for (size_t b = 0; b < 8; b += 2) Butterfly(q[b], q[b + 1], w[0]);
#pragma GCC unroll 4
    for (size_t b = 0; b < 8; b += 4) {
#pragma GCC unroll 2
      for (size_t k = 0; k < 2; ++k) Butterfly(q[b + k], q[b + k + 2], w[1 + k]);
    }
#pragma GCC unroll 4
    for (size_t k = 0; k < 4; ++k) Butterfly(q[k], q[k + 4], w[3 + k]);
  }

  // The factor vectors of the spans 8, 16 and 32 (1, 2 and 4 of them),
  // assembled once for all blocks.
  struct BlockFactors {
    T w[7];
    [[gnu::always_inline]] explicit BlockFactors(const C* tw) {
      w[0] = Factors(tw, 0, N / 8);
#pragma GCC unroll 2
      for (size_t j = 0; j < 2; ++j) w[1 + j] = Factors(tw, 4 * j, N / 16);
#pragma GCC unroll 4
      for (size_t j = 0; j < 4; ++j) w[3 + j] = Factors(tw, 4 * j, N / 32);
    }
  };
  // The 32-element block at b through its stages of span 2 to 32 in
  // registers: the same butterflies on the same values as stage after
  // stage over the array.
  [[gnu::always_inline]] static inline void Block(T* q, const C* src, const int64_t* perm, size_t b,
                                                  const Span4Factors& w4, const BlockFactors& early) {
#pragma GCC unroll 8
    for (size_t v = 0; v < 8; ++v) q[v] = First(src, perm, b / 4 + v, w4);
    BlockStages(q, early.w);
  }

  [[gnu::always_inline]] static inline void Staged(C* dst, const C* src, const C* tw, C* scratch, const int64_t* perm) {
    static_assert(N >= 128);
    const Span4Factors w4(tw);
    const BlockFactors early(tw);
    C* const work = dst == src ? scratch : dst;
    T q[8];
#pragma GCC unroll 2
    for (size_t b = 0; b < N; b += 32) {
      Block(q, src, perm, b, w4, early);
#pragma GCC unroll 8
      for (size_t v = 0; v < 8; ++v) Store(work + b + 4 * v, q[v]);
    }
    // Each factor vector assembled once for all blocks of the stage.
    for (size_t m = 64; m <= N; m *= 2) {
      const size_t h = m / 2, s = N / m;
      for (size_t k = 0; k < h; k += 4) {
        const T w = Factors(tw, k, s);
        for (size_t b = 0; b < N; b += m) {
          T u = Load(work + b + k), v = Load(work + b + k + h);
          Butterfly(u, v, w);
          Store(work + b + k, u);
          Store(work + b + k + h, v);
        }
      }
    }
    if constexpr (kInverse) {
      Avx2Single::ScaleCopy(dst, work, N, 1.0f / static_cast<float>(N));
    } else if (work != dst) {
      Avx2Single::Copy(dst, work, N);
    }
  }

  // 32 and 64 points, every input held before the first store. Vector v
  // holds the positions v, v + N/2, v + N/4 and v + 3N/4, which are the
  // four adjacent source elements from 4r on (r the bit reversal of v in
  // log2(N/4) bits), so each vector is one load and no stage before the
  // last two shuffles. The
  // stages of span 2 to N/4 pair whole vectors under one factor; the stage
  // of span N/2 pairs each vector's halves; the last stage, after four
  // vectors' halves are exchanged into order, pairs whole vectors again.
  // The same butterflies on the same values as stage after stage.
  static constexpr size_t kVectors = N / 4;

  // x times the factor w, broadcast to every element.
  [[gnu::always_inline]] static inline T MulBroadcast(T x, const C* w) {
    const T t = _mm256_mul_ps(_mm256_permute_ps(x, 0xB1), _mm256_broadcast_ss(&w->im));
    if constexpr (kInverse) return _mm256_fmsubadd_ps(x, _mm256_broadcast_ss(&w->re), t);
    return _mm256_fmaddsub_ps(x, _mm256_broadcast_ss(&w->re), t);
  }
  // u, v = u + t, u - t with t = v times the factor w (entry e), broadcast;
  // t = v itself in the stage of span 2 and where the span-4 stage skips
  // the factor 1.
  template <size_t m>
  [[gnu::always_inline]] static inline void WholeVectorButterfly(T& u, T& v, const C* tw, size_t j) {
    const bool product = m > 2 && !(m == 4 && j == 0 && kStage2 == Stage::kSkipFirst);
    const T t = product ? MulBroadcast(v, tw + j * (N / m)) : v;
    const T a = u;
    u = _mm256_add_ps(a, t);
    v = _mm256_sub_ps(a, t);
  }
  // One stage of span m over all N/4 vectors, the butterflies of each
  // factor one after the other, so that its broadcast parts are held only
  // while they are used.
  template <size_t m>
  [[gnu::always_inline]] static inline void WholeVectorStage(T* y, const C* tw) {
#pragma GCC unroll 8
    for (size_t j = 0; j < m / 2; ++j) {
#pragma GCC unroll 16
      for (size_t b = 0; b < kVectors; b += m) WholeVectorButterfly<m>(y[b + j], y[b + j + m / 2], tw, j);
    }
  }
  template <size_t... spans>
  [[gnu::always_inline]] static inline void WholeVectorStages(T* y, const C* tw, std::index_sequence<spans...>) {
    (WholeVectorStage<(size_t{2} << spans)>(y, tw), ...);
  }
  // The last stage on the positions p0 .. p0 + 3 and p0 + N/2 .. p0 + N/2 + 3,
  // x[i] holding positions p0 + i and p0 + i + N/2.
  [[gnu::always_inline]] static inline void LastStage(C* dst, const __m128* x, const C* tw, size_t p0) {
    const T even = _mm256_set_m128(x[2], x[0]), odd = _mm256_set_m128(x[3], x[1]);
    T u = _mm256_shuffle_ps(even, odd, 0x44), v = _mm256_shuffle_ps(even, odd, 0xEE);
    Butterfly(u, v, Load(tw + p0));
    StoreLastStage(dst, p0, u, v);
  }
  // The last stage's results u and v at positions p0 and p0 + N/2, the
  // inverse's 1/N applied first.
  [[gnu::always_inline]] static inline void StoreLastStage(C* dst, size_t p0, T u, T v) {
    if constexpr (kInverse) {
      const T scale = _mm256_set1_ps(1.0f / static_cast<float>(N));
      u = _mm256_mul_ps(u, scale);
      v = _mm256_mul_ps(v, scale);
    }
    Store(dst + p0, u);
    Store(dst + p0 + N / 2, v);
  }
  // Each stage runs over all vectors before the next starts, and every
  // vector's halves are paired before the last stage starts. The butterflies
  // of one stage are independent of each other, so the CPU finds many to
  // overlap; taking one group of vectors through several stages before the
  // next kept it waiting on one chain of products and sums at a time (most
  // on CPUs that split 256-bit operations). More values are live at once
  // and some go to the stack, which costs less than that waiting.
  [[gnu::always_inline]] static inline void QuarterSpread(C* dst, const C* src, const C* tw) {
    static_assert(N == 32 || N == 64);
    static constexpr auto order = BitReversal<kVectors>();
    T y[kVectors];
#pragma GCC unroll 16
    for (size_t v = 0; v < kVectors; ++v) y[v] = Load(src + 4 * order[v]);
    WholeVectorStages(y, tw, std::make_index_sequence<Log2(kVectors)>{});
    // The stage of span N/2 on each vector's halves (positions v and
    // v + N/4, v + N/2 and v + 3N/4).
    __m128 sums[kVectors], differences[kVectors];
#pragma GCC unroll 16
    for (size_t v = 0; v < kVectors; ++v) {
      const C* w = tw + 2 * v;
      const __m128 lo = _mm256_castps256_ps128(y[v]);
      const __m128 t = Mul(_mm256_extractf128_ps(y[v], 1), _mm_broadcast_ss(&w->re), _mm_broadcast_ss(&w->im));
      sums[v] = _mm_add_ps(lo, t);
      differences[v] = _mm_sub_ps(lo, t);
    }
#pragma GCC unroll 4
    for (size_t v0 = 0; v0 < kVectors; v0 += 4) {
      LastStage(dst, sums + v0, tw, v0);
      LastStage(dst, differences + v0, tw, v0 + N / 4);
    }
  }

  // The 64-point members keep QuarterSpread's layout, stages and
  // butterfly order, with changes of schedule for CPUs that split 256-bit
  // operations (AMD's first AVX2 generation), whose small FP scheduler
  // otherwise fills with sums waiting on their products: in every stage
  // the products run ahead of the sums that take them (four butterflies
  // ahead up to span 16; two in the stage of span 32, whose results stay
  // live until the last stage, so that more would only go to the stack;
  // one group of four positions in the last stage);
  // and the stage of span 32 sets its results down in a stack block, from
  // which the last stage reads each input as one vector. Each store there
  // is a whole vector (two vectors' halves joined first), so that every
  // read of the block is served by one store: CPUs with whole 256-bit
  // units cannot pass two 128-bit stores on to one 256-bit load.
  //
  // Where both operands of a sum are NaN, x86 keeps the first one's
  // payload, and the compiler is free to swap the operands of a sum. The
  // sums are therefore one instruction each, with their operands in the
  // order these members have always had: bit i of the entry of span 2, 4,
  // 8, 16 and 32 set when the sum into vector i takes u + t, clear when it
  // takes t + u. Every sum of the last stage takes u + t.
  static constexpr uint16_t kUFirst[5] = {0x4555, 0x1332, 0x0000, 0x0000, 0x4044};
  template <bool kU, class X>
  [[gnu::always_inline]] static inline X PinnedSum(X u, X t) {
    if constexpr (kU) return AddFirst(u, t);
    return AddFirst(t, u);
  }
  template <size_t span, size_t i, class X>
  [[gnu::always_inline]] static inline X PinnedSum(X u, X t) {
    return PinnedSum<(kUFirst[Log2(span) - 1] >> i & 1) != 0>(u, t);
  }
  // start(k) for k = 0 .. count − 1, each k a constant, and finish(k)
  // `ahead` steps behind it.
  template <size_t count, size_t ahead, class Start, class Finish, size_t... step>
  [[gnu::always_inline]] static inline void Ahead(Start&& start, Finish&& finish, std::index_sequence<step...>) {
    (
        [&] {
          if constexpr (step < count) start(std::integral_constant<size_t, step>{});
          if constexpr (step >= ahead) finish(std::integral_constant<size_t, step - ahead>{});
        }(),
        ...);
  }
  template <size_t count, size_t ahead, class Start, class Finish>
  [[gnu::always_inline]] static inline void Ahead(Start&& start, Finish&& finish) {
    Ahead<count, ahead>(start, finish, std::make_index_sequence<count + ahead>{});
  }
  static constexpr size_t kAhead = 4, kAhead32 = 2;
  // One stage of span m over the 16 vectors, butterfly k (k = 0 .. 7)
  // being factor j = k / (16 / m) in block (k mod (16 / m)) · m, the order
  // of WholeVectorStage.
  template <size_t m>
  [[gnu::always_inline]] static inline void AheadStage(T* y, const C* tw) {
    constexpr size_t kBlocks = kVectors / m;
    T t[kVectors / 2];
    Ahead<kVectors / 2, kAhead>(
        [&](auto k) {
          constexpr size_t j = k / kBlocks, upper = (k % kBlocks) * m + j;
          t[k] = m == 2 ? y[upper + m / 2] : MulBroadcast(y[upper + m / 2], tw + j * (N / m));
        },
        [&](auto k) {
          constexpr size_t upper = (k % kBlocks) * m + k / kBlocks;
          const T a = y[upper];
          y[upper] = PinnedSum<m, upper>(a, t[k]);
          y[upper + m / 2] = _mm256_sub_ps(a, t[k]);
        });
  }
  template <size_t... spans>
  [[gnu::always_inline]] static inline void AheadStages(T* y, const C* tw, std::index_sequence<spans...>) {
    (AheadStage<(size_t{2} << spans)>(y, tw), ...);
  }
  [[gnu::always_inline]] static inline void AheadSpread(C* dst, const C* src, const C* tw) {
    static_assert(N == 64);
    static constexpr auto order = BitReversal<kVectors>();
    T y[kVectors];
#pragma GCC unroll 16
    for (size_t v = 0; v < kVectors; ++v) y[v] = Load(src + 4 * order[v]);
    AheadStages(y, tw, std::make_index_sequence<Log2(kVectors)>{});
    // The stage of span 32 on each vector's halves: its sums into the
    // first 16 places of the block, its differences into the last 16, the
    // results of vector v at v with bits 0 and 1 exchanged, so that place
    // 4g on holds positions (4g, 4g + 32), (4g + 2, 4g + 34), (4g + 1,
    // 4g + 33) and (4g + 3, 4g + 35), and 16 + 4g on the same plus 16.
    // Vectors v and v + 2 (v mod 4 < 2) land side by side, so the two are
    // stored together once the second is done.
    alignas(32) __m128 half[2 * kVectors];
    __m128 t32[kVectors], s32[kVectors], d32[kVectors];
    Ahead<kVectors, kAhead32>(
        [&](auto v) {
          const C* w = tw + 2 * v;
          t32[v] = Mul(_mm256_extractf128_ps(y[v], 1), _mm_broadcast_ss(&w->re), _mm_broadcast_ss(&w->im));
        },
        [&](auto v) {
          constexpr size_t place = (v & ~size_t{3}) | (v & 1) << 1 | (v >> 1 & 1);
          const __m128 lo = _mm256_castps256_ps128(y[v]);
          s32[v] = PinnedSum<N / 2, v>(lo, t32[v]);
          d32[v] = _mm_sub_ps(lo, t32[v]);
          if constexpr ((v & 2) != 0) {
            _mm256_store_ps(reinterpret_cast<float*>(half + place - 1), _mm256_set_m128(s32[v], s32[v - 2]));
            _mm256_store_ps(reinterpret_cast<float*>(half + kVectors + place - 1), _mm256_set_m128(d32[v], d32[v - 2]));
          }
        });
    // The last stage in eight groups, each on the positions p0 .. p0 + 3
    // and p0 + 32 .. p0 + 35 and read from place p0, in the order their
    // inputs were set down: p0 = 0, 16, 4, 20, 8, 24, 12, 28.
    T a[8], t[8];
    auto first = [](size_t g) { return (g & 1) * (N / 4) + (g >> 1) * 4; };
    Ahead<8, 1>(
        [&](auto g) {
          const float* x = reinterpret_cast<const float*>(half + first(g));
          const T even = _mm256_load_ps(x), odd = _mm256_load_ps(x + 8);
          a[g] = _mm256_shuffle_ps(even, odd, 0x44);
          t[g] = Mul(_mm256_shuffle_ps(even, odd, 0xEE), Load(tw + first(g)));
        },
        [&](auto g) {
          StoreLastStage(dst, first(g), PinnedSum<true>(a[g], t[g]), _mm256_sub_ps(a[g], t[g]));
        });
  }

  [[gnu::always_inline]] static inline void Run(C* dst, const C* src, const C* tw, C* scratch,
                                                const int64_t* perm) {
    if constexpr (plan.lands == Lands::kDirect) {
      Held(dst, src, tw);
    } else if constexpr (N == 64) {
      AheadSpread(dst, src, tw);
    } else if constexpr (N == 32) {
      QuarterSpread(dst, src, tw);
    } else {
      Staged(dst, src, tw, scratch, perm);
    }
  }
};

template <size_t N, Radix2Plan plan, bool kInverse>
using Single = Radix2Wide<N, plan, kInverse>;
template <size_t N, Radix2Plan plan, bool kInverse>
using SingleElements128 = Radix2Elements<Avx2Single, N, plan, kInverse>;
template <size_t N, Radix2Plan plan, bool kInverse>
using Double = Radix2Elements<Avx2Double, N, plan, kInverse>;

}  // namespace

#define QUANDRA_DEFINE(N, Kind, Elem, Scheme, table, plan)                                                   \
  bool ForwardAVX2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                  \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {        \
    if (!Radix2Serves(N, dst, src, twiddle, scratch)) return false;                                         \
    Scheme<N, plan, false>::Run(dst.data(), src.data(), twiddle.data(), scratch.data(), table.data());      \
    return true;                                                                                            \
  }                                                                                                         \
  bool InverseAVX2Size##N##Kind##Elem##Asm(std::span<Elem> dst, std::span<const Elem> src,                  \
                                           std::span<const Elem> twiddle, std::span<Elem> scratch) {        \
    if (!Radix2Serves(N, dst, src, twiddle, scratch)) return false;                                         \
    Scheme<N, plan, true>::Run(dst.data(), src.data(), twiddle.data(), scratch.data(), table.data());       \
    return true;                                                                                            \
  }

QUANDRA_DEFINE(8, Radix2, Complex64, Single, kFixedOrder<8>, kAvx2Held)
QUANDRA_DEFINE(16, Radix2, Complex64, Single, kFixedOrder<16>, kAvx2Held)
QUANDRA_DEFINE(32, Radix2, Complex64, Single, kFixedOrder<32>, kAvx2Generic)
QUANDRA_DEFINE(64, Radix2, Complex64, Single, kFixedOrder<64>, kAvx2Generic)
QUANDRA_DEFINE(128, Radix2, Complex64, SingleElements128, bitrevSSE2Size128Radix2, kAvx2Size128)
QUANDRA_DEFINE(256, Radix2, Complex64, Single, bitrev256_r2, kAvx2Size256)
QUANDRA_DEFINE(512, Radix2, Complex64, Single, bitrev512_r2, kAvx2Size512)
QUANDRA_DEFINE(8, Radix2, Complex128, Double, kFixedOrder<8>, kAvx2Double8)
QUANDRA_DEFINE(16, Radix2, Complex128, Double, kFixedOrder<16>, kAvx2Generic)
QUANDRA_DEFINE(32, , Complex128, Double, kFixedOrder<32>, kAvx2Generic)
QUANDRA_DEFINE(64, Radix2, Complex128, Double, kFixedOrder<64>, kAvx2Generic)
QUANDRA_DEFINE(512, Radix2, Complex128, Double, kFixedOrder<512>, kAvx2Generic)
#undef QUANDRA_DEFINE

}  // namespace quandra::amd64
