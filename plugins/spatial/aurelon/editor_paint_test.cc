#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/base/format.h"
#include "plugins/spatial/aurelon/dataset.h"
#include "plugins/spatial/aurelon/editor.h"
#include "plugins/spatial/aurelon/editor_mannequin.h"
#include "plugins/spatial/aurelon/editor_model.h"

namespace aurelon {
namespace {

using korvan::ui::native::RGBA;

uint64_t fnv(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t x : b) h = (h ^ x) * 1099511628211ull;
  return h;
}

base::Result<std::string> testData() { return std::string(AURELON_DATA_DIR); }

TEST(ScenePaint, CameraBasis) {
  const orbitProjection front = cameraBasis({0, 0, 5, 5});
  EXPECT_EQ(front.forward, (vector{1, 0, 0}));
  EXPECT_EQ(front.right, (vector{0, 1, 0}));
  EXPECT_EQ(front.up, (vector{0, 0, 1}));
  // The model's left (+y) lands right of the centre.
  EXPECT_GT(front.project({0, 0.3, 0}).x, 153.5);
}

TEST(ScenePaint, SpriteDiscAndHalo) {
  sceneRaster r;
  RGBA img({0, 0, 614, 568});
  img.Fill(0, 0, 0, 255);
  r.resize(614, 568);
  projectedVertex p;
  p.x = 100, p.y = 100, p.depth = 0.25;
  r.sphere(img, p, 2, 1);  // radius 4.8 px
  const auto lit = [&](int x, int y) { return img.Pix[img.Offset(x, y) + 2] > 0; };
  EXPECT_TRUE(lit(100, 100));
  EXPECT_EQ(r.depth[100 * 614 + 100], 0.25);  // the disc writes depth
  // The halo reaches about 1.87 radii (9 px) but writes no depth.
  EXPECT_TRUE(lit(100, 107));
  EXPECT_EQ(r.depth[107 * 614 + 100], 0);
  EXPECT_FALSE(lit(100, 110));
  EXPECT_EQ(img.Pix[img.Offset(100, 100) + 3], 255);
  // A later sprite behind the disc is hidden there, not behind the halo.
  RGBA before = img;
  projectedVertex q = p;
  q.depth = 0.2;
  q.x = 100.3;
  r.sphere(img, q, 2, 1);
  EXPECT_EQ(img.Pix[img.Offset(100, 100)], before.Pix[before.Offset(100, 100)]);
  EXPECT_NE(img.Pix[img.Offset(106, 100) + 1], before.Pix[before.Offset(106, 100) + 1]);
  // A hidden point draws nothing.
  before = img;
  projectedVertex h;
  h.x = 300, h.y = 300;
  r.sphere(img, h, 2, 1);
  EXPECT_EQ(img.Pix, before.Pix);
}

TEST(ScenePaint, GoldenFrame) {
  auto set = loadDataset(testData);
  ASSERT_TRUE(set.ok()) << set.error().Text();
  const std::unique_ptr<const dataset> owned(*set);
  const auto points = measurementPoints(*owned, false);
  sceneRaster r;
  RGBA img({0, 0, 614, 568});
  r.paint(img, {30, -10, 5, 5}, points);
  // Rebuilt only on purpose: any change of the renderer, the model or the
  // embedded ear shows here.
  EXPECT_EQ(base::Sprintf("%x", fnv(img.Pix)), "cc00a9f103ccddfa");

  // Without points the frame is the model on black; a point behind the head
  // is hidden by the model.
  RGBA bare({0, 0, 614, 568});
  r.paint(bare, {30, -10, 5, 5}, {});
  EXPECT_NE(bare.Pix, img.Pix);
  RGBA behind({0, 0, 614, 568});
  const orbitProjection cam = cameraBasis({30, -10, 5, 5});
  r.paint(behind, {30, -10, 5, 5}, {cam.forward.scale(-1)});
  EXPECT_EQ(behind.Pix, bare.Pix);
  // The corner is black, the head in the middle grey-blue.
  EXPECT_EQ(bare.Pix[bare.Offset(2, 2)], 0);
  const uint8_t* mid = &bare.Pix[bare.Offset(307, 200)];
  EXPECT_GT(mid[0], 10);
  EXPECT_GE(mid[2], mid[1]);
  EXPECT_GE(mid[1], mid[0]);
}

// Editor frames over a table of poses, hashed. The hashes were recorded
// from the box-walking rasteriser on one thread; a row that changes is a
// changed picture, never a tolerance to widen.
struct pinnedFrame {
  orbit pose;
  edition variant;
  bool points;
  int width;  // window pixels: 307 is scale 1
  const char* hash;
};
const pinnedFrame pinnedFrames[] = {
  {{0, 0, 5, 5}, releaseEdition, false, 307, "526aa8c64c147ae3"},
  {{0, 0, 5, 5}, releaseEdition, true, 307, "b4aebeef20615c12"},
  {{0, 0, 5, 5}, releaseEdition, false, 614, "88360134da5922a9"},
  {{0, 0, 5, 5}, oldEdition, true, 614, "179d472ea4060e38"},
  {{30, -10, 5, 5}, releaseEdition, true, 307, "cf7bf4772559e68c"},
  {{30, -10, 5, 5}, oldEdition, true, 307, "cf7bf4772559e68c"},
  {{30, -10, 5, 5}, oldEdition, false, 614, "e434eaa0dd741d1a"},
  {{-135, 45, 3, 5}, releaseEdition, true, 614, "af6051fdad6cce54"},
  {{-135, 45, 3, 5}, oldEdition, false, 307, "a638b1a9617832d9"},
  {{90, highestPolar, 2.2, 5}, releaseEdition, true, 307, "8dafa6cb071685f7"},
  {{90, highestPolar, 2.2, 5}, oldEdition, true, 614, "33cadc12a0f912c3"},
  {{180, lowestPolar, 8, 5}, releaseEdition, false, 614, "2c67f0092090e13"},
  {{180, lowestPolar, 8, 5}, oldEdition, true, 307, "be0130593838b1ae"},
  {{-60, 20, 1.2, 5}, releaseEdition, true, 614, "b289983d0a8cffd3"},
  {{-60, 20, 1.2, 5}, oldEdition, false, 307, "7bd3ab4021ea3f02"},
  {{45, 10, 10, 5}, releaseEdition, true, 307, "af6c968c4521223c"},
  {{45, 10, 10, 5}, oldEdition, true, 614, "dc8c71ca80d984a7"},
  // Inside the head: hidden vertices and triangles far beyond the view.
  {{150, 5, 0.6, 5}, releaseEdition, true, 614, "6c05b5d5c7fd8aa9"},
  {{-10, -30, 1.05, 5}, oldEdition, true, 307, "4e7b3203f1f12b6c"},
  // Between the scales, and the largest internal image.
  {{30, -10, 5, 5}, releaseEdition, true, 461, "42bdab5885846f84"},
  {{-100, 60, 4, 5}, oldEdition, true, 1228, "6b9236a0ce919fa8"},
};

// The hash of the whole editor frame (scene, scaling and strip) of a row,
// painted with that inner loop.
std::string paintedHash(const pinnedFrame& r, runShader shader = fastestRunShader()) {
  ::setenv(dataDirVariable, AURELON_DATA_DIR, 1);
  parseStripFont();
  const auto& set = r.variant == releaseEdition ? originalDataset() : originalLegacyDataset();
  if (!set.ok()) return set.error().Text();
  const std::unique_ptr<processor> proc = newProcessor(r.variant);
  orbitEditor ed(proc.get());
  ed.raster.shade = shader;
  ed.pose = r.pose;
  ed.points = measurementPoints(**set, r.variant != releaseEdition);
  ed.visible = r.points;
  RGBA img({0, 0, r.width, static_cast<int>(std::lround(322.0 * r.width / 307))});
  img.Fill(1, 2, 3, 4);  // a pixel left out shows
  korvan::ui::editorkit::Frame f{&img, {307, 322}, r.width / 307.0, r.width / 307.0};
  ed.Paint(f);
  return base::Sprintf("%x", fnv(img.Pix));
}

std::string describe(const pinnedFrame& r) {
  return base::Sprintf("pose %v %v %v edition %d points %v width %d", r.pose.azimuth, r.pose.polar,
                       r.pose.distance, static_cast<int>(r.variant), r.points, r.width);
}

// The renderer's speed-ups must not move one pixel.
TEST(ScenePaint, PinnedEditorFrames) {
  for (const pinnedFrame& r : pinnedFrames) {
    EXPECT_EQ(paintedHash(r), r.hash) << describe(r);
    EXPECT_EQ(paintedHash(r, shadeRun), r.hash) << describe(r) << " portable";
  }
}

// The half-size scaling of the default editor size: every channel is its
// 2 x 2 block's rounded average, in both forms, at every row length (the
// packed form's four-pixel steps and its tail).
TEST(ScenePaint, HalvedRowsAreTheBlocksRoundedAverages) {
  uint32_t state = 12345;
  const auto next = [&state] { return static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24); };
  for (int w : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 307}) {
    std::vector<uint8_t> top(8 * static_cast<size_t>(w)), bottom(top.size());
    for (uint8_t& v : top) v = next();
    for (uint8_t& v : bottom) v = next();
    if (w == 5) std::fill(top.begin(), top.end(), 255), std::fill(bottom.begin(), bottom.end(), 255);
    std::vector<uint8_t> want(4 * static_cast<size_t>(w));
    for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
      for (size_t k = 0; k < 4; ++k) {
        const int sum = top[8 * x + k] + top[8 * x + 4 + k] + bottom[8 * x + k] + bottom[8 * x + 4 + k];
        want[4 * x + k] = static_cast<uint8_t>((sum + 2) >> 2);
      }
    }
    for (const auto halve : {halveRow, halveRowSse2}) {
      std::vector<uint8_t> got(want.size() + 4, 7);  // one pixel past the row stays
      halve(top.data(), bottom.data(), got.data(), w);
      EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin())) << "width " << w;
      EXPECT_EQ(got[want.size()], 7) << "width " << w;
    }
  }
}

}  // namespace
}  // namespace aurelon
