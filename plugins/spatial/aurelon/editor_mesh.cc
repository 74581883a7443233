/*
 * Turns the bytes of a .3ds file into the head mesh. buildHeadMesh runs three steps in order:
 * loadHead walks down the nested chunks and averages face normals at the vertices, subdivide uses
 * those normals to place the new edge vertices, and a last pass moves points and normals into
 * model space. Normals may be shorter than 1 until that pass makes them unit length. Broken input
 * ends in a panic before any out-of-range read.
 */
#include "plugins/spatial/aurelon/editor_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "internal/base/error.h"
#include "plugins/spatial/aurelon/lazy_model.h"
#include "plugins/spatial/aurelon/little_endian.h"

namespace aurelon {

// A chunk is a 16-bit id and a 32-bit size that counts these 6 bytes too, so a one-byte body has
// size 7. A chunk with an empty body gives the same result as a missing one.
std::span<const uint8_t> headChunk(std::span<const uint8_t> data, uint16_t id) {
  while (data.size() >= 6) {
    const uint32_t size = le32(data.data() + 2);
    // A size below 6 would wrap size - 6, and a size of 0 would never advance; one beyond the data
    // would read past its end.
    if (size < 6 || size > data.size()) return {};
    if (le16(data.data()) == id) return data.subspan(6, size - 6);
    data = data.subspan(size);
  }
  return {};
}

headMesh loadHead(std::span<const uint8_t> raw) {
  const auto main = headChunk(raw, 0x4D4D);
  const auto editor = headChunk(main, 0x3D3D);
  const auto object = headChunk(editor, 0x4000);
  // The object begins with a zero-terminated name, and its child chunks start right after the
  // zero.
  const auto* zero =
      object.empty() ? nullptr : static_cast<const uint8_t*>(std::memchr(object.data(), 0, object.size()));
  if (!zero) base::Panic("Aurelon: missing head mesh object");
  const auto children = object.subspan(static_cast<size_t>(zero - object.data()) + 1);
  const auto mesh = headChunk(children, 0x4100);
  const auto vertices = headChunk(mesh, 0x4110);
  const auto faces = headChunk(mesh, 0x4120);
  if (vertices.size() < 2 || faces.size() < 2) base::Panic("Aurelon: missing head mesh geometry");
  const size_t n = le16(vertices.data()), m = le16(faces.data());
  // Each list is a 16-bit count, then 12 bytes per vertex (three floats) or 8 per face (three
  // indices and a fourth value, not read). Four vertices need 50 bytes; extra bytes are allowed.
  if (vertices.size() < 12 * n + 2 || faces.size() < 8 * m + 2) base::Panic("Aurelon: incomplete head mesh geometry");

  headMesh out;
  out.vertices.reserve(n);
  for (size_t k = 0; k < n; ++k) {
    const uint8_t* p = vertices.data() + 2 + 12 * k;
    out.vertices.push_back({lef32(p), lef32(p + 4), lef32(p + 8)});
  }
  out.normals.assign(n, vector{});
  std::vector<int64_t> count(n, 0);
  out.faces.reserve(m);
  for (size_t j = 0; j < m; ++j) {
    const uint8_t* p = faces.data() + 2 + 8 * j;
    const size_t a = le16(p), b = le16(p + 2), c = le16(p + 4);
    if (a >= n || b >= n || c >= n) base::Panic("Aurelon: invalid head mesh index");
    // Unit length makes every face weigh the same whatever its area; a face without area adds a
    // zero vector.
    const vector normal =
        out.vertices[b].sub(out.vertices[a]).cross(out.vertices[c].sub(out.vertices[a])).unit();
    for (size_t k : {a, b, c}) {
      out.normals[k] = out.normals[k].add(normal);
      ++count[k];
    }
    out.faces.push_back({static_cast<int64_t>(a), static_cast<int64_t>(b), static_cast<int64_t>(c)});
  }
  for (size_t k = 0; k < n; ++k) {
    // The mean is not made unit again: two perpendicular face normals average to length 0.71. A
    // vertex in no face keeps a zero normal.
    if (count[k] > 0) out.normals[k] = out.normals[k].scale(1.0 / static_cast<double>(count[k]));
  }
  return out;
}

void subdivide(headMesh& mesh) {
  // New vertex by edge, so that neighbouring faces share it and no crack opens. The smaller index
  // goes in the high half of the key: edges 0-2 and 2-0 are the same entry.
  std::unordered_map<uint64_t, int64_t> edges;
  auto split = [&](int64_t p, int64_t q) {
    const uint64_t lo = static_cast<uint64_t>(std::min(p, q)), hi = static_cast<uint64_t>(std::max(p, q));
    const uint64_t key = lo << 32 | hi;
    if (auto it = edges.find(key); it != edges.end()) return it->second;
    // Copies, not references: the push_backs below may move the arrays.
    const vector np = mesh.normals[static_cast<size_t>(p)], nq = mesh.normals[static_cast<size_t>(q)];
    const vector vp = mesh.vertices[static_cast<size_t>(p)], vq = mesh.vertices[static_cast<size_t>(q)];
    const vector normal = np.add(nq).unit();
    const vector edge = vq.sub(vp);
    // For unit normals the bulge is 0 when they agree and grows as they part: an edge of length 2
    // with perpendicular normals moves its midpoint by 0.15 * 2 * 1 = 0.3. Normals that lean
    // towards each other, as in a hollow, turn it inwards.
    double offset = 0.15 * std::sqrt(edge.dot(edge)) * (1 - np.dot(nq));
    if (np.sub(nq).dot(edge) > 0) offset = -offset;
    const auto index = static_cast<int64_t>(mesh.vertices.size());
    mesh.vertices.push_back(vp.add(vq).scale(0.5).add(normal.scale(offset)));
    mesh.normals.push_back(normal);
    edges.emplace(key, index);
    return index;
  };
  std::vector<headFace> next;
  next.reserve(4 * mesh.faces.size());
  for (const headFace& f : mesh.faces) {
    const int64_t ab = split(f.a, f.b), bc = split(f.b, f.c), ca = split(f.c, f.a);
    // Three corner triangles, then the middle one, all wound like the face they replace.
    next.push_back({f.a, ab, ca});
    next.push_back({f.b, bc, ab});
    next.push_back({f.c, ca, bc});
    next.push_back({ab, bc, ca});
  }
  mesh.faces = std::move(next);
}

headMesh buildHeadMesh(std::span<const uint8_t> raw) {
  headMesh mesh = loadHead(raw);
  subdivide(mesh);
  // A quarter turn about z, doubled in size and lowered by 0.1. It mirrors nothing, so the faces
  // keep their winding; the normals need the turn alone.
  for (vector& v : mesh.vertices) v = {-2 * v.y, 2 * v.x, 2 * v.z - 0.1};
  for (vector& n : mesh.normals) n = vector{-n.y, n.x, n.z}.unit();
  return mesh;
}

headMesh buildHeadMesh() { return buildHeadMesh(head3DS()); }

void setUpHead() { lazyModel<headMesh, buildHeadMesh>(); }

const headMesh& originalHead() { return builtModel<headMesh, buildHeadMesh>(); }

}  // namespace aurelon
