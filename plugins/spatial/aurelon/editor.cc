#include "plugins/spatial/aurelon/editor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "plugins/spatial/aurelon/embed.h"
#include "quandra/internal/cpu/cpu.h"
#include "quandra/internal/registry/registry.h"

namespace aurelon {

namespace native = korvan::ui::native;
namespace editorkit = korvan::ui::editorkit;
using native::RGBA;

namespace {

std::atomic<const panelskin::Font*> parsedStripFont{nullptr};

int64_t truncPoint(double v) {
  if (!(v > -1e15 && v < 1e15)) return 0;
  return static_cast<int64_t>(v);
}

}  // namespace

const panelskin::Font* stripFont() { return parsedStripFont.load(std::memory_order_acquire); }

void parseStripFont() {
  if (stripFont()) return;
  parsedStripFont.store(panelskin::ParseFont(stripFontData(), 0.72), std::memory_order_release);
}

std::unique_ptr<korvan::framework::plugin::EditorView> newOrbitView(korvan::framework::plugin::EditorContext ctx,
                                                                     std::shared_ptr<orbitEditor> editor) {
  editorkit::Options o;
  o.Title = "Aurelon";
  o.Input = 0;
  o.Scalable = true;
  o.BackingResolution = true;
  return editorkit::New(std::move(ctx), std::move(editor), std::move(o));
}

std::unique_ptr<korvan::framework::plugin::EditorView> processor::CreateEditor(
    korvan::framework::plugin::EditorContext ctx) {
  return newOrbitView(std::move(ctx), std::make_shared<orbitEditor>(this));
}

bool orbitEditor::syncDisplay() {
  if (source->variant != releaseEdition) return false;
  const bool on = source->controls[displayID]->GetNormalized() > 0.5;
  const bool changed = on != visible;
  visible = on;
  return changed;
}

void orbitEditor::Attached(Kit& k) {
  handle = &k;
  window = k.Window();
  pose = {0, 0, 5, 5};
  button = native::ButtonNone;
  points.clear();
  const auto& set = source->variant == releaseEdition ? originalDataset() : originalLegacyDataset();
  if (set.ok()) points = measurementPoints(**set, source->variant != releaseEdition);
  display.Params = k.Parameters();
  for (ParamDrag& d : edits) d.Params = k.Parameters();
  visible = false;
  syncDisplay();
  source->cameraOpened();
}

void orbitEditor::Detached(Kit& k) {
  window = nullptr;
  if (display.Active()) display.End();
  finish(k);
}

void orbitEditor::Tick(Kit& k) {
  if (syncDisplay()) k.Invalidate();
}

void orbitEditor::toggle() {
  if (source->variant != releaseEdition) {
    visible = !visible;
    return;
  }
  syncDisplay();
  const double value = visible ? 0 : 1;
  if (!display.Begin(displayID, 0, 0) && display.Active()) {
    display.Set(value);
    if (display.Active()) display.End();
  }
  syncDisplay();
}

bool orbitEditor::Event(Kit& kit, const native::Event& e) {
  if (!window) return false;
  const point p{truncPoint(e.X), truncPoint(e.Y)};
  switch (e.Kind) {
    case native::EventPointerDown:
      if (p.Y < orbitHeight) return press(kit, p, e.Button);
      if (e.Button == native::ButtonLeft && button == native::ButtonNone && !ending && !display.Active() &&
          !points.empty()) {
        native::Window* w = window;
        toggle();
        if (window == w) kit.Invalidate();
        return true;
      }
      return false;
    case native::EventPointerUp:
      if (button != native::ButtonNone && e.Button == button) {
        finish(kit);
        return true;
      }
      return false;
    case native::EventPointerMove:
      if (button != native::ButtonNone) {
        move(kit, p, e.Mods);
        return true;
      }
      return false;
    case native::EventWheel:
      if (p.Y < orbitHeight && std::isfinite(e.WheelY) && e.WheelY != 0) {
        pose.zoom(std::pow(0.9, e.WheelY));
        kit.Invalidate();
        return true;
      }
      return false;
    case native::EventFocusOut:
    case native::EventCaptureLost:
      finish(kit);
      return false;
    default:
      return false;
  }
}

bool orbitEditor::press(Kit& kit, point p, native::Button b) {
  if (ending || button != native::ButtonNone || (b != native::ButtonLeft && b != native::ButtonRight)) return false;
  native::Window* w = window;
  const uint64_t g = ++gesture;
  button = b;
  last = p;
  const bool captured = kit.Capture();
  if (window != w || gesture != g || button != b) return false;
  if (captured) return true;
  finish(kit);
  return false;
}

void orbitEditor::move(Kit& kit, point p, native::Modifiers mods) {
  const point delta{p.X - last.X, p.Y - last.Y};
  if (delta.X == 0 && delta.Y == 0) return;
  last = p;
  if (button == native::ButtonRight) {
    pose.zoom(std::pow(0.995, static_cast<double>(-delta.Y)));
    kit.Invalidate();
    return;
  }
  const bool lock = source->variant == releaseEdition && (mods & native::ModShift) != 0;
  pose.rotate(delta.X, delta.Y, lock);
  kit.Invalidate();

  const uint64_t r = ++revision;
  native::Window* w = window;
  const uint64_t g = gesture;
  const int32_t slot = source->cameraSlot();
  auto current = [&] {
    return window == w && gesture == g && revision == r && button == native::ButtonLeft &&
           source->cameraSlot() == slot;
  };
  const uint32_t ids[2] = {azimuthID, polarID};
  for (int i = 0; i < 2; ++i) {
    if (!edits[i].Active() && edits[i].Begin(ids[i], 0, 0)) {
      finish(kit);
      return;
    }
    if (!current()) return;
  }

  double az = pose.azimuth;
  if (az < 0) az += 360;
  const direction dir{static_cast<float>(az), static_cast<float>(pose.polar)};
  const float values[2] = {dir.azimuth, dir.polar};
  for (int i = 0; i < 2; ++i) {
    if (source->variant == retainedEdition && i == 0) source->applyCameraDirection(slot, dir);
    if (source->variant != retainedEdition && i == 1) {
      source->applyCameraDirection(slot, {0, std::min(dir.polar, 0.0f)});
    }
    source->cameraEditing.fetch_add(1, std::memory_order_acq_rel);
    edits[i].Set(source->controls[ids[i]]->Normalize(static_cast<double>(values[i])));
    source->cameraEditing.fetch_sub(1, std::memory_order_acq_rel);
    if (!current()) return;
  }
}

void orbitEditor::finish(Kit& kit) {
  if (button == native::ButtonNone) return;
  native::Window* w = window;
  button = native::ButtonNone;
  ending = true;
  for (ParamDrag& d : edits) {
    if (d.Active()) d.End();
  }
  ending = false;
  if (window == w) kit.ReleaseCapture();
}

void halveRow(const uint8_t* top, const uint8_t* bottom, uint8_t* out, int w) {
  // Two source pixels at a time, their channels in 16-bit lanes (the sums
  // stay below 1024).
  constexpr uint64_t lanes = 0x00FF00FF00FF00FFull, twos = 0x0002000200020002ull;
  for (int x = 0; x < w; ++x) {
    uint64_t upper, lower;
    std::memcpy(&upper, top + 8 * x, 8);
    std::memcpy(&lower, bottom + 8 * x, 8);
    uint64_t even = (upper & lanes) + (lower & lanes);                // R and B of both pixels
    uint64_t odd = ((upper >> 8) & lanes) + ((lower >> 8) & lanes);  // G and A
    even = (((even + (even >> 32)) + twos) >> 2) & 0x00FF00FFu;
    odd = (((odd + (odd >> 32)) + twos) >> 2) & 0x00FF00FFu;
    const auto pixel = static_cast<uint32_t>(even | (odd << 8));
    std::memcpy(out + 4 * x, &pixel, 4);
  }
}

void scaleBilinear(RGBA& dst, int w, int h, const RGBA& src) {
  w = std::min(w, dst.Width());
  h = std::min(h, dst.Height());
  const int sw = src.Width(), sh = src.Height();
  if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return;
  if (sw == w && sh == h) {
    // Every weight is 0: each pixel is its source pixel.
    for (int y = 0; y < h; ++y) {
      std::copy_n(&src.Pix[static_cast<size_t>(y) * src.Stride], 4 * static_cast<size_t>(w),
                  &dst.Pix[static_cast<size_t>(y) * dst.Stride]);
    }
    return;
  }
  if (sw == 2 * w && sh == 2 * h) {
    // Every source position falls halfway between two pixels (weights 128
    // of 256).
    static const auto halve = [] {
      const quandra::cpu::Features cpu = quandra::cpu::DetectFeatures();
      return quandra::registry::CPUSupports(cpu, quandra::registry::SIMDSSE2) ? halveRowSse2 : halveRow;
    }();
    for (int y = 0; y < h; ++y) {
      const uint8_t* r0 = &src.Pix[static_cast<size_t>(2 * y) * src.Stride];
      halve(r0, r0 + src.Stride, &dst.Pix[static_cast<size_t>(y) * dst.Stride], w);
    }
    return;
  }
  // Per column: the two source columns and the weight of the second, in 1/256.
  std::vector<int> x0(static_cast<size_t>(w)), x1(static_cast<size_t>(w)), fx(static_cast<size_t>(w));
  for (int x = 0; x < w; ++x) {
    double s = (x + 0.5) * sw / w - 0.5;
    s = std::clamp(s, 0.0, static_cast<double>(sw - 1));
    const int i = static_cast<int>(s);
    x0[x] = i;
    x1[x] = std::min(i + 1, sw - 1);
    fx[x] = static_cast<int>((s - i) * 256 + 0.5);
  }
  for (int y = 0; y < h; ++y) {
    double s = (y + 0.5) * sh / h - 0.5;
    s = std::clamp(s, 0.0, static_cast<double>(sh - 1));
    const int j = static_cast<int>(s);
    const int j1 = std::min(j + 1, sh - 1);
    const int fy = static_cast<int>((s - j) * 256 + 0.5);
    const uint8_t* r0 = &src.Pix[static_cast<size_t>(j) * src.Stride];
    const uint8_t* r1 = &src.Pix[static_cast<size_t>(j1) * src.Stride];
    uint8_t* out = &dst.Pix[static_cast<size_t>(y) * dst.Stride];
    for (int x = 0; x < w; ++x) {
      const uint8_t* a = r0 + 4 * x0[x];
      const uint8_t* b = r0 + 4 * x1[x];
      const uint8_t* c = r1 + 4 * x0[x];
      const uint8_t* d = r1 + 4 * x1[x];
      const int wx = fx[x];
      for (int k = 0; k < 4; ++k) {
        const int top = a[k] * (256 - wx) + b[k] * wx;
        const int bottom = c[k] * (256 - wx) + d[k] * wx;
        out[4 * x + k] = static_cast<uint8_t>((top * (256 - fy) + bottom * fy + 32768) >> 16);
      }
    }
  }
}

void orbitEditor::Paint(editorkit::Frame& f) {
  RGBA& dst = *f.RGBA;
  const int W = dst.Width();
  if (W <= 0) return;
  const double scale = static_cast<double>(W) / orbitWidth;
  const auto h = static_cast<int64_t>(std::round(orbitHeight * scale));
  const int w = std::clamp(W, 614, 1228);
  if (!frame || frame->Width() != w) {
    frame = std::make_unique<RGBA>(native::Rect{0, 0, w, static_cast<int>(std::round(284.0 * w / 307))});
  }
  static const std::vector<vector> none;
  raster.paint(*frame, pose, visible ? points : none);
  scaleBilinear(dst, W, static_cast<int>(h), *frame);
  paintStrip(dst, scale, h);
}

void orbitEditor::paintStrip(RGBA& dst, double scale, int64_t h) {
  if (brush.Scale != scale) brush.Reset(scale, stripFont());
  for (int y = static_cast<int>(std::max<int64_t>(h, 0)); y < dst.Height(); ++y) {
    uint8_t* p = &dst.Pix[static_cast<size_t>(y) * dst.Stride];
    for (int x = 0; x < dst.Width(); ++x, p += 4) p[0] = 27, p[1] = 30, p[2] = 36, p[3] = 255;
  }
  brush.Shade(dst, 0, 284, 307, 1, {66, 71, 81, 255}, [](double, double) { return 1.0; });
  const bool on = visible && !points.empty();
  const panelskin::Ink track = on ? panelskin::Ink{0, 149, 180, 255} : panelskin::Ink{69, 76, 88, 255};
  const panelskin::Ink knob = on ? panelskin::Ink{219, 253, 255, 255} : panelskin::Ink{203, 210, 220, 255};
  const double cx = on ? 282 : 266;
  brush.Text(dst, 87, 303, 13, {224, 230, 238, 255}, points.empty() ? "No measurements" : "Measurement points");
  brush.Shade(dst, 255, 293, 38, 20, track,
              [this](double x, double y) { return brush.Cover(panelskin::RoundedBox(x - 274, y - 303, 17, 9, 9)); });
  brush.Shade(dst, cx - 8, 295, 16, 16, knob,
              [this, cx](double x, double y) { return brush.Cover(std::hypot(x - cx, y - 303) - 6.5); });
}

}  // namespace aurelon
