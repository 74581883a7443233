#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "internal/base/format.h"
#include "plugins/spatial/aurelon/dataset.h"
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

}  // namespace
}  // namespace aurelon
