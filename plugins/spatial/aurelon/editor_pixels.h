// The rasteriser's inner loop: a run of pixels of one triangle's row, every
// one of them inside the triangle, through the depth test, colour and
// surface detail into the frame.
//
// The forms give the same bytes and depths: the portable one and packed
// ones that shade neighbouring pixels side by side (the same IEEE operations
// in the same order, no fused or reordered arithmetic). The CPU test picks
// the widest the CPU has; tests call each directly.
//
// Threads: a run reads and writes its own row only; runs of different rows
// may be shaded at once.
#pragma once

#include <cstdint>

namespace aurelon {

// A term held twice, so that the packed form reads it as one two-lane value
// without building it at each call; the portable form reads it as a double.
struct alignas(16) twice {
  double lanes[2];
  twice& operator=(double v) {
    lanes[0] = lanes[1] = v;
    return *this;
  }
  operator double() const { return lanes[0]; }
};

// What every pixel of the run needs; the row's two terms, depths and pixels
// change per row, the rest per triangle. Each term holds its three corners
// in the order a, b, c. The caller sets every field.
struct pixelRun {
  twice ax;                     // a's unsnapped x
  twice cy, by;                 // c.y - a.y, b.y - a.y
  twice det;                    // the unsnapped determinant
  twice eycx, eybx;             // (row centre - a.y) times c.x - a.x and b.x - a.x
  twice depth[3];               // inverse depths
  twice rgb[3][3];              // per channel (red, green, blue): linear colours
  twice position[3][3];         // per axis (x, y, z): model-space positions, for the detail
  bool detail;                  // grain (and seams) on this surface
  bool torsoSeams;
  const double* grain;          // grainValueTable()
  double* stored;               // the row's depth buffer
  uint8_t* line;                // the row's RGBA pixels
};

// Shades pixels first .. last (inclusive; none when first > last).
using runShader = void (*)(const pixelRun& run, int64_t first, int64_t last);

// The portable form, the reference of the others.
void shadeRun(const pixelRun& run, int64_t first, int64_t last);
// Two pixels per SSE2 operation; any CPU of x86-64 has SSE2.
void shadeRunSse2(const pixelRun& run, int64_t first, int64_t last);
// Four pixels per AVX2 operation.
void shadeRunAvx2(const pixelRun& run, int64_t first, int64_t last);

// The form the CPU test picks (the forced feature set of a test included).
runShader fastestRunShader();

// The grain's value of every hashed byte h, h / 127.5 - 1.
const double* grainValueTable();

}  // namespace aurelon
