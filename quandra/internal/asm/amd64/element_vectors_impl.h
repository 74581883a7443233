// Complex arithmetic on one element per 128-bit vector, by level: the
// layout of the small and radix-2 codelets whose butterflies hold one
// element per register (a single-precision element in the low 64 bits, the
// high half carries nothing and is never stored).
//
//   Sse2Double   SSE2: (xr, xr)*(wr, wi) + (xi, xi)*(wi, wr), the real lane
//                of the second product negated.
//   Sse3Single   SSE3: x*(wr, wr) and swap(x)*(wi, wi) joined by addsub.
//   Avx2Single, Avx2Double   the AVX encoding; fused: swap(x)*(wi, wi)
//                rounded, then fmaddsub(x, (wr, wr), ...) (inverse fmsubadd);
//                rounded: as Sse3Single (addsub of two products) in single
//                precision, the lane difference and sum of x*w and
//                x*swap(w) in double precision.
//
// Include only from a per-level source file, which instantiates the
// structs of its own level (internal linkage throughout). Every inverse
// product conjugates w by flipping the sign of its imaginary part first.
#pragma once

#include <immintrin.h>

#include <cstddef>

#include "quandra/internal/asm/amd64/tables.h"
#include "quandra/internal/fftypes/fftypes.h"

namespace quandra::amd64 {
namespace {

#define QUANDRA_EV [[gnu::always_inline]] static inline

template <class Mask>
inline __m128 MaskPS(const Mask& m) {
  return _mm_load_ps(reinterpret_cast<const float*>(m.lanes));
}
template <class Mask>
inline __m128d MaskPD(const Mask& m) {
  return _mm_load_pd(reinterpret_cast<const double*>(m.lanes));
}

// What every level shares: the sums and differences, with the rotations by
// -i and +i as a swap and a sign mask, written once for both precisions
// (GCC's vector operators where the intrinsics are those operators).
template <class Elem>
struct ElementArith {
  using C = Elem;
  using R = Real<C>;
  typedef R T __attribute__((vector_size(16), may_alias));  // as __m128 or __m128d are made
  QUANDRA_EV T Add(T a, T b) { return a + b; }
  QUANDRA_EV T Sub(T a, T b) { return a - b; }
  QUANDRA_EV T Swap(T x) {
    if constexpr (kSingle) return _mm_shuffle_ps(x, x, 0xB1);
    else return _mm_shuffle_pd(x, x, 1);
  }
  QUANDRA_EV T MinusI(T x) { return Xor(Swap(x), NegHi()); }
  QUANDRA_EV T PlusI(T x) { return Xor(Swap(x), NegLo()); }
  QUANDRA_EV T Conj(T w) { return Xor(w, NegHi()); }
  QUANDRA_EV T Negated(T w) { return T{} - w; }  // 0 - w
  QUANDRA_EV T Scale(T x, R s) { return x * Splat(s); }

 protected:
  static constexpr bool kSingle = sizeof(R) == 4;
  QUANDRA_EV T Splat(R s) {
    if constexpr (kSingle) return _mm_set1_ps(s);
    else return _mm_set1_pd(s);
  }
  QUANDRA_EV T Xor(T a, T b) {
    if constexpr (kSingle) return _mm_xor_ps(a, b);
    else return _mm_xor_pd(a, b);
  }
  // The sign bit of each element's imaginary (high) or real (low) part.
  QUANDRA_EV T NegHi() {
    if constexpr (kSingle) return MaskPS(maskNegHiPS);
    else return MaskPD(maskNegHiPD);
  }
  QUANDRA_EV T NegLo() {
    if constexpr (kSingle) return MaskPS(maskNegLoPS);
    else return MaskPD(maskNegLoPD);
  }
};

// A single-precision element in the low 64 bits.
struct SingleElements : ElementArith<Complex64> {
  QUANDRA_EV T Load(const C* p) { return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))); }
  QUANDRA_EV void Store(C* p, T x) { _mm_storel_pi(reinterpret_cast<__m64*>(p), x); }
  // Two elements per 16-byte move.
  QUANDRA_EV void Copy(C* dst, const C* src, size_t n) {
    for (size_t i = 0; i < n; i += 2) {
      _mm_storeu_ps(reinterpret_cast<float*>(dst + i), _mm_loadu_ps(reinterpret_cast<const float*>(src + i)));
    }
  }
  QUANDRA_EV void ScaleCopy(C* dst, const C* src, size_t n, R s) {
    const T f = _mm_set1_ps(s);
    for (size_t i = 0; i < n; i += 2) {
      _mm_storeu_ps(reinterpret_cast<float*>(dst + i),
                    _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float*>(src + i)), f));
    }
  }
};

struct DoubleElements : ElementArith<Complex128> {
  QUANDRA_EV T Load(const C* p) { return _mm_loadu_pd(&p->re); }
  QUANDRA_EV void Store(C* p, T x) { _mm_storeu_pd(&p->re, x); }
  QUANDRA_EV void Copy(C* dst, const C* src, size_t n) {
    for (size_t i = 0; i < n; ++i) Store(dst + i, Load(src + i));
  }
  QUANDRA_EV void ScaleCopy(C* dst, const C* src, size_t n, R s) {
    const T f = _mm_set1_pd(s);
    for (size_t i = 0; i < n; ++i) Store(dst + i, _mm_mul_pd(Load(src + i), f));
  }
};

struct Sse2Double : DoubleElements {
  template <bool kInverse>
  QUANDRA_EV T Rounded(T x, T w) {
    if constexpr (kInverse) w = Conj(w);
    const T re = _mm_unpacklo_pd(x, x), im = _mm_unpackhi_pd(x, x);
    return _mm_add_pd(_mm_mul_pd(re, w), _mm_xor_pd(_mm_mul_pd(im, Swap(w)), MaskPD(maskNegLoPD)));
  }
};

#if defined(__SSE3__)
struct Sse3Single : SingleElements {
  template <bool kInverse>
  QUANDRA_EV T Rounded(T x, T w) {
    if constexpr (kInverse) w = Conj(w);
    return _mm_addsub_ps(_mm_mul_ps(x, _mm_moveldup_ps(w)), _mm_mul_ps(Swap(x), _mm_movehdup_ps(w)));
  }
};
#endif

#if defined(__AVX2__) && defined(__FMA__)
// Copies and scaled copies 32 bytes per move.
template <class C>
struct Wide {
  using R = decltype(C::re);
  static constexpr size_t kPerMove = 32 / sizeof(C);
  QUANDRA_EV __m256 Load(const C* p) { return _mm256_loadu_ps(reinterpret_cast<const float*>(p)); }
  QUANDRA_EV void Store(C* p, __m256 x) { _mm256_storeu_ps(reinterpret_cast<float*>(p), x); }
  QUANDRA_EV void Copy(C* dst, const C* src, size_t n) {
    for (size_t i = 0; i < n; i += kPerMove) Store(dst + i, Load(src + i));
  }
  QUANDRA_EV void ScaleCopy(C* dst, const C* src, size_t n, R s) {
    for (size_t i = 0; i < n; i += kPerMove) {
      if constexpr (sizeof(R) == 4) {
        Store(dst + i, _mm256_mul_ps(Load(src + i), _mm256_set1_ps(s)));
      } else {
        const __m256d x = _mm256_castps_pd(Load(src + i));
        Store(dst + i, _mm256_castpd_ps(_mm256_mul_pd(x, _mm256_set1_pd(s))));
      }
    }
  }
};

struct Avx2Single : Sse3Single {
  template <bool kInverse>
  QUANDRA_EV T Fused(T x, T w) {
    const T t = _mm_mul_ps(Swap(x), _mm_movehdup_ps(w));
    if constexpr (kInverse) return _mm_fmsubadd_ps(x, _mm_moveldup_ps(w), t);
    return _mm_fmaddsub_ps(x, _mm_moveldup_ps(w), t);
  }
  QUANDRA_EV void Copy(C* dst, const C* src, size_t n) { Wide<C>::Copy(dst, src, n); }
  QUANDRA_EV void ScaleCopy(C* dst, const C* src, size_t n, R s) { Wide<C>::ScaleCopy(dst, src, n, s); }
};

struct Avx2Double : DoubleElements {
  template <bool kInverse>
  QUANDRA_EV T Fused(T x, T w) {
    const T t = _mm_mul_pd(Swap(x), _mm_permute_pd(w, 3));
    if constexpr (kInverse) return _mm_fmsubadd_pd(x, _mm_movedup_pd(w), t);
    return _mm_fmaddsub_pd(x, _mm_movedup_pd(w), t);
  }
  template <bool kInverse>
  QUANDRA_EV T Rounded(T x, T w) {
    if constexpr (kInverse) w = Conj(w);
    const T p = _mm_mul_pd(x, w), q = _mm_mul_pd(x, Swap(w));
    return _mm_unpacklo_pd(_mm_hsub_pd(p, p), _mm_hadd_pd(q, q));
  }
  QUANDRA_EV void Copy(C* dst, const C* src, size_t n) { Wide<C>::Copy(dst, src, n); }
  QUANDRA_EV void ScaleCopy(C* dst, const C* src, size_t n, R s) { Wide<C>::ScaleCopy(dst, src, n, s); }
};
#endif

// Two single-precision elements per 128-bit vector, with the (lane by lane)
// arithmetic of the level's V.
template <class V>
struct SinglePairs : V {
  using C = Complex64;
  using T = __m128;
  QUANDRA_EV T Load(const C* p) { return _mm_loadu_ps(&p->re); }
  QUANDRA_EV void Store(C* p, T x) { _mm_storeu_ps(&p->re, x); }
  // Elements a and b, from 64-bit loads.
  QUANDRA_EV T Join(const C* a, const C* b) { return _mm_loadh_pi(V::Load(a), reinterpret_cast<const __m64*>(b)); }
  // (a0, b0) and (a1, b1) from the pairs a = (a0, a1), b = (b0, b1).
  QUANDRA_EV T Lows(T a, T b) { return _mm_movelh_ps(a, b); }
  QUANDRA_EV T Highs(T a, T b) { return _mm_movehl_ps(b, a); }
};

#undef QUANDRA_EV

}  // namespace
}  // namespace quandra::amd64
