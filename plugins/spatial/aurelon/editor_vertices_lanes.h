// The vertex stage's arithmetic, written once over the lane type: a double
// for the portable code (editor_model.cc, editor_vertices.cc) and a pack of
// four for the AVX2 form (editor_vertices_avx2.cc). Everything here has
// internal linkage, so each file compiles its own instance with its own
// flags and none can stand in for another's.
//
// Each lane runs the same IEEE operations in the same order as a double
// does (the level files are compiled without contraction, and
// check_unfused.sh, a test, finds no fused multiply-add in their objects).
// A branch on a lane's value is a selection: both sides are computed and
// the condition picks, which gives the branch's value (where skips a side
// that no lane takes). The few operations a pack spells differently
// (magnitude, sign, truncation, floor, the row's conversion, the tests of
// a condition) are laneOps'; the double's are here, the pack's in its
// level file, declared before the first use.
#pragma once

#include <cmath>
#include <cstdint>

#include "plugins/spatial/aurelon/editor_model.h"
#include "plugins/spatial/aurelon/editor_vertices.h"

namespace aurelon {
namespace {

template <typename R>
struct laneOps;

template <>
struct laneOps<double> {
  static double magnitude(double v) { return std::fabs(v); }
  // m's magnitude with s's sign.
  static double withSign(double m, double s) { return std::copysign(m, s); }
  // Truncation toward zero, exact for |v| < 2^63 (the caller keeps it there).
  static double towardZero(double v) { return static_cast<double>(static_cast<int64_t>(v)); }
  // floor for |v| < 2^63: truncation is one too high only for a negative
  // fraction, without the library call.
  static double down(double v) {
    const double t = towardZero(v);
    return t > v ? t - 1 : t;
  }
  // A whole value in int32's range as the row it is.
  static int32_t row(double v) { return static_cast<int32_t>(v); }
  static bool any(bool c) { return c; }
  // 1 where up, -1 where down (never both), else 0. Without branches: in
  // the snap either is as likely as not.
  static double steps(bool up, bool down) {
    return static_cast<double>(static_cast<int>(up) - static_cast<int>(down));
  }
};

// f() where c holds, otherwise v: `if (c) v = f()` in lanes. f runs only
// when some lane takes it, so a rare branch's divisions cost a double or a
// pack nothing when none does.
template <typename R, typename C, typename F>
R where(C c, F f, R v) {
  if (!laneOps<R>::any(c)) return v;
  return c ? f() : v;
}

// std::max(0.0, v): NaN and -0 give +0.
template <typename R>
R positive(R v) {
  return v > 0 ? v : 0;
}

// std::min(1.0, v): NaN gives 1.
template <typename R>
R atMostOne(R v) {
  return v < 1 ? v : 1;
}

template <typename R>
R clamp01(R t) {
  return t < 0 ? 0 : t > 1 ? 1 : t;
}

template <typename R>
R pow32(R t) {
  for (int i = 0; i < 5; ++i) t = t * t;
  return t;
}

template <typename R>
R pow16(R t) {
  for (int i = 0; i < 4; ++i) t = t * t;
  return t;
}

// A model-space vector per lane.
template <typename R>
struct lanesOf3 {
  R x, y, z;

  // As vector::dot with this on the left.
  R dot(const vector& o) const { return x * o.x + y * o.y + z * o.z; }
};

// o.dot(v) for a vector o of the frame and v per lane.
template <typename R>
R dotFrom(const vector& o, const lanesOf3<R>& v) {
  return o.x * v.x + o.y * v.y + o.z * v.z;
}

// The view position and inverse depth of v, all 0 when v is too near or
// behind the camera.
template <typename R>
struct viewLanes {
  R x, y, depth;
};

template <typename R>
viewLanes<R> viewedLanes(const orbitProjection& cam, const lanesOf3<R>& v) {
  const R d = cam.distance - dotFrom(cam.forward, v);
  const auto hidden = d <= nearLimit;
  const R x = 153.5 + (dotFrom(cam.right, v) * focalLength) / d;
  const R y = 142 - (dotFrom(cam.up, v) * focalLength) / d;
  const R depth = 1 / d;
  return {hidden ? 0 : x, hidden ? 0 : y, hidden ? 0 : depth};
}

// x snapped to the nearest multiple of 1/256, halves away from zero, as
// std::round without the library call: from 2^52 up every double is whole
// (NaN and infinities stay as they are); below, the fraction left by
// truncation is exact, and the sign of a zero is kept.
// Scaling back by 1/256 instead of dividing by 256: both round the same
// exact value (a power of two), so they agree everywhere, subnormals,
// zeros' signs and NaNs included, and the product does not wait for a
// division.
template <typename R>
R snappedLanes(R x) {
  using ops = laneOps<R>;
  constexpr double unit = 1.0 / 256;
  const R y = x * 256;
  const auto small = ops::magnitude(y) < 4503599627370496.0;
  const R t = ops::towardZero(small ? y : 0);
  const R rest = y - t;
  const R away = ops::steps(rest >= 0.5, rest <= -0.5);
  return (small ? ops::withSign(t + away, y) : y) * unit;
}

// floor(y) limited to -1 .. height (height not negative), NaN and
// magnitudes from 9.2e18 up -1 (the x86 "integer indefinite" value
// clamped).
template <typename R>
auto rowOfLanes(R y, double height) {
  using ops = laneOps<R>;
  const auto inRange = ops::magnitude(y) < 9.2e18;
  const R f = ops::down(inRange ? y : 0);
  R r = f < -1 ? -1 : f;
  r = height < r ? height : r;
  return ops::row(inRange ? r : -1);
}

// A linear colour per lane.
template <typename R>
struct colourLanes {
  R red, green, blue;
};

// The colour of model vertices v of one material m with normals n lit by
// the frame's lights.
template <typename R>
colourLanes<R> litLanes(finish m, const lanesOf3<R>& v, const lanesOf3<R>& n, R occlusion, const orbitProjection& cam,
                        const vertexLights& lt) {
  using ops = laneOps<R>;
  const R diffuse = positive(n.dot(lt.key));
  const R edge = positive(n.dot(lt.rim));
  const R specular = pow32(positive(n.dot(lt.half)));
  const R soft = pow16(positive(n.dot(lt.softbox)));
  const R facing = n.dot(cam.forward);
  const R grazing = (1 - ops::magnitude(facing)) * (1 - ops::magnitude(facing));
  const R side = positive(n.dot(cam.right));
  const R f = positive(n.dot(lt.front));
  const R cube = f * f * f;
  const R front6 = cube * cube;
  const R strip32 = pow32(positive(n.dot(lt.strip)));
  const R x = v.x, y = v.y, z = v.z;

  switch (m) {
    case nose:
    case shellHead: {
      R lit = (0.7 + 0.3 * clamp01(2.15 * (z + 0.1))) *
              (0.082 + 0.113 * diffuse + 0.24 * front6 + 0.68 * strip32 + 0.54 * (edge * edge) +
               0.135 * (grazing * grazing) + 0.042 * side);
      lit = where(z < -0.15, [&] { return lit * (0.45 + 0.55 * atMostOne(10 * (z + 0.25))); }, lit);
      R l;
      if (m == nose) {
        const R ff = positive(facing);
        R ridge = 0.144 + 0.235 * (ff * ff * ff) + 0.025 * diffuse;
        ridge = where(z < 0.055, [&] { return ridge * 0.45; }, ridge);
        const R t = clamp01((z - 0.2) / 0.09);
        l = ridge + (lit - ridge) * (t * t) * (3 - 2 * t);
      } else {
        l = where(
            x > 0.35,
            [&] {
              return lit * (1 - 0.87 * positive(1 - ops::magnitude(y) / 0.14) *
                                    positive(1 - ops::magnitude(z - 0.038) / 0.079));
            },
            lit);
      }
      return {0.92 * l, 0.94 * l, 1.04 * l};
    }
    case silicone: {
      const R l = (occlusion * occlusion) * (0.25 + 0.47 * diffuse + 0.24 * edge + 0.08 * soft);
      return {0.97 * l, 0.97 * l, 1.03 * l};
    }
    case cyan: {
      const R l = 0.82 + 0.22 * diffuse;
      return {0.08 * l, 0.85 * l, 1 * l};
    }
    case neck: {
      const R l = 0.024 + 0.26 * grazing + 0.098 * clamp01((-z - 0.28) / 0.13) + 0.26 * (edge * edge);
      return {0.92 * l, 0.94 * l, 1.04 * l};
    }
    case torso: {
      const R l = (0.077 + 0.108 * diffuse + 0.064 * soft + 0.61 * (edge * edge) + 0.055 * specular +
                   0.12 * (grazing * grazing) + 0.03 * side) *
                  (1 - 0.42 * clamp01(4 * (-z - 0.6)) * ops::magnitude(y)) *
                  (1 - 0.43 * clamp01((z + 0.58) / 0.16) * positive(1 - ops::magnitude(y) / 0.43));
      return {0.92 * l, 0.94 * l, 1.04 * l};
    }
    case mount: {
      const R l = 0.089 + 0.198 * diffuse + 0.43 * (edge * edge) + 0.5 * specular + 0.17 * soft +
                  0.18 * (grazing * grazing) + 0.042 * side;
      return {0.38 * l, 0.40 * l, 0.45 * l};
    }
    default:
      return {R{}, R{}, R{}};
  }
}

}  // namespace
}  // namespace aurelon
