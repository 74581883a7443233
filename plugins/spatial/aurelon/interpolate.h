// From a source direction to the pair of responses the filters use.
//
// `interpolate` serves the current set (radians) with three modes;
// `legacyInterpolate` the legacy set (degrees) with the earlier generation's
// inverse-square blend of the three nearest measurements. Both return the
// measured pair unchanged when the target is a measurement direction. The
// arithmetic is double precision from single-precision inputs, rounded to
// single precision at fixed points, so results are reproducible across
// builds. Audio thread: no allocation, no state.
#pragma once

#include <array>

#include "plugins/spatial/aurelon/dataset.h"

namespace aurelon {

enum interpolation : int32_t {
  nearest = 0,
  twoPoints = 1,
  threePoints = 2,
};

// Cosine of the great-circle angle between two directions in radians.
double cosineDistance(direction a, direction b);
// The great-circle angle in radians.
double orthodromicAngle(direction a, direction b);
// With a, b, c the cosines of three arcs: the angle between arcs b and c.
double triangleAngle(double a, double b, double c);
// The great-circle angle in radians between two directions in degrees.
float legacyAngle(direction a, direction b);

// `out` must be zeroed by the caller.
void interpolate(const dataset& set, int32_t mode, impulse& out, direction target);
void legacyInterpolate(const dataset& set, impulse& out, direction target);

struct threePointResult {
  bool ok = false;
  std::array<int, 3> indices{};
  std::array<double, 3> weights{};
};

threePointResult threePointWeights(const dataset& set, const std::array<float, measurementCount>& dist,
                                   direction target, const std::array<int, 3>& nearestThree);

}  // namespace aurelon
