// The 3D Studio head: the first triangle mesh of an embedded .3ds file (made
// at build time by tools/orbitmodels/gen_head3ds), with averaged vertex
// normals, refined once by a 1-to-4 split whose new vertices bulge along the
// normals, and turned into model space.
#pragma once

#include <cstdint>
#include <span>

#include "plugins/spatial/aurelon/editor_mannequin.h"

namespace aurelon {

// The body of the first chunk `id` among the chunks at the start of data
// (one level of the tree), or empty.
std::span<const uint8_t> headChunk(std::span<const uint8_t> data, uint16_t id);

// Reads the first object's first triangle mesh; a broken file faults.
headMesh loadHead(std::span<const uint8_t> raw);

// One refinement step in place: every face becomes four.
void subdivide(headMesh& mesh);

// The embedded file.
std::span<const uint8_t> head3DS();

headMesh buildHeadMesh(std::span<const uint8_t> raw);
headMesh buildHeadMesh();

// The process-wide head, built by its first caller; a failed build faults
// again at every call.
const headMesh& originalHead();

void setUpHead();

}  // namespace aurelon
