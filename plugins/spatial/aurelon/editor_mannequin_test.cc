/*
 * Checks the mannequin from single helpers up to the shared model: counts, part order and the
 * mirrored ear on mannequin(), corner cutting against rows worked out by hand, faults on small ear
 * meshes built in memory, and the layout of the embedded ear. The index numbers depend on each
 * other: a part begins where the sizes before it add up, so a change to a section table or to the
 * ear mesh moves the later ones.
 */
#include "plugins/spatial/aurelon/editor_mannequin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "internal/base/error.h"
#include "plugins/spatial/aurelon/editor_mesh.h"

namespace aurelon {
namespace {

TEST(Mannequin, CountsAndIndices) {
  const mannequinMesh& m = mannequin();
  EXPECT_EQ(&m, &mannequin());
  ASSERT_EQ(m.vertices.size(), 22441u);
  EXPECT_EQ(m.faces.size(), 43544u);
  EXPECT_EQ(m.normals.size(), m.vertices.size());
  EXPECT_EQ(m.materials.size(), m.vertices.size());
  EXPECT_EQ(m.occlusion.size(), m.vertices.size());
  for (const headFace& f : m.faces) {
    ASSERT_LT(std::max({f.a, f.b, f.c}), 22441);
    ASSERT_GE(std::min({f.a, f.b, f.c}), 0);
  }
  // Parts in index order: head, bridge, neck, collar, torso, ear base, ring, ear.
  const struct {
    // Grid sizes give the steps: 76 * 80 = 6080 vertices for the head, 24 * 80 = 1920 for the neck
    // (6301 to 8221). One side's ear parts take 1280 + 1280 + 2550 = 5110.
    size_t begin;
    finish f;
  } parts[] = {{0, shellHead},      {6080, nose},      {6301, neck},       {8221, cyan},
               {8381, torso},       {12221, mount},    {13501, cyan},      {14781, silicone},
               {17331, mount},      {18611, cyan},     {19891, silicone}};
  for (const auto& p : parts) EXPECT_EQ(m.materials[p.begin], p.f) << p.begin;
  for (size_t i = 0; i < m.vertices.size(); ++i) {
    if (m.materials[i] == silicone) {
      ASSERT_GE(m.occlusion[i], 0.54);
      ASSERT_LE(m.occlusion[i], 1.0);
    } else {
      ASSERT_EQ(m.occlusion[i], 0);
    }
  }
  // The right ear mirrors the left one, index + 5110, triangles reversed.
  for (size_t i = 12221; i < 17331; ++i) {
    const vector l = m.vertices[i], r = m.vertices[i + 5110];
    ASSERT_EQ(r, (vector{l.x, -l.y, l.z}));
    ASSERT_EQ(m.normals[i + 5110], (vector{m.normals[i].x, -m.normals[i].y, m.normals[i].z}));
  }
  // The two sides' ear parts come last, left before right; of the 9900 faces a side, 5100 are the
  // ear mesh's.
  const size_t leftFaces = 43544 - 9900 - 9900;
  for (size_t i = 0; i < 9900; ++i) {
    const headFace l = m.faces[leftFaces + i], r = m.faces[leftFaces + 9900 + i];
    // Negating y reverses a triangle's winding; swapping b and c restores it.
    ASSERT_EQ(r, (headFace{l.a + 5110, l.c + 5110, l.b + 5110}));
  }
  // The bridge's centre column follows the profile; its outer columns sink
  // onto the face.
  EXPECT_EQ(m.vertices[6080 + 8], (vector{0.423, 0, 0.344}));
  EXPECT_NEAR(m.vertices[6080].x, 0.389, 1e-15);
  EXPECT_EQ(m.vertices[6080].y, -0.026);
  EXPECT_NEAR(m.vertices[6080].z, 0.344 - 0.024, 1e-15);
  EXPECT_EQ(m.vertices[6080 + 16].y, 0.026);
}

TEST(Mannequin, CornerCutting) {
  const section rows[] = {{0, 0, 0, 0}, {4, 8, -4, 2}, {8, 0, 0, 4}};
  // One pass by hand, then the second over it.
  std::vector<section> one = {rows[0], {1, 2, -1, 0.5}, {3, 6, -3, 1.5}, {5, 6, -3, 2.5}, {7, 2, -1, 3.5}, rows[2]};
  const auto two = smoothSections(rows);
  ASSERT_EQ(two.size(), 12u);
  // The end rows stay and each gap yields points at 1/4 and 3/4, so row 1 has z = 0.25 and row 4
  // has front 2 + 4 * 0.75 = 5.
  EXPECT_EQ(two[1].z, one[0].z + (one[1].z - one[0].z) * 0.25);
  EXPECT_EQ(two[4].front, one[1].front + (one[2].front - one[1].front) * 0.75);
  const section pair[] = {{0, 1, 2, 3}, {1, 2, 3, 4}};
  EXPECT_EQ(smoothSections(pair).size(), 2u);
  // Grid rows: head 76, neck 24, collar 2, ear shells 16.
  mannequinMesh m;
  m.shell(std::vector<section>(19), shellHead);
  EXPECT_EQ(m.vertices.size(), 76u * 80);
}

// Layout: two 32-bit counts, 28 bytes per vertex, 6 per face. Only the first index of each face is
// set; everything else stays zero.
std::vector<uint8_t> earMesh(uint32_t n, uint32_t f, uint16_t index) {
  std::vector<uint8_t> b(8 + 28 * n + 6 * f);
  std::memcpy(b.data(), &n, 4);
  std::memcpy(b.data() + 4, &f, 4);
  for (uint32_t i = 0; i < f; ++i) std::memcpy(b.data() + 8 + 28 * n + 6 * i, &index, 2);
  return b;
}

TEST(Mannequin, BrokenEarMeshFaults) {
  auto shortMesh = earMesh(3, 1, 0);
  shortMesh.pop_back();
  EXPECT_THROW(buildMannequin(shortMesh), base::Fault);
  EXPECT_THROW(buildMannequin(earMesh(3, 1, 3)), base::Fault);
  // Index 2 is the last valid one of three vertices. Each side now has 3 ear vertices in place of
  // 2550.
  EXPECT_EQ(buildMannequin(earMesh(3, 1, 2)).vertices.size(), 22441u - 2 * 2550 + 2 * 3);
}

TEST(Mannequin, EmbeddedEarMesh) {
  const auto p = pinna();
  // 8 + 28 * 2550 + 6 * 5100 bytes.
  ASSERT_EQ(p.size(), 102008u);
  uint32_t n, f;
  std::memcpy(&n, p.data(), 4);
  std::memcpy(&f, p.data() + 4, 4);
  EXPECT_EQ(n, 2550u);
  EXPECT_EQ(f, 5100u);
  for (uint32_t i = 0; i < n; ++i) {
    float r[7];
    std::memcpy(r, p.data() + 8 + 28 * i, sizeof r);
    ASSERT_TRUE(r[0] >= -10 && r[0] <= 29 && r[1] >= -32 && r[1] <= 34 && r[2] >= -10 && r[2] <= 25) << i;
    ASSERT_NEAR(std::sqrt(r[3] * r[3] + r[4] * r[4] + r[5] * r[5]), 1, 1e-5);
    ASSERT_TRUE(r[6] >= 0.54f && r[6] <= 1.0f) << r[6];
  }
}

}  // namespace
}  // namespace aurelon
