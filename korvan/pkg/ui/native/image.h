// The software frame that editors paint into and the window sends to the
// server: 4 bytes per pixel (red, green, blue, alpha), rows `Stride` bytes
// apart, the bounds' minimum corner being the first pixel of `Pix`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvan::ui::native {

struct Point {
  int X = 0;
  int Y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Minimum corner inclusive, maximum corner exclusive.
struct Rect {
  int MinX = 0;
  int MinY = 0;
  int MaxX = 0;
  int MaxY = 0;
  int Dx() const { return MaxX - MinX; }
  int Dy() const { return MaxY - MinY; }
  bool Empty() const { return MinX >= MaxX || MinY >= MaxY; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct RGBA {
  std::vector<uint8_t> Pix;
  int Stride = 0;
  Rect Bounds;

  RGBA() = default;
  // An image of the given bounds, every byte 0 (transparent black).
  explicit RGBA(Rect bounds)
      : Pix(bounds.Empty() ? 0 : size_t(bounds.Dx()) * size_t(bounds.Dy()) * 4),
        Stride(bounds.Empty() ? 0 : bounds.Dx() * 4),
        Bounds(bounds.Empty() ? Rect{} : bounds) {}

  int Width() const { return Bounds.Dx(); }
  int Height() const { return Bounds.Dy(); }
  // Byte offset of pixel (x, y) in image coordinates.
  size_t Offset(int x, int y) const { return size_t(y - Bounds.MinY) * Stride + size_t(x - Bounds.MinX) * 4; }
  bool Contains(int x, int y) const {
    return x >= Bounds.MinX && x < Bounds.MaxX && y >= Bounds.MinY && y < Bounds.MaxY;
  }
  // Stores one pixel; points outside the bounds are ignored.
  void Set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    if (!Contains(x, y)) return;
    uint8_t* p = &Pix[Offset(x, y)];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  // Every pixel of the image set to one colour.
  void Fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    for (int y = 0; y < Height(); ++y) {
      uint8_t* p = &Pix[size_t(y) * Stride];
      for (int x = 0; x < Width(); ++x, p += 4) p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
  }
};

}  // namespace korvan::ui::native
