/*
 * Builds the triangle mesh of the head-and-torso model as parallel arrays: a vertex's index also
 * selects its normal, material and occlusion, and faces hold three such indices. Small tables of
 * elliptical cross-sections are smoothed and swept into rings by shell, which, like the nose patch
 * in bridge, hands a point function to grid for vertices, normals and faces. buildMannequin then
 * bends some of those vertices in place, so each reshaping step has to run while the array holds
 * just the parts it may touch. ears comes last, because it sizes the occlusion array for
 * everything before it and mirrors all that it added itself.
 */
#include "plugins/spatial/aurelon/editor_mannequin.h"

#include <algorithm>
#include <cmath>

#include "internal/base/error.h"
#include "internal/base/format.h"
#include "plugins/spatial/aurelon/editor_mesh.h"
#include "plugins/spatial/aurelon/lazy_model.h"
#include "plugins/spatial/aurelon/little_endian.h"

namespace aurelon {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Each row is one ring: z, front x, back x, half-width in y. Rows run from the crown down, and the
// tiny first and last half-widths (0.001) all but close the shell, so it needs no cap.
constexpr section headTable[] = {
    {0.752, -0.019, -0.021, 0.001}, {0.747, 0.067, -0.109, 0.072}, {0.728, 0.153, -0.202, 0.141},
    {0.69, 0.245, -0.296, 0.21},    {0.641, 0.316, -0.37, 0.266},  {0.58, 0.371, -0.432, 0.309},
    {0.51, 0.404, -0.475, 0.334},   {0.426, 0.426, -0.498, 0.346}, {0.34, 0.432, -0.506, 0.345},
    {0.23, 0.427, -0.499, 0.335},   {0.12, 0.421, -0.472, 0.324},  {0.032, 0.414, -0.435, 0.315},
    {-0.06, 0.408, -0.385, 0.301},  {-0.12, 0.406, -0.321, 0.28},  {-0.17, 0.399, -0.228, 0.247},
    {-0.209, 0.383, -0.09, 0.202},  {-0.235, 0.355, 0.046, 0.147}, {-0.249, 0.315, 0.149, 0.091},
    {-0.254, 0.25, 0.23, 0.001},
};

constexpr section torsoTable[] = {
    {-0.414, 0.274, -0.377, 0.282}, {-0.427, 0.297, -0.394, 0.301}, {-0.446, 0.322, -0.418, 0.346},
    {-0.495, 0.366, -0.46, 0.501},  {-0.56, 0.41, -0.49, 0.681},    {-0.619, 0.45, -0.515, 0.824},
    {-0.674, 0.47, -0.534, 0.903},  {-0.76, 0.488, -0.545, 0.963},  {-0.884, 0.51, -0.56, 1.008},
    {-1.08, 0.5, -0.55, 1.033},     {-1.14, 0.47, -0.525, 1.02},    {-1.14, 0, -0.002, 0.001},
};

constexpr section neckTable[] = {
    {0.13, 0.24, -0.39, 0.27},      {-0.16, 0.232, -0.37, 0.266},  {-0.29, 0.237, -0.36, 0.265},
    {-0.366, 0.25, -0.365, 0.269},  {-0.409, 0.272, -0.374, 0.28}, {-0.45, 0.299, -0.393, 0.305},
};

constexpr section collarTable[] = {{-0.407, 0.275, -0.377, 0.282}, {-0.412, 0.279, -0.38, 0.285}};

// In the two ear tables z is the distance out to the side and y becomes the height, since ears
// turns the finished shells over. The last row here steps back from 0.338 to 0.286, which folds
// the rim toward the head.
constexpr section earBaseTable[] = {
    {0.318, 0.01, -0.01, 0.01}, {0.322, 0.087, -0.085, 0.134}, {0.338, 0.093, -0.095, 0.154}, {0.286, 0.079, -0.08, 0.145},
};

constexpr section earRingTable[] = {
    {0.345, 0.108, -0.097, 0.144}, {0.345, 0.115, -0.101, 0.15}, {0.338, 0.116, -0.102, 0.151}, {0.338, 0.108, -0.097, 0.144},
};

// The nose bridge's profile: height, x of the ridge, half-width, flat part.
struct profileRow {
  double z, x, width, flat;
};
constexpr profileRow bridgeProfile[] = {
    {0.344, 0.423, 0.026, 0.008}, {0.309, 0.431, 0.032, 0.012}, {0.28, 0.443, 0.04, 0.016},
    {0.247, 0.459, 0.048, 0.019}, {0.195, 0.475, 0.062, 0.022}, {0.107, 0.502, 0.087, 0.026},
    {0.068, 0.513, 0.097, 0.027}, {0.061, 0.514, 0.098, 0.027}, {0.056, 0.512, 0.099, 0.027},
    {0.051, 0.506, 0.1, 0.027},   {0.044, 0.478, 0.101, 0.027}, {0.034, 0.402, 0.098, 0.027},
    {0.034, 0.38, 0.095, 0.025},
};
// Indexed by the distance 0 to 8 from the middle column, so its nine entries go with the 17
// columns that bridge asks for. 0 stays on the ridge, 1 reaches the outer edge.
constexpr double bridgeWeights[] = {0, 0, 0, 0.012, 0.06, 0.24, 0.63, 0.94, 1};

double clamp01(double t) { return t < 0 ? 0 : t > 1 ? 1 : t; }

section lerp(const section& a, const section& b, double t) {
  return {a.z + (b.z - a.z) * t, a.front + (b.front - a.front) * t, a.back + (b.back - a.back) * t,
          a.width + (b.width - a.width) * t};
}

}  // namespace

// Cuts corners twice: every segment gives points at a quarter and three quarters of its length,
// and the end rows are kept so closed ends stay closed. The neck's first segment, z 0.13 to -0.16,
// gives 0.0575 and -0.0875. Each pass doubles the rows, so the head's 19 become 76.
std::vector<section> smoothSections(std::span<const section> rows) {
  std::vector<section> t(rows.begin(), rows.end());
  // Two rows, such as the collar, have no corner to cut and stay a plain band; the return also
  // keeps front() and back() away from an empty table.
  if (t.size() <= 2) return t;
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<section> next;
    next.reserve(2 * t.size());
    next.push_back(t.front());
    for (size_t i = 1; i < t.size(); ++i) {
      next.push_back(lerp(t[i - 1], t[i], 0.25));
      next.push_back(lerp(t[i - 1], t[i], 0.75));
    }
    next.push_back(t.back());
    t = std::move(next);
  }
  return t;
}

void mannequinMesh::grid(int64_t rows, int64_t cols, bool wrap, finish material,
                         const std::function<vector(int64_t, int64_t)>& point) {
  const auto b = static_cast<int64_t>(vertices.size());
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < cols; ++j) {
      vertices.push_back(point(i, j));
      materials.push_back(material);
    }
  }
  auto at = [&](int64_t k) { return vertices[static_cast<size_t>(k)]; };
  // Starts only after all points are stored, because a normal needs the neighbours to the right
  // and below. At an open edge the vertex stands in for its missing neighbour, giving a one-sided
  // difference.
  for (int64_t i = 0; i < rows; ++i) {
    for (int64_t j = 0; j < cols; ++j) {
      const int64_t a = b + cols * i + j;
      const int64_t prev = j > 0 ? a - 1 : wrap ? a + cols - 1 : a;
      // With wrap, the last column joins the first: for 80 columns, vertex 79 of the first row has
      // vertex 0 as its next.
      const int64_t next = j < cols - 1 ? a + 1 : wrap ? a - cols + 1 : a;
      const int64_t above = std::max<int64_t>(i - 1, 0), below = std::min<int64_t>(i + 1, rows - 1);
      const vector across = at(next).sub(at(prev));
      const vector down = at(b + cols * below + j).sub(at(b + cols * above + j));
      normals.push_back(down.cross(across).unit());
      // The first row has no row above to join, and an open grid's last column has no next. The
      // nose patch of 13 by 17 points thus gets 12 * 16 * 2 = 384 faces.
      if (i > 0 && next != a) {
        faces.push_back({a, next, next - cols});
        faces.push_back({a, next - cols, a - cols});
      }
    }
  }
}

void mannequinMesh::shell(std::span<const section> rows, finish surface) {
  const std::vector<section> t = smoothSections(rows);
  grid(static_cast<int64_t>(t.size()), 80, true, surface, [&](int64_t i, int64_t j) {
    const section& r = t[static_cast<size_t>(i)];
    const double theta = (static_cast<double>(j) * 2 * kPi) / 80;
    return vector{0.5 * (r.front + r.back + (r.front - r.back) * std::cos(theta)), r.width * std::sin(theta), r.z};
  });
}

void mannequinMesh::bridge() {
  const size_t s = vertices.size();
  // The 13 rows and 17 columns must match the sizes of bridgeProfile and bridgeWeights, which the
  // function indexes unchecked.
  grid(13, 17, false, nose, [](int64_t i, int64_t j) {
    const profileRow& r = bridgeProfile[i];
    const int64_t k = j > 8 ? j - 8 : 8 - j;
    const double side = j < 8 ? -1 : 1;
    const double t = bridgeWeights[k];
    // The first three columns from the middle spread evenly over the flat part; the rest follow
    // the weights out to the full width. In the row at z 0.195, k = 5 has weight 0.24, so y =
    // 0.022 + 0.04 * 0.24 = 0.0316.
    const double y = k < 3 ? static_cast<double>(k) * r.flat / 3 : r.flat + (r.width - r.flat) * t;
    double x = r.x + (0.389 - r.x) * t;
    if (k == 2 || k == 3) x -= 0.0015;
    if (k == 1) x -= 0.0003;
    // The sides droop by up to 0.024, fading out from z 0.061 down to 0.032 so that the underside
    // stays nearly level.
    const double z = r.z - 0.024 * t * clamp01((r.z - 0.032) / 0.029);
    return vector{x, side * y, z};
  });
  for (size_t i = s; i < vertices.size(); ++i) {
    const vector v = vertices[i], n = normals[i];
    // From z 0.216 up to 0.301 the normals pass from those of the patch to a direction set by y
    // alone; positions stay as they are.
    const double b = clamp01((v.z - 0.216) / 0.085);
    normals[i] = vector{n.x * (1 - b) + b, 3.7 * v.y * b + n.y * (1 - b), -0.05 * b + n.z * (1 - b)}.unit();
  }
}

void mannequinMesh::ears(std::span<const uint8_t> mesh) {
  const size_t f0 = faces.size(), e0 = vertices.size();
  shell(earBaseTable, mount);
  shell(earRingTable, cyan);
  for (size_t i = e0; i < vertices.size(); ++i) {
    const vector v = vertices[i], n = normals[i];
    // Swaps height and side, tilts the disc and centres it at x -0.045, z 0.176, the centre of the
    // flattened area in buildMannequin. The normals take the inverse of the same slopes (0.07 is
    // 0.008 / 0.115 rounded), so change both together.
    vertices[i] = {v.x - 0.045, 0.093 * v.y + v.z - 0.008 * std::max(0.0, v.x) / 0.115, v.y + 0.176};
    normals[i] = vector{n.x + 0.07 * n.z, n.z, n.y - 0.093 * n.z}.unit();
  }
  // Gives every vertex so far, head and torso included, an occlusion of 0. A part added after ears
  // would have no entries.
  occlusion.assign(vertices.size(), 0.0);

  // The ear mesh: counts, vertex records, faces.
  if (mesh.size() < 8) base::Panic("Aurelon: ear mesh too short");
  const uint64_t n = le32(mesh.data()), f = le32(mesh.data() + 4);
  // The counts are held in 64 bits, so this sum cannot wrap for any 32-bit n and f. Three vertices
  // and one face need 8 + 84 + 6 = 98 bytes.
  if (mesh.size() < 8 + 28 * n + 6 * f) base::Panic("Aurelon: ear mesh too short");
  const auto p = static_cast<int64_t>(vertices.size());
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t* r = mesh.data() + 8 + 28 * i;
    const double x = lef32(r), y = lef32(r + 4), z = lef32(r + 8);
    const double nx = lef32(r + 12), ny = lef32(r + 16), nz = lef32(r + 20), o = lef32(r + 24);
    // Shrinks the ear to 0.9 about the point (-1, -3, 4), then turns and scales it into model
    // units; that point lands near (-0.003, 0.355, 0.165). The normals get the same turn without
    // the scale.
    const double c = (x + 1) * 0.9 - 1 - 8, d = (z - 4) * 0.9 + 4;
    vertices.push_back({-0.048 - (0.99 * c - 0.14 * d) * 0.00476, (0.14 * c + 0.99 * d) * 0.00476 + 0.342,
                        ((y + 3) * 0.9 - 3) * 0.00476 + 0.179});
    normals.push_back(vector{0.14 * nz - 0.99 * nx, 0.14 * nx + 0.99 * nz, ny}.unit());
    materials.push_back(silicone);
    occlusion.push_back(o);
  }
  const uint8_t* fp = mesh.data() + 8 + 28 * n;
  for (uint64_t i = 0; i < f; ++i, fp += 6) {
    const int64_t a = fp[0] | fp[1] << 8, b = fp[2] | fp[3] << 8, c = fp[4] | fp[5] << 8;
    if (static_cast<uint64_t>(std::max({a, b, c})) >= n) {
      base::Panic(base::Sprintf("Aurelon: ear mesh face %d has an index beyond its %d vertices", i, n));
    }
    faces.push_back({p + a, p + b, p + c});
  }

  // The right side: everything from the ear base on, mirrored.
  const size_t e1 = vertices.size(), f1 = faces.size();
  const auto shift = static_cast<int64_t>(e1 - e0);
  for (size_t i = e0; i < e1; ++i) {
    const vector v = vertices[i], nn = normals[i];
    vertices.push_back({v.x, -v.y, v.z});
    normals.push_back({nn.x, -nn.y, nn.z});
    materials.push_back(materials[i]);
    occlusion.push_back(occlusion[i]);
  }
  for (size_t i = f0; i < f1; ++i) {
    const headFace t = faces[i];
    // Mirroring reverses the winding, so two corners trade places to restore it. One shift fits
    // all three, as faces from f0 on use only vertices from e0 on.
    faces.push_back({t.a + shift, t.c + shift, t.b + shift});
  }
}

mannequinMesh buildMannequin(std::span<const uint8_t> pinnaMesh) {
  mannequinMesh m;
  m.shell(headTable, shellHead);
  // Flatten the sides where the ears sit.
  for (vector& v : m.vertices) {
    // Only the head exists at this point, so nothing else is pressed in. The push is 0.038 at the
    // ear's centre and falls to 0 at the edge of an ellipse: y 0.33 there becomes 0.292.
    if (std::fabs(v.y) > 0.27 && std::fabs(v.z - 0.176) < 0.16) {
      const double r = std::hypot((v.x + 0.045) / 0.113, (v.z - 0.176) / 0.16);
      const double sign = v.y > 0 ? 1 : v.y < 0 ? -1 : 0;
      v.y = v.y - sign * 0.038 * std::max(0.0, 1 - r * r);
    }
  }
  m.bridge();
  const size_t s = m.vertices.size();
  m.shell(neckTable, neck);
  m.shell(collarTable, cyan);
  m.shell(torsoTable, torso);
  // Shape the chest below the collar.
  for (size_t i = s; i < m.vertices.size(); ++i) {
    vector& v = m.vertices[i];
    // At the limits of 1/6 the angle reaches half a turn and the weight 0, so the bend starts
    // without a step. A vertex at x 0.28, z -0.41 has weight 1 and drops by 0.0367.
    if (!(v.x > 0 && std::fabs(v.z + 0.41) < 1.0 / 6)) continue;
    const double angle = 18.84955592153876 * (v.z + 0.41);
    const double weight = 0.5 + 0.5 * std::cos(angle);
    // The slope is how fast the shift changes with z (the factor is 0.131 * 0.5 * 18.85), and the
    // normal is corrected by it. 1 + slope stays positive while x is below about 0.81; the torso's
    // front reaches 0.51.
    const double slope = 1.2346459128607887 * v.x * std::sin(angle);
    const vector n = m.normals[i];
    m.normals[i] = vector{n.x + 0.131 * weight * n.z / (1 + slope), n.y, n.z / (1 + slope)}.unit();
    v.z = v.z - 0.131 * v.x * weight;
  }
  m.ears(pinnaMesh);
  return m;
}

mannequinMesh buildMannequin() { return buildMannequin(pinna()); }

void setUpModels() {
  // mannequin() must name the same type and builder as this line.
  lazyModel<mannequinMesh, buildMannequin>();
  setUpHead();
}

const mannequinMesh& mannequin() { return builtModel<mannequinMesh, buildMannequin>(); }

}  // namespace aurelon
