// placeVertices four vertices at a time, one in each lane of an AVX2
// register, where the four share a material; other packs and the tail the
// portable way.
#include <immintrin.h>

#include <algorithm>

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
};

// Lane k of each from the k-th of four 3-double records at p.
lanesOf3<lanes4> loadThree(const vector* p) {
  lanesOf3<lanes4> v;
  for (int k = 0; k < 4; ++k) v.x[k] = p[k].x, v.y[k] = p[k].y, v.z[k] = p[k].z;
  return v;
}

}  // namespace

void placeVerticesAvx2(const vertexFrame& f, size_t first, size_t end) {
  const mannequinMesh& model = *f.model;
  const auto height = static_cast<double>(std::max<int64_t>(f.height, 0));
  size_t i = first;
  for (; i + 4 <= end; i += 4) {
    const finish m = model.materials[i];
    uint32_t four;
    std::memcpy(&four, &model.materials[i], sizeof four);
    if (four != m * 0x01010101u) {
      placeVertices(f, i, i + 4);
      continue;
    }
    const lanesOf3<lanes4> v = loadThree(&model.vertices[i]);
    const lanesOf3<lanes4> n = loadThree(&model.normals[i]);
    lanes4 occlusion;
    std::memcpy(&occlusion, &model.occlusion[i], sizeof occlusion);
    const viewLanes<lanes4> at = viewedLanes(f.cam, v);
    const lanes4 x = at.x * f.xScale, y = at.y * f.yScale;
    const lanes4 qx = snappedLanes(x), qy = snappedLanes(y);
    const colourLanes<lanes4> c = litLanes(m, v, n, occlusion, f.cam, f.light);
    const rows4 rows = rowOfLanes(y, height);
    projectedVertex* p = &f.vertices[i];
    for (int k = 0; k < 4; ++k) {
      p[k].x = x[k], p[k].y = y[k], p[k].depth = at.depth[k], p[k].qx = qx[k], p[k].qy = qy[k];
      p[k].rgb = {c.red[k], c.green[k], c.blue[k]};
      p[k].surface = m;
      p[k].position = model.vertices[i + k];
    }
    std::memcpy(&f.rows[i], &rows, sizeof rows);
  }
  placeVertices(f, i, end);
}

}  // namespace aurelon
