// One frame of the orbit view: the camera basis of the pose, the model's
// vertices placed and lit (editor_vertices.h), its triangles, then each
// measurement direction as a small shaded disc with a soft halo.
#include <algorithm>
#include <cmath>

#include "internal/panelskin/brush.h"
#include "plugins/spatial/aurelon/editor_bands.h"
#include "plugins/spatial/aurelon/editor_mannequin.h"
#include "plugins/spatial/aurelon/editor_model.h"
#include "plugins/spatial/aurelon/editor_vertices.h"

namespace aurelon {

namespace {

constexpr double kPi = 3.14159265358979323846;

int64_t truncInt(double v) {
  if (!(v > -9.2e18 && v < 9.2e18)) return v > 0 ? INT64_MAX : INT64_MIN;
  return static_cast<int64_t>(v);
}

// Rows top..bottom - 1 opaque black (as RGBA::Fill, the sizes read once).
void clearToBlack(korvan::ui::native::RGBA& dst, int top, int bottom) {
  const auto bytes = 4 * static_cast<size_t>(std::max(dst.Width(), 0));
  for (int y = top; y < bottom; ++y) {
    uint8_t* p = &dst.Pix[static_cast<size_t>(y) * static_cast<size_t>(dst.Stride)];
    for (size_t i = 0; i < bytes; i += 4) p[i] = 0, p[i + 1] = 0, p[i + 2] = 0, p[i + 3] = 255;
  }
}

}  // namespace

orbitProjection cameraBasis(const orbit& camera) {
  const double az = camera.azimuth * kPi / 180, el = camera.polar * kPi / 180;
  orbitProjection p;
  p.forward = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
  p.right = vector{0, 0, 1}.cross(p.forward).unit();
  p.up = p.forward.cross(p.right);
  p.distance = camera.distance;
  return p;
}

namespace {

// One frame as its bands share it.
struct frameJob {
  sceneRaster* raster = nullptr;
  korvan::ui::native::RGBA* dst = nullptr;
  const mannequinMesh* model = nullptr;
  const std::vector<vector>* points = nullptr;
  orbitProjection cam;
  double scale = 0, vscale = 0;
  vertexFrame vertices;

  // A point in the frame's pixels, snapped there.
  projectedVertex place(vector v) const {
    projectedVertex p;
    cam.placeScaled(p, v, scale, vscale);
    return p;
  }
};

// The band's rows cleared and its share of the vertices lit and placed.
void prepareBand(void* context, int band, int bands) {
  const frameJob& f = *static_cast<const frameJob*>(context);
  const bandRows rows = rowsOfBand(f.dst->Height(), band, bands);
  clearToBlack(*f.dst, static_cast<int>(rows.top), static_cast<int>(rows.bottom));
  const bandRows share = rowsOfBand(static_cast<int64_t>(f.model->vertices.size()), band, bands);
  f.raster->placeAndLight(f.vertices, static_cast<size_t>(share.top), static_cast<size_t>(share.bottom));
}

// The faces' rows go to the bands in groups of 16, in turn, so that every
// band gets a share of the picture's dense middle.
constexpr int groupShift = 4;

// How many faces ahead drawFaces asks for the corners: a face's corners
// are rarely near the last face's in memory (the next row of a mesh's grid
// is a row of vertices away), and most faces cost little more than those
// loads, so the fetch must start well before the face.
constexpr size_t facesAhead = 32;

// Every face in order, in the band's groups of rows.
void drawFaces(void* context, int band, int bands) {
  const frameJob& f = *static_cast<const frameJob*>(context);
  sceneRaster& r = *f.raster;
  const int32_t* row = r.vertexRows.data();
  const auto last = static_cast<int32_t>(r.height - 1);
  // A group's band without dividing where the count allows (it does for
  // the editor's pools).
  const int32_t mask = (bands & (bands - 1)) == 0 ? bands - 1 : -1;
  const auto bandOf = [&](int32_t g) { return mask >= 0 ? g & mask : g % bands; };
  const std::vector<headFace>& faces = f.model->faces;
  for (size_t i = 0; i < faces.size(); ++i) {
    if (i + facesAhead < faces.size()) {
      const headFace& ahead = faces[i + facesAhead];
      for (const int64_t v : {ahead.a, ahead.b, ahead.c}) {
        // A record is one and a half cache lines, so the fields triangle
        // tests first (x to qy, and surface) lie in two lines, those of x
        // and of surface, wherever the record starts.
        const projectedVertex& p = r.vertices[static_cast<size_t>(v)];
        __builtin_prefetch(&p.x);
        __builtin_prefetch(&p.surface);
      }
    }
    const headFace& face = faces[i];
    const auto a = static_cast<size_t>(face.a), b = static_cast<size_t>(face.b), c = static_cast<size_t>(face.c);
    // The rows of the triangle's box, as triangle finds them.
    const int32_t first = std::max(std::min({row[a], row[b], row[c]}), 0);
    const int32_t end = std::min(std::max({row[a], row[b], row[c]}), last);
    if (first > end) continue;
    if (bands == 1) {
      r.triangle(*f.dst, r.vertices[a], r.vertices[b], r.vertices[c]);
      continue;
    }
    for (int32_t g = first >> groupShift; g <= end >> groupShift; ++g) {
      if (bandOf(g) != band) continue;
      r.triangle(*f.dst, r.vertices[a], r.vertices[b], r.vertices[c], int64_t{g} << groupShift,
                 int64_t{g + 1} << groupShift);
    }
  }
}

// Every point in order, in the band's rows (after all faces).
void drawPoints(void* context, int band, int bands) {
  const frameJob& f = *static_cast<const frameJob*>(context);
  const bandRows rows = rowsOfBand(f.dst->Height(), band, bands);
  for (const vector& point : *f.points) {
    f.raster->sphere(*f.dst, f.place(point), f.scale, f.cam.forward.dot(point), rows.top, rows.bottom);
  }
}

}  // namespace

void sceneRaster::paint(korvan::ui::native::RGBA& dst, const orbit& camera, const std::vector<vector>& points,
                        bandPool* pool) {
  const mannequinMesh& model = mannequin();
  resize(dst.Width(), dst.Height());
  if (vertices.size() != model.vertices.size()) vertices.assign(model.vertices.size(), projectedVertex{});
  if (vertexRows.size() != model.vertices.size()) vertexRows.assign(model.vertices.size(), 0);
  frameJob f;
  f.raster = this;
  f.dst = &dst;
  f.model = &model;
  f.points = &points;
  f.cam = cameraBasis(camera);
  f.scale = static_cast<double>(width) / 307;
  f.vscale = static_cast<double>(height) / 284;
  f.vertices = {&model, f.cam, lightsOf(f.cam), f.scale, f.vscale, vertices.data(), vertexRows.data(), height};
  for (bandPool::job step : {prepareBand, drawFaces, drawPoints}) {
    if (step == drawPoints && points.empty()) continue;
    if (pool) {
      pool->run(step, &f);
    } else {
      step(&f, 0, 1);
    }
  }
}

void sceneRaster::sphere(korvan::ui::native::RGBA& dst, const projectedVertex& p, double scale, double z,
                         int64_t top, int64_t bottom) {
  if (p.depth == 0) return;
  const double radius = (1.85 + 0.55 * z) * scale;
  const double reach = 1.9 * radius;
  const int64_t y0 = std::max<int64_t>(truncInt(p.y - reach), std::max<int64_t>(top, 0));
  const int64_t y1 = std::min<int64_t>(truncInt(p.y + reach) + 1, std::min(bottom, height));
  const int64_t x0 = std::max<int64_t>(truncInt(p.x - reach), 0);
  const int64_t x1 = std::min<int64_t>(truncInt(p.x + reach) + 1, width);
  const double power = 0.75 + 0.25 * z;
  for (int64_t py = y0; py < y1; ++py) {
    for (int64_t px = x0; px < x1; ++px) {
      const auto i = static_cast<size_t>(py * width + px);
      if (!(p.depth > depth[i])) continue;
      const double dx = (static_cast<double>(px) + 0.5 - p.x) / radius;
      const double dy = (static_cast<double>(py) + 0.5 - p.y) / radius;
      const double d = dx * dx + dy * dy;
      if (d > 3.5) continue;
      const double glow = 0.16 * (1 - d / 3.5);
      const double s = std::max(0.0, 0.8 * std::sqrt(std::max(0.0, 1 - d)) - 0.4 * dx - 0.42 * dy);
      const double opacity = std::max(glow, std::min(1.0, (1 - std::sqrt(d)) * radius + 0.5));
      if (d <= 1) depth[i] = p.depth;
      const panelskin::Ink ink{lightByte((0.93 * (s * s) + 0.07) * power), lightByte((0.47 * s + 0.6) * power),
                               lightByte(power), 255};
      panelskin::Blend(&dst.Pix[4 * i], ink, opacity);
    }
  }
}

std::vector<vector> measurementPoints(const dataset& data, bool degrees) {
  std::vector<vector> out;
  out.reserve(data.measurements.size());
  for (const measurement& m : data.measurements) {
    float a = m.where.azimuth, p = m.where.polar;
    if (degrees) {
      a = static_cast<float>(static_cast<double>(a) * kPi / 180);
      p = static_cast<float>(static_cast<double>(p) * kPi / 180);
    }
    const double ad = a, pd = p;
    out.push_back({std::cos(pd) * std::cos(ad), std::cos(pd) * std::sin(ad), std::sin(pd)});
  }
  return out;
}

}  // namespace aurelon
