#include "plugins/spatial/aurelon/editor_vertices.h"

#include "plugins/spatial/aurelon/editor_mannequin.h"
#include "plugins/spatial/aurelon/editor_vertices_lanes.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace aurelon {

vertexLights lightsOf(const orbitProjection& c) {
  vertexLights l;
  l.key = c.forward.scale(0.65).sub(c.right.scale(0.34)).add(c.up.scale(0.8)).unit();
  l.rim = c.up.scale(0.61).sub(c.right.scale(0.75)).sub(c.forward.scale(0.52)).unit();
  l.half = l.rim.add(c.forward).unit();
  l.softbox = c.forward.add(c.up.scale(0.36)).unit();
  l.strip = c.up.scale(0.61).sub(c.right.scale(0.73)).add(c.forward.scale(0.46)).unit();
  l.front = c.forward.add(c.up.scale(0.19)).add(c.right.scale(0.11)).unit();
  return l;
}

void placeVertices(const vertexFrame& f, size_t first, size_t end) {
  const mannequinMesh& model = *f.model;
  const auto height = static_cast<double>(f.height);
  for (size_t i = first; i < end; ++i) {
    const vector v = model.vertices[i], n = model.normals[i];
    // Field by field into the table: a record built aside and copied in
    // would be read back in wider pieces than it was written, which the
    // CPU cannot forward from its stores.
    projectedVertex& p = f.vertices[i];
    f.cam.placeScaled(p, v, f.xScale, f.yScale);
    p.surface = model.materials[i];
    p.position = v;
    const colourLanes<double> c =
        litLanes<double>(p.surface, {v.x, v.y, v.z}, {n.x, n.y, n.z}, model.occlusion[i], f.cam, f.light);
    p.rgb = {c.red, c.green, c.blue};
    f.rows[i] = rowOfLanes(p.y, height);
  }
}

vertexStage fastestVertexStage() {
  using quandra::registry::CPUSupports;
  if (CPUSupports(quandra::cpu::DetectFeatures(), quandra::registry::SIMDAVX2)) return placeVerticesAvx2;
  return placeVertices;
}

}  // namespace aurelon
