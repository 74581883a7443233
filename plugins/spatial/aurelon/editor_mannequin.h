// The orbit view's measuring mannequin: head shell with nose bridge and
// mouth, neck with a collar ring, torso with shoulders, and on each side an
// ear base, a coloured ring and a silicone ear. Everything but the outer ear
// is generated from small tables of horizontal cross-sections, smoothed and
// swept into grids; the ear is an embedded mesh (built at build time by
// tools/orbitmodels/gen_pinna) placed on the left and mirrored to the right.
//
// The mesh is built once per process, by its first user, and then shared
// read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "plugins/spatial/aurelon/editor_model.h"

namespace aurelon {

// One horizontal cross-section: height, x of its front and back, half-width.
struct section {
  double z = 0, front = 0, back = 0, width = 0;
};

struct headFace {
  int64_t a = 0, b = 0, c = 0;
  friend bool operator==(const headFace&, const headFace&) = default;
};

struct headMesh {
  std::vector<vector> vertices;
  std::vector<vector> normals;
  std::vector<headFace> faces;
};

struct mannequinMesh : headMesh {
  std::vector<finish> materials;
  std::vector<double> occlusion;

  // Smooths a table and sweeps it into a closed grid of 80 columns.
  void shell(std::span<const section> rows, finish surface);
  // Appends a grid of vertices with their materials, normals and triangles.
  void grid(int64_t rows, int64_t cols, bool wrap, finish material,
            const std::function<vector(int64_t, int64_t)>& point);
  void bridge();
  // Both ears from the given ear mesh.
  void ears(std::span<const uint8_t> pinnaMesh);
};

// Two passes of corner cutting (a table of more than 2 rows doubles each time).
std::vector<section> smoothSections(std::span<const section> rows);

// The embedded ear mesh.
std::span<const uint8_t> pinna();

// Builds the whole mannequin from an ear mesh; a mesh shorter than its counts
// or with an index beyond its vertices raises a fault.
mannequinMesh buildMannequin(std::span<const uint8_t> pinnaMesh);
mannequinMesh buildMannequin();

// The process-wide model, built by its first caller; a failed build faults
// again at every call.
const mannequinMesh& mannequin();

// Sets up the lazy models (module start-up); builds nothing.
void setUpModels();

}  // namespace aurelon
