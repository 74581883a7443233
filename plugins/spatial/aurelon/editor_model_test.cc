#include "plugins/spatial/aurelon/editor_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "plugins/spatial/aurelon/dataset.h"

namespace aurelon {
namespace {

using korvan::ui::native::RGBA;

orbitProjection frontCamera() { return {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 5}; }

TEST(OrbitProjection, ProjectsIntoTheView) {
  const orbitProjection cam = frontCamera();
  const projectedVertex o = cam.project({0, 0, 0});
  EXPECT_EQ(o.x, 153.5);
  EXPECT_EQ(o.y, 142);
  EXPECT_EQ(o.depth, 0.2);
  EXPECT_EQ(cam.project({0, 0, 1}).y, 142 - 755.9055118110236 / 5);
  // At the near limit the point is hidden: every field zero.
  orbitProjection close = cam;
  close.distance = nearLimit;
  const projectedVertex near = close.project({0, 0.1, 0.1});
  EXPECT_EQ(near.x, 0);
  EXPECT_EQ(near.y, 0);
  EXPECT_EQ(near.depth, 0);
  EXPECT_EQ(near.qx, 0);
  close.distance = std::nextafter(nearLimit, 1.0);
  EXPECT_GT(close.project({0, 0.1, 0.1}).depth, 0);
  // Snapping to 1/256, halves away from zero.
  EXPECT_EQ(snap(1.5 / 256), 2.0 / 256);
  EXPECT_EQ(snap(-1.5 / 256), -2.0 / 256);
  EXPECT_EQ(snap(0.3 / 256), 0);
  // The same bits as the library's rounding, signed zeros, the ends of
  // the fractional range and values that are not numbers included.
  const double edges[] = {-0.3 / 256, 0.49999999999999994 / 256, -0.49999999999999994 / 256, 2.5 / 256,
                          4503599627370495.5 / 256, -4503599627370495.5 / 256, 4503599627370497.0 / 256,
                          1e300, -0.0, HUGE_VAL, -HUGE_VAL, 613.99609375 + 1.0 / 512};
  for (const double x : edges) {
    const double want = std::round(x * 256) / 256, got = snap(x);
    EXPECT_EQ(std::signbit(got), std::signbit(want)) << x;
    EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << x;
  }
  EXPECT_TRUE(std::isnan(snap(std::nan(""))));
  const projectedVertex p = cam.project({0.3, 0.123, -0.456});
  EXPECT_EQ(p.qx, std::round(p.x * 256) / 256);
  EXPECT_EQ(p.qy, std::round(p.y * 256) / 256);
}

TEST(Orbit, RotateAndZoom) {
  struct {
    double az, polar;
    int64_t dx, dy;
    bool lock;
    double wantAz, wantPolar;
  } cases[] = {
      {179, 0, -2, 0, false, -179, 0},
      {179, 0, -2, 0, true, 179, 0},
      {0, 89, 0, 5, false, 0, 89.88540844097383},
      {0, -40, 0, -10, false, 0, -45.88224977492661},
      {-170, 0, 10, 0, false, -180, 0},  // a tie: the even multiple (0) wins
      {10, 0, 30, 20, false, -20, 20},
  };
  for (const auto& c : cases) {
    orbit o{c.az, c.polar, 5, 5};
    o.rotate(c.dx, c.dy, c.lock);
    EXPECT_EQ(o.azimuth, c.wantAz) << c.az << " " << c.dx;
    EXPECT_EQ(o.polar, c.wantPolar) << c.polar << " " << c.dy;
  }
  struct {
    double distance, factor, want;
  } zooms[] = {{5, 0.9, 4.5}, {1.1, 0.9, 1.1}, {1.1, 1 / 0.9, 1.1 / 0.9}, {9.5, 1 / 0.9, 9.5 / 0.9},
               {9.5 / 0.9, 1 / 0.9, 9.5 / 0.9}, {9.5 / 0.9, 0.9, 9.5}};
  for (const auto& z : zooms) {
    orbit o{0, 0, z.distance, 5};
    o.zoom(z.factor);
    EXPECT_DOUBLE_EQ(o.distance, z.want) << z.distance << " x " << z.factor;
  }
}

TEST(SurfaceDetail, GrainShoulderAndBytes) {
  EXPECT_EQ(lightByte(-0.1), 0);
  EXPECT_EQ(lightByte(1.2), 255);
  EXPECT_EQ(lightByte(0.5), 128);
  EXPECT_EQ(lightByte(NAN), 0);
  // Next to every half step, the library's rounding of the clamped value.
  for (int k = 0; k <= 510; ++k) {
    double v = k / 510.0;
    for (int j = 0; j < 4; ++j) v = std::nextafter(v, -1.0);
    for (int j = 0; j < 9; ++j, v = std::nextafter(v, 2.0)) {
      EXPECT_EQ(lightByte(v), static_cast<uint8_t>(std::round(std::clamp(v, 0.0, 1.0) * 255))) << v;
    }
  }
  EXPECT_DOUBLE_EQ((grain({1, 0, 0}, 205) + 1) * 127.5, 198);
  EXPECT_DOUBLE_EQ((grain({1, 0, 0}, 375) + 1) * 127.5, 19);
  const vector tiny{0.002, -0.002, 0.0026};
  EXPECT_DOUBLE_EQ(1 + 0.075 * grain(tiny, 205) + 0.055 * grain(tiny, 375), 0.87);
  EXPECT_EQ(shoulderDetail(0.2, 0.7), 1);
  EXPECT_EQ(shoulderDetail(0.652, 0.622), 0.24);
  EXPECT_EQ(shoulderDetail(0.5, 0.5), 1.07);
}

TEST(SceneRaster, ResizeReusesTheDepthBuffer) {
  sceneRaster r;
  r.resize(4, 3);
  ASSERT_EQ(r.depth.size(), 12u);
  r.depth[5] = 1;
  const double* storage = r.depth.data();
  r.resize(4, 3);
  EXPECT_EQ(r.depth.data(), storage);
  EXPECT_EQ(r.depth[5], 0);
  r.resize(5, 5);
  EXPECT_EQ(r.depth.size(), 25u);
  for (double d : r.depth) EXPECT_EQ(d, 0);
}

projectedVertex at(double x, double y, double depth, vector rgb, finish f = silicone) {
  projectedVertex p;
  p.x = x, p.y = y, p.qx = snap(x), p.qy = snap(y), p.depth = depth, p.rgb = rgb, p.surface = f;
  return p;
}

int painted(const RGBA& img) {
  int n = 0;
  for (size_t i = 3; i < img.Pix.size(); i += 4) n += img.Pix[i] == 255;
  return n;
}

TEST(SceneRaster, TriangleRules) {
  sceneRaster r;
  RGBA img({0, 0, 16, 16});
  r.resize(16, 16);
  const vector red{1, 0, 0}, blue{0, 0, 1};
  // Counter-clockwise on screen (y down): a, c, b.
  const auto a = at(1, 1, 0.5, red), b = at(1, 14, 0.5, red), c = at(14, 1, 0.5, red);

  // A hidden vertex draws nothing.
  auto hidden = c;
  hidden.depth = 0;
  r.triangle(img, a, b, hidden);
  EXPECT_EQ(painted(img), 0);

  // Clockwise head shell: culled; the same as silicone: drawn.
  auto sa = a, sb = b, sc = c;
  sa.surface = sb.surface = sc.surface = shellHead;
  r.triangle(img, sa, sc, sb);
  EXPECT_EQ(painted(img), 0);
  r.triangle(img, a, c, b);
  const int first = painted(img);
  EXPECT_GT(first, 50);
  EXPECT_EQ(img.Pix[img.Offset(3, 3)], 255);

  // The second triangle over the shared edge at equal depth keeps the
  // first one's pixels on the edge.
  const auto d = at(14, 14, 0.5, blue);
  auto b2 = b, c2 = c;
  b2.rgb = c2.rgb = blue;
  r.triangle(img, b2, c2, d);
  EXPECT_EQ(img.Pix[img.Offset(7, 7)], 255);  // centre (7.5, 7.5) lies on the diagonal
  EXPECT_EQ(img.Pix[img.Offset(7, 7) + 2], 0);
  EXPECT_EQ(img.Pix[img.Offset(12, 12) + 2], 255);

  // A triangle that only degenerates once snapped draws nothing.
  sceneRaster r2;
  RGBA img2({0, 0, 16, 16});
  r2.resize(16, 16);
  r2.triangle(img2, at(2, 2, 0.5, red), at(10, 2.0005, 0.5, red), at(6, 2.001, 0.5, red));
  EXPECT_EQ(painted(img2), 0);

  // A large triangle stays inside the image and the depth buffer.
  sceneRaster r3;
  RGBA img3({0, 0, 8, 8});
  r3.resize(8, 8);
  r3.triangle(img3, at(-100, -100, 0.5, red), at(-100, 300, 0.5, red), at(300, -100, 0.5, red));
  EXPECT_EQ(painted(img3), 64);
}

// Every form of the inner loop this CPU runs, the portable one first.
std::vector<runShader> runShaders() {
  std::vector<runShader> all{shadeRun, shadeRunSse2};
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) all.push_back(shadeRunAvx2);
  return all;
}

// The rasteriser written as the plain rule: every pixel of the exact box,
// every test at every pixel. The product clips rows to spans and skips
// work; on any triangle it must leave the same bytes and depths.
void boxTriangle(sceneRaster& r, RGBA& dst, const projectedVertex& a, const projectedVertex& b,
                 const projectedVertex& c) {
  if (a.depth == 0 || b.depth == 0 || c.depth == 0) return;
  const double det = (c.y - a.y) * (b.x - a.x) - (c.x - a.x) * (b.y - a.y);
  const double qdet = (c.qy - a.qy) * (b.qx - a.qx) - (c.qx - a.qx) * (b.qy - a.qy);
  if (det > 0 && (a.surface == shellHead || a.surface == neck || a.surface == torso)) return;
  if (det == 0 || qdet == 0) return;
  const auto lo = [](double v, int64_t limit) {
    return std::clamp(std::floor(v), -1.0, static_cast<double>(limit));
  };
  const double x0 = std::max(lo(std::min({a.x, b.x, c.x}), r.width), 0.0);
  const double x1 = std::min(lo(std::max({a.x, b.x, c.x}), r.width), static_cast<double>(r.width - 1));
  const double y0 = std::max(lo(std::min({a.y, b.y, c.y}), r.height), 0.0);
  const double y1 = std::min(lo(std::max({a.y, b.y, c.y}), r.height), static_cast<double>(r.height - 1));
  const bool detail = a.surface == nose || a.surface == shellHead || a.surface == neck || a.surface == torso;
  for (double py = y0; py <= y1; ++py) {
    for (double px = x0; px <= x1; ++px) {
      const double sx = px + 0.5 - a.qx, sy = py + 0.5 - a.qy;
      const double u = (sx * (c.qy - a.qy) - sy * (c.qx - a.qx)) / qdet;
      if (u < 0) continue;
      const double v = (sy * (b.qx - a.qx) - sx * (b.qy - a.qy)) / qdet;
      if (v < 0 || 1 - u - v < 0) continue;
      const double ex = px + 0.5 - a.x, ey = py + 0.5 - a.y;
      const double wb = (ex * (c.y - a.y) - ey * (c.x - a.x)) / det;
      const double wc = (ey * (b.x - a.x) - ex * (b.y - a.y)) / det;
      const double wa = 1 - wb - wc;
      const double z = a.depth * wa + b.depth * wb + c.depth * wc;
      const auto i = static_cast<size_t>(py * static_cast<double>(r.width) + px);
      if (!(z > r.depth[i])) continue;
      r.depth[i] = z;
      vector colour = a.rgb.scale(wa).add(b.rgb.scale(wb)).add(c.rgb.scale(wc));
      if (detail) {
        const vector sum = a.position.scale(a.depth * wa)
                               .add(b.position.scale(b.depth * wb))
                               .add(c.position.scale(c.depth * wc));
        const vector pos{sum.x / z, sum.y / z, sum.z / z};
        if (a.surface == torso) colour = colour.scale(shoulderDetail(std::fabs(pos.y), -pos.z));
        colour = colour.scale(1 + 0.075 * grain(pos, 205) + 0.055 * grain(pos, 375));
      }
      const double rgb[3] = {colour.x, colour.y, colour.z};
      uint8_t* p = &dst.Pix[4 * i];
      for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::round(std::clamp(rgb[k], 0.0, 1.0) * 255));
      p[3] = 255;
    }
  }
}

TEST(SceneRaster, SpansMatchTheBoxWalk) {
  // Vertex layouts: anywhere, on the pixel-centre grid (edges through
  // centres, so coverage ties), slivers, and reaching far past the view
  // (beyond the span arithmetic's range).
  struct layout {
    double spread, grid;
  } layouts[] = {{6, 0}, {40, 0}, {300, 0}, {12, 0.5}, {60, 0.5}, {3, 1.0 / 256}, {90000, 0}, {1e7, 0.5}};
  uint64_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  const std::vector<runShader> shaders = runShaders();
  for (size_t form = 0; form < shaders.size(); ++form) {
    for (const layout& l : layouts) {
      sceneRaster mine, plain;
      mine.shade = shaders[form];
      RGBA got({0, 0, 97, 61}), want({0, 0, 97, 61});
      mine.resize(97, 61);
      plain.resize(97, 61);
      for (int t = 0; t < 3000; ++t) {
        const double cx = next() * 97, cy = next() * 61;
        const auto f = static_cast<finish>(static_cast<int>(next() * 8));
        projectedVertex v[3];
        for (projectedVertex& p : v) {
          double x = cx + (next() - 0.5) * l.spread, y = cy + (next() - 0.5) * l.spread;
          if (l.grid > 0) x = std::floor(x / l.grid) * l.grid + 0.5, y = std::floor(y / l.grid) * l.grid + 0.5;
          p = at(x, y, 0.1 + next(), {next() * 1.2 - 0.1, next(), next()}, f);
          p.position = {next() - 0.5, next() * 1.4 - 0.7, -0.4 - next() * 0.5};
        }
        mine.triangle(got, v[0], v[1], v[2]);
        boxTriangle(plain, want, v[0], v[1], v[2]);
      }
      EXPECT_EQ(got.Pix, want.Pix) << "spread " << l.spread << " grid " << l.grid << " form " << form;
      EXPECT_EQ(mine.depth, plain.depth) << "spread " << l.spread << " grid " << l.grid << " form " << form;
    }
  }
}

// The packed shaders against the portable one on random runs: weights from
// any pixel, depths that tie, colours past both ends of the byte range,
// positions past the 32-bit grain cells and not numbers, every surface,
// runs of odd and even length.
TEST(SceneRaster, PackedRunsMatchThePortableOnes) {
  std::vector<runShader> shaders = runShaders();
  shaders.erase(shaders.begin());
  ASSERT_FALSE(shaders.empty());
  uint64_t seed = 977;
  const auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  constexpr int64_t width = 40;
  const double reaches[] = {0.8, 3, 4e6, 6e6, 1e17, NAN};
  int64_t shaded = 0;
  for (int t = 0; t < 4000; ++t) {
    pixelRun run;
    run.ax = next() * 40, run.cy = (next() - 0.5) * 30, run.by = (next() - 0.5) * 30;
    run.det = (next() - 0.5) * 400;
    run.eycx = (next() - 0.5) * 300, run.eybx = (next() - 0.5) * 300;
    const double reach = reaches[t % 6];
    for (int k = 0; k < 3; ++k) {
      run.depth[k] = 0.1 + next();
      for (auto& channel : run.rgb) channel[k] = next() * 1.4 - 0.2;
      for (auto& axis : run.position) axis[k] = (next() - 0.5) * 2 * reach;
    }
    run.detail = t % 3 != 0, run.torsoSeams = t % 3 == 2;
    if (run.torsoSeams && t % 4 == 0) {
      // Over the shoulder, where the seams and the screw are.
      for (int k = 0; k < 3; ++k) {
        run.position[1][k] = (next() < 0.5 ? -1 : 1) * (0.28 + next() * 0.45);
        run.position[2][k] = -0.4 - next() * 0.4;
      }
      run.cy = run.cy * 0.05, run.by = run.by * 0.05;  // small steps across the row
    }
    run.grain = grainValueTable();
    // The old depths: empty, far, or what a neighbour of the run wrote.
    std::vector<double> depthOne(width), depthTwo;
    for (double& d : depthOne) d = next() < 0.3 ? 0 : next() < 0.5 ? 0.1 + next() : 5;
    std::vector<uint8_t> lineOne(4 * width, 7), lineTwo;
    const auto first = static_cast<int64_t>(next() * 20), last = first + static_cast<int64_t>(next() * 20) - 1;
    if (t % 7 == 0 && first < last) {
      pixelRun at = run;
      at.stored = depthOne.data(), at.line = lineOne.data();
      shadeRun(at, first + 1, first + 1);  // a tie at one pixel of the run
    }
    const std::vector<double> depthBefore = depthOne;
    const std::vector<uint8_t> lineBefore = lineOne;
    run.stored = depthOne.data(), run.line = lineOne.data();
    shadeRun(run, first, last);
    for (size_t i = 3; i < lineOne.size(); i += 4) shaded += lineOne[i] == 255;
    for (size_t form = 0; form < shaders.size(); ++form) {
      depthTwo = depthBefore, lineTwo = lineBefore;
      run.stored = depthTwo.data(), run.line = lineTwo.data();
      shaders[form](run, first, last);
      ASSERT_EQ(lineOne, lineTwo) << "run " << t << " packed form " << form;
      ASSERT_EQ(depthOne, depthTwo) << "run " << t << " packed form " << form;
    }
  }
  EXPECT_GT(shaded, 10000);  // most runs draw

  // The torso over a grid of the shoulder, every seam, edge and the screw
  // crossed: all corners at one point, so that every pixel of the run is
  // shaded there.
  for (double y = 0.28; y < 0.76; y += 0.001) {
    for (double h = 0.4; h < 0.8; h += 0.002) {
      pixelRun run;
      run.ax = 0.3, run.cy = 2, run.by = -1, run.det = 7, run.eycx = 0.5, run.eybx = -0.25;
      for (int k = 0; k < 3; ++k) {
        run.depth[k] = 0.2 + 0.01 * k;
        for (auto& channel : run.rgb) channel[k] = 0.6;
        run.position[0][k] = -0.1, run.position[1][k] = k == 1 ? -y : y, run.position[2][k] = -h;
      }
      run.detail = run.torsoSeams = true;
      run.grain = grainValueTable();
      std::vector<double> depthOne(5, 0.0), depthTwo(5, 0.0);
      std::vector<uint8_t> lineOne(20, 0), lineTwo(20, 0);
      run.stored = depthOne.data(), run.line = lineOne.data();
      shadeRun(run, 0, 4);
      for (size_t form = 0; form < shaders.size(); ++form) {
        std::fill(depthTwo.begin(), depthTwo.end(), 0.0), std::fill(lineTwo.begin(), lineTwo.end(), 0);
        run.stored = depthTwo.data(), run.line = lineTwo.data();
        shaders[form](run, 0, 4);
        ASSERT_EQ(lineOne, lineTwo) << "y " << y << " h " << h << " packed form " << form;
        ASSERT_EQ(depthOne, depthTwo) << "y " << y << " h " << h << " packed form " << form;
      }
    }
  }
}

TEST(MeasurementPoints, DegreesGoThroughSinglePrecision) {
  auto set = std::make_unique<dataset>();
  set->measurements[0].where = {90, 0};
  set->measurements[1].where = {0, 90};
  const auto deg = measurementPoints(*set, true);
  ASSERT_EQ(deg.size(), 187u);
  EXPECT_NEAR(deg[0].x, -4.371139e-8, 1e-14);
  EXPECT_EQ(deg[0].y, std::cos(0.0) * std::sin(static_cast<double>(static_cast<float>(M_PI / 2))));
  EXPECT_LT(deg[0].y, 1);
  EXPECT_EQ(deg[0].z, 0);
  set->measurements[0].where = {static_cast<float>(M_PI / 2), 0};
  const auto rad = measurementPoints(*set, false);
  EXPECT_EQ(rad[0].x, deg[0].x);
  EXPECT_EQ(rad[2].x, 1);
}

}  // namespace
}  // namespace aurelon
