// The Aurelon editor: a camera view that orbits the head-and-torso model
// (and, when switched on, the measurement directions) over a strip with a
// label and the display switch.
//
// A left drag turns the camera and, through two parameter gestures, sets
// Azimuth and Polar to its direction, so the source follows the point of
// view; before the edit that the audio side reads with it, the drag stores
// the processor's camera word, which carries the elevations below the
// horizon that Polar cannot express. A right drag and the wheel move the
// camera nearer or farther.
//
// Threads: the host's UI thread only; the editor starts no thread and takes
// no lock of its own (the process-wide model is built once, by the first
// paint), and a frame is painted whole inside Paint. The processor's camera
// words, its editing counter and the parameter values are the only state
// shared with the audio thread; they are atomics.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "internal/panelskin/brush.h"
#include "korvan/pkg/ui/editorkit/kit.h"
#include "plugins/spatial/aurelon/editor_model.h"
#include "plugins/spatial/aurelon/processor.h"

namespace aurelon {

inline constexpr int64_t orbitWidth = 307;
inline constexpr int64_t orbitHeight = 284;
inline constexpr int64_t stripHeight = 38;

// The strip font, parsed once at start-up (parseStripFont); null before.
const panelskin::Font* stripFont();
// Parses the embedded font (once); a font that does not parse faults.
void parseStripFont();

class orbitEditor final : public korvan::ui::editorkit::Content,
                          public korvan::ui::editorkit::Attacher,
                          public korvan::ui::editorkit::Ticker {
 public:
  using Kit = korvan::ui::editorkit::Kit;
  using ParamDrag = korvan::ui::editorkit::ParamDrag;

  explicit orbitEditor(processor* p) : source(p) {}

  bool Event(Kit& kit, const korvan::ui::native::Event& e) override;
  korvan::ui::editorkit::EditorSize LogicalSize() override {
    return {static_cast<int32_t>(orbitWidth), static_cast<int32_t>(orbitHeight + stripHeight)};
  }
  void Paint(korvan::ui::editorkit::Frame& frame) override;
  void Attached(Kit& kit) override;
  void Detached(Kit& kit) override;
  void Tick(Kit& kit) override;

  struct point {
    int64_t X = 0, Y = 0;
  };

  processor* source;
  korvan::ui::native::Window* window = nullptr;
  orbit pose;
  std::vector<vector> points;
  sceneRaster raster;
  std::unique_ptr<korvan::ui::native::RGBA> frame;
  panelskin::Brush brush;
  bool visible = false;
  ParamDrag display;
  point last;
  korvan::ui::native::Button button = korvan::ui::native::ButtonNone;
  std::array<ParamDrag, 2> edits;
  uint64_t gesture = 0;
  uint64_t revision = 0;
  bool ending = false;
  Kit* handle = nullptr;  // the view's handle, kept from the first attachment

 private:
  bool press(Kit& kit, point p, korvan::ui::native::Button b);
  void move(Kit& kit, point p, korvan::ui::native::Modifiers mods);
  void finish(Kit& kit);
  void toggle();
  bool syncDisplay();
  void paintStrip(korvan::ui::native::RGBA& dst, double scale, int64_t h);
};

// The kit's view around an editor content of this processor.
std::unique_ptr<korvan::framework::plugin::EditorView> newOrbitView(korvan::framework::plugin::EditorContext ctx,
                                                                     std::shared_ptr<orbitEditor> editor);

// Scales src into the rectangle (0, 0)-(w, h) of dst by bilinear
// interpolation, replacing those pixels.
void scaleBilinear(korvan::ui::native::RGBA& dst, int w, int h, const korvan::ui::native::RGBA& src);

// One row of scaleBilinear at exactly half the size: w RGBA pixels into out,
// each channel (a + b + c + d + 2) >> 2 of the 2 x 2 block of source pixels
// 2x and 2x + 1 of the rows top and bottom. The portable form, and one of
// four pixels per SSE2 operation (the same bytes) that the CPU test picks.
void halveRow(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int w);
void halveRowSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int w);

}  // namespace aurelon
