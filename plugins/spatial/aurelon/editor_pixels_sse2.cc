// shadeRun with two neighbouring pixels in the two lanes of each SSE2
// operation. Every lane runs the portable form's IEEE operations in its
// order (divisions and all), so the bytes and depths are the same; what the
// lanes cannot share (the torso's seams, positions too large for 32-bit
// grain cells) goes through the portable code.
#include <emmintrin.h>

#include <cmath>
#include <cstring>

#include "plugins/spatial/aurelon/editor_model.h"

namespace aurelon {

namespace {

inline __m128d both(double v) { return _mm_set1_pd(v); }
// The terms are read from the run where they are used, not kept in
// registers: there are more of them than registers, and a load from the run
// costs what a reload from the stack would.
inline __m128d both(const twice& v) { return _mm_load_pd(v.lanes); }

// corner[0] * wa + corner[1] * wb + corner[2] * wc, in that order.
inline __m128d weighted(const twice (&corner)[3], __m128d wa, __m128d wb, __m128d wc) {
  return _mm_add_pd(_mm_add_pd(_mm_mul_pd(both(corner[0]), wa), _mm_mul_pd(both(corner[1]), wb)),
                    _mm_mul_pd(both(corner[2]), wc));
}

// The low 32 bits of each lane's product (SSE2 multiplies two lanes of 32
// bits into 64 at a time).
inline __m128i mulLow32(__m128i a, __m128i b) {
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
}

// Truncated cells of one coordinate at the two frequencies: lanes 0 and 1
// the two pixels at 205, lanes 2 and 3 at 375. A truncation that fits 32
// bits has the low 32 bits of the 64-bit one, which is all the hash reads.
inline __m128i cells(__m128d v) {
  return _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(v, both(205))), _mm_cvttpd_epi32(_mm_mul_pd(v, both(375))));
}

// lightByte of both lanes, as 32-bit lanes 0 and 1.
inline __m128i bytes(__m128d v) {
  // max(v, 0) answers 0 for NaN, as the portable clamp.
  v = _mm_min_pd(both(1), _mm_max_pd(v, _mm_setzero_pd()));
  const __m128d x = _mm_mul_pd(v, both(255));
  // x + 0.5 rounds up to 1 only from the largest double below one half.
  const __m128d up = _mm_andnot_pd(_mm_cmpeq_pd(x, both(0.49999999999999994)), _mm_add_pd(x, both(0.5)));
  return _mm_cvttpd_epi32(up);
}

inline __m128d magnitude(__m128d v) { return _mm_andnot_pd(both(-0.0), v); }

// Below this magnitude every position times 375 truncates into 32 bits.
constexpr double cellLimit = 5e6;

}  // namespace

void shadeRunSse2(const pixelRun& r, int64_t first, int64_t last) {
  const bool detail = r.detail, torsoSeams = r.torsoSeams;
  double* const storedRow = r.stored;
  uint8_t* const line = r.line;
  const double* grainValues = r.grain;
  __m128d column = _mm_set_pd(static_cast<double>(first + 1), static_cast<double>(first));
  for (int64_t px = first; px <= last; px += 2, column = _mm_add_pd(column, both(2))) {
    // A lone last pixel takes the low lane; the high one reads and writes
    // nothing.
    const bool pair = px < last;
    const __m128d ex = _mm_sub_pd(_mm_add_pd(column, both(0.5)), both(r.ax));
    const __m128d wb = _mm_div_pd(_mm_sub_pd(_mm_mul_pd(ex, both(r.cy)), both(r.eycx)), both(r.det));
    const __m128d wc = _mm_div_pd(_mm_sub_pd(both(r.eybx), _mm_mul_pd(ex, both(r.by))), both(r.det));
    const __m128d wa = _mm_sub_pd(_mm_sub_pd(both(1), wb), wc);
    const __m128d z = weighted(r.depth, wa, wb, wc);
    const __m128d stored = pair ? _mm_loadu_pd(storedRow + px) : _mm_load_sd(storedRow + px);
    const __m128d used = _mm_castsi128_pd(pair ? _mm_set1_epi32(-1) : _mm_set_epi32(0, 0, -1, -1));
    const __m128d nearer = _mm_and_pd(_mm_cmpgt_pd(z, stored), used);
    const int lanes = _mm_movemask_pd(nearer);
    if (lanes == 0) continue;

    __m128d colour[3] = {weighted(r.rgb[0], wa, wb, wc), weighted(r.rgb[1], wa, wb, wc),
                         weighted(r.rgb[2], wa, wb, wc)};
    if (detail) {
      // Each corner's position weighted by its depth times its weight.
      const __m128d da = _mm_mul_pd(both(r.depth[0]), wa), db = _mm_mul_pd(both(r.depth[1]), wb),
                    dc = _mm_mul_pd(both(r.depth[2]), wc);
      const __m128d position[3] = {_mm_div_pd(weighted(r.position[0], da, db, dc), z),
                                   _mm_div_pd(weighted(r.position[1], da, db, dc), z),
                                   _mm_div_pd(weighted(r.position[2], da, db, dc), z)};
      const __m128d reach =
          _mm_max_pd(_mm_max_pd(magnitude(position[0]), magnitude(position[1])), magnitude(position[2]));
      // NaN or far out in either lane: both pixels the portable way.
      if (_mm_movemask_pd(_mm_cmplt_pd(reach, both(cellLimit))) != 3) {
        shadeRun(r, px, pair ? px + 1 : px);
        continue;
      }
      if (torsoSeams) {
        alignas(16) double across[2], down[2];
        _mm_store_pd(across, position[1]);
        _mm_store_pd(down, position[2]);
        const double s0 = lanes & 1 ? shoulderDetail(std::fabs(across[0]), -down[0]) : 1;
        const double s1 = lanes & 2 ? shoulderDetail(std::fabs(across[1]), -down[1]) : 1;
        const __m128d s = _mm_set_pd(s1, s0);
        for (__m128d& c : colour) c = _mm_mul_pd(c, s);
      }
      __m128i hash = _mm_xor_si128(_mm_xor_si128(mulLow32(cells(position[0]), _mm_set1_epi32(73856093)),
                                                 mulLow32(cells(position[1]), _mm_set1_epi32(19349663))),
                                   mulLow32(cells(position[2]), _mm_set1_epi32(83492791)));
      hash = _mm_xor_si128(hash, _mm_srli_epi32(hash, 16));
      hash = _mm_srli_epi32(mulLow32(hash, _mm_set1_epi32(static_cast<int>(2146121005u))), 24);
      const __m128d g205 =
          _mm_set_pd(grainValues[_mm_extract_epi16(hash, 2)], grainValues[_mm_extract_epi16(hash, 0)]);
      const __m128d g375 =
          _mm_set_pd(grainValues[_mm_extract_epi16(hash, 6)], grainValues[_mm_extract_epi16(hash, 4)]);
      const __m128d g = _mm_add_pd(_mm_add_pd(both(1), _mm_mul_pd(both(0.075), g205)), _mm_mul_pd(both(0.055), g375));
      for (__m128d& c : colour) c = _mm_mul_pd(c, g);
    }
    const __m128d depths = _mm_or_pd(_mm_and_pd(nearer, z), _mm_andnot_pd(nearer, stored));
    if (pair) {
      _mm_storeu_pd(storedRow + px, depths);
    } else {
      _mm_store_sd(storedRow + px, depths);
    }
    const __m128i rgba = _mm_or_si128(_mm_or_si128(bytes(colour[0]), _mm_slli_epi32(bytes(colour[1]), 8)),
                                      _mm_or_si128(_mm_slli_epi32(bytes(colour[2]), 16), _mm_set1_epi32(-16777216)));
    uint8_t* out = line + 4 * static_cast<size_t>(px);
    if (lanes == 3) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), rgba);
    } else {
      const int pixel = _mm_cvtsi128_si32(lanes == 1 ? rgba : _mm_srli_si128(rgba, 4));
      std::memcpy(out + (lanes == 1 ? 0 : 4), &pixel, 4);
    }
  }
}

}  // namespace aurelon
