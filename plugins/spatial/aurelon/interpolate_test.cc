#include "plugins/spatial/aurelon/interpolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace aurelon {
namespace {

// Measurement i's left ear is a unit tap at i and its right ear minus that,
// so a blend reads back as the weight per measurement.
void OneHot(dataset& set) {
  for (int i = 0; i < measurementCount; ++i) {
    set.measurements[i].response = {};
    set.measurements[i].response.ears[0][i] = 1;
    set.measurements[i].response.ears[1][i] = -1;
  }
}

// Fillers far below the horizon; the tests place the measurements they need.
std::unique_ptr<dataset> Synthetic() {
  auto set = std::make_unique<dataset>();
  for (int i = 0; i < measurementCount; ++i) set->measurements[i].where = {static_cast<float>(i) * 0.033f, -1.2f};
  OneHot(*set);
  return set;
}

std::unique_ptr<dataset> Committed(bool legacy) {
  std::ifstream in(std::string(AURELON_DATA_DIR) + "/" + (legacy ? legacyFileName : currentFileName), std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  return legacy ? parseLegacyDataset(bytes) : parseDataset(bytes);
}

std::vector<std::pair<int, float>> Weights(const impulse& out) {
  std::vector<std::pair<int, float>> w;
  for (int t = 0; t < impulseLength; ++t) {
    if (out.ears[0][t] != 0) w.emplace_back(t, out.ears[0][t]);
    EXPECT_EQ(out.ears[1][t], -out.ears[0][t]);
  }
  return w;
}

TEST(Interpolate, AMeasuredDirectionGivesItsResponsesInEveryMode) {
  auto set = Committed(false);
  auto legacy = Committed(true);
  for (int i : {0, 41, 186}) {
    for (int mode : {0, 1, 2}) {
      impulse out{};
      interpolate(*set, mode, out, set->measurements[i].where);
      EXPECT_EQ(out.ears, set->measurements[i].response.ears) << i << " mode " << mode;
    }
    impulse out{};
    legacyInterpolate(*legacy, out, legacy->measurements[i].where);
    EXPECT_EQ(out.ears, legacy->measurements[i].response.ears) << i;
  }
}

using Placements = std::vector<std::pair<int, direction>>;

// The weights that `mode` blends for `target` from a synthetic set with the
// listed measurements placed.
std::vector<std::pair<int, float>> Blend(const Placements& placed, int32_t mode, direction target) {
  auto set = Synthetic();
  for (const auto& [i, where] : placed) set->measurements[i].where = where;
  impulse out{};
  interpolate(*set, mode, out, target);
  return Weights(out);
}

TEST(Interpolate, NearestPrefersTheLowerIndexOnATie) {
  EXPECT_EQ(Blend({{20, {0.2f, 0}}, {10, {-0.2f, 0}}}, nearest, {0, 0}),
            (std::vector<std::pair<int, float>>{{10, 1.0f}}));
}

TEST(Interpolate, TwoPointsTakesThePartnerOnTheTargetsCircle) {
  const Placements placed = {
      {5, {0.25f, 0}},     // nearest, on the target's elevation
      {7, {0.3f, 0.06f}},  // second nearest, off it
      {9, {0.4f, 0}},      // the partner
  };
  auto w = Blend(placed, twoPoints, {0.3f, 0});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].first, 5);
  EXPECT_EQ(w[1].first, 9);
  EXPECT_NEAR(w[0].second, 0.1 / 0.15, 1e-5);
  EXPECT_NEAR(w[1].second, 0.05 / 0.15, 1e-5);

  // Off every measurement's circle the two nearest blend by inverse distance.
  w = Blend(placed, twoPoints, {0.27f, 0.01f});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].first, 5);
  EXPECT_GT(w[0].second, 0.5f);
  EXPECT_NEAR(w[0].second + w[1].second, 1, 1e-6);
}

TEST(Interpolate, ThreePointsOnTheFirstTwoVerticesCircleBlendsAlongTheArc) {
  const auto w = Blend({{3, {0.25f, 0}}, {4, {0.36f, 0}}, {6, {0.3f, 0.2f}}}, threePoints, {0.3f, 0});
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].first, 3);
  EXPECT_NEAR(w[0].second, 0.06 / 0.11, 1e-5);
  EXPECT_NEAR(w[1].second, 0.05 / 0.11, 1e-5);
}

TEST(Interpolate, ThreePointsBringsInAVertexOffASharedCircle) {
  const auto w =
      Blend({{30, {0.28f, 0}}, {31, {0.33f, 0}}, {32, {0.24f, 0}}, {33, {0.3f, 0.3f}}}, threePoints, {0.3f, 0.05f});
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].first, 30);
  EXPECT_EQ(w[1].first, 31);
  EXPECT_EQ(w[2].first, 33);  // the third nearest on the circle gave way
  for (auto& [i, v] : w) EXPECT_GT(v, 0) << i;
}

// Entries a hair apart are at distance 0 from a target between them: two
// points keep the first rather than computing 0/0, and near the pole, where
// azimuths hardly matter, the three-point blend stays finite.
TEST(Interpolate, NearlySharedDirectionsStayFinite) {
  auto set = Synthetic();
  const float a = 0.1f, b = std::nextafter(a, 1.0f), target = std::nextafter(b, 1.0f);
  set->measurements[40].where = {a, 0};
  set->measurements[41].where = {b, 0};
  impulse out{};
  interpolate(*set, twoPoints, out, {target, 0});
  EXPECT_EQ(Weights(out), (std::vector<std::pair<int, float>>{{40, 1.0f}}));

  const float pole = 1.5707963705062866f;
  set->measurements[50].where = {0.1f, pole};
  set->measurements[51].where = {0.2f, pole};
  set->measurements[52].where = {0.3f, 1.4f};
  for (direction t : {direction{0.5f, pole}, direction{0.5f, 1.5f}}) {
    out = {};
    interpolate(*set, threePoints, out, t);
    double sum = 0;
    for (auto& [i, v] : Weights(out)) {
      ASSERT_TRUE(std::isfinite(v)) << i;
      sum += v;
    }
    EXPECT_GT(sum, 0.5);
  }
}

// Great-circle angle in long double, independent of the code under test.
long double Arc(direction a, direction b) {
  const long double d = 3.14159265358979323846L / 180;
  long double x = std::sin(a.polar * d) * std::sin(b.polar * d) +
                  std::cos(a.polar * d) * std::cos(b.polar * d) * std::cos((a.azimuth - b.azimuth) * d);
  return std::acos(std::fmax(-1.0L, std::fmin(1.0L, x)));
}

TEST(Interpolate, LegacyBlendsTheThreeNearestToASumOfOne) {
  auto set = Committed(true);
  OneHot(*set);
  for (direction target : {direction{33.3f, 12.1f}, direction{271.5f, -38.0f}, direction{359.0f, 85.0f}}) {
    impulse out{};
    legacyInterpolate(*set, out, target);
    auto w = Weights(out);
    ASSERT_EQ(w.size(), 3u);
    double sum = 0;
    long double farthestChosen = 0;
    for (auto& [i, v] : w) {
      sum += v;
      farthestChosen = std::fmax(farthestChosen, Arc(set->measurements[i].where, target));
    }
    EXPECT_NEAR(sum, 1, 3e-7);
    int closer = 0;
    for (int i = 0; i < measurementCount; ++i) closer += Arc(set->measurements[i].where, target) < farthestChosen;
    EXPECT_EQ(closer, 2);
  }
  // At the pole every azimuth is the same direction.
  impulse out{};
  legacyInterpolate(*set, out, {123.0f, 90.0f});
  auto w = Weights(out);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(set->measurements[w[0].first].where.polar, 90.0f);
  EXPECT_NE(set->measurements[w[0].first].where.azimuth, 123.0f);
}

}  // namespace
}  // namespace aurelon
