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
  // Stage of span 2: (e0 + e1, e0 - e1, e2 + e3, e2 - e3).
  [[gnu::always_inline]] static inline T Span2(T x) {
    const T swapped = _mm256_permute_ps(x, 0x4E);
    return _mm256_blend_ps(_mm256_add_ps(x, swapped), _mm256_sub_ps(swapped, x), 0xCC);
  }
  // Stage of span 4 with w = (twiddle[0], twiddle[N/4]) in both halves:
  // (e0 + t0, e1 + t1, e0 - t0, e1 - t1), t = (e2, e3) times w, e2 taken
  // as it is when the stage skips the factor 1.
  [[gnu::always_inline]] static inline T Span4(T x, T w) {
    // The halves broadcast by extract and insert: a cross-lane permute is
    // many times slower on CPUs that split 256-bit operations (AMD's first
    // AVX2 generation). The same bits.
    const __m128 low = _mm256_castps256_ps128(x), high = _mm256_extractf128_ps(x, 1);
    const T lo = _mm256_insertf128_ps(x, low, 1), hi = _mm256_insertf128_ps(_mm256_castps128_ps256(high), high, 1);
    T t = Mul(hi, w);
    if constexpr (kStage2 == Stage::kSkipFirst) t = _mm256_blend_ps(t, hi, 0x33);
    return _mm256_permute2f128_ps(_mm256_add_ps(lo, t), _mm256_sub_ps(lo, t), 0x20);
  }
  [[gnu::always_inline]] static inline T Span4Factors(const C* tw) {
    const __m128 w = Pair(tw, tw + N / 4);
    return _mm256_set_m128(w, w);
  }
  [[gnu::always_inline]] static inline T First(const C* src, const int64_t* perm, size_t v, T w4) {
    return Span4(Span2(Gather(src + perm[4 * v], src + perm[4 * v + 1], src + perm[4 * v + 2], src + perm[4 * v + 3])),
                 w4);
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
    const T w4 = Span4Factors(tw);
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

  [[gnu::always_inline]] static inline void Staged(C* dst, const C* src, const C* tw, C* scratch, const int64_t* perm) {
    static_assert(N >= 32);
    C* const work = dst == src ? scratch : dst;
    const T w4 = Span4Factors(tw);
    // Few factor vectors for the spans up to 32: assembled once.
    T early[7];
    early[0] = Factors(tw, 0, N / 8);
#pragma GCC unroll 2
    for (size_t j = 0; j < 2; ++j) early[1 + j] = Factors(tw, 4 * j, N / 16);
#pragma GCC unroll 4
    for (size_t j = 0; j < 4; ++j) early[3 + j] = Factors(tw, 4 * j, N / 32);
    // Each 32-element block through its first stages in registers: the same
    // butterflies on the same values as stage after stage over the array.
#pragma GCC unroll 2
    for (size_t b = 0; b < N; b += 32) {
      T q[8];
#pragma GCC unroll 8
      for (size_t v = 0; v < 8; ++v) q[v] = First(src, perm, b / 4 + v, w4);
      BlockStages(q, early);
#pragma GCC unroll 8
      for (size_t v = 0; v < 8; ++v) Store(work + b + 4 * v, q[v]);
    }
    // The 64-point inverse scales the results of its last pass before
    // storing them; the larger members scale in a pass of their own.
    constexpr bool kScaleLastPass = kInverse && N == 64;
    const T scale = _mm256_set1_ps(1.0f / static_cast<float>(N));
    // Each factor vector assembled once for all blocks of the stage.
    for (size_t m = 64; m <= N; m *= 2) {
      const size_t h = m / 2, s = N / m;
      for (size_t k = 0; k < h; k += 4) {
        const T w = Factors(tw, k, s);
        for (size_t b = 0; b < N; b += m) {
          T u = Load(work + b + k), v = Load(work + b + k + h);
          Butterfly(u, v, w);
          if (kScaleLastPass && m == N) {
            u = _mm256_mul_ps(u, scale);
            v = _mm256_mul_ps(v, scale);
          }
          Store(work + b + k, u);
          Store(work + b + k + h, v);
        }
      }
    }
    if constexpr (kInverse && !kScaleLastPass) {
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
