// Conversion of RGBA frames into ZPixmap rows of the X server's pixel format,
// with nearest-neighbour resampling when the frame and the window differ in
// size. Pure computation on caller-owned buffers: nothing is kept between
// calls and only the column table is allocated.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/base/error.h"
#include "korvan/pkg/ui/native/image.h"

namespace korvan::ui::native::pixfmt {

// Bits per pixel other than 8, 16, 24 or 32 (compared by identity).
extern const base::Error ErrFormat;  // "pixfmt: unsupported pixel format"

// The pixmap format of a window's visual.
struct Visual {
  uint8_t Depth = 0;
  uint8_t BitsPerPixel = 0;
  uint8_t ScanlinePad = 0;  // bits; 0 means 32
  bool MSBFirst = false;    // the server's image byte order
  uint32_t Red = 0;
  uint32_t Green = 0;
  uint32_t Bl = 0;

  // Bytes of one destination row of `width` pixels, padded to the scanline pad.
  int64_t Stride(int64_t width) const;
  // 32 bits per pixel, least significant byte first, 8-bit masks in BGR order.
  bool Fast() const;
  // At depth 32 the (alpha) bits outside the colour masks, else 0.
  uint32_t Opaque() const;
  uint32_t Pixel(uint8_t red, uint8_t green, uint8_t blue) const;
  // Writes destination rows y0 up to y1 of a width by height picture of `src`.
  // Both failures are reported before any byte is written.
  base::Error Convert(std::span<uint8_t> dst, const RGBA& src, int width, int height, int y0, int y1) const;

  friend bool operator==(const Visual&, const Visual&) = default;
};

// An 8-bit channel value scaled to the range of `mask` (rounded to nearest)
// and shifted into place; a zero mask gives 0.
uint32_t Channel(uint32_t mask, uint8_t value);

// The source column sampled by each of `width` destination columns.
std::vector<int> sampleMap(int srcWidth, int width);
// The first byte of the source row that destination row y samples.
const uint8_t* sourceRow(const RGBA& src, int height, int y);

}  // namespace korvan::ui::native::pixfmt
