/*
 * Tests the .3ds reader and the refinement on files assembled in memory, then on the embedded
 * head. The helpers nest as the format does: vertexList and faceList make bodies, chunk puts a
 * header on them, cat lines up siblings, and file wraps a mesh body in the object, editor and main
 * chunks that loadHead descends through. The fault tests start from a good file and spoil one
 * thing at a time, so each message can be tied to its cause.
 */
#include "plugins/spatial/aurelon/editor_mesh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "internal/base/error.h"

namespace aurelon {
namespace {

using bytes = std::vector<uint8_t>;

// The size is written low byte first and includes the 6-byte header, as headChunk expects.
bytes chunk(uint16_t id, const bytes& body) {
  bytes b{static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
  const auto size = static_cast<uint32_t>(body.size() + 6);
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(size >> (8 * k)));
  b.insert(b.end(), body.begin(), body.end());
  return b;
}
bytes cat(bytes a, const bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
void put16(bytes& b, uint16_t v) { b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8)); }
void putf(bytes& b, float f) {
  uint8_t x[4];
  std::memcpy(x, &f, 4);
  b.insert(b.end(), x, x + 4);
}

// extraCount raises the declared count without adding data, which makes a list that ends too
// early.
bytes vertexList(const std::vector<vector>& v, int extraCount = 0) {
  bytes b;
  put16(b, static_cast<uint16_t>(v.size() + extraCount));
  for (const vector& p : v) putf(b, float(p.x)), putf(b, float(p.y)), putf(b, float(p.z));
  return b;
}
bytes faceList(const std::vector<headFace>& f) {
  bytes b;
  put16(b, static_cast<uint16_t>(f.size()));
  // The 7 fills the fourth 16-bit value of each 8-byte record, which loadHead skips.
  for (const headFace& x : f) put16(b, uint16_t(x.a)), put16(b, uint16_t(x.b)), put16(b, uint16_t(x.c)), put16(b, 7);
  b.insert(b.end(), {1, 2, 3});  // trailing sub-chunk bytes are ignored
  return b;
}
// The explicit length 5 keeps the name's terminating zero, which a plain literal would lose.
// Chunks with other ids stand before the wanted ones, so the search has to step over siblings.
bytes file(const bytes& mesh, const std::string& name = std::string("quad\0", 5)) {
  const bytes object = cat(bytes(name.begin(), name.end()), chunk(0x4100, mesh));
  const bytes editor = cat(chunk(0xAFFF, {0, 0}), chunk(0x4000, object));
  return chunk(0x4D4D, cat(chunk(0x0002, {3, 0, 0, 0}), chunk(0x3D3D, editor)));
}

// Counter-clockwise seen from +z, so both halves have the normal (0, 0, 1); they share the
// diagonal 0-2.
const std::vector<vector> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<headFace> halves = {{0, 1, 2}, {0, 2, 3}};

// The message of the fault, or an empty string when the file loads.
std::string faultOf(const bytes& raw) {
  try {
    loadHead(raw);
  } catch (const base::Fault& f) {
    return f.message();
  }
  return "";
}

TEST(HeadReader, Faults) {
  const bytes good = cat(chunk(0x4110, vertexList(square)), chunk(0x4120, faceList(halves)));
  EXPECT_EQ(faultOf(file(good)), "");
  EXPECT_EQ(faultOf(chunk(0x4D4D, chunk(0x3D3D, chunk(0xAFFF, {})))), "Aurelon: missing head mesh object");
  // Without a terminator the first zero found is the low byte of the id 0x4100. The children then
  // start one byte into that header, and the misread size ends the search.
  EXPECT_EQ(faultOf(file(good, "quad")), "Aurelon: missing head mesh geometry");  // the name swallows the mesh
  EXPECT_EQ(faultOf(chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, {'a', 'b'})))), "Aurelon: missing head mesh object");
  EXPECT_EQ(faultOf(file(chunk(0x4110, vertexList(square)))), "Aurelon: missing head mesh geometry");
  EXPECT_EQ(faultOf(file(chunk(0x4120, faceList(halves)))), "Aurelon: missing head mesh geometry");
  // Five vertices declared need 62 bytes, but the list has 50.
  EXPECT_EQ(faultOf(file(cat(chunk(0x4110, vertexList(square, 1)), chunk(0x4120, faceList(halves))))),
            "Aurelon: incomplete head mesh geometry");
  // Index 4 is the first one beyond four vertices.
  EXPECT_EQ(faultOf(file(cat(chunk(0x4110, vertexList(square)), chunk(0x4120, faceList({{0, 1, 4}}))))),
            "Aurelon: invalid head mesh index");
}

TEST(HeadReader, ChunkSearch) {
  const bytes a = chunk(0x1111, {9}), b = chunk(0x2222, {7, 8});
  const bytes both = cat(a, b);
  const auto found = headChunk(both, 0x2222);
  EXPECT_EQ(bytes(found.begin(), found.end()), (bytes{7, 8}));
  // One level only.
  const bytes nested = chunk(0x1111, b);
  EXPECT_TRUE(headChunk(nested, 0x2222).empty());
  // A chunk shorter than its header or longer than the data ends the search.
  bytes tiny = {0x11, 0x11, 5, 0, 0, 0};
  const bytes first = cat(tiny, b);
  EXPECT_TRUE(headChunk(first, 0x2222).empty());
  bytes longer = a;
  // Only the low size byte changes: 200 is more than the 15 bytes there are.
  longer[2] = 200;
  const bytes second = cat(longer, b);
  EXPECT_TRUE(headChunk(second, 0x2222).empty());
}

TEST(HeadReader, NormalsAndSubdivision) {
  headMesh m = loadHead(file(cat(chunk(0x4110, vertexList(square)), chunk(0x4120, faceList(halves)))));
  ASSERT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.normals[0], (vector{0, 0, 1}));
  subdivide(m);
  EXPECT_EQ(m.faces.size(), 8u);
  // Five edges, the shared diagonal split once; equal normals: midpoints.
  EXPECT_EQ(m.vertices.size(), 9u);
  // Edges are split in the order ab, bc, ca, so the first face makes vertices 4 (0-1), 5 (1-2) and
  // 6 (2-0). The second face finds 6 again and adds 7 and 8.
  EXPECT_EQ(m.vertices[4], (vector{0.5, 0, 0}));
  EXPECT_EQ(m.faces[0], (headFace{0, 4, 6}));
  EXPECT_EQ(m.faces[3], (headFace{4, 5, 6}));

  // Normals that diverge like a convex surface's push the new vertex out.
  headMesh bent;
  bent.vertices = {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  bent.normals = {vector{-1, 0, 1}.unit(), vector{1, 0, 1}.unit(), {0, 0, 1}};
  bent.faces = {{0, 1, 2}};
  subdivide(bent);
  // The normals of edge 0-1 are perpendicular and its length is 2, which lifts the midpoint by
  // about 0.3. Their sum has no x part, so x stays 0.
  EXPECT_GT(bent.vertices[3].z, 0);
  EXPECT_EQ(bent.vertices[3].x, 0);
}

TEST(HeadReader, EmbeddedHead) {
  const headMesh raw = loadHead(head3DS());
  EXPECT_EQ(raw.vertices.size(), 3295u);
  EXPECT_EQ(raw.faces.size(), 6368u);
  const headMesh& built = originalHead();
  EXPECT_EQ(&built, &originalHead());
  // Four times the 6368 faces of the file.
  EXPECT_EQ(built.faces.size(), 25472u);
  EXPECT_EQ(built.normals.size(), built.vertices.size());
  // Axes: file (1, 0, 0) lies at (0, 2, -0.1); the normal (0, 1, 0) turns to (-1, 0, 0).
  headMesh one;
  one.vertices = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  bytes f = file(cat(chunk(0x4110, vertexList(one.vertices)), chunk(0x4120, faceList({{0, 1, 2}}))));
  const headMesh turned = buildHeadMesh(f);
  // Subdividing appends its vertices, so the file's own keep their indices and can be compared
  // directly.
  EXPECT_EQ(turned.vertices[0], (vector{0, 2, -0.1}));
  EXPECT_EQ(turned.vertices[1], (vector{-2, 0, -0.1}));
}

}  // namespace
}  // namespace aurelon
