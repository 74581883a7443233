// The packed shaders' one body, over a pack of neighbouring pixels: two
// lanes for SSE2, four for AVX2. Included only by editor_pixels_sse2.cc and
// editor_pixels_avx2.cc, never by baseline code; everything here is a
// template over the pack and has internal linkage, so each level's file
// compiles its own instance with its own flags and none can stand in for
// another's.
//
// Every lane runs shadeRun's IEEE operations in its order (divisions and
// all; the level files are compiled without contraction, and
// check_unfused.sh, a test, finds no fused multiply-add in their objects),
// so the bytes and depths are the same. Positions too large for 32-bit
// grain cells go through the portable code, and so do the torso's seams of
// a two-lane pack.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "plugins/spatial/aurelon/editor_model.h"
#include "plugins/spatial/aurelon/editor_pixels.h"

namespace aurelon {
namespace {

// The vector types of a pack of N pixels (spelt out per size: GCC does not
// take a vector size that depends on a template parameter).
template <int N>
struct pack;
template <>
struct pack<2> {
  typedef double real __attribute__((vector_size(16)));
  typedef int64_t mask __attribute__((vector_size(16)));
  typedef uint32_t word __attribute__((vector_size(8)));
  typedef int32_t whole __attribute__((vector_size(8)));    // truncations
  typedef uint32_t cells __attribute__((vector_size(16)));  // both frequencies' words
};
template <>
struct pack<4> {
  typedef double real __attribute__((vector_size(32)));
  typedef int64_t mask __attribute__((vector_size(32)));
  typedef uint32_t word __attribute__((vector_size(16)));
  typedef int32_t whole __attribute__((vector_size(16)));
  typedef uint32_t cells __attribute__((vector_size(32)));
};

// A term in every lane: the two lanes as they stand for SSE2, the first
// broadcast for four. (Not as a zero vector plus the term: that is an
// addition, one more instruction per term and pack, and it turns -0 into
// +0.)
template <int N>
inline typename pack<N>::real spread(const twice& t) {
  typename pack<N>::real v;
  if constexpr (N == 2) {
    std::memcpy(&v, t.lanes, sizeof v);
  } else {
    static_assert(N == 4);
    v = (typename pack<N>::real)_mm256_broadcast_sd(t.lanes);
  }
  return v;
}

// corner[0] * wa + corner[1] * wb + corner[2] * wc, in that order.
template <int N, typename R = typename pack<N>::real>
inline R weighted(const twice (&corner)[3], R wa, R wb, R wc) {
  return spread<N>(corner[0]) * wa + spread<N>(corner[1]) * wb + spread<N>(corner[2]) * wc;
}

// std::fabs of every lane: the sign bit cleared.
template <int N, typename R = typename pack<N>::real>
inline R magnitude(R v) {
  return (R)((typename pack<N>::mask)v & INT64_MAX);
}

// Truncation toward zero into 32 bits (the caller keeps it in range).
template <int N, typename R = typename pack<N>::real>
inline typename pack<N>::word truncated(R v) {
  return (typename pack<N>::word)__builtin_convertvector(v, typename pack<N>::whole);
}

// lightByte of every lane.
template <int N, typename R = typename pack<N>::real>
inline typename pack<N>::word bytes(R v) {
  v = v > 0 ? v : 0;  // NaN gives 0, as std::max(0.0, v)
  v = 1 < v ? 1 : v;
  const R x = v * 255;
  // x + 0.5 rounds up to 1 only from the largest double below one half.
  const R up = x == 0.49999999999999994 ? R{} : x + 0.5;
  return truncated<N>(up);
}

// The grain hash of every lane's cell, 205 in the first N words, 375 in
// the next. A truncation that fits 32 bits has the low 32 bits of the 64-bit
// one, which is all the hash reads.
template <int N, typename R = typename pack<N>::real>
inline typename pack<N>::cells cellsOf(R v) {
  using word = typename pack<N>::word;
  const word at205 = truncated<N>(v * 205), at375 = truncated<N>(v * 375);
  if constexpr (N == 2) {
    return __builtin_shufflevector(at205, at375, 0, 1, 2, 3);
  } else {
    return __builtin_shufflevector(at205, at375, 0, 1, 2, 3, 4, 5, 6, 7);
  }
}

// shoulderDetail(y, h) of every lane. Each branch's test becomes a mask and
// the answers are laid over each other from the last return to the first,
// so that the first branch that returns decides, as in the portable form.
template <int N, typename R = typename pack<N>::real>
inline R seams(R y, R h) {
  const R inner = (y - 0.315) - 0.12 * (h - 0.43);
  const R t = y - 0.32;
  const R base = ((0.548 + 0.26 * t) + 0.32 * (t * t)) - h;
  const R outer = (0.54 * (h - 0.7032) + 0.72) - y;
  const R gap = 0.053 - magnitude<N>(inner - base);
  const R blend = 0 < gap ? gap : 0;  // std::max(0.0, gap)
  // std::min of the list: a later value replaces the kept one only if less.
  R nearest = base < inner ? base : inner;
  nearest = outer < nearest ? outer : nearest;
  const R d = nearest - (blend * blend) / 0.212;
  const R s = (y - 0.652) * (y - 0.652) + (h - 0.622) * (h - 0.622);
  const R e = h - 0.7032;
  const R g = y - ((0.72 - 0.8 * e) + 1.38 * (e * e));
  const auto shoulder = (h > 0.7032) & (y > 0.6);
  R r = R{} + 1;
  r = (shoulder & (magnitude<N>(g + 0.005) < 0.0025)) ? R{} + 1.32 : r;
  r = (shoulder & (magnitude<N>(g) < 0.003)) ? R{} + 0.48 : r;
  const R screw = s < 0.00014 ? R{} + 0.24 : s < 0.00033 ? R{} + 1.52 : R{} + 1.07;
  r = d > 0 ? screw : r;
  r = magnitude<N>(d - 0.006) < 0.003 ? R{} + 1.46 : r;
  r = magnitude<N>(d) < 0.003 ? R{} + 0.36 : r;
  return y < 0.3 ? R{} + 1 : r;
}

// Below this magnitude every position times 375 truncates into 32 bits.
constexpr double cellLimit = 5e6;

// movemask: bit k set where lane k of the mask is set.
template <int N>
inline int lanesOf(typename pack<N>::mask m) {
  if constexpr (N == 2) {
    return _mm_movemask_pd((__m128d)m);
  } else {
    return _mm256_movemask_pd((__m256d)m);
  }
}

// The first count (1 .. N) depths from p, 0 in the lanes past them, which
// are not read.
template <int N>
inline typename pack<N>::real loadDepths(const double* p, int64_t count) {
  using real = typename pack<N>::real;
  if constexpr (N == 2) {
    return count == 2 ? (real)_mm_loadu_pd(p) : (real)_mm_load_sd(p);
  } else {
    if (count == 4) return (real)_mm256_loadu_pd(p);
    const __m256i first = _mm256_set_epi64x(3, 2, 1, 0);
    return (real)_mm256_maskload_pd(p, _mm256_cmpgt_epi64(_mm256_set1_epi64x(count), first));
  }
}

// Depths into p where the mask is set, nothing elsewhere.
template <int N>
inline void storeDepths(double* p, typename pack<N>::real v, typename pack<N>::mask where) {
  if constexpr (N == 2) {
    for (int k = 0; k < 2; ++k) {
      if (where[k]) p[k] = v[k];
    }
  } else {
    _mm256_maskstore_pd(p, (__m256i)where, (__m256d)v);
  }
}

template <int N>
void shadeLanes(const pixelRun& r, int64_t first, int64_t last) {
  using real = typename pack<N>::real;
  using mask = typename pack<N>::mask;
  constexpr int all = (1 << N) - 1;
  const bool detail = r.detail, torsoSeams = r.torsoSeams;
  double* const storedRow = r.stored;
  uint8_t* const line = r.line;
  const double* grainValues = r.grain;
  real column;
  for (int k = 0; k < N; ++k) column[k] = static_cast<double>(first + k);
  for (int64_t px = first; px <= last; px += N, column += N) {
    // The last pack may reach past the run: its lanes there read and write
    // nothing.
    const int64_t count = last - px + 1 < N ? last - px + 1 : N;
    const real ex = (column + 0.5) - spread<N>(r.ax);
    const real wb = (ex * spread<N>(r.cy) - spread<N>(r.eycx)) / spread<N>(r.det);
    const real wc = (spread<N>(r.eybx) - ex * spread<N>(r.by)) / spread<N>(r.det);
    const real wa = (1 - wb) - wc;
    const real z = weighted<N>(r.depth, wa, wb, wc);
    const real stored = loadDepths<N>(storedRow + px, count);
    const int used = count == N ? all : (1 << count) - 1;
    const mask nearer = z > stored;
    const int lanes = lanesOf<N>(nearer) & used;
    if (lanes == 0) continue;

    real colour[3] = {weighted<N>(r.rgb[0], wa, wb, wc), weighted<N>(r.rgb[1], wa, wb, wc),
                      weighted<N>(r.rgb[2], wa, wb, wc)};
    if (detail) {
      // Each corner's position weighted by its depth times its weight.
      const real da = spread<N>(r.depth[0]) * wa, db = spread<N>(r.depth[1]) * wb,
                 dc = spread<N>(r.depth[2]) * wc;
      const real position[3] = {weighted<N>(r.position[0], da, db, dc) / z,
                                weighted<N>(r.position[1], da, db, dc) / z,
                                weighted<N>(r.position[2], da, db, dc) / z};
      real reach = magnitude<N>(position[0]);
      reach = magnitude<N>(position[1]) > reach ? magnitude<N>(position[1]) : reach;
      reach = magnitude<N>(position[2]) > reach ? magnitude<N>(position[2]) : reach;
      // NaN or far out in any lane: the pack the portable way.
      if ((lanesOf<N>(reach < cellLimit) & used) != used) {
        shadeRun(r, px, px + count - 1);
        continue;
      }
      if (torsoSeams) {
        // Four lanes take every branch for less than four calls; two do not.
        real s;
        if constexpr (N >= 4) {
          s = seams<N>(magnitude<N>(position[1]), -position[2]);
        } else {
          for (int k = 0; k < N; ++k) {
            s[k] = lanes >> k & 1 ? shoulderDetail(magnitude<N>(position[1])[k], -position[2][k]) : 1;
          }
        }
        for (real& c : colour) c = c * s;
      }
      using cells = typename pack<N>::cells;
      cells hash = (cellsOf<N>(position[0]) * 73856093u) ^ (cellsOf<N>(position[1]) * 19349663u) ^
                   (cellsOf<N>(position[2]) * 83492791u);
      hash ^= hash >> 16;
      hash = (hash * 2146121005u) >> 24;
      real g205, g375;
      for (int k = 0; k < N; ++k) g205[k] = grainValues[hash[k]], g375[k] = grainValues[hash[N + k]];
      const real g = (1 + 0.075 * g205) + 0.055 * g375;
      for (real& c : colour) c = c * g;
    }
    const typename pack<N>::word rgba =
        bytes<N>(colour[0]) | bytes<N>(colour[1]) << 8 | bytes<N>(colour[2]) << 16 | 0xFF000000u;
    uint8_t* out = line + 4 * static_cast<size_t>(px);
    if (lanes == all) {
      const real depths = z;
      std::memcpy(storedRow + px, &depths, sizeof depths);
      std::memcpy(out, &rgba, sizeof rgba);
    } else {
      mask drawn;
      for (int k = 0; k < N; ++k) drawn[k] = -static_cast<int64_t>(lanes >> k & 1);
      storeDepths<N>(storedRow + px, z, drawn);
      for (int k = 0; k < N; ++k) {
        if (!(lanes >> k & 1)) continue;
        const uint32_t pixel = rgba[k];
        std::memcpy(out + 4 * k, &pixel, 4);
      }
    }
  }
}

}  // namespace
}  // namespace aurelon
