#include "plugins/spatial/aurelon/editor_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugins/spatial/aurelon/editor_vertices_lanes.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace aurelon {

namespace {

// Truncation toward zero that is defined for every double: NaN and values
// beyond the 64-bit range give the x86 "integer indefinite" value.
int64_t truncInt(double v) {
  if (!(std::fabs(v) < 9.2e18)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(v);
}

// truncInt(std::floor(v)) without the library call: beyond 2^52 every
// double is whole, and below it truncation is one too high only for a
// negative fraction, which one comparison adds back without a branch.
int64_t floorInt(double v) {
  if (!(std::fabs(v) < 9.2e18)) return std::numeric_limits<int64_t>::min();
  const auto t = static_cast<int64_t>(v);
  return t - static_cast<int64_t>(static_cast<double>(t) > v);
}

// h / 127.5 - 1 for every hashed byte, so the per-pixel path does not divide.
struct grainValues {
  double v[256];
  grainValues() {
    for (int h = 0; h < 256; ++h) v[h] = static_cast<double>(h) / 127.5 - 1;
  }
};
const grainValues grainTable;

inline double grainOf(uint64_t ix, uint64_t iy, uint64_t iz) {
  auto h = static_cast<uint32_t>((ix * 73856093u) ^ (iy * 19349663u) ^ (iz * 83492791u));
  h ^= h >> 16;
  h = h * 2146121005u;
  return grainTable.v[h >> 24];
}

inline double grainAt(vector pos, double frequency) {
  return grainOf(static_cast<uint64_t>(truncInt(pos.x * frequency)),
                 static_cast<uint64_t>(truncInt(pos.y * frequency)),
                 static_cast<uint64_t>(truncInt(pos.z * frequency)));
}

// The surface's grain factor, 1 + 0.075 grain(pos, 205) + 0.055 grain(pos,
// 375). Below 2.4e16 every coordinate times 375 is inside truncInt's range,
// so one test stands for its six.
inline double grainFactor(vector pos) {
  double g205, g375;
  if (std::max({std::fabs(pos.x), std::fabs(pos.y), std::fabs(pos.z)}) < 2.4e16) {
    const auto t = [](double v) { return static_cast<uint64_t>(static_cast<int64_t>(v)); };
    g205 = grainOf(t(pos.x * 205), t(pos.y * 205), t(pos.z * 205));
    g375 = grainOf(t(pos.x * 375), t(pos.y * 375), t(pos.z * 375));
  } else {
    g205 = grainAt(pos, 205);
    g375 = grainAt(pos, 375);
  }
  return 1 + 0.075 * g205 + 0.055 * g375;
}

// shoulderDetail, inlined into the rasteriser's torso pixels.
inline double seams(double y, double h) {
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

// One pixel of a run: the unsnapped weights, the depth test, then colour
// and detail. Inlined into the rasteriser's edge pixels and short rows.
inline __attribute__((always_inline)) void shadePixel(const pixelRun& r, int64_t px) {
  const double ex = static_cast<double>(px) + 0.5 - r.ax;
  const double wb = (ex * r.cy - r.eycx) / r.det;
  const double wc = (r.eybx - ex * r.by) / r.det;
  const double wa = 1 - wb - wc;

  const double z = r.depth[0] * wa + r.depth[1] * wb + r.depth[2] * wc;
  if (!(z > r.stored[px])) return;
  r.stored[px] = z;

  double colour[3];
  for (int k = 0; k < 3; ++k) colour[k] = r.rgb[k][0] * wa + r.rgb[k][1] * wb + r.rgb[k][2] * wc;
  if (r.detail) {
    const double da = r.depth[0] * wa, db = r.depth[1] * wb, dc = r.depth[2] * wc;
    double position[3];
    for (int k = 0; k < 3; ++k) {
      position[k] = (r.position[k][0] * da + r.position[k][1] * db + r.position[k][2] * dc) / z;
    }
    if (r.torsoSeams) {
      const double s = seams(std::fabs(position[1]), -position[2]);
      for (double& v : colour) v = v * s;
    }
    const double g = grainFactor({position[0], position[1], position[2]});
    for (double& v : colour) v = v * g;
  }
  uint8_t* p = r.line + static_cast<size_t>(px) * 4;
  p[0] = lightByte(colour[0]);
  p[1] = lightByte(colour[1]);
  p[2] = lightByte(colour[2]);
  p[3] = 255;
}

}  // namespace

void shadeRun(const pixelRun& run, int64_t first, int64_t last) {
  for (int64_t px = first; px <= last; ++px) shadePixel(run, px);
}

runShader fastestRunShader() {
  using quandra::registry::CPUSupports;
  const quandra::cpu::Features cpu = quandra::cpu::DetectFeatures();
  if (CPUSupports(cpu, quandra::registry::SIMDAVX2)) return shadeRunAvx2;
  if (CPUSupports(cpu, quandra::registry::SIMDSSE2)) return shadeRunSse2;
  return shadeRun;
}

const double* grainValueTable() { return grainTable.v; }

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

int32_t rowOf(double y, int64_t height) {
  return rowOfLanes(y, static_cast<double>(std::max<int64_t>(height, 0)));
}

double snap(double x) { return snappedLanes(x); }

projectedVertex orbitProjection::place(vector v) const {
  const viewLanes<double> at = viewedLanes<double>(*this, {v.x, v.y, v.z});
  projectedVertex p;
  p.x = at.x, p.y = at.y, p.depth = at.depth;
  return p;
}

projectedVertex orbitProjection::project(vector v) const {
  projectedVertex p = place(v);
  p.qx = snappedLanes(p.x);
  p.qy = snappedLanes(p.y);
  return p;
}

void orbitProjection::placeScaled(projectedVertex& p, vector v, double xScale, double yScale) const {
  const viewLanes<double> at = viewedLanes<double>(*this, {v.x, v.y, v.z});
  p.x = at.x * xScale;
  p.y = at.y * yScale;
  p.depth = at.depth;
  p.qx = snappedLanes(p.x);
  p.qy = snappedLanes(p.y);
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

double shoulderDetail(double y, double h) { return seams(y, h); }

uint8_t lightByte(double v) {
  v = std::min(std::max(0.0, v), 1.0);  // NaN gives 0
  // Halves away from zero, as std::round, without a library call: x + 0.5
  // is positive, so truncation floors it. From 0.5 up the sum is exact or
  // rounds without reaching the next whole number (x's unit divides 0.5,
  // and a carry into the next binade lands half a unit past a power of
  // two); below, only 0.5 - 2^-54 rounds up, to 1.
  const double x = v * 255;
  const auto r = static_cast<int32_t>(x + 0.5);
  return static_cast<uint8_t>(r - static_cast<int32_t>(x == 0.49999999999999994));
}

namespace {

// The exact form of one coverage test along a row: value + step * k >= 0 at
// the k-th pixel of the row's box, in units of 1/65536 square pixel with the
// triangle's orientation folded into the sign.
struct edgeRow {
  int64_t value = 0;  // at the box's first pixel of the current row
  int64_t step = 0;   // per pixel to the right
  int64_t down = 0;   // per row down
  // From step, for clip: a rising test bounds the row's first pixel, a
  // falling one its last, a flat one holds in all of it or none.
  int64_t sign = 1, bias = 0, divisor = 1;
  uint64_t rising = 0, falling = 0;  // all ones or 0

  edgeRow(int64_t v, int64_t s, int64_t d) : value(v), step(s), down(d) {
    if (s > 0) sign = -1, bias = s - 1, divisor = s, rising = ~uint64_t{0};
    if (s < 0) divisor = -s, falling = ~uint64_t{0};
  }

  // Narrows the inclusive pixel range [first, last] (offsets into the row's
  // box) to where the test holds; first > last when nowhere. Masks, not
  // branches: value's sign changes from row to row. Rising: the first k
  // with value + step * k >= 0 is ceil(-value / step), 0 for a value not
  // negative; falling: the last is value / -step, none for a negative one.
  void clip(int64_t& first, int64_t& last) const {
    const int64_t k = (std::max<int64_t>(sign * value, 0) + bias) / divisor;
    first = std::max(first, static_cast<int64_t>(static_cast<uint64_t>(k) & rising));
    const uint64_t none = static_cast<uint64_t>(value >> 63) & ~rising;
    const uint64_t bound = (static_cast<uint64_t>(k) & falling) | (INT64_MAX & ~falling);
    last = std::min(last, static_cast<int64_t>(bound | none));
  }
};

// Snapped coordinates up to this magnitude (pixels) keep every coverage
// numerator and qdet exact in double and in 64-bit integers, and |qdet| so
// small that 1 - u - v can be negative only where the exact third numerator
// is: such a triangle's rows are clipped to their exact spans.
constexpr double spanLimit = 32768;

// Rows of more than this many pixels past the first go to the packed
// shader; shorter ones cost less inline than the call.
constexpr int64_t packedRun = 1;

// Rows of a box narrower than this many pixels find their span pixel by
// pixel rather than by clip's divisions.
constexpr int64_t narrowBox = 4;

}  // namespace

void sceneRaster::triangle(korvan::ui::native::RGBA& dst, const projectedVertex& a, const projectedVertex& b,
                           const projectedVertex& c) {
  // The cheapest tests first, each of them draws nothing: the back faces
  // (most of the culled ones), then the degenerate, then the rows (paint has
  // mostly tested those already).
  if (a.depth == 0 || b.depth == 0 || c.depth == 0) return;
  const double det = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
  if (det > 0 && (a.surface == shellHead || a.surface == neck || a.surface == torso)) return;
  const double qdet = (c.qy - a.qy) * (b.qx - a.qx) - (c.qx - a.qx) * (b.qy - a.qy);
  if (det == 0 || qdet == 0) return;
  // Up to spanLimit the snapped corners are exact in units of 1/256 and so
  // is coverage: every covered centre lies in their box. Most of the
  // model's triangles hold no centre at all, and end here. The first centre
  // at or after 256 lo is ceil((lo - 128) / 256), the last at or before
  // 256 hi floor((hi - 128) / 256).
  const double reach = std::max({std::fabs(a.qx), std::fabs(a.qy), std::fabs(b.qx), std::fabs(b.qy),
                                 std::fabs(c.qx), std::fabs(c.qy)});
  const bool exact = reach <= spanLimit;
  const auto q = [exact](double v) { return exact ? static_cast<int64_t>(v * 256) : 0; };
  const int64_t ax = q(a.qx), ay = q(a.qy), bx256 = q(b.qx), by256 = q(b.qy), cx256 = q(c.qx), cy256 = q(c.qy);
  const int64_t centreLeft = -((128 - std::min({ax, bx256, cx256})) >> 8);
  const int64_t centreRight = (std::max({ax, bx256, cx256}) - 128) >> 8;
  const int64_t centreTop = -((128 - std::min({ay, by256, cy256})) >> 8);
  const int64_t centreBottom = (std::max({ay, by256, cy256}) - 128) >> 8;
  if (exact && (centreLeft > centreRight || centreTop > centreBottom)) return;
  // The pixels walked, inside the image: those of the corners' box, or where
  // exact those with their centres in the snapped box, which are inside the
  // corners' box: snapping moves a corner by 1/512 at most, and a centre
  // left of floor(x) is half a pixel or more left of x (and likewise for the
  // other sides).
  const int64_t ymin = std::max<int64_t>(exact ? centreTop : floorInt(std::min({a.y, b.y, c.y})), 0);
  const int64_t ymax = std::min<int64_t>(exact ? centreBottom : floorInt(std::max({a.y, b.y, c.y})), height - 1);
  if (ymin > ymax) return;

  const int64_t xmin = std::max<int64_t>(exact ? centreLeft : floorInt(std::min({a.x, b.x, c.x})), 0);
  const int64_t xmax = std::min<int64_t>(exact ? centreRight : floorInt(std::max({a.x, b.x, c.x})), width - 1);
  if (xmin > xmax) return;

  const bool detail = a.surface == nose || a.surface == shellHead || a.surface == neck || a.surface == torso;
  const bool torsoSeams = a.surface == torso;
  const double qbx = b.qx - a.qx, qby = b.qy - a.qy, qcx = c.qx - a.qx, qcy = c.qy - a.qy;
  const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
  uint8_t* pix = dst.Pix.data();
  const size_t stride = static_cast<size_t>(dst.Stride);

  // The per-pixel terms, set at the first row with pixels (many of the
  // model's triangles cover no pixel centre at all); the row's by row.
  pixelRun run;
  bool termsSet = false;
  const auto setTerms = [&] {
    run.ax = a.x, run.cy = cy, run.by = by, run.det = det;
    run.detail = detail, run.torsoSeams = torsoSeams, run.grain = grainTable.v;
    const projectedVertex* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
      const projectedVertex& p = *corners[k];
      run.depth[k] = p.depth;
      run.rgb[0][k] = p.rgb.x, run.rgb[1][k] = p.rgb.y, run.rgb[2][k] = p.rgb.z;
      run.position[0][k] = p.position.x, run.position[1][k] = p.position.y, run.position[2][k] = p.position.z;
    }
    termsSet = true;
  };

  // The coverage numerators are exact (snapped coordinates and pixel
  // centres are multiples of 1/256, far from the range's ends), so their
  // sign against qdet's decides u < 0 and v < 0 before any division.
  const double sign = qdet > 0 ? 1 : -1;
  // Pixels from..to of row py. Where the row was clipped to its exact span
  // (onEdge3 is the third numerator at `from`, step3 its step), the first
  // two tests hold and the third can fail only on that edge, where it runs.
  // Inlined into each of its callers: a call per row costs more than a
  // narrow triangle's pixels.
  auto row = [&](int64_t py, int64_t from, int64_t to, bool span, int64_t onEdge3,
                 int64_t step3) __attribute__((always_inline)) {
    const double sy = static_cast<double>(py) + 0.5 - a.qy;
    const double ey = static_cast<double>(py) + 0.5 - a.y;
    const double syqcx = sy * qcx, syqbx = sy * qbx;
    if (!termsSet) setTerms();
    run.eycx = ey * cx, run.eybx = ey * bx;
    run.stored = &depth[static_cast<size_t>(py * width)];
    run.line = pix + static_cast<size_t>(py) * stride;
    // The next row's depths near this span, which the caches do not guess
    // (rows are a whole line of the image apart); a prefetch past the
    // buffer is harmless.
    __builtin_prefetch(run.stored + width + from);
    const auto covered = [&](int64_t px) {
      const double sx = static_cast<double>(px) + 0.5 - a.qx;
      const double nu = sx * qcy - syqcx;
      if (nu * sign < 0) return false;
      const double nv = syqbx - sx * qby;
      if (nv * sign < 0) return false;
      const double u = nu / qdet;
      const double v = nv / qdet;
      return !(u < 0 || v < 0 || 1 - u - v < 0);
    };
    if (span && (step3 != 0 || onEdge3 != 0)) {
      // In the span the third numerator is nowhere negative and changes by
      // step3 per pixel, so it can be 0 only at the span's first pixel
      // (rising) or its last (falling): that pixel alone is tested.
      const int64_t atLast = onEdge3 + step3 * (to - from);
      if (step3 > 0 && onEdge3 == 0) {
        if (covered(from)) shadePixel(run, from);
        ++from;
      }
      if (step3 < 0 && atLast == 0) {
        if (covered(to)) shadePixel(run, to);
        --to;
      }
      if (to - from >= packedRun) {
        shade(run, from, to);
      } else {
        for (int64_t px = from; px <= to; ++px) shadePixel(run, px);
      }
      return;
    }
    for (int64_t px = from; px <= to; ++px) {
      if (covered(px)) shadePixel(run, px);
    }
  };

  if (!exact) {
    for (int64_t py = ymin; py <= ymax; ++py) row(py, xmin, xmax, false, 0, 0);
    return;
  }
  // The three numerators nu, nv and qdet - nu - nv, signed as qdet and in
  // units of 1/65536, at pixel centres: a row's span is where none is
  // negative. With |qdet| below 2^33, 1 - u - v rounds below 0 exactly where
  // the third is negative, except on the edge itself (third numerator 0).
  const int64_t ibx = bx256 - ax, iby = by256 - ay, icx = cx256 - ax, icy = cy256 - ay;
  const int64_t s = qdet > 0 ? 1 : -1;
  const int64_t x0 = 256 * xmin + 128 - ax, y0 = 256 * ymin + 128 - ay;
  const int64_t nu0 = x0 * icy - y0 * icx, nv0 = y0 * ibx - x0 * iby;
  // Per test: its value at the box's first pixel, per pixel right, per row
  // down.
  const int64_t at0 = s * nu0, at1 = s * nv0, at2 = s * (icy * ibx - icx * iby - nu0 - nv0);
  const int64_t right0 = s * 256 * icy, right1 = -s * 256 * iby, right2 = s * 256 * (iby - icy);
  const int64_t down0 = -s * 256 * icx, down1 = s * 256 * ibx, down2 = s * 256 * (icx - ibx);
  const int64_t width1 = xmax - xmin;
  if (width1 < narrowBox) {
    // Rows of a few pixels: the covered ones, a run since the tests are
    // half-planes, found by trying each, cheaper than clip's divisions.
    // Masks, not branches, as in clip: a pixel that fails a test stands in
    // as an offset of all ones, the largest unsigned and -1 signed.
    int64_t v0 = at0, v1 = at1, v2 = at2;
    for (int64_t py = ymin; py <= ymax; ++py, v0 += down0, v1 += down1, v2 += down2) {
      uint64_t first = ~uint64_t{0};
      int64_t last = -1;
      int64_t w0 = v0, w1 = v1, w2 = v2;
      for (int64_t k = 0; k <= width1; ++k, w0 += right0, w1 += right1, w2 += right2) {
        const uint64_t offset = static_cast<uint64_t>(k) | static_cast<uint64_t>((w0 | w1 | w2) >> 63);
        first = std::min(first, offset);
        last = std::max(last, static_cast<int64_t>(offset));
      }
      if (last < 0) continue;
      const auto from = static_cast<int64_t>(first);
      row(py, xmin + from, xmin + last, true, v2 + right2 * from, right2);
    }
    return;
  }
  edgeRow edges[3] = {{at0, right0, down0}, {at1, right1, down1}, {at2, right2, down2}};
  for (int64_t py = ymin; py <= ymax; ++py) {
    int64_t first = 0, last = width1;
    for (const edgeRow& e : edges) e.clip(first, last);
    if (first <= last) row(py, xmin + first, xmin + last, true, edges[2].value + edges[2].step * first, edges[2].step);
    for (edgeRow& e : edges) e.value += e.down;
  }
}

}  // namespace aurelon
