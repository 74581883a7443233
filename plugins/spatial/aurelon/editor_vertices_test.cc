#include "plugins/spatial/aurelon/editor_vertices.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <string>

#include "internal/base/format.h"
#include "plugins/spatial/aurelon/editor_mannequin.h"

namespace aurelon {
namespace {

struct stageTables {
  std::vector<projectedVertex> vertices;
  std::vector<int32_t> rows;
};

// The tables after one stage placed vertices first .. end - 1 of the model.
stageTables placed(vertexStage stage, const mannequinMesh& model, const orbitProjection& cam, double xScale,
                   double yScale, int64_t height, size_t first, size_t end) {
  stageTables t{std::vector<projectedVertex>(model.vertices.size()), std::vector<int32_t>(model.vertices.size(), 7)};
  const vertexFrame f{&model, cam, lightsOf(cam), xScale, yScale, t.vertices.data(), t.rows.data(), height};
  stage(f, first, end);
  return t;
}

// Every field of a vertex as its bits, then its row.
std::array<uint64_t, 14> bitsOf(const projectedVertex& p, int32_t row) {
  const auto b = [](double v) { return std::bit_cast<uint64_t>(v); };
  return {b(p.x),     b(p.y),     b(p.depth),      b(p.qx),         b(p.qy),
          b(p.rgb.x), b(p.rgb.y), b(p.rgb.z),      b(p.position.x), b(p.position.y),
          b(p.position.z), p.surface, static_cast<uint64_t>(static_cast<uint32_t>(row)), 0};
}

// The packed stage against the portable one, every field bit for bit; the
// first difference is reported.
void expectSameStage(const mannequinMesh& model, const orbitProjection& cam, double xScale, double yScale,
                     int64_t height, size_t first, size_t end, const std::string& what) {
  const stageTables want = placed(placeVertices, model, cam, xScale, yScale, height, first, end);
  const stageTables got = placed(placeVerticesAvx2, model, cam, xScale, yScale, height, first, end);
  for (size_t i = 0; i < model.vertices.size(); ++i) {
    const auto w = bitsOf(want.vertices[i], want.rows[i]), g = bitsOf(got.vertices[i], got.rows[i]);
    for (size_t k = 0; k < w.size(); ++k) {
      if (w[k] == g[k]) continue;
      ADD_FAILURE() << what << ": vertex " << i << " (material " << int{model.materials[i]} << ") field " << k
                    << ": " << base::Sprintf("%x", w[k]) << " wanted, " << base::Sprintf("%x", g[k]);
      return;
    }
  }
}

// Vertices that take every path of the arithmetic: near the model's parts,
// beyond each material's thresholds, at and behind the camera, not numbers,
// infinite and huge; each with a normal of a list (zero, not a number and
// infinite among them) and runs of each material of lengths that leave
// mixed packs and odd tails.
mannequinMesh craftedMesh() {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  const vector points[] = {
      {0, 0, 0}, {0.05, 0.3, -0.2}, {0.4, -0.1, 0.04}, {0.4, 0.2, 0.3}, {0.1, 0.02, -0.2}, {0, 0, 0.055},
      {0, 0, 0.25}, {0.1, 0, 0.29}, {0, 0.2, -0.7}, {0, -0.5, -0.6}, {0, 0.1, -0.45}, {-0.3, 0.05, -0.35},
      {5, 0, 0}, {5 - nearLimit, 0, 0}, {6, 0.1, 0}, {4.9, 0.01, 0.01}, {nan, 0, 0}, {0, nan, 0}, {0, 0, nan},
      {0, 1e300, 0}, {0, 0, -1e300}, {0, 0, -1e17}, {0, 0, -1e15}, {0, 0, 1e15}, {0, 3e13, 0}, {0, -7e12, 1e13},
      {0, inf, 0}, {0, 0, -inf}, {-0.0, -0.0, -0.0}, {1e-310, -1e-310, 0}, {0.2, 0.001953125, 0.0009765625},
  };
  const vector normals[] = {
      {1, 0, 0},   {0, 1, 0},          {0, 0, 1},    {-0.6, 0.8, 0}, {0.3, -0.4, 0.866}, {0, 0, 0},
      {nan, 0, 0}, {0, inf, 0},        {0, 0, -1},   {0.577, 0.577, 0.577},
  };
  const int runs[] = {4, 4, 5, 3, 7, 1, 2, 8, 6, 4, 9, 1, 1, 4, 12};
  const double occlusions[] = {1, 0.3, 0, nan, 0.75};
  mannequinMesh m;
  uint8_t material = 0;
  for (int copy = 0; copy < 3; ++copy) {
    for (const int run : runs) {
      for (int k = 0; k < run; ++k) {
        const size_t i = m.vertices.size();
        m.vertices.push_back(points[i % std::size(points)]);
        m.normals.push_back(normals[(i / std::size(points) + i) % std::size(normals)]);
        m.materials.push_back(static_cast<finish>(material));
        m.occlusion.push_back(occlusions[i % std::size(occlusions)]);
      }
      material = static_cast<uint8_t>((material + 1) % (mount + 1));
    }
  }
  return m;
}

TEST(ScenePaint, VertexLanesMatchThePortableOnes) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this CPU";
  // The model in the editor's poses at scale 1, 2 and between, the camera
  // inside the head among them (vertices behind it hidden).
  const struct {
    orbit pose;
    int width;
  } poses[] = {
      {{0, 0, 5, 5}, 307},     {{30, -10, 5, 5}, 614}, {{-135, 45, 3, 5}, 461},  {{90, highestPolar, 2.2, 5}, 307},
      {{180, lowestPolar, 8, 5}, 614}, {{-60, 20, 1.2, 5}, 307}, {{150, 5, 0.6, 5}, 614}, {{-10, -30, 1.05, 5}, 1228},
  };
  const mannequinMesh& model = mannequin();
  const size_t n = model.vertices.size();
  for (const auto& p : poses) {
    const double scale = p.width / 307.0;
    const auto height = static_cast<int64_t>(std::lround(284 * scale));
    const std::string what = base::Sprintf("pose %v %v %v width %d", p.pose.azimuth, p.pose.polar,
                                           p.pose.distance, p.width);
    expectSameStage(model, cameraBasis(p.pose), scale, height / 284.0, height, 0, n, what);
    expectSameStage(model, cameraBasis(p.pose), scale, height / 284.0, height, 3, n - 2, what + " shifted");
  }
  // The crafted vertices from the front, in scales that snap exact halves
  // (the origin lands on 153.5 / 256 and 142 / 1024) and give negative
  // zeros (hidden vertices scaled by a negative factor), and in a turned
  // pose; over the whole table and shifted to other packs and tails.
  const mannequinMesh crafted = craftedMesh();
  const orbitProjection front{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 5};
  const struct {
    orbitProjection cam;
    double xScale, yScale;
    int64_t height;
  } frames[] = {
      {front, 1, 1, 284},
      {front, 1.0 / 256, 1.0 / 1024, 284},
      {front, -1.0 / 256, -2, 568},
      {cameraBasis({-135, 45, 3, 5}), 2, 2, 568},
      {front, 1, 1, 0},
  };
  for (const auto& f : frames) {
    const std::string what = base::Sprintf("crafted, scales %v %v height %d", f.xScale, f.yScale, f.height);
    for (const size_t first : {0, 1, 2, 3}) {
      expectSameStage(crafted, f.cam, f.xScale, f.yScale, f.height, first, crafted.vertices.size() - first,
                      what + base::Sprintf(" from %d", first));
    }
  }
}

}  // namespace
}  // namespace aurelon
