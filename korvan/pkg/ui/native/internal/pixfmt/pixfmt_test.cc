/*
 * Checks the pixel conversion without an X server. Small solid frames pin down exact bytes for
 * several visuals, and larger frames check sampling, row limits and the agreement of the two write
 * paths. Destinations are often filled with 0xEE beforehand, so that a byte Convert should have
 * left alone shows up when it changes.
 */
#include "korvan/pkg/ui/native/internal/pixfmt/pixfmt.h"

#include <gtest/gtest.h>

#include <random>

namespace korvan::ui::native::pixfmt {
namespace {

const Visual kTrue24{24, 32, 32, false, 0xFF0000, 0xFF00, 0xFF};
const Visual kTrue32{32, 32, 32, false, 0xFF0000, 0xFF00, 0xFF};
const Visual k565{16, 16, 32, false, 0xF800, 0x7E0, 0x1F};
const Visual k565Msb{16, 16, 32, true, 0xF800, 0x7E0, 0x1F};
const Visual k332{8, 8, 32, false, 0xE0, 0x1C, 0x03};

// The alpha 0x77 matches neither 0 nor 0xFF, so a conversion that copied source alpha would fail
// the depth 24 and depth 32 cases.
RGBA Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  RGBA img(Rect{0, 0, w, h});
  img.Fill(r, g, b, 0x77);
  return img;
}

TEST(Pixfmt, Stride) {
  struct Case {
    uint8_t bpp, pad;
    int width;
    int64_t want;
  } cases[] = {{32, 32, 307, 1228}, {24, 32, 307, 924}, {16, 32, 307, 616}, {8, 32, 307, 308},
               {24, 8, 5, 15},      {24, 0, 5, 16},     {16, 0, 307, 616},  {32, 32, 0, 0}};
  // 307 pixels of 24 bits are 7368 bits, rounded up to 7392 at pad 32, which is 924 bytes. Pad 0
  // must behave as 32: 5 pixels take 16 bytes, not 15.
  for (const auto& c : cases) {
    Visual v{24, c.bpp, c.pad};
    EXPECT_EQ(v.Stride(c.width), c.want) << int(c.bpp) << "/" << int(c.pad) << "/" << c.width;
  }
}

TEST(Pixfmt, PixelBytes) {
  struct Case {
    const char* name;
    Visual v;
    uint8_t r, g, b;
    std::vector<uint8_t> want;
  } cases[] = {
      {"depth 24", kTrue24, 0x12, 0x34, 0x56, {0x56, 0x34, 0x12, 0x00}},
      {"depth 32", kTrue32, 0x12, 0x34, 0x56, {0x56, 0x34, 0x12, 0xFF}},
      {"565 white", k565, 255, 255, 255, {0xFF, 0xFF}},
      {"565 grey lsb", k565, 128, 128, 128, {0x10, 0x84}},
      {"565 grey msb", k565Msb, 128, 128, 128, {0x84, 0x10}},
      {"332", k332, 200, 100, 50, {0xAD}},
      {"zero green mask", Visual{24, 32, 32, false, 0xFF0000, 0, 0xFF}, 1, 2, 3, {3, 0, 1, 0}},
      {"24 bpp msb", Visual{24, 24, 32, true, 0xFF0000, 0xFF00, 0xFF}, 0x12, 0x34, 0x56, {0x12, 0x34, 0x56}},
      // A 10-bit channel: 0x80 scales to round(1023 * 128 / 255) = 514.
      {"depth 30", Visual{30, 32, 32, false, 0x3FF00000, 0xFFC00, 0x3FF}, 0x80, 0, 0xFF,
       {0xFF, 0x03, 0x20, 0x20}},
  };
  for (const auto& c : cases) {
    const RGBA img = Solid(1, 1, c.r, c.g, c.b);
    std::vector<uint8_t> dst(c.v.Stride(1), 0xEE);
    ASSERT_TRUE(c.v.Convert(dst, img, 1, 1, 0, 1).ok()) << c.name;
    // Narrow pixels are followed by padding that Convert leaves at 0xEE; only the pixel's own
    // bytes are compared. For the 332 case these are red 5 << 5, green 3 << 2 and blue 1, together
    // 0xAD.
    dst.resize(c.want.size());
    EXPECT_EQ(dst, c.want) << c.name;
  }
  EXPECT_EQ(k565.Pixel(128, 128, 128), 0x8410u);
  EXPECT_EQ(Channel(0, 255), 0u);
  EXPECT_EQ(Channel(0x3FF00000, 0x80), 514u << 20);
}

TEST(Pixfmt, SampleMaps) {
  // Positions round down: column 4 samples 100 * 4 / 7 = 57.
  EXPECT_EQ(sampleMap(100, 7), (std::vector<int>{0, 14, 28, 42, 57, 71, 85}));
  const std::vector<int> up = sampleMap(100, 250);
  EXPECT_EQ(std::vector<int>(up.begin(), up.begin() + 6), (std::vector<int>{0, 0, 0, 1, 1, 2}));
  // Halving takes every second column and row.
  RGBA src(Rect{0, 0, 614, 644});
  // Red and green together carry the source column, since x reaches 613 and needs more than eight
  // bits. Blue carries the low eight bits of the row.
  for (int y = 0; y < 644; ++y)
    for (int x = 0; x < 614; ++x) src.Set(x, y, uint8_t(x), uint8_t(x >> 8), uint8_t(y), 0);
  std::vector<uint8_t> dst(kTrue24.Stride(307) * 322);
  ASSERT_TRUE(kTrue24.Convert(dst, src, 307, 322, 0, 322).ok());
  for (int y : {0, 1, 100, 321})
    for (int x : {0, 1, 150, 306}) {
      // 1228 is the row stride of 307 four-byte pixels. Bytes are in BGR order, so p[2] and p[1]
      // rebuild the sampled column.
      const uint8_t* p = &dst[y * 1228 + x * 4];
      EXPECT_EQ(p[2] | p[1] << 8, 2 * x);
      EXPECT_EQ(p[0], uint8_t(2 * y));
    }
}

TEST(Pixfmt, TouchesOnlyTheRowsAsked) {
  const RGBA img = Solid(10, 6, 1, 2, 3);
  const Visual v{24, 24, 32, false, 0xFF0000, 0xFF00, 0xFF};  // 30 bytes of pixels in a 32-byte row
  std::vector<uint8_t> dst(v.Stride(10) * 6, 0xEE);
  ASSERT_TRUE(v.Convert(dst, img, 10, 6, 2, 4).ok());
  for (size_t i = 0; i < dst.size(); ++i) {
    const size_t row = i / 32, col = i % 32;
    const bool written = row >= 2 && row < 4 && col < 30;
    // Works because the frame's channel values 1, 2 and 3 differ from the 0xEE filler. Columns 30
    // and 31 are row padding and stay untouched even in converted rows.
    EXPECT_EQ(dst[i] != 0xEE, written) << i;
  }
  std::vector<uint8_t> before = dst;
  EXPECT_TRUE(v.Convert(dst, img, 10, 6, 3, 3).ok());
  EXPECT_EQ(dst, before);
}

TEST(Pixfmt, Failures) {
  const RGBA img = Solid(4, 4, 9, 9, 9);
  // Four rows of 16 bytes make 64, so the 63-byte case below is short by a single byte.
  std::vector<uint8_t> dst(kTrue24.Stride(4) * 4, 0xEE);
  const std::vector<uint8_t> untouched = dst;
  struct Case {
    const char* name;
    Visual v;
    size_t size;
    int width, height, y0, y1;
    bool format;
  } cases[] = {
      {"1 bpp", Visual{1, 1, 32}, 0, 4, 4, 0, 4, true},
      {"4 bpp, short too", Visual{4, 4, 32}, 0, 4, 4, 0, 5, true},
      {"short destination", kTrue24, 63, 4, 4, 0, 4, false},
      {"y1 past height", kTrue24, 64, 4, 4, 0, 5, false},
      {"y0 negative", kTrue24, 64, 4, 4, -1, 2, false},
      {"y1 below y0", kTrue24, 64, 4, 4, 3, 2, false},
      {"negative width", kTrue24, 64, -4, 4, 0, 4, false},
  };
  for (const auto& c : cases) {
    base::Error err = c.v.Convert(std::span(dst).first(c.size), img, c.width, c.height, c.y0, c.y1);
    ASSERT_FALSE(err.ok()) << c.name;
    if (c.format) {
      EXPECT_TRUE(err.Is(ErrFormat)) << c.name;
    } else {
      EXPECT_EQ(err.Text(), "pixfmt: destination too small") << c.name;
    }
    // A refused call must leave the buffer alone, including when only the row range is wrong and
    // the first rows could have been written.
    EXPECT_EQ(dst, untouched) << c.name;
  }
  // Every failure value of a short destination is new.
  EXPECT_FALSE(kTrue24.Convert({}, img, 4, 4, 0, 4) == kTrue24.Convert({}, img, 4, 4, 0, 4));
  // An empty source is refused instead of read.
  EXPECT_EQ(kTrue24.Convert(dst, RGBA(), 4, 4, 0, 4).Text(), "pixfmt: empty source image");
  EXPECT_EQ(dst, untouched);
}

TEST(Pixfmt, FastPathMatchesGeneralPath) {
  std::mt19937 rng(7);
  RGBA img(Rect{0, 0, 37, 11});
  for (auto& b : img.Pix) b = uint8_t(rng());
  // The same visual described as 32 bits MSB-first goes the general way; its
  // bytes are the fast path's in reverse order per pixel.
  Visual slow = kTrue24;
  slow.MSBFirst = true;
  // Enlarging 37 by 11 to 50 by 20 sends both paths through uneven column and row sampling, not
  // just a straight copy.
  std::vector<uint8_t> a(kTrue24.Stride(50) * 20), b(a.size());
  ASSERT_TRUE(kTrue24.Fast());
  ASSERT_FALSE(slow.Fast());
  ASSERT_TRUE(kTrue24.Convert(a, img, 50, 20, 0, 20).ok());
  ASSERT_TRUE(slow.Convert(b, img, 50, 20, 0, 20).ok());
  for (size_t i = 0; i < a.size(); i += 4)
    for (int k = 0; k < 4; ++k) ASSERT_EQ(a[i + k], b[i + 3 - k]) << i;
}

}  // namespace
}  // namespace korvan::ui::native::pixfmt
