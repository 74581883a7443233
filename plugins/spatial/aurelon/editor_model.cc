#include "plugins/spatial/aurelon/editor_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace aurelon {

namespace {

// Truncation toward zero that is defined for every double: NaN and values
// beyond the 64-bit range give the x86 "integer indefinite" value.
int64_t truncInt(double v) {
  if (!(v > -9.2e18 && v < 9.2e18)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

int64_t floorInt(double v) { return truncInt(std::floor(v)); }

// h / 127.5 - 1 for every hashed byte, so the per-pixel path does not divide.
struct grainValues {
  double v[256];
  grainValues() {
    for (int h = 0; h < 256; ++h) v[h] = static_cast<double>(h) / 127.5 - 1;
  }
};
const grainValues grainTable;

inline double grainAt(vector pos, double frequency) {
  const auto ix = static_cast<uint64_t>(truncInt(pos.x * frequency));
  const auto iy = static_cast<uint64_t>(truncInt(pos.y * frequency));
  const auto iz = static_cast<uint64_t>(truncInt(pos.z * frequency));
  auto h = static_cast<uint32_t>((ix * 73856093u) ^ (iy * 19349663u) ^ (iz * 83492791u));
  h ^= h >> 16;
  h = h * 2146121005u;
  return grainTable.v[h >> 24];
}

}  // namespace

vector vector::unit() const {
  const double n = std::sqrt(dot(*this));
  if (n == 0) return *this;
  return {x / n, y / n, z / n};
}

void orbit::rotate(int64_t dx, int64_t dy, bool lockAzimuth) {
  if (!lockAzimuth) azimuth = std::remainder(azimuth - static_cast<double>(dx), 360.0);
  polar = std::min(std::max(polar + static_cast<double>(dy), lowestPolar), highestPolar);
}

void orbit::zoom(double factor) {
  if ((distance > 1.2 || factor > 1) && (distance < 10 || factor < 1)) distance *= factor;
}

double snap(double x) { return std::round(x * 256) / 256; }

projectedVertex orbitProjection::project(vector v) const {
  projectedVertex p;
  const double d = distance - forward.dot(v);
  if (d <= nearLimit) return p;
  p.x = 153.5 + (right.dot(v) * focalLength) / d;
  p.y = 142 - (up.dot(v) * focalLength) / d;
  p.depth = 1 / d;
  p.qx = snap(p.x);
  p.qy = snap(p.y);
  return p;
}

void sceneRaster::resize(int64_t w, int64_t h) {
  width = w;
  height = h;
  const size_t n = w > 0 && h > 0 ? static_cast<size_t>(w) * static_cast<size_t>(h) : 0;
  if (depth.size() != n) {
    depth.assign(n, 0.0);
  } else {
    std::fill(depth.begin(), depth.end(), 0.0);
  }
}

double grain(vector pos, double frequency) { return grainAt(pos, frequency); }

double shoulderDetail(double y, double h) {
  if (y < 0.3) return 1;
  const double inner = y - 0.315 - 0.12 * (h - 0.43);
  const double t = y - 0.32;
  const double base = 0.548 + 0.26 * t + 0.32 * (t * t) - h;
  const double outer = 0.54 * (h - 0.7032) + 0.72 - y;
  const double blend = std::max(0.0, 0.053 - std::fabs(inner - base));
  const double d = std::min({inner, base, outer}) - (blend * blend) / 0.212;
  if (std::fabs(d) < 0.003) return 0.36;
  if (std::fabs(d - 0.006) < 0.003) return 1.46;
  if (d > 0) {
    const double s = (y - 0.652) * (y - 0.652) + (h - 0.622) * (h - 0.622);
    if (s < 0.00014) return 0.24;
    if (s < 0.00033) return 1.52;
    return 1.07;
  }
  if (h > 0.7032 && y > 0.6) {
    const double e = h - 0.7032;
    const double g = y - (0.72 - 0.8 * e + 1.38 * (e * e));
    if (std::fabs(g) < 0.003) return 0.48;
    if (std::fabs(g + 0.005) < 0.0025) return 1.32;
  }
  return 1;
}

uint8_t lightByte(double v) {
  if (!(v > 0)) v = 0;  // NaN too
  if (v > 1) v = 1;
  // Halves away from zero, as std::round, without the library call: the
  // sum may round up across a half only when it is not a half, which the
  // exact difference r - x shows.
  const double x = v * 255;
  double r = std::floor(x + 0.5);
  if (r - x > 0.5) r -= 1;
  return static_cast<uint8_t>(r);
}

void sceneRaster::triangle(korvan::ui::native::RGBA& dst, const projectedVertex& a, const projectedVertex& b,
                           const projectedVertex& c) {
  if (a.depth == 0 || b.depth == 0 || c.depth == 0) return;
  const double det = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
  const double qdet = (c.qy - a.qy) * (b.qx - a.qx) - (c.qx - a.qx) * (b.qy - a.qy);
  if (det > 0 && (a.surface == shellHead || a.surface == neck || a.surface == torso)) return;
  if (det == 0 || qdet == 0) return;

  const int64_t xmin = std::max<int64_t>(floorInt(std::min({a.x, b.x, c.x})), 0);
  const int64_t xmax = std::min<int64_t>(floorInt(std::max({a.x, b.x, c.x})), width - 1);
  const int64_t ymin = std::max<int64_t>(floorInt(std::min({a.y, b.y, c.y})), 0);
  const int64_t ymax = std::min<int64_t>(floorInt(std::max({a.y, b.y, c.y})), height - 1);
  if (xmin > xmax || ymin > ymax) return;

  const bool detail = a.surface == nose || a.surface == shellHead || a.surface == neck || a.surface == torso;
  const double qbx = b.qx - a.qx, qby = b.qy - a.qy, qcx = c.qx - a.qx, qcy = c.qy - a.qy;
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  uint8_t* pix = dst.Pix.data();
  const size_t stride = static_cast<size_t>(dst.Stride);

  // The coverage numerators are exact (snapped coordinates and pixel
  // centres are multiples of 1/256, far from the range's ends), so their
  // sign against qdet's decides u < 0 and v < 0 before any division.
  const double sign = qdet > 0 ? 1 : -1;
  for (int64_t py = ymin; py <= ymax; ++py) {
    const double sy = static_cast<double>(py) + 0.5 - a.qy;
    const double ey = static_cast<double>(py) + 0.5 - a.y;
    for (int64_t px = xmin; px <= xmax; ++px) {
      const double sx = static_cast<double>(px) + 0.5 - a.qx;
      const double nu = sx * qcy - sy * qcx;
      if (nu * sign < 0) continue;
      const double nv = sy * qbx - sx * qby;
      if (nv * sign < 0) continue;
      const double u = nu / qdet;
      const double v = nv / qdet;
      if (u < 0 || v < 0 || 1 - u - v < 0) continue;

      const double ex = static_cast<double>(px) + 0.5 - a.x;
      const double wb = (ex * cy - ey * cx) / det;
      const double wc = (ey * bx - ex * by) / det;
      const double wa = 1 - wb - wc;

      const double z = a.depth * wa + b.depth * wb + c.depth * wc;
      double& stored = depth[static_cast<size_t>(py * width + px)];
      if (!(z > stored)) continue;
      stored = z;

      vector colour = a.rgb.scale(wa).add(b.rgb.scale(wb)).add(c.rgb.scale(wc));
      if (detail) {
        const vector sum = a.position.scale(a.depth * wa)
                               .add(b.position.scale(b.depth * wb))
                               .add(c.position.scale(c.depth * wc));
        const vector position{sum.x / z, sum.y / z, sum.z / z};
        if (a.surface == torso) colour = colour.scale(shoulderDetail(std::fabs(position.y), -position.z));
        colour = colour.scale(1 + 0.075 * grainAt(position, 205) + 0.055 * grainAt(position, 375));
      }
      uint8_t* p = pix + static_cast<size_t>(py) * stride + static_cast<size_t>(px) * 4;
      p[0] = lightByte(colour.x);
      p[1] = lightByte(colour.y);
      p[2] = lightByte(colour.z);
      p[3] = 255;
    }
  }
}

}  // namespace aurelon
