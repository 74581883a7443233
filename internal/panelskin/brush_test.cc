/*
 * Checks the painting code against exact numbers: the blend of single pixels, the distance and
 * coverage of shapes at several scales, and the device pixels that rectangles and text touch. Each
 * brush is given its scale and font by Reset before it is measured or drawn with. Text placement
 * uses one font, parsed on first use and kept for the whole process.
 */
#include "internal/panelskin/brush.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "internal/base/error.h"

namespace panelskin {
namespace {

const Font* testFont() {
  static const Font* f = [] {
    std::ifstream in(PANELSKIN_TEST_FONT, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return ParseFont(data, 0.72);
  }();
  return f;
}

// Moving 0 toward 255 by 0.5 gives 127.5, stored as 128, while 0.001 moves 100 by only 0.1, which
// rounds away. Strengths above 1 act as 1, and negative or NaN strengths leave the pixel alone.
// The fourth byte, 42, must survive.
TEST(Blend, Table) {
  struct {
    uint8_t pixel, ink;
    double strength;
    uint8_t want;
  } cases[] = {{0, 255, 0.5, 128}, {100, 200, 0.25, 125}, {100, 200, 0.001, 100}, {100, 200, 1.5, 200},
               {100, 200, -1, 100}, {100, 200, NAN, 100},  {7, 255, 1, 255}};
  for (const auto& c : cases) {
    uint8_t px[4] = {c.pixel, c.pixel, c.pixel, 42};
    Blend(px, {c.ink, c.ink, c.ink, 0}, c.strength);
    EXPECT_EQ(px[0], c.want) << int(c.pixel) << " " << int(c.ink) << " " << c.strength;
    EXPECT_EQ(px[2], c.want);
    EXPECT_EQ(px[3], 42);
  }
}

TEST(Shapes, DistanceCoverAndFootprint) {
  // With half sizes 17 and 9 and radius 9, the right-hand arc is centred on (8, 0): (20, 0) is 12
  // from it, so 3 outside, and (17, 9) is 9 * sqrt(2) from it.
  EXPECT_EQ(RoundedBox(0, 0, 17, 9, 9), -9);
  EXPECT_EQ(RoundedBox(20, 0, 17, 9, 9), 3);
  EXPECT_NEAR(RoundedBox(17, 9, 17, 9, 9), 9 * (std::sqrt(2) - 1), 1e-12);
  Brush b;
  b.Reset(1, nullptr);
  EXPECT_EQ(b.Cover(0), 0.5);
  EXPECT_EQ(b.Cover(-0.5), 1);
  EXPECT_EQ(b.Cover(0.5), 0);
  b.Reset(2, nullptr);
  // Half a device pixel is 0.25 logical units at scale 2, so the ramp ends at half the distance it
  // had at scale 1.
  EXPECT_EQ(b.Cover(0.25), 0);
  EXPECT_EQ(b.Cover(-0.25), 1);

  struct {
    double scale;
    Rect want;
  } rows[] = {{2, {0, 568, 614, 570}}, {1.5, {0, 426, 461, 428}}};
  for (const auto& r : rows) {
    b.Reset(r.scale, nullptr);
    RGBA img({0, 0, 700, 700});
    // Starts inverted, so the first touched pixel sets all four edges.
    Rect touched{700, 700, 0, 0};
    // At scale 1.5 the rectangle ends at x = 460.5 and y = 427.5; partly covered pixels count,
    // hence 461 and 428.
    b.Shade(img, 0, 284, 307, 1, {1, 1, 1, 255}, [](double, double) { return 1.0; });
    for (int y = 0; y < 700; ++y) {
      for (int x = 0; x < 700; ++x) {
        if (img.Pix[img.Offset(x, y)] == 0) continue;
        touched = {std::min(touched.MinX, x), std::min(touched.MinY, y), std::max(touched.MaxX, x + 1),
                   std::max(touched.MaxY, y + 1)};
      }
    }
    EXPECT_EQ(touched, r.want) << r.scale;
  }
  // Outside the image, or with NaN coverage: nothing.
  RGBA img({0, 0, 10, 10});
  const RGBA before = img;
  b.Shade(img, 50, 50, 5, 5, {255, 255, 255, 255}, [](double, double) { return 1.0; });
  b.Shade(img, 0, 0, 5, 5, {255, 255, 255, 255}, [](double, double) { return NAN; });
  EXPECT_EQ(img.Pix, before.Pix);
}

TEST(Text, FacesAndPlacement) {
  Brush b;
  b.Reset(2, testFont());
  RGBA img({0, 0, 200, 100});
  b.Text(img, 40, 25, 13, {255, 255, 255, 255}, "H");
  EXPECT_EQ(b.Faces(), 1u);
  EXPECT_EQ(b.FaceSize(13), 26 * 64);
  b.Text(img, 40, 25, 13, {255, 255, 255, 255}, "H");
  EXPECT_EQ(b.Faces(), 1u);
  // The ink of "H" is centred on x and its capitals on y (device pixels).
  int x0 = 200, x1 = 0, y0 = 100, y1 = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 200; ++x) {
      if (img.Pix[img.Offset(x, y)] > 128) x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
  }
  // x1 is the last inked column, so the right edge is x1 + 1; the expected centre is 40 * 2 = 80.
  EXPECT_NEAR((x0 + x1 + 1) / 2.0, 80, 1.5);
  EXPECT_NEAR((y0 + y1 + 1) / 2.0, 50, 1.5);
  EXPECT_NEAR(y1 + 1 - y0, 0.729 * 26, 1.5);
  b.Reset(1, testFont());
  // Faces are sized for one scale, so Reset must not carry them over to the next.
  EXPECT_EQ(b.Faces(), 0u);
}

TEST(Text, CorruptFontFaults) {
  const std::vector<uint8_t> junk(100, 7);
  try {
    ParseFont(junk, 0.72);
    FAIL() << "no fault";
  } catch (const base::Fault& f) {
    EXPECT_NE(f.message().find("panelskin: "), std::string::npos);
    EXPECT_GT(f.message().size(), std::string("panelskin: ").size());
  }
}

}  // namespace
}  // namespace panelskin
