// placeVertices four vertices at a time, one in each lane of an AVX2
// register, where the four share a material; other packs and the tail the
// portable way.
#include <immintrin.h>

#include <cstddef>
#include <cstring>

#include "plugins/spatial/aurelon/editor_mannequin.h"
#include "plugins/spatial/aurelon/editor_vertices.h"
#include "plugins/spatial/aurelon/editor_vertices_lanes.h"

namespace aurelon {
namespace {

typedef double lanes4 __attribute__((vector_size(32)));
typedef int64_t mask4 __attribute__((vector_size(32)));
typedef int32_t rows4 __attribute__((vector_size(16)));

// The pack's laneOps, before the arithmetic that uses them is instantiated.
template <>
struct laneOps<lanes4> {
  static lanes4 magnitude(lanes4 v) { return (lanes4)((mask4)v & INT64_MAX); }
  static lanes4 withSign(lanes4 m, lanes4 s) { return (lanes4)(((mask4)m & INT64_MAX) | ((mask4)s & INT64_MIN)); }
  // Exact for every double, as a double's truncation below 2^63.
  static lanes4 towardZero(lanes4 v) {
    return (lanes4)_mm256_round_pd((__m256d)v, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  }
  static lanes4 down(lanes4 v) { return (lanes4)_mm256_round_pd((__m256d)v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
  static rows4 row(lanes4 v) { return __builtin_convertvector(v, rows4); }
  static bool any(mask4 c) { return _mm256_movemask_pd((__m256d)c) != 0; }
  static lanes4 steps(mask4 up, mask4 down) { return (up ? 1.0 : 0.0) - (down ? 1.0 : 0.0); }
};

// storeFour's pieces: x, y, depth and qx, then qy and the colour, are
// four doubles in a row each.
static_assert(sizeof(vector) == 24 && offsetof(projectedVertex, y) == 8 && offsetof(projectedVertex, depth) == 16 &&
              offsetof(projectedVertex, qx) == 24 && offsetof(projectedVertex, qy) == 32 &&
              offsetof(projectedVertex, rgb) == 40);

// Four 3-double records, in the pieces the loads take them (two doubles
// each): lo holds records 0 and 2, hi records 1 and 3.
struct fourRecords {
  __m128d x0y0, z0x1, y1z1, x2y2, z2x3, y3z3;

  explicit fourRecords(const vector* p) {
    const double* d = &p->x;
    x0y0 = _mm_loadu_pd(d), z0x1 = _mm_loadu_pd(d + 2), y1z1 = _mm_loadu_pd(d + 4);
    x2y2 = _mm_loadu_pd(d + 6), z2x3 = _mm_loadu_pd(d + 8), y3z3 = _mm_loadu_pd(d + 10);
  }

  // Lane k of each from record k: from [x0 y0 | x2 y2], [z0 x1 | z2 x3] and
  // [y1 z1 | y3 z3] by two blends and one shuffle.
  lanesOf3<lanes4> lanes() const {
    const __m256d a = _mm256_set_m128d(x2y2, x0y0), b = _mm256_set_m128d(z2x3, z0x1), c = _mm256_set_m128d(y3z3, y1z1);
    return {(lanes4)_mm256_blend_pd(a, b, 0b1010), (lanes4)_mm256_shuffle_pd(a, c, 0b0101),
            (lanes4)_mm256_blend_pd(b, c, 0b1010)};
  }

  // The records as they were into the 3-double fields at to[0] .. to[3].
  void store(vector* to, size_t stride) const {
    const auto at = [&](int k) { return &reinterpret_cast<vector*>(reinterpret_cast<char*>(to) + k * stride)->x; };
    _mm_storeu_pd(at(0), x0y0), _mm_storel_pd(at(0) + 2, z0x1);
    _mm_storeh_pd(at(1), z0x1), _mm_storeu_pd(at(1) + 1, y1z1);
    _mm_storeu_pd(at(2), x2y2), _mm_storel_pd(at(2) + 2, z2x3);
    _mm_storeh_pd(at(3), z2x3), _mm_storeu_pd(at(3) + 1, y3z3);
  }
};

// Lane k of a, b, c and d into the four doubles at the k-th of four
// records stride bytes apart: two pairs per record, from the unpacked
// pairs' halves, without a shuffle across halves.
void storeFour(char* to, size_t stride, lanes4 a, lanes4 b, lanes4 c, lanes4 d) {
  const __m256d ab02 = _mm256_unpacklo_pd((__m256d)a, (__m256d)b), ab13 = _mm256_unpackhi_pd((__m256d)a, (__m256d)b);
  const __m256d cd02 = _mm256_unpacklo_pd((__m256d)c, (__m256d)d), cd13 = _mm256_unpackhi_pd((__m256d)c, (__m256d)d);
  const auto at = [&](int k) { return reinterpret_cast<double*>(to + k * stride); };
  _mm_storeu_pd(at(0), _mm256_castpd256_pd128(ab02)), _mm_storeu_pd(at(0) + 2, _mm256_castpd256_pd128(cd02));
  _mm_storeu_pd(at(1), _mm256_castpd256_pd128(ab13)), _mm_storeu_pd(at(1) + 2, _mm256_castpd256_pd128(cd13));
  _mm_storeu_pd(at(2), _mm256_extractf128_pd(ab02, 1)), _mm_storeu_pd(at(2) + 2, _mm256_extractf128_pd(cd02, 1));
  _mm_storeu_pd(at(3), _mm256_extractf128_pd(ab13, 1)), _mm_storeu_pd(at(3) + 2, _mm256_extractf128_pd(cd13, 1));
}

}  // namespace

void placeVerticesAvx2(const vertexFrame& f, size_t first, size_t end) {
  const mannequinMesh& model = *f.model;
  const auto height = static_cast<double>(f.height);
  size_t i = first;
  for (; i + 4 <= end; i += 4) {
    const finish m = model.materials[i];
    uint32_t four;
    std::memcpy(&four, &model.materials[i], sizeof four);
    if (four != m * 0x01010101u) {
      placeVertices(f, i, i + 4);
      continue;
    }
    const fourRecords at(&model.vertices[i]);
    const lanesOf3<lanes4> v = at.lanes();
    const lanesOf3<lanes4> n = fourRecords(&model.normals[i]).lanes();
    lanes4 occlusion;
    std::memcpy(&occlusion, &model.occlusion[i], sizeof occlusion);
    const viewLanes<lanes4> view = viewedLanes(f.cam, v);
    const lanes4 x = view.x * f.xScale, y = view.y * f.yScale;
    const colourLanes<lanes4> c = litLanes(m, v, n, occlusion, f.cam, f.light);
    projectedVertex* p = &f.vertices[i];
    constexpr size_t stride = sizeof(projectedVertex);
    storeFour(reinterpret_cast<char*>(&p->x), stride, x, y, view.depth, snappedLanes(x));
    storeFour(reinterpret_cast<char*>(&p->qy), stride, snappedLanes(y), c.red, c.green, c.blue);
    for (int k = 0; k < 4; ++k) p[k].surface = m;
    at.store(&p->position, stride);
    const rows4 rows = rowOfLanes(y, height);
    std::memcpy(&f.rows[i], &rows, sizeof rows);
  }
  placeVertices(f, i, end);
}

}  // namespace aurelon
