/*
 * Runs the editor kit against a test X server, with a fake host, fake parameters and fake content
 * that record what reaches them. The fake host's timer fires only when a test calls it, so events
 * and paints can be counted tick by tick. Hooks in the fakes run code in the middle of a callback,
 * which is how the cases remove the view, resize it or destroy its parent at an awkward moment.
 * The fixture makes the parent window, and Make then builds the content and the view on it. The
 * last test checks the edit gesture alone and needs no server.
 */
#include "korvan/pkg/ui/editorkit/kit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "internal/base/format.h"
#include "korvan/pkg/ui/native/x11.h"
#include "korvan/pkg/ui/native/xserver_testing.h"

namespace korvan::ui::editorkit {
namespace {

using framework::plugin::EditorInput;
using framework::plugin::ScalableEditor;
using native::testing::Harness;
using native::testing::XServer;

// Records every edit as text: "begin 1", "perform 1 0.5", "end 1".
struct fakeParams : Params {
  // Only ids 0 and 1 exist at first; the tests use 9 as an unknown one.
  std::map<uint32_t, double> values{{0, 0.25}, {1, 0.5}};
  std::vector<std::string> log;
  base::Error beginError;
  std::function<void(uint32_t, double)> onPerform;

  std::optional<double> Normalized(uint32_t id) override {
    auto it = values.find(id);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  base::Error BeginEdit(uint32_t id) override {
    log.push_back(base::Sprintf("begin %d", id));
    // The call is logged even when it is set to fail.
    return beginError;
  }
  base::Error PerformEdit(uint32_t id, double v) override {
    log.push_back(base::Sprintf("perform %d %v", id, v));
    // Stored so that a later Normalized reads it back. The hook runs last because it may destroy
    // the view that is making this call.
    values[id] = v;
    if (onPerform) onPerform(id, v);
    return {};
  }
  base::Error EndEdit(uint32_t id) override {
    log.push_back(base::Sprintf("end %d", id));
    return {};
  }
};

// The host side: a run-loop timer driven by hand and a frame that resizes.
struct fakeHost {
  std::shared_ptr<fakeParams> params = std::make_shared<fakeParams>();
  // The callback that the view registered; empty before registration and after the stop function
  // has run.
  std::function<void()> tick;
  std::chrono::nanoseconds period{};
  int stops = 0;
  base::Error timerError;
  std::vector<EditorSize> resizes;
  base::Error resizeError;
  std::function<void()> onTimer, onResize;

  EditorContext Context() {
    return EditorContext(
        params,
        [this](EditorSize s) {
          // Recorded before the hook runs, so the hook can answer with resizes.back() as a real
          // host would with its Resize call.
          resizes.push_back(s);
          if (onResize) onResize();
          return resizeError;
        },
        [this](std::chrono::nanoseconds p,
               std::function<void()> t) -> base::Result<EditorContext::StopFunc> {
          // Runs before the stop function is returned, so a view removed here has nothing yet with
          // which to stop its timer.
          if (onTimer) onTimer();
          if (timerError) return timerError;
          period = p;
          tick = std::move(t);
          return EditorContext::StopFunc([this] {
            ++stops;
            tick = nullptr;
          });
        },
        nullptr);
  }
  void Tick() {
    // Called through a copy, because a tick that removes the view clears the member while the
    // function is still running.
    if (auto t = tick) t();
  }
};

// Takes the optional Attacher and Ticker parts but not HostKeys, so the view has to turn host keys
// down.
struct fakeContent : Content, Attacher, Ticker {
  std::vector<native::Event> events;
  std::vector<std::string> calls;
  int paints = 0;
  Frame last;
  // Filled in by the first callback, and so null until then. It points into the view and must not
  // be used once the view is gone.
  Kit* kit = nullptr;
  std::function<void()> onAttached, onPaint, onTick;
  std::function<bool(const native::Event&)> onEvent;

  bool Event(Kit& k, const native::Event& e) override {
    kit = &k;
    events.push_back(e);
    return onEvent ? onEvent(e) : false;
  }
  // The odd width makes the factors 0.5 and 1.5 land on half pixels, which brings the rounding
  // into play.
  EditorSize LogicalSize() override { return {307, 322}; }
  void Paint(Frame& f) override {
    ++paints;
    // Copies the frame but not its image; the pointer is good only while the view keeps that
    // image.
    last = f;
    // A solid colour that the test can find in the window.
    f.RGBA->Fill(10, 200, 30, 255);
    if (onPaint) onPaint();
  }
  void Attached(Kit& k) override {
    kit = &k;
    calls.push_back("attached");
    if (onAttached) onAttached();
  }
  void Detached(Kit& k) override {
    kit = &k;
    calls.push_back("detached");
  }
  void Tick(Kit& k) override {
    kit = &k;
    calls.push_back("tick");
    if (onTick) onTick();
  }
};

// A string literal cannot be a template argument, so the screen description needs a named array.
constexpr char kKitScreen[] = "1024x768x24";

class KitTest : public native::testing::ServerTest<kKitScreen> {
 public:
  using ServerTest::h_;  // the cases' set-up steps reach it through a KitTest&
  void SetUp() override {
    ServerTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be checked
    // here before h_ is used.
    if (HasFatalFailure()) return;
    parent_ = h_->CreateHost(800, 700);
  }
  void Make(Options o = Options{.Scalable = true}) {
    content_ = std::make_shared<fakeContent>();
    view_ = New(host_.Context(), content_, std::move(o));
  }
  EditorInput& Input() { return *dynamic_cast<EditorInput*>(view_.get()); }
  ScalableEditor& Scalable() { return *dynamic_cast<ScalableEditor*>(view_.get()); }
  native::Window* Win() { return content_->kit ? content_->kit->Window() : nullptr; }
  // Needs an attached view, since both Win() and its backend are followed without a check.
  uint32_t ChildID() { return static_cast<native::x11Window*>(Win()->backend())->id; }

  uint32_t parent_ = 0;
  fakeHost host_;
  std::shared_ptr<fakeContent> content_;
  // Declared after host_ and so destroyed before it: dropping an attached view calls the stop
  // function, which writes to host_.
  std::unique_ptr<EditorView> view_;
};

TEST_F(KitTest, AttachPaintsAndRemoveUndoesIt) {
  // Counted before the view exists, so that the equal counts below show that each removal gave
  // back the descriptors it opened.
  const int fds = native::testing::OpenFds();
  // The zeros ask for the defaults; the timer period checked below is the 16 ms one.
  Make(Options{.Tick = std::chrono::nanoseconds(0), .MinScale = 0, .MaxScale = 0});
  EXPECT_EQ(view_->InitialSize(), (EditorSize{307, 322}));
  EXPECT_TRUE(view_->SupportsPlatform("X11EmbedWindowID"));
  EXPECT_FALSE(view_->SupportsPlatform("HWND"));
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  EXPECT_EQ(host_.period, std::chrono::milliseconds(16));
  EXPECT_EQ(content_->calls, (std::vector<std::string>{"attached"}));
  EXPECT_EQ(content_->paints, 1);
  EXPECT_EQ(content_->last.ScaleX, 1);
  ASSERT_TRUE(Win()->Alive());
  // The server returns four bytes for each pixel, and the expected bytes are the content's fill
  // colour with blue first.
  const std::vector<uint8_t> px = h_->GetImage(ChildID(), 307, 322);
  ASSERT_EQ(px.size(), 307u * 322 * 4);
  EXPECT_EQ(px[0], 30);  // blue, green, red
  EXPECT_EQ(px[1], 200);
  EXPECT_EQ(px[2], 10);

  // A second attach fails and leaves the first one working.
  EXPECT_EQ(view_->Attach("X11EmbedWindowID", parent_).Text(), "editorkit: invalid attachment");
  EXPECT_EQ(view_->Attach("X11EmbedWindowID", 0).Text(), "editorkit: invalid attachment");
  content_->kit->Invalidate();
  content_->kit->Invalidate();
  // Attach has already painted once, so this tick brings the count to 2, and the next one, with
  // nothing invalidated, leaves it there.
  host_.Tick();
  EXPECT_EQ(content_->paints, 2);  // one paint per tick however often invalidated
  host_.Tick();
  EXPECT_EQ(content_->paints, 2);
  EXPECT_EQ(content_->calls.back(), "tick");

  view_->Remove();
  EXPECT_EQ(host_.stops, 1);
  EXPECT_EQ(content_->calls.back(), "detached");
  EXPECT_EQ(content_->kit->Window(), nullptr);
  // With no window left, Remove returns at once, and the timer is not stopped a second time.
  view_->Remove();
  EXPECT_EQ(host_.stops, 1);
  EXPECT_EQ(native::testing::OpenFds(), fds);
  // A detached view attaches again.
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  view_.reset();  // dropped while attached: window and timer go too
  EXPECT_EQ(host_.stops, 2);
  EXPECT_EQ(native::testing::OpenFds(), fds);
}

TEST_F(KitTest, AttachOutcomes) {
  struct Case {
    const char* name;
    std::function<void(KitTest&)> arrange;
    std::string text;
    std::vector<std::string> calls;
    // Zero only where the host refused the timer and gave no stop function; in the other cases it
    // must run exactly once.
    int stops;
  } cases[] = {
      {"timer refused", [](KitTest& t) { t.host_.timerError = base::Error::New("no run loop"); }, "no run loop",
       {"detached"}, 0},
      {"removed during timer registration",
       [](KitTest& t) { t.host_.onTimer = [&t] { t.view_->Remove(); }; },
       "editorkit: view removed during timer registration", {"detached"}, 1},
      {"removed during resize",
       [](KitTest& t) {
         // Makes the target 614x644 while the window opens at 307x322, so Attach has to call the
         // host's resize and the hook gets to run.
         ASSERT_TRUE(t.Scalable().SetScaleFactor(2).ok());
         t.host_.onResize = [&t] { t.view_->Remove(); };
       },
       "editorkit: view removed during attachment", {"detached"}, 1},
      {"removed in Attached", [](KitTest& t) { t.content_->onAttached = [&t] { t.view_->Remove(); }; },
       "editorkit: view removed during attachment", {"attached", "detached"}, 1},
      {"parent destroyed",
       [](KitTest& t) {
         ASSERT_TRUE(t.Scalable().SetScaleFactor(2).ok());
         // The view itself is not removed here, so the generation stays the same and only the
         // check that the window is alive can notice.
         t.host_.onResize = [&t] { t.h_->Destroy(t.parent_); };
       },
       "editorkit: parent destroyed during attachment", {"detached"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_ = fakeHost{};
    parent_ = h_->CreateHost(800, 700);
    Make();
    c.arrange(*this);
    const int fds = native::testing::OpenFds();
    base::Error err = view_->Attach("X11EmbedWindowID", parent_);
    EXPECT_EQ(err.Text(), c.text);
    EXPECT_EQ(content_->calls, c.calls);
    EXPECT_EQ(host_.stops, c.stops);
    // Each of these failures happens before Attach reaches its first paint.
    EXPECT_EQ(content_->paints, 0);
    EXPECT_LE(native::testing::OpenFds(), fds);
    // Nothing is left attached: a tick does nothing, an attach may follow.
    host_.Tick();
    // Clears the hook and the set errors in place. The view still works with it, because the
    // context's callbacks hold the address of host_, which does not change.
    host_ = fakeHost{};
    content_->onAttached = nullptr;
    parent_ = h_->CreateHost(800, 700);
    EXPECT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
    view_.reset();
  }
}

TEST_F(KitTest, ScaleFactors) {
  Make();
  struct Case {
    float factor;
    std::string text;
    // A refused factor leaves the last accepted target, so 0.25, NaN and 9 all keep the 461x483
    // that 1.5 gave. The lower limit itself is allowed: 307 * 0.5 = 153.5 rounds to 154.
    EditorSize target;
  } cases[] = {
      {2, "", {614, 644}},
      {1.5, "", {461, 483}},
      {0.25, "editorkit: scale out of range", {461, 483}},
      {NAN, "editorkit: scale out of range", {461, 483}},
      {9, "editorkit: scale out of range", {461, 483}},
      {0.5, "", {154, 161}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Scalable().SetScaleFactor(c.factor).Text(), c.text) << c.factor;
    EXPECT_EQ(view_->InitialSize(), c.target) << c.factor;
  }
  EXPECT_TRUE(host_.resizes.empty());  // detached: no host call

  // The next attach opens at the old size and asks the host for the target;
  // a refusal takes the target back.
  ASSERT_TRUE(Scalable().SetScaleFactor(2).ok());
  host_.resizeError = base::Error::New("host resizeView returned 1");
  // The refused resize does not fail the attach; the view stays at the size its window opened
  // with.
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  EXPECT_EQ(host_.resizes, (std::vector<EditorSize>{{614, 644}}));
  EXPECT_EQ(view_->InitialSize(), (EditorSize{307, 322}));
  EXPECT_EQ(Win()->Size(), (native::Size{307, 322}));

  // Attached: a refused scale change restores target and scale.
  EXPECT_EQ(Scalable().SetScaleFactor(1.5).Text(), "host resizeView returned 1");
  EXPECT_EQ(view_->InitialSize(), (EditorSize{307, 322}));
  EXPECT_EQ(content_->kit->Scale(), 2);  // the scale before the refused call
  // A host that accepts resizes the view from inside its resize call.
  host_.resizeError = {};
  // Resize runs while SetScaleFactor is still waiting on the host. It is accepted because the
  // target was already moved to the size asked for.
  host_.onResize = [this] { ASSERT_TRUE(view_->Resize(host_.resizes.back()).ok()); };
  ASSERT_TRUE(Scalable().SetScaleFactor(2).ok());
  EXPECT_EQ(Win()->Size(), (native::Size{614, 644}));
  // Resize painted the new frame: 614 pixels across 307 logical units give a scale of 2.
  EXPECT_EQ(content_->last.ScaleX, 2);
  EXPECT_EQ(content_->last.RGBA->Width(), 614);
  EXPECT_EQ(content_->kit->Scale(), 2);

  // Fixed-size content.
  EXPECT_EQ(view_->Resize({300, 300}).Text(), "editorkit: the editor has a fixed size");
  // The check for a positive size comes before the fixed-size check, hence the different message.
  EXPECT_EQ(view_->Resize({0, 300}).Text(), "editorkit: invalid size");
  EXPECT_TRUE(view_->Resize({614, 644}).ok());

  Options other;
  other.Platforms = {"HWND"};
  auto elsewhere = New(host_.Context(), std::make_shared<fakeContent>(), other);
  EXPECT_FALSE(elsewhere->SupportsPlatform("X11EmbedWindowID"));
  EXPECT_EQ(elsewhere->Attach("X11EmbedWindowID", parent_).Text(), "editorkit: invalid attachment");

  Options fixed;
  content_ = std::make_shared<fakeContent>();
  auto plain = New(host_.Context(), content_, fixed);
  auto* s = dynamic_cast<ScalableEditor*>(plain.get());
  // Factor 1 changes nothing, so it is accepted even by content that does not scale.
  EXPECT_TRUE(s->SetScaleFactor(1).ok());
  EXPECT_EQ(s->SetScaleFactor(2).Text(), "editorkit: content scaling not supported");
  EXPECT_EQ(dynamic_cast<framework::plugin::ResizableEditor*>(plain.get()), nullptr);
}

TEST_F(KitTest, PointerInLogicalUnits) {
  Make();
  host_.onResize = [this] { ASSERT_TRUE(view_->Resize(host_.resizes.back()).ok()); };
  ASSERT_TRUE(Scalable().SetScaleFactor(2).ok());
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  ASSERT_EQ(Win()->Size(), (native::Size{614, 644}));
  // Takes in whatever events opening the window caused, so that the list cleared next holds only
  // those of the drag.
  host_.Tick();
  content_->events.clear();
  h_->Drag({{100, 101}});
  host_.Tick();
  ASSERT_EQ(content_->events.size(), 2u);
  EXPECT_EQ(content_->events[0].Kind, native::EventPointerDown);
  // The window is twice the logical size: 307 * 100 / 614 = 50 and 322 * 101 / 644 = 50.5.
  EXPECT_EQ(content_->events[0].X, 50);
  EXPECT_EQ(content_->events[0].Y, 50.5);
  // The host's wheel arrives at the last pointer position.
  content_->onEvent = [](const native::Event&) { return true; };
  EXPECT_TRUE(Input().OnWheel(-2));
  EXPECT_EQ(content_->events.back().Kind, native::EventWheel);
  EXPECT_EQ(content_->events.back().WheelY, -2);
  // Still 50.5 and not half of it, which shows that the stored position is kept in window units
  // and scaled just once.
  EXPECT_EQ(content_->events.back().Y, 50.5);
  // A real wheel click too.
  h_->Button(5, true);
  h_->Button(5, false);
  host_.Tick();
  EXPECT_EQ(content_->events.back().Kind, native::EventWheel);
  EXPECT_EQ(content_->events.back().WheelY, -1);
  EXPECT_FALSE(Input().OnKey({}, true));  // the content takes no host keys
}

// A drag delivers several motions per tick: they share the tick's paint,
// while an event the host hands over outside a tick still paints at once.
TEST_F(KitTest, EventsOfOneTickShareItsPaint) {
  Make();
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  host_.Tick();
  content_->events.clear();
  // Invalidates on each event, so a paint for each one would show up in the count.
  content_->onEvent = [this](const native::Event&) {
    content_->kit->Invalidate();
    return true;
  };
  const int before = content_->paints;
  h_->Button(1, true);
  for (int i = 0; i < 4; ++i) h_->Motion(100 + 10 * i, 101);
  host_.Tick();
  // Only a lower bound, so the test does not depend on how many motions arrive as separate events.
  EXPECT_GE(content_->events.size(), 2u);
  EXPECT_EQ(content_->paints, before + 1);
  // Outside a tick nothing holds the paint back, so the count rises before OnWheel returns.
  EXPECT_TRUE(Input().OnWheel(-2));
  EXPECT_EQ(content_->paints, before + 2);
  h_->Button(1, false);
  host_.Tick();
  EXPECT_EQ(content_->paints, before + 3);
}

TEST_F(KitTest, DestroyedParentDetaches) {
  const int fds = native::testing::OpenFds();
  Make();
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  h_->Destroy(parent_);
  // The tick pumps the destroy event: the content sees it first, and the view then removes itself.
  host_.Tick();
  ASSERT_FALSE(content_->events.empty());
  EXPECT_EQ(content_->events.back().Kind, native::EventDestroyed);
  EXPECT_EQ(content_->calls.back(), "detached");
  EXPECT_EQ(host_.stops, 1);
  EXPECT_EQ(Win(), nullptr);
  EXPECT_EQ(native::testing::OpenFds(), fds);
  host_.Tick();
  // No window is left, so the wheel is turned down without reaching the content.
  EXPECT_FALSE(Input().OnWheel(1));
}

TEST_F(KitTest, HostDestroysTheViewInsideCallbacks) {
  // Inside a tick, through a parameter edit.
  Make();
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  ParamDrag drag(content_->kit->Parameters());
  ASSERT_TRUE(drag.Begin(0, 0, 0).ok());
  // The edit made in the content's Tick drops the last handle on the view while that tick is still
  // running.
  host_.params->onPerform = [this](uint32_t, double) { view_.reset(); };
  content_->onTick = [&] {
    drag.Set(0.75);
    // The Kit is still valid here, because the timer callback holds the view's state until the
    // tick returns.
    content_->kit->Invalidate();
  };
  // Kept as a copy, since the removal clears host_.tick and the late call below still needs the
  // function.
  auto tick = host_.tick;
  tick();
  EXPECT_EQ(view_, nullptr);
  EXPECT_EQ(content_->paints, 1);  // no paint after the removal
  tick();                          // a tick the host delivers late does nothing
  EXPECT_EQ(content_->calls.back(), "detached");

  // Inside Paint.
  host_ = fakeHost{};
  parent_ = h_->CreateHost(100, 100);
  Make();
  // Paint is Attach's last step, so the attach still succeeds although the view is already
  // detached when it returns.
  content_->onPaint = [this] { view_->Remove(); };
  EXPECT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  EXPECT_EQ(content_->calls.back(), "detached");
  EXPECT_EQ(Win(), nullptr);
}

TEST_F(KitTest, FocusLossEndsTrackedGestures) {
  Make();
  ASSERT_TRUE(view_->Attach("X11EmbedWindowID", parent_).ok());
  ParamDrag a(content_->kit->Parameters()), b(content_->kit->Parameters()), idle(content_->kit->Parameters());
  content_->kit->Track(&a);
  content_->kit->Track(&b);
  // Tracked but never begun, so it must add no "end" to the log.
  content_->kit->Track(&idle);
  ASSERT_TRUE(a.Begin(0, 0, 0).ok());
  ASSERT_TRUE(b.Begin(1, 0, 0).ok());
  bool sawActive = true;
  content_->onEvent = [&](const native::Event&) {
    sawActive = a.Active() || b.Active();
    return false;
  };
  Input().OnFocus(false);
  EXPECT_FALSE(sawActive);  // ended before the content sees the event
  EXPECT_EQ(host_.params->log, (std::vector<std::string>{"begin 0", "begin 1", "end 0", "end 1"}));
  EXPECT_EQ(content_->events.back().Kind, native::EventFocusOut);
  // The view keeps plain pointers to these locals and outlives them, so they have to leave its
  // list before the test returns.
  content_->kit->Untrack(&a);
  content_->kit->Untrack(&b);
  content_->kit->Untrack(&idle);
}

TEST(ParamDrag, BeginSetEnd) {
  fakeParams p;
  ParamDrag d(&p);
  d.Set(0.5);  // inactive: nothing
  d.End();
  EXPECT_TRUE(p.log.empty());
  ASSERT_TRUE(d.Begin(1, 3, 4).ok());
  EXPECT_EQ(d.Value(), 0.5);
  // The position is (3, 4) and the gesture is vertical, so the stored value is y negated.
  EXPECT_EQ(d.Last(), -4);
  // Seven values give six edits: 1, 0, 1, 0, 0 and 0.3, with NaN skipped.
  for (double v : std::vector<double>{1.7, -0.2, INFINITY, -INFINITY, -0.0, NAN, 0.3}) d.Set(v);
  EXPECT_TRUE(std::signbit(p.values[1]) == false);
  // A Begin on an active gesture ends the running edit, even for an unknown id.
  EXPECT_EQ(d.Begin(9, 0, 0).Text(), "editorkit: unknown parameter");
  EXPECT_FALSE(d.Active());
  // Adds nothing to the log, since the failed Begin has already closed edit 1.
  d.End();
  EXPECT_EQ(p.log, (std::vector<std::string>{"begin 1", "perform 1 1", "perform 1 0", "perform 1 1",
                                             "perform 1 0", "perform 1 0", "perform 1 0.3", "end 1"}));
  p.beginError = base::Error::New("host refused");
  EXPECT_EQ(d.Begin(0, 0, 0).Text(), "host refused");
  EXPECT_FALSE(d.Active());
  d.Horizontal = true;
  p.beginError = {};
  ASSERT_TRUE(d.Begin(0, 3, 4).ok());
  EXPECT_EQ(d.Last(), 3);
  EXPECT_EQ(d.ID(), 0u);
  // Without parameters every id counts as unknown, and nothing is called through the null pointer.
  ParamDrag none;
  EXPECT_EQ(none.Begin(0, 0, 0).Text(), "editorkit: unknown parameter");
}

}  // namespace
}  // namespace korvan::ui::editorkit
