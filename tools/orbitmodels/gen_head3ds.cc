// Writes the orbit editor's 3D Studio head: a latitude-longitude head shell
// (one top pole, 39 rings of 64 columns, open at the neck) with a nose and a
// chin, and two ear patches of 21 x 19 vertices, as one named object.
//
// The file holds what a 3D Studio exporter writes around such a mesh: a
// version chunk, a mesh-version chunk, four material blocks, then the object
// "head" whose triangle mesh has a vertex list, a face list (with material
// group and smoothing sub-chunks), texture coordinates and a local matrix.
// File space is the modeller's: x to the model's left, y backward, z up, in
// half units, so that model = (-2y, 2x, 2z - 0.1).
//
// Deterministic: no randomness.
//
//   gen_head3ds <output file>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRings = 39, kColumns = 64;
constexpr int kEarRows = 21, kEarColumns = 19;

struct v3 {
  double x = 0, y = 0, z = 0;
};

using bytes = std::vector<uint8_t>;

void u16(bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void u32(bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}
void f32(bytes& b, double v) {
  const float f = static_cast<float>(v);
  uint32_t x;
  std::memcpy(&x, &f, 4);
  u32(b, x);
}
void text(bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}
bytes chunk(uint16_t id, const bytes& body) {
  bytes b;
  u16(b, id);
  u32(b, static_cast<uint32_t>(body.size() + 6));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
void append(bytes& b, const bytes& more) { b.insert(b.end(), more.begin(), more.end()); }

// Model space (x forward, y left, z up) to file space.
v3 toFile(v3 m) { return {m.y / 2, -m.x / 2, (m.z + 0.1) / 2}; }

bytes material(const std::string& name, std::array<uint8_t, 3> rgb) {
  auto colour = [&](uint16_t id, double k) {
    bytes c{static_cast<uint8_t>(rgb[0] * k), static_cast<uint8_t>(rgb[1] * k), static_cast<uint8_t>(rgb[2] * k)};
    return chunk(id, chunk(0x0011, c));
  };
  bytes n;
  text(n, name);
  bytes body = chunk(0xA000, n);
  append(body, colour(0xA010, 0.3));  // ambient
  append(body, colour(0xA020, 1.0));  // diffuse
  append(body, colour(0xA030, 0.6));  // specular
  return chunk(0xAFFF, body);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gen_head3ds <output file>\n");
    return 2;
  }
  std::vector<v3> verts;  // model space first
  std::vector<std::array<double, 2>> uv;
  std::vector<std::array<uint32_t, 3>> faces;

  // Head shell: an egg longer at the back, with a nose ridge and a chin.
  constexpr double thetaMax = 0.82 * kPi;
  auto shell = [](double theta, double phi) {
    const double s = std::sin(theta), c = std::cos(theta);
    const double front = std::cos(phi) > 0 ? 0.43 : 0.5;
    const double down = c < 0 ? 0.44 : 0.5;
    v3 p{front * s * std::cos(phi), 0.34 * s * std::sin(phi), 0.25 + down * c};
    const double dphi = std::remainder(phi, 2 * kPi);
    const double noseBump = 0.07 * std::exp(-(dphi * dphi / 0.012 + (theta - 1.62) * (theta - 1.62) / 0.05));
    const double chin = 0.04 * std::exp(-(dphi * dphi / 0.08 + (theta - 2.15) * (theta - 2.15) / 0.03));
    const double brow = 0.02 * std::exp(-(dphi * dphi / 0.2 + (theta - 1.3) * (theta - 1.3) / 0.02));
    const v3 dir{s * std::cos(phi), s * std::sin(phi), c};
    const double k = noseBump + chin + brow;
    return v3{p.x + dir.x * k, p.y + dir.y * k, p.z + dir.z * k};
  };
  verts.push_back(shell(0, 0));
  uv.push_back({0.5, 0});
  for (int r = 1; r <= kRings; ++r) {
    const double theta = thetaMax * r / kRings;
    for (int j = 0; j < kColumns; ++j) {
      const double phi = 2 * kPi * j / kColumns;
      verts.push_back(shell(theta, phi));
      uv.push_back({static_cast<double>(j) / kColumns, static_cast<double>(r) / kRings});
    }
  }
  auto ring = [](int r, int j) { return static_cast<uint32_t>(1 + (r - 1) * kColumns + (j % kColumns)); };
  for (int j = 0; j < kColumns; ++j) faces.push_back({0, ring(1, j), ring(1, j + 1)});
  for (int r = 1; r < kRings; ++r) {
    for (int j = 0; j < kColumns; ++j) {
      faces.push_back({ring(r, j), ring(r + 1, j), ring(r + 1, j + 1)});
      faces.push_back({ring(r, j), ring(r + 1, j + 1), ring(r, j + 1)});
    }
  }

  // Ears: gently cupped sheets standing off each side of the head.
  for (int side = 1; side >= -1; side -= 2) {
    const auto base = static_cast<uint32_t>(verts.size());
    for (int i = 0; i < kEarRows; ++i) {
      const double u = 2.0 * i / (kEarRows - 1) - 1;  // along z
      for (int j = 0; j < kEarColumns; ++j) {
        const double v = 2.0 * j / (kEarColumns - 1) - 1;  // along x
        const double x = -0.06 + 0.07 * v - 0.02 * u * u;
        const double y = side * (0.33 + 0.03 * (1 - u * u) + 0.05 * (v + 1) * 0.5 - 0.02 * (1 - v * v));
        const double z = 0.18 + 0.14 * u;
        verts.push_back({x, y, z});
        uv.push_back({static_cast<double>(j) / (kEarColumns - 1), static_cast<double>(i) / (kEarRows - 1)});
      }
    }
    for (int i = 0; i + 1 < kEarRows; ++i) {
      for (int j = 0; j + 1 < kEarColumns; ++j) {
        const uint32_t a = base + i * kEarColumns + j, b = a + kEarColumns, c = b + 1, d = a + 1;
        if (side > 0) {
          faces.push_back({a, b, c});
          faces.push_back({a, c, d});
        } else {
          faces.push_back({a, c, b});
          faces.push_back({a, d, c});
        }
      }
    }
  }

  bytes vlist;
  u16(vlist, static_cast<uint32_t>(verts.size()));
  for (const v3& m : verts) {
    const v3 f = toFile(m);
    f32(vlist, f.x), f32(vlist, f.y), f32(vlist, f.z);
  }
  bytes flist;
  u16(flist, static_cast<uint32_t>(faces.size()));
  for (const auto& f : faces) {
    u16(flist, f[0]), u16(flist, f[1]), u16(flist, f[2]);
    u16(flist, 7);  // edge visibility flags
  }
  bytes group;
  text(group, "skin");
  u16(group, static_cast<uint32_t>(faces.size()));
  for (size_t i = 0; i < faces.size(); ++i) u16(group, static_cast<uint32_t>(i));
  append(flist, chunk(0x4130, group));
  bytes smooth;
  for (size_t i = 0; i < faces.size(); ++i) u32(smooth, 1);
  append(flist, chunk(0x4150, smooth));
  bytes tex;
  u16(tex, static_cast<uint32_t>(uv.size()));
  for (const auto& t : uv) f32(tex, t[0]), f32(tex, t[1]);
  bytes matrix;
  const double m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (double x : m) f32(matrix, x);

  bytes mesh = chunk(0x4110, vlist);
  append(mesh, chunk(0x4120, flist));
  append(mesh, chunk(0x4140, tex));
  append(mesh, chunk(0x4160, matrix));
  bytes object;
  text(object, "head");
  append(object, chunk(0x4100, mesh));

  bytes version;
  u32(version, 3);
  bytes editor = chunk(0x3D3E, version);
  append(editor, material("skin", {220, 190, 170}));
  append(editor, material("lips", {190, 110, 110}));
  append(editor, material("eyes", {60, 70, 90}));
  append(editor, material("hair", {70, 50, 40}));
  append(editor, chunk(0x4000, object));
  bytes main = chunk(0x0002, version);
  append(main, chunk(0x3D3D, editor));
  const bytes file = chunk(0x4D4D, main);

  FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "gen_head3ds: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
