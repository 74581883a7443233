/*
 * Turns a direction into one response by weighting up to three measured ones. interpolate records
 * the arc from the target to the measurements, keeps the three nearest in order, then copies the
 * nearest, takes weights from threePointWeights, or blends two points; a three-point result that
 * is not ok falls through to the two-point code. legacyInterpolate runs its own search in degrees.
 * Both pass blend the indices and weights they chose.
 */
#include "plugins/spatial/aurelon/interpolate.h"

#include <cmath>

namespace aurelon {
namespace {

constexpr double kHalfPi = 1.5707963267948966;
constexpr double kDegree = 0.017453292519943295;
constexpr double kMaxSingle = 3.4028234663852886e38;

// All three indices must be valid, even one with weight 0, because its samples are still read and
// multiplied.
void blend(const dataset& set, impulse& out, const std::array<int, 3>& idx, const std::array<double, 3>& w) {
  const impulse& a = set.measurements[static_cast<size_t>(idx[0])].response;
  const impulse& b = set.measurements[static_cast<size_t>(idx[1])].response;
  const impulse& c = set.measurements[static_cast<size_t>(idx[2])].response;
  for (size_t ear = 0; ear < 2; ++ear) {
    for (size_t t = 0; t < static_cast<size_t>(impulseLength); ++t) {
      // Summed in double and rounded once; regrouping the additions could change the last bit.
      const double v = (w[0] * static_cast<double>(a.ears[ear][t]) + w[1] * static_cast<double>(b.ears[ear][t])) +
                       w[2] * static_cast<double>(c.ears[ear][t]);
      out.ears[ear][t] = static_cast<float>(v);
    }
  }
}

bool finiteWeight(double w) { return std::fabs(w) <= kMaxSingle; }  // false for NaN

// Inserts i into the first place that is empty or holds a strictly farther
// measurement; ties keep the earlier index ahead.
void insertNearest(std::array<int, 3>& places, const std::array<float, measurementCount>& dist, int i) {
  for (size_t p = 0; p < 3; ++p) {
    // The emptiness test has to come first, since a place holding -1 cannot index dist.
    if (places[p] < 0 || dist[static_cast<size_t>(places[p])] > dist[static_cast<size_t>(i)]) {
      for (size_t q = 2; q > p; --q) places[q] = places[q - 1];
      places[p] = i;
      return;
    }
  }
}

// The nearest measurement whose angle on that axis differs from `value`;
// -1 when every measurement shares it.
int nearestDifferentAxis(const dataset& set, const std::array<float, measurementCount>& dist, bool polarAxis,
                         float value) {
  int best = -1;
  for (int j = 0; j < measurementCount; ++j) {
    const direction& d = set.measurements[static_cast<size_t>(j)].where;
    if ((polarAxis ? d.polar : d.azimuth) == value) continue;
    if (best < 0 || dist[static_cast<size_t>(j)] < dist[static_cast<size_t>(best)]) best = j;
  }
  return best;
}

}  // namespace

// Equals sin(ap) sin(bp) + cos(ap) cos(bp) cos(d). For identical directions c1 is 1, so the first
// term vanishes and the result is 0.5 * 2 = 1.
double cosineDistance(direction a, direction b) {
  const double d = static_cast<double>(a.azimuth) - static_cast<double>(b.azimuth);
  const double c1 = std::cos(d);
  const double ap = a.polar, bp = b.polar;
  return 0.5 * (std::cos(ap + bp) * (c1 - 1) + (1 + c1) * std::cos(ap - bp));
}

double orthodromicAngle(direction a, direction b) {
  double x = cosineDistance(a, b);
  // Rounding can carry the cosine slightly past 1, where asin would return NaN.
  if (x < -1) x = -1;
  if (x > 1) x = 1;
  return kHalfPi - std::asin(x);
}

// The spherical law of cosines solved for the angle. If b or c is 1 or -1 the divisor is 0 and the
// result NaN, which travels through threePointWeights to its finiteWeight test.
double triangleAngle(double a, double b, double c) {
  return kHalfPi - std::asin((a - c * b) / std::sqrt((1 - b * b) * (1 - c * c)));
}

float legacyAngle(direction a, direction b) {
  // Elevation becomes the angle from the pole, rounded to single precision before the cosines are
  // taken.
  const auto x = static_cast<double>(static_cast<float>((90 - static_cast<double>(a.polar)) * kDegree));
  const auto y = static_cast<double>(static_cast<float>((90 - static_cast<double>(b.polar)) * kDegree));
  const double z = (static_cast<double>(a.azimuth) - static_cast<double>(b.azimuth)) * kDegree;
  double c = std::cos(x) * std::cos(y) + std::cos(z) * (std::sin(x) * std::sin(y));
  if (c < -1) c = -1;
  if (c > 1) c = 1;
  return static_cast<float>(kHalfPi - std::asin(c));
}

threePointResult threePointWeights(const dataset& set, const std::array<float, measurementCount>& dist,
                                   direction target, const std::array<int, 3>& nearestThree) {
  threePointResult r;
  r.indices = nearestThree;
  auto at = [&](int i) { return set.measurements[static_cast<size_t>(i)].where; };
  std::array<direction, 3> points = {at(r.indices[0]), at(r.indices[1]), at(r.indices[2])};

  // All three vertices on one circle that the target is not on: bring in the
  // nearest measurement off that circle as the second vertex.
  for (bool polarAxis : {true, false}) {
    auto axis = [&](direction d) { return polarAxis ? d.polar : d.azimuth; };
    if (axis(target) != axis(points[0]) && axis(points[1]) == axis(points[0]) && axis(points[2]) == axis(points[0])) {
      const int other = nearestDifferentAxis(set, dist, polarAxis, axis(points[0]));
      if (other >= 0) {
        // The second moves to third before its place is overwritten, and the old third is dropped:
        // 30, 31, 32 with 33 off the circle become 30, 33, 31.
        r.indices[2] = r.indices[1];
        r.indices[1] = other;
        points[1] = at(r.indices[1]);
        points[2] = at(r.indices[2]);
      }
    }
  }

  // The target on the arc of the first two vertices' shared circle.
  if ((target.polar == points[0].polar && target.polar == points[1].polar) ||
      (target.azimuth == points[0].azimuth && target.azimuth == points[1].azimuth)) {
    // The nearer the target is to the first vertex, the larger w. With vertices at azimuth 0.25
    // and 0.36 on elevation 0 and the target at 0.3, w is 0.06 / 0.11, about 0.545.
    const double w = static_cast<double>(dist[static_cast<size_t>(r.indices[1])]) / orthodromicAngle(points[0], points[1]);
    r.weights = {w, 1 - w, 0};
    r.ok = finiteWeight(w);
    return r;
  }

  std::array<double, 3> legs{}, sides{}, remaining{};
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    legs[i] = cosineDistance(points[i], target);
    sides[i] = cosineDistance(points[j], points[k]);
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    const double angle = triangleAngle(sides[k], sides[i], sides[j]);
    const double part = triangleAngle(legs[j], legs[i], sides[k]);
    const double value = (std::sin(angle) / std::tan(part) + std::cos(angle) * sides[k]) / std::sqrt(1 - sides[k] * sides[k]);
    remaining[i] = 1 - std::atan2(1, value) / (kHalfPi - std::asin(sides[i]));
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3, k = (i + 2) % 3;
    // The geometric mean of the other two entries. If their signs differ the root is NaN, and the
    // result goes back with ok still false.
    r.weights[i] = std::sqrt(remaining[j] * remaining[k]);
    if (!finiteWeight(r.weights[i])) return r;
  }
  r.ok = true;
  return r;
}

void interpolate(const dataset& set, int32_t mode, impulse& out, direction target) {
  std::array<float, measurementCount> dist{};
  std::array<int, 3> near = {-1, -1, -1};
  for (int i = 0; i < measurementCount; ++i) {
    const measurement& m = set.measurements[static_cast<size_t>(i)];
    if (m.where.azimuth == target.azimuth && m.where.polar == target.polar) {
      out = m.response;
      return;
    }
    dist[static_cast<size_t>(i)] = static_cast<float>(orthodromicAngle(m.where, target));
    // Has to follow the store to dist[i], which it compares.
    insertNearest(near, dist, i);
  }
  if (mode == nearest) {
    out = set.measurements[static_cast<size_t>(near[0])].response;
    return;
  }
  if (mode == threePoints) {
    threePointResult r = threePointWeights(set, dist, target, near);
    if (r.ok) {
      blend(set, out, r.indices, r.weights);
      return;
    }
  }

  const int first = near[0];
  int partner = near[1];
  const direction f = set.measurements[static_cast<size_t>(first)].where;
  // True when first, j and the target share an azimuth or share an elevation. If first shares
  // neither with the target, no j qualifies and the second nearest stays partner.
  auto qualifies = [&](int j) {
    const direction d = set.measurements[static_cast<size_t>(j)].where;
    return (target.azimuth == f.azimuth && d.azimuth == target.azimuth) ||
           (target.polar == f.polar && d.polar == target.polar);
  };
  for (int j = 0; j < measurementCount; ++j) {
    if (j == first || !qualifies(j)) continue;
    // A qualifying j displaces an unqualified partner even from farther away. With first at 0.05,
    // an unqualified partner at 0.06 and a qualifying j at 0.1, j wins and w becomes 0.1 / 0.15.
    if (!qualifies(partner) || dist[static_cast<size_t>(j)] < dist[static_cast<size_t>(partner)]) partner = j;
  }
  const auto df = static_cast<double>(dist[static_cast<size_t>(first)]);
  const auto dp = static_cast<double>(dist[static_cast<size_t>(partner)]);
  // Two entries at the target's own direction would make 0/0; the first one
  // then stands alone rather than letting a NaN reach the output.
  const double w = (df + dp) == 0 ? 1.0 : dp / (df + dp);
  // Passing first again with weight 0 gives blend a valid third index.
  blend(set, out, {first, partner, first}, {w, 1 - w, 0});
}

void legacyInterpolate(const dataset& set, impulse& out, direction target) {
  std::array<int, 3> idx = {0, 0, 0};
  std::array<float, 3> d = {static_cast<float>(kMaxSingle), static_cast<float>(kMaxSingle), static_cast<float>(kMaxSingle)};
  for (int i = 0; i < measurementCount; ++i) {
    const measurement& m = set.measurements[static_cast<size_t>(i)];
    const float angle = legacyAngle(target, m.where);
    // An angle of 0 has to return here, because its inverse below would be infinite. At the pole,
    // differing azimuths also give 0.
    if ((m.where.azimuth == target.azimuth && m.where.polar == target.polar) || angle == 0) {
      out = m.response;
      return;
    }
    for (size_t p = 0; p < 3; ++p) {
      if (d[p] > angle) {
        for (size_t q = 2; q > p; --q) {
          d[q] = d[q - 1];
          idx[q] = idx[q - 1];
        }
        d[p] = angle;
        idx[p] = i;
        break;
      }
    }
  }
  std::array<double, 3> w{};
  for (size_t j = 0; j < 3; ++j) {
    // Rounded to single precision before squaring. Angles 0.1, 0.2 and 0.2 give squares near 100,
    // 25 and 25, so weights near 2/3, 1/6 and 1/6.
    const auto inverse = static_cast<double>(static_cast<float>(1 / static_cast<double>(d[j])));
    w[j] = inverse * inverse;
  }
  const double sum = w[0] + w[1] + w[2];
  const auto scale = static_cast<double>(static_cast<float>(1 / sum));
  for (double& v : w) v = static_cast<double>(static_cast<float>(v * scale));
  blend(set, out, idx, w);
}

}  // namespace aurelon
