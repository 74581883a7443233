// Painting of flat, anti-aliased controls and text into an RGBA image, for
// editors laid out in logical units and shown at any scale factor.
//
// A shape is a coverage function over logical coordinates, usually made from
// a signed distance with Cover, sampled once per device pixel at its centre.
// Text is drawn with a TrueType face sized for the brush's scale, unhinted,
// at sub-pixel pen positions.
//
// Threads: a Brush is used by one thread at a time. A Font is read-only after
// ParseFont and may be shared; every brush builds faces of its own from it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "korvan/pkg/ui/native/image.h"

namespace panelskin {

using korvan::ui::native::Rect;
using korvan::ui::native::RGBA;

// An RGBA colour. Shade and Blend use red, green and blue only.
struct Ink {
  uint8_t R = 0, G = 0, B = 0, A = 255;
};

// A parsed TrueType font and the height of its capitals as a fraction of the
// text size.
struct Font {
  std::vector<uint8_t> font;  // the font file, checked to parse
  double capitals = 0;
};

// Parses a TrueType font; data that does not parse raises a fault carrying
// the parser's error.
const Font* ParseFont(std::span<const uint8_t> data, double capitals);

struct part {
  std::shared_ptr<void> shown;
  RGBA* img = nullptr;
};

class Brush {
 public:
  Brush();
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;
  ~Brush();

  double Scale = 0;  // device pixels per logical unit

  // A brush for this scale and font, with empty caches.
  void Reset(double scale, const Font* f);
  // The device rectangle that covers a logical one.
  Rect Pixels(double x, double y, double w, double h) const;
  // Coverage of a pixel centre at a signed distance (logical, negative
  // inside): a one-pixel ramp at every scale.
  double Cover(double distance) const;
  // Blends ink into every pixel of the logical rectangle with the strength
  // that the coverage function gives at the pixel's centre.
  void Shade(RGBA& img, double x, double y, double w, double h, Ink ink,
             const std::function<double(double, double)>& strength);
  // Draws s centred on x with its capitals centred on y.
  void Text(RGBA& img, double x, double y, double size, Ink ink, const std::string& s);

  // Faces built so far (one per text size).
  size_t Faces() const { return faces.size(); }
  // The pixel size of the face for a text size, in 1/64 pixel; 0 when none.
  long FaceSize(double size) const;

 private:
  struct face;
  void dropFaces();
  face* faceFor(double size);

  const Font* font = nullptr;
  void* library = nullptr;  // the FreeType library of this brush's faces
  std::map<double, std::unique_ptr<face>> faces;
  std::map<RGBA*, RGBA*> scaled;
  std::map<uint32_t, std::unique_ptr<part>> parts;
};

// Moves the red, green and blue bytes of one pixel toward the ink.
void Blend(uint8_t* pixel, Ink ink, double strength);

// Signed distance from a rectangle of half sizes with rounded corners,
// centred on the origin.
double RoundedBox(double x, double y, double halfWidth, double halfHeight, double radius);

}  // namespace panelskin
