// shadeRun four pixels at a time, one in each lane of an AVX2 register.
#include "plugins/spatial/aurelon/editor_pixels_lanes.h"

namespace aurelon {

void shadeRunAvx2(const pixelRun& run, int64_t first, int64_t last) { shadeLanes<4>(run, first, last); }

}  // namespace aurelon
