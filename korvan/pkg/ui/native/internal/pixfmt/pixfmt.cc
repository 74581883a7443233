/*
 * Turns RGBA frames into rows of an X server's pixel format. Convert validates its arguments, maps
 * columns through sampleMap and rows through sourceRow, then writes each pixel either as plain BGR
 * bytes when Fast holds or from three tables filled by Channel. Source alpha is not read; bits
 * outside the colour masks come from Opaque.
 */
#include "korvan/pkg/ui/native/internal/pixfmt/pixfmt.h"

#include <array>

namespace korvan::ui::native::pixfmt {

const base::Error ErrFormat = base::Error::New("pixfmt: unsupported pixel format");

int64_t Visual::Stride(int64_t width) const {
  const int64_t pad = ScanlinePad == 0 ? 32 : ScanlinePad;
  const int64_t bits = width * BitsPerPixel;
  // Rounds up in bits before dividing: 5 pixels of 24 bits are 120 bits, which is 15 bytes at pad
  // 8 but 128 bits, 16 bytes, at pad 32.
  return pad * ((bits + pad - 1) / pad) / 8;
}

bool Visual::Fast() const {
  return BitsPerPixel == 32 && !MSBFirst && Red == 0xFF0000 && Green == 0xFF00 && Bl == 0xFF;
}

uint32_t Visual::Opaque() const { return Depth == 32 ? ~(Red | Green | Bl) : 0; }

uint32_t Channel(uint32_t mask, uint8_t value) {
  if (mask == 0) return 0;
  // 64-bit intermediates: a mask wider than 24 bits would overflow top * value.
  const uint64_t unit = mask & (~mask + 1);
  // For mask 0x7E0 the lowest bit is 0x20 and top is 63, so value 128 gives (8064 + 127) / 255 =
  // 32, placed as 0x400.
  const uint64_t top = mask / unit;
  return uint32_t(unit * ((top * value + 127) / 255));
}

uint32_t Visual::Pixel(uint8_t red, uint8_t green, uint8_t blue) const {
  return Opaque() | Channel(Red, red) | Channel(Green, green) | Channel(Bl, blue);
}

std::vector<int> sampleMap(int srcWidth, int width) {
  std::vector<int> cols(width > 0 ? size_t(width) : 0);
  for (int x = 0; x < width; ++x) cols[x] = width == srcWidth ? x : int(int64_t(srcWidth) * x / width);
  return cols;
}

const uint8_t* sourceRow(const RGBA& src, int height, int y) {
  const int srcHeight = src.Height();
  const int64_t row = height == srcHeight ? y : int64_t(srcHeight) * y / height;
  return src.Pix.data() + row * src.Stride;
}

base::Error Visual::Convert(std::span<uint8_t> dst, const RGBA& src, int width, int height, int y0,
                            int y1) const {
  // Tested first, so a bad format wins over a short destination, and `bytes` below divides evenly.
  if (BitsPerPixel != 8 && BitsPerPixel != 16 && BitsPerPixel != 24 && BitsPerPixel != 32) return ErrFormat;
  const int64_t stride = Stride(width);
  if (width < 0 || height < 0 || int64_t(dst.size()) < int64_t(height) * stride || y0 < 0 || y1 > height ||
      y1 < y0)
    return base::Error::New("pixfmt: destination too small");
  // Asking for no rows succeeds even with an empty source.
  if (y0 == y1 || width == 0) return {};
  // An empty source has no pixel to sample; reading "row 0" of it would run
  // past its buffer.
  if (src.Width() <= 0 || src.Height() <= 0 || src.Pix.size() < size_t(src.Height()) * src.Stride ||
      src.Stride < src.Width() * 4)
    return base::Error::New("pixfmt: empty source image");

  const std::vector<int> cols = sampleMap(src.Width(), width);
  const uint32_t opaqueTop = Opaque() >> 24;
  const int bytes = BitsPerPixel / 8;
  const bool fast = Fast();
  // Pixel() per channel value, on the stack: three lookups per pixel.
  std::array<uint32_t, 256> red{}, green{}, blue{};
  const uint32_t opaque = Opaque();
  if (!fast) {
    for (int i = 0; i < 256; ++i) {
      red[i] = Channel(Red, uint8_t(i));
      green[i] = Channel(Green, uint8_t(i));
      blue[i] = Channel(Bl, uint8_t(i));
    }
  }
  for (int y = y0; y < y1; ++y) {
    const uint8_t* in = sourceRow(src, height, y);
    // `dst` holds the whole picture, so row y0 lands at y0 * stride, not at the start.
    uint8_t* out = dst.data() + int64_t(y) * stride;
    if (fast) {
      for (int x = 0; x < width; ++x, out += 4) {
        const uint8_t* p = in + size_t(cols[x]) * 4;
        out[0] = p[2];
        out[1] = p[1];
        out[2] = p[0];
        out[3] = uint8_t(opaqueTop);
      }
      continue;
    }
    for (int x = 0; x < width; ++x, out += bytes) {
      const uint8_t* p = in + size_t(cols[x]) * 4;
      const uint32_t v = opaque | red[p[0]] | green[p[1]] | blue[p[2]];
      // The 16-bit value 0x8410 is stored as 10 84 normally and as 84 10 with MSBFirst.
      for (int i = 0; i < bytes; ++i) out[i] = uint8_t(v >> (8 * (MSBFirst ? bytes - 1 - i : i)));
    }
  }
  return {};
}

}  // namespace korvan::ui::native::pixfmt
