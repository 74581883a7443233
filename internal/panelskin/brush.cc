/*
 * Draws anti-aliased shapes and centred text into an RGBA image, from coordinates in unscaled
 * units that Scale turns into pixels. Shade asks a callback for the strength at each pixel of a
 * rectangle, for which RoundedBox and Cover can supply distance and edge coverage, and Blend mixes
 * the ink in. Text measures a string with FreeType and then draws it. The faces it opens are
 * cached for one scale and one font, so a change of either goes through Reset.
 */
#include "internal/panelskin/brush.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <limits>

#include "internal/base/error.h"
#include "internal/base/format.h"

namespace panelskin {

namespace {

int toInt(double v) {
  // Casting a double beyond the int range is undefined, so far values saturate; NaN fails the test
  // too and becomes the lowest int.
  if (!(v > -2e9 && v < 2e9)) return v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

std::string ftError(FT_Error e) {
  const char* s = FT_Error_String(e);
  return s ? std::string(s) : base::Sprintf("FreeType error %d", static_cast<int>(e));
}

}  // namespace

struct Brush::face {
  FT_Face ft = nullptr;
  long size64 = 0;
  ~face() {
    if (ft) FT_Done_Face(ft);
  }
};

// The caller owns the returned Font. It holds its own copy of the data, which must outlive the
// faces a Brush opens on it, because FreeType keeps reading that memory. The face opened here only
// tests the font; bad data ends in a panic.
const Font* ParseFont(std::span<const uint8_t> data, double capitals) {
  FT_Library lib = nullptr;
  if (FT_Error e = FT_Init_FreeType(&lib)) base::Panic("panelskin: " + ftError(e));
  auto* f = new Font{std::vector<uint8_t>(data.begin(), data.end()), capitals};
  FT_Face probe = nullptr;
  const FT_Error e = FT_New_Memory_Face(lib, f->font.data(), static_cast<FT_Long>(f->font.size()), 0, &probe);
  if (!e && !FT_IS_SCALABLE(probe)) {
    FT_Done_Face(probe);
    FT_Done_FreeType(lib);
    delete f;
    base::Panic("panelskin: font is not scalable");
  }
  if (probe) FT_Done_Face(probe);
  FT_Done_FreeType(lib);
  if (e) {
    delete f;
    base::Panic("panelskin: " + ftError(e));
  }
  return f;
}

Brush::Brush() = default;
Brush::~Brush() { dropFaces(); }

void Brush::dropFaces() {
  // Faces go first: FT_Done_FreeType destroys those still open, and the face destructors would
  // then release them a second time.
  faces.clear();
  if (library) FT_Done_FreeType(static_cast<FT_Library>(library));
  library = nullptr;
}

void Brush::Reset(double scale, const Font* f) {
  // Faces are keyed by size alone though their pixel size includes Scale, so kept ones would draw
  // at the old scale.
  dropFaces();
  Scale = scale;
  font = f;
  scaled.clear();
  parts.clear();
}

Rect Brush::Pixels(double x, double y, double w, double h) const {
  const double s = Scale;
  // Rounds outwards to include partly covered pixels: x 1.2 and w 2 at scale 1 give 1 to 4, the
  // end exclusive.
  int x0 = toInt(std::floor(x * s)), y0 = toInt(std::floor(y * s));
  int x1 = toInt(std::ceil((x + w) * s)), y1 = toInt(std::ceil((y + h) * s));
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  return {x0, y0, x1, y1};
}

// Full inside, where distance is negative, and fading over one pixel: at Scale 2 a distance of
// 0.25 gives 0.5 - 0.5 = 0.
double Brush::Cover(double distance) const { return std::clamp(0.5 - distance * Scale, 0.0, 1.0); }

void Brush::Shade(RGBA& img, double x, double y, double w, double h, Ink ink,
                  const std::function<double(double, double)>& strength) {
  const double s = Scale;
  Rect r = Pixels(x, y, w, h);
  r.MinX = std::max(r.MinX, img.Bounds.MinX);
  r.MinY = std::max(r.MinY, img.Bounds.MinY);
  r.MaxX = std::min(r.MaxX, img.Bounds.MaxX);
  r.MaxY = std::min(r.MaxY, img.Bounds.MaxY);
  for (int j = r.MinY; j < r.MaxY; ++j) {
    for (int i = r.MinX; i < r.MaxX; ++i) {
      const double a = strength((i + 0.5) / s, (j + 0.5) / s);
      if (a > 0) Blend(&img.Pix[img.Offset(i, j)], ink, a);
    }
  }
}

void Blend(uint8_t* pixel, Ink ink, double strength) {
  double k = strength;
  if (!(k > 0)) k = 0;
  if (k > 1) k = 1;
  // The weight counts in 256ths so that strength 1 replaces the pixel exactly. At 0.5, c is 128
  // and ink 255 over 0 gives (32640 + 128) >> 8 = 128.
  const auto c = static_cast<unsigned>(std::floor(k * 256 + 0.5));
  const uint8_t channels[3] = {ink.R, ink.G, ink.B};
  for (int i = 0; i < 3; ++i) {
    pixel[i] = static_cast<uint8_t>((pixel[i] * (256 - c) + channels[i] * c + 128) >> 8);
  }
}

// Signed distance to the outline of a box centred at the origin, negative inside. At the centre of
// a box with half sizes 10 and 5 and radius 2, dx is -8 and dy is -3, giving -3 - 2 = -5.
double RoundedBox(double x, double y, double halfWidth, double halfHeight, double radius) {
  const double dx = std::fabs(x) - halfWidth + radius;
  const double dy = std::fabs(y) - halfHeight + radius;
  return std::hypot(std::max(dx, 0.0), std::max(dy, 0.0)) + std::min(std::max(dx, dy), 0.0) - radius;
}

long Brush::FaceSize(double size) const {
  auto it = faces.find(size);
  return it == faces.end() ? 0 : it->second->size64;
}

Brush::face* Brush::faceFor(double size) {
  if (auto it = faces.find(size); it != faces.end()) return it->second.get();
  if (!font) return nullptr;
  if (!library) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib)) return nullptr;
    library = lib;
  }
  auto f = std::make_unique<face>();
  if (FT_New_Memory_Face(static_cast<FT_Library>(library), font->font.data(),
                         static_cast<FT_Long>(font->font.size()), 0, &f->ft)) {
    f->ft = nullptr;
    return nullptr;
  }
  // In 64ths of a pixel, as a point equals a pixel at 72 dpi: size 12 at Scale 1.5 gives 1152, or
  // 18 pixels.
  f->size64 = std::lround(Scale * size * 64);
  if (f->size64 < 1 || FT_Set_Char_Size(f->ft, 0, f->size64, 72, 72)) return nullptr;
  face* raw = f.get();
  faces[size] = std::move(f);
  return raw;
}

void Brush::Text(RGBA& img, double x, double y, double size, Ink ink, const std::string& s) {
  face* f = faceFor(size);
  if (!f) return;
  FT_Face ft = f->ft;
  constexpr FT_Int32 flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
  const bool kerning = FT_HAS_KERNING(ft);

  // The text as code points (UTF-8; a broken sequence reads as U+FFFD).
  std::vector<uint32_t> runes;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    // n is the number of continuation bytes the lead byte announces, or -1 if it cannot start a
    // sequence. C3 A9 has n = 1 and gives 3 << 6 | 0x29 = 0xE9.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t r = n == 0 ? b : n == 1 ? b & 0x1F : n == 2 ? b & 0x0F : b & 0x07;
    if (n < 0 || (n > 0 && i + static_cast<size_t>(n) >= s.size())) {
      runes.push_back(0xFFFD);
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      const auto cb = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((cb & 0xC0) != 0x80) ok = false;
      r = (r << 6) | (cb & 0x3F);
    }
    runes.push_back(ok ? r : 0xFFFD);
    // A broken sequence costs one byte, so a good character right after its lead byte is still
    // read.
    i += ok ? static_cast<size_t>(n) + 1 : 1;
  }

  // The advance of the whole string in 1/64 pixel.
  std::vector<FT_UInt> glyphs;
  int64_t advance = 0;
  FT_UInt prev = 0;
  for (uint32_t r : runes) {
    const FT_UInt g = FT_Get_Char_Index(ft, r);
    if (kerning && prev) {
      FT_Vector k{};
      if (!FT_Get_Kerning(ft, prev, g, FT_KERNING_UNFITTED, &k)) advance += k.x;
    }
    if (!FT_Load_Glyph(ft, g, flags)) advance += ft->glyph->advance.x;
    glyphs.push_back(g);
    prev = g;
  }

  // Starting half the advance left of x centres the string; the loop below must add kerning and
  // steps just as the measuring loop did, or the text drifts.
  int64_t pen = static_cast<int64_t>(x * Scale * 64) - advance / 2;
  const auto baseline = static_cast<int64_t>(std::round((y + font->capitals * size / 2) * Scale));
  prev = 0;
  for (FT_UInt g : glyphs) {
    if (kerning && prev) {
      FT_Vector k{};
      if (!FT_Get_Kerning(ft, prev, g, FT_KERNING_UNFITTED, &k)) pen += k.x;
    }
    prev = g;
    if (FT_Load_Glyph(ft, g, flags)) continue;
    FT_GlyphSlot slot = ft->glyph;
    const FT_Pos step = slot->advance.x;
    // Splits the pen into a whole pixel and a remainder of 0 to 63, also left of zero: -10 gives
    // -1 and 54. The outline is shifted by that remainder before rendering.
    const int64_t whole = pen >> 6;  // floor
    const auto frac = static_cast<FT_Pos>(pen - whole * 64);
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Translate(&slot->outline, frac, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      const int64_t left = whole + slot->bitmap_left;
      const int64_t top = baseline - slot->bitmap_top;
      for (unsigned row = 0; row < bm.rows; ++row) {
        const int64_t py = top + row;
        if (py < img.Bounds.MinY || py >= img.Bounds.MaxY) continue;
        const uint8_t* src = bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
          const int64_t px = left + col;
          if (px < img.Bounds.MinX || px >= img.Bounds.MaxX || src[col] == 0) continue;
          // Ink over the pixel with the glyph's coverage as the mask.
          uint8_t* d = &img.Pix[img.Offset(static_cast<int>(px), static_cast<int>(py))];
          const unsigned m = src[col] * 0x101u;              // 16-bit mask
          const unsigned sa = ink.A * 0x101u * m / 0xFFFFu;  // source alpha under the mask
          const uint8_t in[4] = {ink.R, ink.G, ink.B, ink.A};
          for (int ch = 0; ch < 4; ++ch) {
            // The ink's channels weighted by its own alpha (premultiplied).
            const unsigned sc = in[ch] * 0x101u * (ch == 3 ? 0xFFFFu : ink.A * 0x101u) / 0xFFFFu;
            const unsigned dc = d[ch] * 0x101u;
            // At full alpha and mask the background term vanishes: ink 200 gives sc 51400, and
            // 51400 >> 8 is 200 again.
            const unsigned out = (dc * (0xFFFFu - sa) + sc * m) / 0xFFFFu;
            d[ch] = static_cast<uint8_t>(out >> 8);
          }
        }
      }
    }
    pen += step;
  }
}

}  // namespace panelskin
