// An editor frame's vertex stage: every model vertex placed in the frame's
// pixels (as orbitProjection::placeScaled, and rowOf its y) and lit by the
// frame's lights through its material's recipe, into the raster's tables.
//
// The forms give the same bytes: the portable one, the reference of the
// other, and one that places and lights four vertices per AVX2 operation
// (the same IEEE operations in the same order, none fused). The CPU test
// picks; tests call each directly.
//
// Threads: a call writes the entries first .. end - 1 of the tables only;
// calls over disjoint ranges may run at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/spatial/aurelon/editor_model.h"

namespace aurelon {

struct mannequinMesh;

// Six lights that move with the camera: unit directions in model space.
struct vertexLights {
  vector key, rim, half, softbox, strip, front;
};

// The lights of a camera basis.
vertexLights lightsOf(const orbitProjection& cam);

// What the stage reads and where it writes; the tables hold as many entries
// as the model has vertices.
struct vertexFrame {
  const mannequinMesh* model = nullptr;
  orbitProjection cam;
  vertexLights light;
  double xScale = 0, yScale = 0;  // the frame's pixels per orbit view pixel
  projectedVertex* vertices = nullptr;
  int32_t* rows = nullptr;  // rowOf each vertex's y
  int64_t height = 0;       // of the frame (an image's, 0 .. INT32_MAX)
};

// A vertexStage places and lights the vertices first .. end - 1.

// The portable form, the reference of the other.
void placeVertices(const vertexFrame& frame, size_t first, size_t end);
// Four vertices per AVX2 operation where four neighbours share a material.
void placeVerticesAvx2(const vertexFrame& frame, size_t first, size_t end);

}  // namespace aurelon
