// Renders one orbit-view frame of the editor's scene to a PNG file, for a
// person to look at:
//
//   aurelon-scene-render [--az DEG] [--polar DEG] [--distance D] [--width PX]
//                        [--points] [--editor] [--frames N] -o scene.png
//   aurelon-scene-render --drag TICKS [--width PX] [--points]
//
// --editor paints the whole editor frame (camera view and strip) of that
// width instead of the internal scene image.
//
// --points draws the current measurement set's directions (found through
// KORVAN_AURELON_DATA_DIR like the module does).
//
// --drag TICKS is a benchmark of the editor as a host drives it: the editor
// is attached inside a private Xvfb, a left button is pressed over the
// view, and each of TICKS host timer ticks finds 4 pointer motions queued
// (the kit handles all four and paints once, at the end of the tick). It
// prints the wall time of a tick (mean, slowest, fastest) and the CPU time
// of a tick over all of the process's threads (user and system, from
// getrusage), and writes the last frame when -o is given.
//
// --frames N paints the frame N times and prints the time of one paint
// (after a first paint that builds the model), for profiling.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <png.h>
#include <sys/resource.h>

#include "korvan/pkg/ui/native/xserver_testing.h"

#include "plugins/spatial/aurelon/dataset.h"
#include "plugins/spatial/aurelon/editor.h"
#include "plugins/spatial/aurelon/editor_model.h"

namespace {

// Runs paint frames times; from two on, prints the mean and the shortest
// time of the later ones (the shortest is the one a busy machine disturbs
// least).
template <typename F>
void timed(int frames, F paint) {
  paint();
  if (frames < 2) return;
  using ms = std::chrono::duration<double, std::milli>;
  ms total{0}, fastest{1e300};
  for (int i = 1; i < frames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    paint();
    const ms spent = std::chrono::steady_clock::now() - start;
    total += spent;
    fastest = std::min(fastest, spent);
  }
  std::printf("%.3f ms per frame (mean), %.3f ms (fastest)\n", total.count() / (frames - 1), fastest.count());
}

// The parameter side of the host: edits go to the processor's controller
// hook as through the bridge.
struct hostParams : korvan::framework::plugin::EditorParameters {
  aurelon::processor* p = nullptr;
  std::optional<double> Normalized(uint32_t id) override {
    if (id >= p->controls.size() || !p->controls[id]) return std::nullopt;
    return p->controls[id]->GetNormalized();
  }
  base::Error BeginEdit(uint32_t) override { return {}; }
  base::Error PerformEdit(uint32_t id, double v) override {
    p->ControllerParameterChanged(id, v);
    return {};
  }
  base::Error EndEdit(uint32_t) override { return {}; }
};

// User and system time of every thread of the process so far.
std::chrono::duration<double, std::milli> processCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return std::chrono::duration<double, std::milli>(ms(u.ru_utime) + ms(u.ru_stime));
}

int drag(int ticks, int width, bool points, korvan::ui::native::RGBA& last) {
  namespace testing = korvan::ui::native::testing;
  const std::unique_ptr<testing::XServer> server = testing::XServer::Start("2048x1536x24");
  if (!server) {
    std::fprintf(stderr, "aurelon-scene-render: Xvfb could not be started\n");
    return 1;
  }
  server->Use();
  aurelon::parseStripFont();
  testing::Harness h;
  const int height = static_cast<int>(std::lround(322.0 * width / 307));
  const uint32_t parent = h.CreateHost(width, height);
  auto proc = aurelon::newProcessor(aurelon::releaseEdition);
  auto params = std::make_shared<hostParams>();
  params->p = proc.get();
  using korvan::framework::plugin::EditorContext;
  std::function<void()> tick;
  EditorContext ctx(
      params, [](korvan::framework::plugin::EditorSize) { return base::Error(); },
      [&tick](std::chrono::nanoseconds, std::function<void()> t) -> base::Result<EditorContext::StopFunc> {
        tick = std::move(t);
        return EditorContext::StopFunc([&tick] { tick = nullptr; });
      },
      nullptr);
  proc->controls[aurelon::displayID]->SetNormalized(points ? 1 : 0);
  const auto fail = [](const base::Error& e) {
    std::fprintf(stderr, "aurelon-scene-render: %s\n", e.Text().c_str());
    return 1;
  };
  auto editor = std::make_shared<aurelon::orbitEditor>(proc.get());
  auto view = aurelon::newOrbitView(std::move(ctx), editor);
  if (auto* s = dynamic_cast<korvan::framework::plugin::ScalableEditor*>(view.get())) {
    if (const base::Error e = s->SetScaleFactor(static_cast<float>(width / 307.0)); !e.ok()) return fail(e);
  }
  // Then the host's answer to the view's resize request, as onSize.
  if (const base::Error e = view->Attach("X11EmbedWindowID", parent); !e.ok()) return fail(e);
  if (const base::Error e = view->Resize({width, height}); !e.ok()) return fail(e);
  tick();
  h.Sync();
  tick();
  // The press over the view starts the drag (the editor grabs the pointer).
  int x = width / 2, y = height / 3;
  h.Motion(x, y);
  h.Button(1, true);
  tick();
  using ms = std::chrono::duration<double, std::milli>;
  ms total{0}, slowest{0}, fastest{1e300};
  const ms cpuBefore = processCpu();
  for (int t = 0; t < ticks && tick; ++t) {
    for (int k = 0; k < 4; ++k) {
      x += t % 180 < 90 ? 3 : -3;  // back and forth, a degree and a half per motion
      h.Motion(x, y + (k % 2));
    }
    const auto start = std::chrono::steady_clock::now();
    tick();
    const ms spent = std::chrono::steady_clock::now() - start;
    total += spent;
    slowest = std::max(slowest, spent);
    fastest = std::min(fastest, spent);
  }
  // Includes the harness's sending of the motions, which is small beside a
  // paint.
  const ms cpu = processCpu() - cpuBefore;
  h.Button(1, false);
  if (tick) tick();
  std::printf("%d ticks of 4 motions at %d px: %.3f ms per tick (mean), %.3f ms (slowest), %.3f ms (fastest), "
              "%.3f ms of CPU per tick (all threads)\n",
              ticks, width, total.count() / std::max(ticks, 1), slowest.count(), fastest.count(),
              cpu.count() / std::max(ticks, 1));
  last = korvan::ui::native::RGBA({0, 0, width, height});
  korvan::ui::editorkit::Frame f{&last, {307, 322}, width / 307.0, width / 307.0};
  editor->Paint(f);
  view->Remove();
  return 0;
}

int write(const korvan::ui::native::RGBA& img, const std::string& output) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(img.Width());
  png.height = static_cast<png_uint_32>(img.Height());
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, output.c_str(), 0, img.Pix.data(), static_cast<png_int_32>(img.Stride),
                               nullptr)) {
    std::fprintf(stderr, "aurelon-scene-render: cannot write %s: %s\n", output.c_str(), png.message);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  aurelon::orbit pose{0, 0, 5, 5};
  int width = 614;
  bool points = false;
  bool editor = false;
  int frames = 1;  // repeated paints, for timing
  int ticks = 0;    // a drag through the host's ticks instead
  std::string output;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--az") pose.azimuth = std::atof(next());
    else if (a == "--polar") pose.polar = std::atof(next());
    else if (a == "--distance") pose.distance = std::atof(next());
    else if (a == "--width") width = std::atoi(next());
    else if (a == "--points") points = true;
    else if (a == "--editor") editor = true;
    else if (a == "--frames") frames = std::atoi(next());
    else if (a == "--drag") ticks = std::atoi(next());
    else if (a == "-o") output = next();
    else {
      std::fprintf(stderr, "aurelon-scene-render: unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if ((output.empty() && ticks < 1) || width < 1) {
    std::fprintf(stderr,
                 "usage: aurelon-scene-render [--az DEG] [--polar DEG] [--distance D] [--width PX] [--points]\n"
                 "                            [--editor] [--frames N] -o FILE\n"
                 "       aurelon-scene-render --drag TICKS [--width PX] [--points] [-o FILE]\n");
    return 2;
  }
  if (ticks > 0) {
    korvan::ui::native::RGBA last;
    if (const int failed = drag(ticks, width, points, last)) return failed;
    return output.empty() ? 0 : write(last, output);
  }
  std::vector<aurelon::vector> dirs;
  if (points) {
    const auto& set = aurelon::originalDataset();
    if (!set.ok()) {
      std::fprintf(stderr, "aurelon-scene-render: %s\n", set.error().Text().c_str());
      return 1;
    }
    dirs = aurelon::measurementPoints(**set, false);
  }
  korvan::ui::native::RGBA img;
  if (editor) {
    aurelon::parseStripFont();
    auto proc = aurelon::newProcessor(aurelon::releaseEdition);
    aurelon::orbitEditor ed(proc.get());
    ed.pose = pose;
    ed.points = dirs;
    ed.visible = points;
    img = korvan::ui::native::RGBA({0, 0, width, static_cast<int>(std::lround(322.0 * width / 307))});
    korvan::ui::editorkit::Frame f{&img, {307, 322}, width / 307.0, width / 307.0};
    timed(frames, [&] { ed.Paint(f); });
  } else {
    img = korvan::ui::native::RGBA({0, 0, width, static_cast<int>(std::lround(284.0 * width / 307))});
    aurelon::sceneRaster raster;
    timed(frames, [&] { raster.paint(img, pose, dirs); });
  }
  return write(img, output);
}
