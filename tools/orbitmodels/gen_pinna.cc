// Writes the orbit editor's ear mesh: a tube swept along a closed ear outline
// (helix over the top and down the back, lobe at the bottom, attachment at
// the front), whose inner side is drawn out into the concha wall, with
// area-weighted normals and a ray-traced ambient-occlusion bake.
//
// Ear frame: x toward the back of the head, y up, z outward from the head.
// Output (little-endian): u32 vertex count, u32 face count, per vertex seven
// f32 (x, y, z, nx, ny, nz, occlusion), per face three u16 indices.
//
// Deterministic: no randomness, the sample directions are a fixed sequence.
//
//   gen_pinna <output file>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct v3 {
  double x = 0, y = 0, z = 0;
};
v3 operator+(v3 a, v3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
v3 operator-(v3 a, v3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
v3 operator*(v3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(v3 a, v3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
v3 cross(v3 a, v3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
v3 unit(v3 a) {
  const double n = std::sqrt(dot(a, a));
  return n > 0 ? a * (1 / n) : a;
}

constexpr int kAlong = 51;   // samples around the outline
constexpr int kAround = 50;  // samples around the tube
constexpr double kPi = 3.14159265358979323846;

// The outline's centre line at parameter a (radians).
v3 centre(double a) {
  const double below = std::max(0.0, -std::sin(a));
  const double x = 10 + 12.5 * std::cos(a) * (1 - 0.25 * below);
  const double y = 2 + 26 * std::sin(a) - 3 * below * below * below;
  const double z = 3 + 7 * (x + 2.5) / 25;  // stands out more at the back
  return {x, y, z};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_pinna <output file>\n");
    return 2;
  }
  std::vector<v3> pos;
  std::vector<v3> axis;  // the centre-line point each vertex belongs to
  for (int u = 0; u < kAlong; ++u) {
    const double a = 2 * kPi * u / kAlong;
    const v3 c = centre(a);
    const v3 ahead = centre(a + 1e-4), behind = centre(a - 1e-4);
    const v3 tangent = unit(ahead - behind);
    // In-plane normal pointing away from the loop's middle.
    v3 out = unit(v3{tangent.y, -tangent.x, 0});
    if (dot(out, c - v3{10, 2, c.z}) < 0) out = out * -1;
    const double above = std::max(0.0, std::sin(a));
    const double below = std::max(0.0, -std::sin(a));
    const double rn = 3.2 + 1.6 * above + 1.5 * below * below * below * below;  // helix thick, lobe fleshy
    const double rz = 2.6 + 1.0 * above;
    for (int v = 0; v < kAround; ++v) {
      const double phi = 2 * kPi * v / kAround;
      const double inward = std::max(0.0, -std::cos(phi));
      // The inner side reaches toward the middle and down toward the head:
      // the concha's wall.
      const double reach = rn * std::cos(phi) - 7 * inward * inward;
      const double lift = rz * std::sin(phi) - 8 * inward * inward;
      pos.push_back(c + out * reach + v3{0, 0, lift});
      axis.push_back(c);
    }
  }
  auto index = [](int u, int v) { return ((u + kAlong) % kAlong) * kAround + (v + kAround) % kAround; };
  std::vector<std::array<int, 3>> faces;
  for (int u = 0; u < kAlong; ++u) {
    for (int v = 0; v < kAround; ++v) {
      const int a = index(u, v), b = index(u + 1, v), c = index(u + 1, v + 1), d = index(u, v + 1);
      faces.push_back({a, b, c});
      faces.push_back({a, c, d});
    }
  }
  auto faceNormals = [&] {
    std::vector<v3> n(pos.size());
    for (const auto& f : faces) {
      const v3 w = cross(pos[f[1]] - pos[f[0]], pos[f[2]] - pos[f[0]]);  // area-weighted
      for (int k : f) n[k] = n[k] + w;
    }
    for (auto& x : n) x = unit(x);
    return n;
  };
  std::vector<v3> normal = faceNormals();
  // Outward: away from the tube's centre line for most vertices.
  double facing = 0;
  for (size_t i = 0; i < pos.size(); ++i) facing += dot(normal[i], pos[i] - axis[i]);
  if (facing < 0) {
    for (auto& f : faces) std::swap(f[1], f[2]);
    normal = faceNormals();
  }

  // Ambient occlusion: the share of cosine-weighted rays that hit the ear
  // within reach, mapped to 0.54 (all blocked) .. 1 (open).
  constexpr int kRays = 32;
  constexpr double kReach = 12;
  std::vector<v3> centroid(faces.size());
  std::vector<double> radius(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    const auto& f = faces[i];
    centroid[i] = (pos[f[0]] + pos[f[1]] + pos[f[2]]) * (1.0 / 3);
    for (int k : f) radius[i] = std::max(radius[i], std::sqrt(dot(pos[k] - centroid[i], pos[k] - centroid[i])));
  }
  std::vector<double> occlusion(pos.size());
  std::vector<size_t> near;
  for (size_t i = 0; i < pos.size(); ++i) {
    const v3 n = normal[i];
    const v3 origin = pos[i] + n * 0.02;
    near.clear();
    for (size_t t = 0; t < faces.size(); ++t) {
      const v3 d = centroid[t] - origin;
      const double r = kReach + radius[t];
      if (dot(d, d) < r * r) near.push_back(t);
    }
    const v3 helper = std::fabs(n.x) < 0.9 ? v3{1, 0, 0} : v3{0, 1, 0};
    const v3 t1 = unit(cross(n, helper)), t2 = cross(n, t1);
    int hits = 0;
    for (int r = 0; r < kRays; ++r) {
      // Hammersley point, mapped to the cosine-weighted hemisphere.
      uint32_t bits = static_cast<uint32_t>(r);
      bits = (bits << 16) | (bits >> 16);
      bits = ((bits & 0x55555555u) << 1) | ((bits & 0xAAAAAAAAu) >> 1);
      bits = ((bits & 0x33333333u) << 2) | ((bits & 0xCCCCCCCCu) >> 2);
      bits = ((bits & 0x0F0F0F0Fu) << 4) | ((bits & 0xF0F0F0F0u) >> 4);
      bits = ((bits & 0x00FF00FFu) << 8) | ((bits & 0xFF00FF00u) >> 8);
      const double s1 = (r + 0.5) / kRays, s2 = bits * 2.3283064365386963e-10;
      const double rr = std::sqrt(s1), th = 2 * kPi * s2;
      const v3 dir = unit(t1 * (rr * std::cos(th)) + t2 * (rr * std::sin(th)) + n * std::sqrt(1 - s1));
      for (size_t t : near) {
        const auto& f = faces[t];
        if (f[0] == static_cast<int>(i) || f[1] == static_cast<int>(i) || f[2] == static_cast<int>(i)) continue;
        const v3 e1 = pos[f[1]] - pos[f[0]], e2 = pos[f[2]] - pos[f[0]];
        const v3 p = cross(dir, e2);
        const double det = dot(e1, p);
        if (std::fabs(det) < 1e-12) continue;
        const double inv = 1 / det;
        const v3 s = origin - pos[f[0]];
        const double bu = dot(s, p) * inv;
        if (bu < 0 || bu > 1) continue;
        const v3 q = cross(s, e1);
        const double bv = dot(dir, q) * inv;
        if (bv < 0 || bu + bv > 1) continue;
        const double dist = dot(e2, q) * inv;
        if (dist > 1e-6 && dist <= kReach) {
          ++hits;
          break;
        }
      }
    }
    occlusion[i] = 0.54 + 0.46 * (1 - static_cast<double>(hits) / kRays);
  }

  std::vector<uint8_t> out;
  auto u32 = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  };
  auto f32 = [&](double v) {
    const float f = static_cast<float>(v);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    u32(b);
  };
  u32(static_cast<uint32_t>(pos.size()));
  u32(static_cast<uint32_t>(faces.size()));
  for (size_t i = 0; i < pos.size(); ++i) {
    f32(pos[i].x), f32(pos[i].y), f32(pos[i].z);
    f32(normal[i].x), f32(normal[i].y), f32(normal[i].z);
    f32(occlusion[i]);
  }
  for (const auto& f : faces) {
    for (int k : f) out.push_back(static_cast<uint8_t>(k)), out.push_back(static_cast<uint8_t>(k >> 8));
  }
  FILE* file = std::fopen(argv[1], "wb");
  if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size() || std::fclose(file) != 0) {
    std::fprintf(stderr, "gen_pinna: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
