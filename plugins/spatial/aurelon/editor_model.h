// The orbit editor's software renderer: model-space vectors, the camera pose
// that a drag turns, the perspective projection into the 307 x 284 orbit
// view, and a depth-buffered triangle rasteriser with per-material surface
// detail. Painting a whole frame (lights, materials, measurement sprites)
// lives in editor_paint.cc.
//
// Model space: x forward (the face looks toward +x), y to the model's left,
// z up, origin at the centre of the head. Every number is a double; the
// results are exact to the operation, so a frame is reproducible bit for bit.
//
// Threads: one editor's pose and raster are used on the host's UI thread
// only; nothing here starts a thread or takes a lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvan/pkg/ui/native/image.h"
#include "plugins/spatial/aurelon/dataset.h"
#include "plugins/spatial/aurelon/editor_pixels.h"

namespace aurelon {

struct vector {
  double x = 0, y = 0, z = 0;

  vector add(vector o) const { return {x + o.x, y + o.y, z + o.z}; }
  vector sub(vector o) const { return {x - o.x, y - o.y, z - o.z}; }
  vector scale(double s) const { return {x * s, y * s, z * s}; }
  double dot(vector o) const { return x * o.x + y * o.y + z * o.z; }
  vector cross(vector o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
  // Divided by its length; a zero vector stays as it is.
  vector unit() const;
  friend bool operator==(const vector&, const vector&) = default;
};

// The material of a model vertex.
enum finish : uint8_t {
  unshaded = 0,
  nose = 1,
  shellHead = 2,
  silicone = 3,
  cyan = 4,
  neck = 5,
  torso = 6,
  mount = 7,
};

// The camera pose: degrees around the vertical axis (from +x toward +y) and
// above the horizontal plane, and the distance from the origin.
struct orbit {
  double azimuth = 0;
  double polar = 0;
  double distance = 0;
  double light = 0;

  // Turns the pose by a pointer motion in logical units (dx right, dy down).
  void rotate(int64_t dx, int64_t dy, bool lockAzimuth);
  // Moves the camera nearer (factor < 1) or farther, inside 1.2 .. 10 only.
  void zoom(double factor);
};

inline constexpr double lowestPolar = -45.88224977492661;   // -(pi/2 - 0.77) rad
inline constexpr double highestPolar = 89.88540844097383;   // pi/2 - 0.002 rad
inline constexpr double focalLength = 755.9055118110236;    // 96 / 0.127
inline constexpr double nearLimit = 0.024622329374951908;

struct projectedVertex {
  double x = 0, y = 0;
  double depth = 0;  // 1 / view depth; 0: hidden
  double qx = 0, qy = 0;  // x and y snapped to 1/256
  vector rgb;
  finish surface = unshaded;
  vector position;
};

// x snapped to the nearest multiple of 1/256, halves away from zero.
double snap(double x);

// floor(y) limited to -1 .. height, the row range a triangle's box takes.
int32_t rowOf(double y, int64_t height);

struct orbitProjection {
  vector forward, right, up;
  double distance = 0;

  // Into the 307 x 284 orbit view; sets x, y, depth, qx and qy only.
  projectedVertex project(vector v) const;
  // As project, but leaves qx and qy 0 (for a caller that scales x and y
  // and snaps them then).
  projectedVertex place(vector v) const;
  // As project into a view scaled by xScale and yScale (x and y scaled,
  // then snapped), written into p's x, y, depth, qx and qy in place: a
  // caller filling a table of vertices then stores each field once instead
  // of building a record and copying it.
  void placeScaled(projectedVertex& p, vector v, double xScale, double yScale) const;
};

struct vertexFrame;
// A form of the frame's vertex stage (editor_vertices.h).
using vertexStage = void (*)(const vertexFrame& frame, size_t first, size_t end);
// The form the CPU test picks.
vertexStage fastestVertexStage();

class sceneRaster {
 public:
  std::vector<projectedVertex> vertices;
  std::vector<double> depth;  // row-major, inverse depth, 0 = empty
  int64_t width = 0, height = 0;
  // Per vertex, rowOf its y: paint passes over the triangles wholly above
  // or below the image by these alone.
  std::vector<int32_t> vertexRows;
  // The inner loop of triangle, chosen by the CPU test at construction (a
  // test may set the portable shadeRun).
  runShader shade = fastestRunShader();
  // The vertex stage of paint, chosen likewise.
  vertexStage placeAndLight = fastestVertexStage();

  // Sets the size and clears the depth buffer (its storage is reused).
  void resize(int64_t w, int64_t h);
  // One triangle into dst (origin (0, 0), the raster's size).
  void triangle(korvan::ui::native::RGBA& dst, const projectedVertex& a, const projectedVertex& b,
                const projectedVertex& c);
  // One frame of the model and the measurement points.
  void paint(korvan::ui::native::RGBA& dst, const orbit& camera, const std::vector<vector>& points);
  // One measurement sprite; scale is pixels per logical unit, z the facing.
  void sphere(korvan::ui::native::RGBA& dst, const projectedVertex& p, double scale, double z);
};

// The camera basis of a pose.
orbitProjection cameraBasis(const orbit& camera);

// Hashed value noise fixed to the model surface, in [-1, 1].
double grain(vector pos, double frequency);
// Brightness factor of the torso's seams and screw.
double shoulderDetail(double y, double h);
// A linear channel value to a byte.
uint8_t lightByte(double v);

// The unit directions of a measurement set, in its order.
std::vector<vector> measurementPoints(const dataset& data, bool degrees);

}  // namespace aurelon
