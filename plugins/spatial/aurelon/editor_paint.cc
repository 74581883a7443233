// One frame of the orbit view: the camera basis of the pose, the model's
// vertices placed and lit (editor_vertices.h), its triangles, then each
// measurement direction as a small shaded disc with a soft halo.
#include <algorithm>
#include <cmath>

#include "internal/panelskin/brush.h"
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

// Every pixel opaque black (as RGBA::Fill, the sizes read once).
void clearToBlack(korvan::ui::native::RGBA& dst) {
  const auto bytes = 4 * static_cast<size_t>(std::max(dst.Width(), 0));
  for (int y = 0; y < dst.Height(); ++y) {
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

// How many faces ahead paint asks for the corners: a face's corners are
// rarely near the last face's in memory (the next row of a mesh's grid is a
// row of vertices away), and most faces cost little more than those loads,
// so the fetch must start well before the face.
constexpr size_t facesAhead = 32;

}  // namespace

void sceneRaster::paint(korvan::ui::native::RGBA& dst, const orbit& camera, const std::vector<vector>& points) {
  const mannequinMesh& model = mannequin();
  resize(dst.Width(), dst.Height());
  if (vertices.size() != model.vertices.size()) vertices.assign(model.vertices.size(), projectedVertex{});
  if (vertexRows.size() != model.vertices.size()) vertexRows.assign(model.vertices.size(), 0);
  const orbitProjection cam = cameraBasis(camera);
  const double scale = static_cast<double>(width) / 307;
  const double vscale = static_cast<double>(height) / 284;
  clearToBlack(dst);
  const vertexFrame frame{&model, cam, lightsOf(cam), scale, vscale, vertices.data(), vertexRows.data(), height};
  placeAndLight(frame, 0, model.vertices.size());

  const int32_t* row = vertexRows.data();
  const auto lastRow = static_cast<int32_t>(height - 1);
  const std::vector<headFace>& faces = model.faces;
  for (size_t i = 0; i < faces.size(); ++i) {
    if (i + facesAhead < faces.size()) {
      const headFace& ahead = faces[i + facesAhead];
      for (const int64_t v : {ahead.a, ahead.b, ahead.c}) {
        // A record is one and a half cache lines, so the fields triangle
        // tests first (x to qy, and surface) lie in two lines, those of x
        // and of surface, wherever the record starts.
        const projectedVertex& p = vertices[static_cast<size_t>(v)];
        __builtin_prefetch(&p.x);
        __builtin_prefetch(&p.surface);
      }
    }
    const headFace& face = faces[i];
    const auto a = static_cast<size_t>(face.a), b = static_cast<size_t>(face.b), c = static_cast<size_t>(face.c);
    // A triangle wholly above or below the image, told by the rows of its
    // box as triangle finds them, without loading its corners.
    const int32_t first = std::max(std::min({row[a], row[b], row[c]}), 0);
    const int32_t end = std::min(std::max({row[a], row[b], row[c]}), lastRow);
    if (first > end) continue;
    triangle(dst, vertices[a], vertices[b], vertices[c]);
  }

  for (const vector& point : points) {
    projectedVertex p;
    cam.placeScaled(p, point, scale, vscale);
    sphere(dst, p, scale, cam.forward.dot(point));
  }
}

void sceneRaster::sphere(korvan::ui::native::RGBA& dst, const projectedVertex& p, double scale, double z) {
  if (p.depth == 0) return;
  const double radius = (1.85 + 0.55 * z) * scale;
  const double reach = 1.9 * radius;
  const int64_t y0 = std::max<int64_t>(truncInt(p.y - reach), 0);
  const int64_t y1 = std::min<int64_t>(truncInt(p.y + reach) + 1, height);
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
