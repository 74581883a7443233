// shadeRun two pixels at a time, one in each lane of an SSE2 register.
#include "plugins/spatial/aurelon/editor_pixels_lanes.h"

namespace aurelon {

void shadeRunSse2(const pixelRun& run, int64_t first, int64_t last) { shadeLanes<2>(run, first, last); }

}  // namespace aurelon
