/*
 * Drives the orbit editor with synthetic pointer, wheel and focus events and checks the direction,
 * zoom, parameter edits and pixels that result. The fixture attaches an editor to a host window on
 * one X server shared by the suite, then hands events straight to the editor. Its edits reach a
 * recording parameter object, which logs each call before passing the value on to the processor,
 * so the tests can compare the log with the processor's camera words and the editor's own fields.
 * Open has to run before Send or Drag. The last test needs no window and paints into an image in
 * memory.
 */
#include "plugins/spatial/aurelon/editor.h"

#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "internal/base/format.h"
#include "korvan/pkg/ui/native/xserver_testing.h"

namespace aurelon {
namespace {

namespace native = korvan::ui::native;
namespace editorkit = korvan::ui::editorkit;
using korvan::framework::plugin::EditorContext;
using korvan::framework::plugin::EditorView;
using native::RGBA;
using native::testing::Harness;
using native::testing::XServer;

// The component's side of the edits: values reach the processor's
// controller hook as through the bridge; every call is recorded with the
// current slot's camera word and the editing counter at that moment.
struct recordingParams : editorkit::Params {
  processor* p = nullptr;
  std::vector<std::string> log;

  // Read afresh at each call, so a log line shows what was stored at that moment, not the state
  // after the gesture.
  std::string word() {
    const direction d = unpackDirection(p->cameraDirections[static_cast<size_t>(p->cameraSlot())].load());
    return base::Sprintf("(%v, %v)", d.azimuth, d.polar);
  }
  // An id past the end of the controls, or one with an empty slot, has no value.
  std::optional<double> Normalized(uint32_t id) override {
    if (id >= p->controls.size() || !p->controls[id]) return std::nullopt;
    return p->controls[id]->GetNormalized();
  }
  base::Error BeginEdit(uint32_t id) override {
    log.push_back(base::Sprintf("begin %d", id));
    return {};
  }
  base::Error PerformEdit(uint32_t id, double v) override {
    // Logged before the hook runs: the word shown is the one the editor left there, before this
    // value can have any effect on it.
    log.push_back(base::Sprintf("perform %d %.4f word %s editing %d", id, v, word(), p->cameraEditing.load()));
    p->ControllerParameterChanged(id, v);
    return {};
  }
  base::Error EndEdit(uint32_t id) override {
    log.push_back(base::Sprintf("end %d", id));
    return {};
  }
};

native::Event ev(native::EventKind k, double x, double y, native::Button b = native::ButtonNone) {
  native::Event e;
  e.Kind = k, e.X = x, e.Y = y, e.Button = b;
  return e;
}

const uint8_t* px(const RGBA& img, int x, int y) { return &img.Pix[img.Offset(x, y)]; }

class OrbitEditorTest : public ::testing::Test {
 public:
  // The data directory and font are set up once, before any editor opens. The server is held as a
  // raw static pointer, so TearDownTestSuite has to delete it; it stays null if the start failed.
  static void SetUpTestSuite() {
    ::setenv(dataDirVariable, AURELON_DATA_DIR, 1);
    parseStripFont();
    server_ = XServer::Start("1024x768x24").release();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // An attached editor of the edition inside a host window.
  void Open(edition e) {
    if (!server_) GTEST_SKIP() << "Xvfb could not be started";
    server_->Use();
    h_ = std::make_unique<Harness>();
    parent_ = h_->CreateHost(400, 400);
    proc_ = newProcessor(e);
    params_ = std::make_shared<recordingParams>();
    params_->p = proc_.get();
    EditorContext ctx(
        params_, [](korvan::framework::plugin::EditorSize) { return base::Error(); },
        [this](std::chrono::nanoseconds, std::function<void()> t) -> base::Result<EditorContext::StopFunc> {
          // The timer is captured, not run: a test calls tick_ itself, so no real time has to
          // pass. Stopping the timer empties tick_.
          tick_ = std::move(t);
          return EditorContext::StopFunc([this] { tick_ = nullptr; });
        },
        nullptr);
    // The fixture keeps its own share of the editor, so that tests can send it events and read its
    // fields directly. The editor gets only a plain pointer to the processor, which must outlive
    // it.
    editor_ = std::make_shared<orbitEditor>(proc_.get());
    view_ = newOrbitView(std::move(ctx), editor_);
    ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
    ASSERT_NE(editor_->handle, nullptr);
  }
  void TearDown() override {
    // The view goes first, while the processor, the window harness and tick_, which the timer's
    // stop function writes, still exist.
    view_.reset();
    editor_.reset();
  }
  bool Send(const native::Event& e) { return editor_->Event(*editor_->handle, e); }
  // A left drag from (150, 140) by (dx, dy), released.
  void Drag(int dx, int dy, native::Modifiers mods = 0) {
    // Modifiers go on the move alone, so a Shift lock has to come from the move event, not from
    // the press or release.
    ASSERT_TRUE(Send(ev(native::EventPointerDown, 150, 140, native::ButtonLeft)));
    auto m = ev(native::EventPointerMove, 150 + dx, 140 + dy);
    m.Mods = mods;
    ASSERT_TRUE(Send(m));
    ASSERT_TRUE(Send(ev(native::EventPointerUp, 150 + dx, 140 + dy, native::ButtonLeft)));
  }

  static XServer* server_;
  std::unique_ptr<Harness> h_;
  uint32_t parent_ = 0;
  std::unique_ptr<processor> proc_;
  std::shared_ptr<recordingParams> params_;
  std::function<void()> tick_;
  std::shared_ptr<orbitEditor> editor_;
  std::unique_ptr<EditorView> view_;
};
XServer* OrbitEditorTest::server_ = nullptr;

TEST_F(OrbitEditorTest, LeftDragSetsDirectionAndCameraWord) {
  Open(releaseEdition);
  EXPECT_EQ(editor_->points.size(), 187u);
  EXPECT_EQ(editor_->LogicalSize(), (korvan::framework::plugin::EditorSize{307, 322}));
  Drag(30, 0);
  // One unit of drag is one degree: 30 to the right turns the azimuth from 0 to -30. The pose
  // keeps the sign, while the parameter gets the wrapped angle, 330 / 360 = 0.9167.
  EXPECT_EQ(params_->log, (std::vector<std::string>{"begin 0", "begin 1", "perform 0 0.9167 word (0, 0) editing 1",
                                                    "perform 1 0.0000 word (0, 0) editing 1", "end 0", "end 1"}));
  EXPECT_EQ(editor_->pose.azimuth, -30);

  // Below the horizon: the word (0, -20) goes first, Polar reads 0 and the
  // hook leaves the word alone.
  params_->log.clear();
  Drag(-30, -20);
  EXPECT_EQ(params_->log[3], "perform 1 0.0000 word (0, -20) editing 1");
  // Azimuth is performed while the old word still stands, so the new word is stored between the
  // two performs.
  EXPECT_EQ(params_->log[2], "perform 0 0.0000 word (0, 0) editing 1");
  EXPECT_EQ(proc_->cameraDirections[0].load(), packDirection({0, -20}));
  // Above it again: word 0, Polar 30/140.
  params_->log.clear();
  Drag(0, 50);
  // From -20, a drag of 50 down gives polar 30, sent as 30 / 140 = 0.2143. The word is already
  // back to 0 when Polar is performed.
  EXPECT_EQ(params_->log[3], base::Sprintf("perform 1 %.4f word (0, 0) editing 1", 30.0 / 140));
  EXPECT_EQ(proc_->cameraDirections[0].load(), 0u);
  // Shift holds the azimuth in this edition.
  Drag(40, 0, native::ModShift);
  EXPECT_EQ(editor_->pose.azimuth, 0);
  // The counter reads 1 during each logged perform and has to be back at 0 after the release.
  EXPECT_EQ(proc_->cameraEditing.load(), 0);
}

TEST_F(OrbitEditorTest, RetainedEditionStoresTheWholeDirectionFirst) {
  Open(retainedEdition);
  Drag(90, -10, native::ModShift);  // no lock here
  // Unlike the release edition, the word is complete before even the first perform. Azimuth -90
  // wraps to 270, and 270 / 360 = 0.75.
  EXPECT_EQ(params_->log[2], "perform 0 0.7500 word (270, -10) editing 1");
  EXPECT_EQ(proc_->cameraDirections[0].load(), packDirection({270, -10}));
  EXPECT_EQ(editor_->pose.azimuth, -90);
}

TEST_F(OrbitEditorTest, ZoomStripAndEndings) {
  Open(releaseEdition);
  auto wheel = [&](double y, double steps) {
    auto e = ev(native::EventWheel, 100, y);
    e.WheelY = steps;
    return Send(e);
  };
  EXPECT_TRUE(wheel(100, 1));
  EXPECT_DOUBLE_EQ(editor_->pose.distance, 4.5);
  // At y 300 the pointer is over the strip, below the 284 units of the camera view, so the wheel
  // is not taken.
  EXPECT_FALSE(wheel(300, 1));
  EXPECT_FALSE(wheel(100, 0));
  EXPECT_FALSE(wheel(100, NAN));
  // A right drag of 10 units upward: nearer by 0.995^10, no edits.
  ASSERT_TRUE(Send(ev(native::EventPointerDown, 100, 100, native::ButtonRight)));
  EXPECT_FALSE(Send(ev(native::EventPointerUp, 100, 90, native::ButtonLeft)));  // other button: the drag goes on
  EXPECT_TRUE(Send(ev(native::EventPointerMove, 100, 90)));
  EXPECT_TRUE(Send(ev(native::EventPointerUp, 100, 90, native::ButtonRight)));
  // 0.995^10 is about 0.95111; the tolerance covers the four-digit constant.
  EXPECT_NEAR(editor_->pose.distance, 4.5 * 0.9511, 1e-4);
  EXPECT_TRUE(params_->log.empty());
  EXPECT_FALSE(Send(ev(native::EventPointerDown, 100, 100, native::ButtonMiddle)));

  // The strip's switch: one complete edit of Display HRTFs.
  EXPECT_FALSE(Send(ev(native::EventPointerDown, 270, 300, native::ButtonRight)));
  EXPECT_TRUE(Send(ev(native::EventPointerDown, 270, 300, native::ButtonLeft)));
  // The editing counter stays 0 because the switch does not touch the camera.
  EXPECT_EQ(params_->log, (std::vector<std::string>{"begin 4", "perform 4 1.0000 word (0, 0) editing 0", "end 4"}));
  EXPECT_TRUE(editor_->visible);
  // A host change of the parameter shows within one tick.
  proc_->controls[displayID]->SetNormalized(0);
  tick_();
  EXPECT_FALSE(editor_->visible);

  // Focus loss during a moved left drag ends both gestures once each.
  params_->log.clear();
  ASSERT_TRUE(Send(ev(native::EventPointerDown, 150, 140, native::ButtonLeft)));
  EXPECT_FALSE(Send(ev(native::EventPointerDown, 270, 300, native::ButtonLeft)));  // not during a drag
  ASSERT_TRUE(Send(ev(native::EventPointerMove, 160, 140)));
  // The event is reported as not handled even though it ends the drag, so the log and the button
  // field are what prove the ending.
  EXPECT_FALSE(Send(ev(native::EventFocusOut, 0, 0)));
  EXPECT_EQ(params_->log.back(), "end 1");
  EXPECT_EQ(params_->log[params_->log.size() - 2], "end 0");
  EXPECT_EQ(editor_->button, native::ButtonNone);
  EXPECT_FALSE(Send(ev(native::EventPointerMove, 170, 140)));
}

// The strip press changes visible in the editor alone; the empty log shows that no parameter edit
// reaches the host.
TEST_F(OrbitEditorTest, LegacyStripFlipsLocally) {
  Open(oldEdition);
  EXPECT_TRUE(proc_->legacyEdited.load());
  EXPECT_TRUE(Send(ev(native::EventPointerDown, 10, 290, native::ButtonLeft)));
  EXPECT_TRUE(editor_->visible);
  EXPECT_TRUE(params_->log.empty());
}

TEST(OrbitEditorPaint, FrameGeometryAndStrip) {
  // A plain TEST does not run the fixture's suite setup, so the font is parsed here.
  parseStripFont();
  auto proc = newProcessor(releaseEdition);
  orbitEditor ed(proc.get());
  ed.pose = {0, 0, 5, 5};
  struct {
    int width, height, internalW, internalH, h;
  } sizes[] = {{307, 322, 614, 568, 284}, {154, 161, 614, 568, 142}, {2000, 2098, 1228, 1136, 1850}};
  // The scene is painted at an internal size and then scaled to the window. Width 154 still gets
  // the 614 x 568 image that width 307 gets, and width 2000 gets no more than 1228 x 1136.
  for (const auto& s : sizes) {
    RGBA img({0, 0, s.width, s.height});
    editorkit::Frame f{&img, {307, 322}, s.width / 307.0, s.width / 307.0};
    ed.Paint(f);
    ASSERT_NE(ed.frame, nullptr);
    EXPECT_EQ(ed.frame->Width(), s.internalW);
    EXPECT_EQ(ed.frame->Height(), s.internalH);
    EXPECT_EQ(px(img, 3, 3)[0], 0) << s.width;  // the camera view's corner is black
    EXPECT_EQ(px(img, 3, s.height - 1)[0], 27) << s.width;  // the strip
  }
  RGBA img({0, 0, 307, 322});
  editorkit::Frame f{&img, {307, 322}, 1, 1};
  ed.Paint(f);
  const uint8_t sep[] = {66, 71, 81, 255}, strip[] = {27, 30, 36, 255};
  // At scale 1 the view fills rows 0 to 283, so row 284 is the first one below it.
  EXPECT_TRUE(std::equal(sep, sep + 4, px(img, 100, 284)));
  EXPECT_TRUE(std::equal(strip, strip + 4, px(img, 200, 318)));
  const uint8_t knobOff[] = {203, 210, 220}, trackOff[] = {69, 76, 88};
  // With the display off, the knob is at the left (x 266) and bare track shows at x 285.
  EXPECT_TRUE(std::equal(knobOff, knobOff + 3, px(img, 266, 303)));
  EXPECT_TRUE(std::equal(trackOff, trackOff + 3, px(img, 285, 303)));
  int label = 0;
  for (int y = 295; y < 312; ++y) {
    // Counts bright pixels against the strip's dark 27, so the check needs readable ink but no
    // exact glyph shapes.
    for (int x = 30; x < 150; ++x) label += px(img, x, y)[0] > 150;
  }
  EXPECT_GT(label, 40);  // "No measurements" in light ink
  const uint8_t* mid = px(img, 153, 100);
  EXPECT_GT(mid[0], 10);
  EXPECT_GE(mid[2], mid[0]);
}

}  // namespace
}  // namespace aurelon
