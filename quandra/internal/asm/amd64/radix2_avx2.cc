// Radix-2 codelets of the AVX2 level (fused products, except the
// single-precision 128-point pair). Single precision holds four elements
// per 256-bit vector, the stages of span 2 and 4 done inside each vector;
// the 128-point pair and double precision hold one element per 128-bit
// vector.
#include "quandra/internal/asm/amd64/radix2_codelets.h"
#include "quandra/internal/asm/amd64/radix2_codelets_impl.h"

#include <utility>

namespace quandra::amd64 {
namespace {

using namespace radix2_members;

// Four single-precision elements per vector: a[4v .. 4v + 3] in vector v.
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
    static_assert(N >= 32);
    const Span4Factors w4(tw);
    const BlockFactors early(tw);
    const T scale = _mm256_set1_ps(1.0f / static_cast<float>(N));
    T q[8];
    if constexpr (N == 32) {
      // Every input is held before the first store: the results go straight
      // to dst, the inverse's scaled on the way.
      Block(q, src, perm, 0, w4, early);
#pragma GCC unroll 8
      for (size_t v = 0; v < 8; ++v) Store(dst + 4 * v, kInverse ? _mm256_mul_ps(q[v], scale) : q[v]);
      return;
    }
    C* const work = dst == src ? scratch : dst;
    if constexpr (N == 64) {
      // The first block waits in the work array while the second stays in
      // registers for the last stage, which reads the source no more and so
      // writes dst directly, the inverse's results scaled on the way.
      Block(q, src, perm, 0, w4, early);
#pragma GCC unroll 8
      for (size_t v = 0; v < 8; ++v) Store(work + 4 * v, q[v]);
      Block(q, src, perm, 32, w4, early);
#pragma GCC unroll 8
      for (size_t k = 0; k < 8; ++k) {
        T u = Load(work + 4 * k);
        Butterfly(u, q[k], Load(tw + 4 * k));
        if constexpr (kInverse) {
          u = _mm256_mul_ps(u, scale);
          q[k] = _mm256_mul_ps(q[k], scale);
        }
        Store(dst + 4 * k, u);
        Store(dst + 32 + 4 * k, q[k]);
      }
      return;
    }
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

  [[gnu::always_inline]] static inline void Run(C* dst, const C* src, const C* tw, C* scratch,
                                                const int64_t* perm) {
    if constexpr (plan.lands == Lands::kDirect) {
      Held(dst, src, tw);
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
