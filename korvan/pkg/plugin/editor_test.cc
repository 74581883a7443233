// The editor bridge entries in-process, with a recording editor view and a
// fake C view whose host frame and run loop the tests play.
#include "korvan/pkg/plugin/editor.h"

#include <gtest/gtest.h>

#include <cmath>

#include "korvan/bridge/testhost/host.h"
#include "korvan/pkg/plugin/component.h"
#include "korvan/pkg/plugin/entries.h"
#include "korvan/pkg/plugin/plugin_testing.h"
#include "korvan/pkg/vst3/errors.h"

namespace korvan::plugin {
namespace {

namespace th = korvan::testhost;

// Logs most calls as strings in the order they arrive, so a test can compare a whole sequence at
// once. OnKey and OnWheel answer true without logging, so an accepted wheel event leaves no trace
// in `calls`.
struct fakeView : fw::EditorView, fw::EditorInput, fw::ScalableEditor {
  fw::EditorSize initial{307, 322};
  std::vector<std::string> calls;
  base::Error attachError;
  // Runs inside Attach, before its answer is given, which lets a test act while the attachment is
  // still in progress.
  std::function<void()> onAttach;
  base::Error Attach(const fw::EditorPlatform& p, uintptr_t) override {
    calls.push_back("attach " + p);
    if (onAttach) onAttach();
    return attachError;
  }
  fw::EditorSize InitialSize() override { return initial; }
  void Remove() override { calls.push_back("remove"); }
  base::Error Resize(fw::EditorSize s) override {
    calls.push_back("resize " + std::to_string(s.Width) + "x" + std::to_string(s.Height));
    return {};
  }
  bool SupportsPlatform(const fw::EditorPlatform& p) override { return p == "X11EmbedWindowID"; }
  void OnFocus(bool f) override { calls.push_back(f ? "focus in" : "focus out"); }
  bool OnKey(fw::EditorKey, bool) override { return true; }
  bool OnWheel(float) override { return true; }
  base::Error SetScaleFactor(float f) override {
    calls.push_back("scale " + std::to_string(f));
    // The call is logged even when it is refused, so 5 appears in `calls` although it fails.
    return f > 4 ? base::Error::New("too big") : base::Error();
  }
};

// What the last CreateEditor got and made.
fw::EditorContext lastContext;
// Borrowed from the unique_ptr that CreateEditor returns, so it may be used only while the bridge
// still holds that view.
fakeView* lastView = nullptr;
// Global because the processor is made inside CreateInstance, out of a test's reach; TearDown
// restores it.
bool giveView = true;
fw::EditorSize nextInitial{307, 322};

struct editorProbe final : fw::BaseProcessor, fw::EditorProvider {
  editorProbe() {
    a = param::New(0, "A").Build();
    // params_ gets a plain pointer while `a` keeps the ownership. Id 0 is the only known
    // parameter, so the tests use 9 as an unknown one.
    params_.Add({a.get()});
  }
  void ProcessAudio(process::Context&) override {}
  std::unique_ptr<fw::EditorView> CreateEditor(fw::EditorContext ctx) override {
    // Stored before the giveView check, so the context is replaced even when no view is returned.
    lastContext = std::move(ctx);
    if (!giveView) return nullptr;
    auto v = std::make_unique<fakeView>();
    v->initial = nextInitial;
    lastView = v.get();
    return v;
  }
  std::unique_ptr<param::Parameter> a;
};

// Does not implement EditorProvider, so a request for a view must end in handle 0.
struct plainProbe final : fw::BaseProcessor {
  void ProcessAudio(process::Context&) override {}
};

struct probePlugin final : fw::Plugin {
  explicit probePlugin(std::string id, bool editor) : id_(std::move(id)), editor_(editor) {}
  std::unique_ptr<fw::Processor> CreateProcessor() override {
    if (editor_) return std::make_unique<editorProbe>();
    return std::make_unique<plainProbe>();
  }
  fw::Info GetInfo() override { return {id_, "Probe " + id_, "1", "", ""}; }
  std::string id_;
  bool editor_;
};

// The C view's side: a host frame that answers resizes and a run loop.
struct fakeNative {
  abi::tresult resizeAnswer = 0;
  std::vector<abi::ViewRect> resizes;
  std::function<void()> onResize;
  bool giveTimer = true;
  // Entries stay after a stop, because the stop callback gets no fakeNative. The size therefore
  // counts timers started, and a key may point to freed memory: compare it, never dereference it.
  std::map<void*, std::pair<uintptr_t, uint64_t>> timers;  // timer -> (tick handle, ms)
  int stopped = 0;
};
// Timers now alive: up one per start, down one per stop. It is global because the stop callback
// receives nothing but the timer.
int timerObjects = 0;

// The lambdas follow the member order of PlugViewServices: resize, startTimer, stopTimer. They
// must capture nothing to convert to function pointers, so their state comes in through `native`.
const PlugViewServices services = {
    [](void* native, const abi::ViewRect* r) -> abi::tresult {
      auto* n = static_cast<fakeNative*>(native);
      n->resizes.push_back(*r);
      if (n->onResize) n->onResize();
      return n->resizeAnswer;
    },
    [](void* native, uintptr_t tick, uint64_t ms) -> void* {
      auto* n = static_cast<fakeNative*>(native);
      if (!n->giveTimer) return nullptr;
      // A heap int gives each live timer its own non-null address; null would mean that the host
      // gave no timer.
      void* t = new int(++timerObjects);
      n->timers[t] = {tick, ms};
      return t;
    },
    [](void* timer) {
      delete static_cast<int*>(timer);
      --timerObjects;
    },
};

class EditorBridgeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(RegisterClasses({std::make_shared<probePlugin>("ed", true), std::make_shared<probePlugin>("no", false)}));
  }
  uintptr_t create(const char* id = "ed") {
    const uintptr_t c = CreateInstance(id);
    made.push_back(c);
    return c;
  }
  uintptr_t view(uintptr_t component) {
    uint8_t scalable = 0;
    const uintptr_t h = BridgeEditControllerCreateView(component, &native, &services, &scalable);
    // Handle 0 means no view, so there is nothing for TearDown to destroy.
    if (h) views.push_back(h);
    scalable_ = scalable;
    return h;
  }
  void TearDown() override {
    // Views go before components, because a view's record holds a plain pointer to its component.
    for (uintptr_t v : views) BridgePlugViewDestroy(v);
    for (uintptr_t c : made) BridgeReleaseComponent(c);
    giveView = true;
    nextInitial = {307, 322};
    lastContext = {};
    EXPECT_EQ(timerObjects, 0);
  }
  fakeNative native;
  std::vector<uintptr_t> made, views;
  uint8_t scalable_ = 0;
};

TEST_F(EditorBridgeTest, CreateView) {
  EXPECT_EQ(view(create("no")), 0u);
  giveView = false;
  EXPECT_EQ(view(create()), 0u);
  giveView = true;
  // The provider does return a view here, but a zero width makes the bridge refuse it.
  nextInitial = {0, 300};
  EXPECT_EQ(view(create()), 0u);
  nextInitial = {307, 322};
  const uintptr_t v = view(create());
  ASSERT_NE(v, 0u);
  EXPECT_EQ(scalable_, 1);
  abi::ViewRect r{};
  EXPECT_EQ(BridgePlugViewGetSize(v, &r), 0);
  EXPECT_EQ(r.right, 307);
  EXPECT_EQ(r.bottom, 322);
  EXPECT_EQ(BridgePlugViewGetSize(v, nullptr), 2);
  // These are result codes, so 1 means no and 0 means yes.
  EXPECT_EQ(BridgePlugViewCanResize(v), 1);
  abi::ViewRect c{0, 0, 10, 10};
  EXPECT_EQ(BridgePlugViewConstrainSize(v, &c), 1);
  EXPECT_EQ(BridgePlugViewSupportsPlatform(v, "X11EmbedWindowID"), 0);
  EXPECT_EQ(BridgePlugViewSupportsPlatform(v, nullptr), 1);
  // A stale handle is a fault, answered with the failure value.
  EXPECT_EQ(BridgePlugViewGetSize(v + 1000, &r), 1);
}

TEST_F(EditorBridgeTest, AttachRemoveAndTimers) {
  const uintptr_t v = view(create());
  // A zero parent or a null type is an invalid argument (2), while a platform the view does not
  // support is a plain refusal (1).
  EXPECT_EQ(BridgePlugViewAttach(v, 0, "X11EmbedWindowID"), 2);
  EXPECT_EQ(BridgePlugViewAttach(v, 5, nullptr), 2);
  EXPECT_EQ(BridgePlugViewAttach(v, 5, "HWND"), 1);
  EXPECT_EQ(BridgePlugViewRemove(v), 1);
  // fakeView would accept the wheel and the key, so the 1 comes from the bridge, which passes no
  // input to a detached view.
  EXPECT_EQ(BridgePlugViewWheel(v, 1), 1);
  EXPECT_EQ(BridgePlugViewFocus(v, true), 1);
  EXPECT_EQ(BridgePlugViewKey(v, 'a', 0, 0, true), 1);
  // Timers only while attaching or attached.
  auto detached = lastContext.StartTimer(std::chrono::milliseconds(16), [] {});
  EXPECT_TRUE(detached.error().Is(vst3::ErrNotImplemented()));

  int ticks = 0;
  fw::EditorContext::StopFunc stop;
  lastView->onAttach = [&] {
    EXPECT_TRUE(lastContext.StartTimer(std::chrono::nanoseconds(0), [] {}).error().Is(vst3::ErrInvalidArgument()));
    EXPECT_TRUE(lastContext.StartTimer(std::chrono::nanoseconds(1), nullptr).error().Is(vst3::ErrInvalidArgument()));
    // Periods round up to whole milliseconds: 16.2 ms becomes 17, and the 1 ns timer below becomes
    // 1 instead of 0.
    auto s = lastContext.StartTimer(std::chrono::nanoseconds(16'200'000), [&] { ++ticks; });
    ASSERT_TRUE(s.ok());
    stop = *s;
    ASSERT_TRUE(lastContext.StartTimer(std::chrono::nanoseconds(1), [] {}).ok());
  };
  EXPECT_EQ(BridgePlugViewAttach(v, 5, "X11EmbedWindowID"), 0);
  EXPECT_EQ(BridgePlugViewAttach(v, 5, "X11EmbedWindowID"), 1);
  ASSERT_EQ(native.timers.size(), 2u);
  std::vector<uint64_t> periods;
  uintptr_t tickHandle = 0;
  for (auto& [t, e] : native.timers) {
    periods.push_back(e.second);
    // The map is ordered by timer address, which is arbitrary, so the wanted timer is found by its
    // period; the periods are sorted below for the same reason.
    if (e.second == 17) tickHandle = e.first;
  }
  std::sort(periods.begin(), periods.end());
  EXPECT_EQ(periods, (std::vector<uint64_t>{1, 17}));
  BridgePlugViewTimerTick(tickHandle);
  EXPECT_EQ(ticks, 1);
  stop();
  stop();  // a second call does nothing
  // Two timers were started and one stopped, so the 1 ms timer is left. A second stop that reached
  // the C side would have made this 0.
  EXPECT_EQ(timerObjects, 1);
  BridgePlugViewTimerTick(tickHandle);  // gone: logged, not called
  EXPECT_EQ(ticks, 1);

  EXPECT_EQ(BridgePlugViewWheel(v, 1), 0);
  EXPECT_EQ(BridgePlugViewFocus(v, false), 0);
  EXPECT_EQ(BridgePlugViewRemove(v), 0);
  EXPECT_EQ(timerObjects, 0);  // every timer stopped before the view's Remove
  // The refused attaches and the "focus in" sent while detached are absent, which shows that they
  // never reached the view.
  EXPECT_EQ(lastView->calls, (std::vector<std::string>{"attach X11EmbedWindowID", "focus out", "remove"}));
  EXPECT_EQ(BridgePlugViewRemove(v), 1);
}

TEST_F(EditorBridgeTest, FailedAttachStopsTimersAndDestroyRemoves) {
  const uintptr_t v = view(create());
  lastView->attachError = base::Error::New("no window");
  // The hook stays set for both attaches below, so each of them starts one timer.
  lastView->onAttach = [&] { ASSERT_TRUE(lastContext.StartTimer(std::chrono::milliseconds(16), [] {}).ok()); };
  EXPECT_EQ(BridgePlugViewAttach(v, 5, "X11EmbedWindowID"), 1);
  EXPECT_EQ(timerObjects, 0);
  lastView->attachError = {};
  // Succeeds only because the failed attach put the view back into the detached state.
  EXPECT_EQ(BridgePlugViewAttach(v, 5, "X11EmbedWindowID"), 0);
  EXPECT_EQ(timerObjects, 1);
  // Releasing an attached view removes it and stops its timer.
  BridgePlugViewDestroy(v);
  // The handle is already destroyed, so TearDown must not destroy it again.
  views.clear();
  EXPECT_EQ(timerObjects, 0);
  // The context outlives the view: its services now fail.
  EXPECT_TRUE(lastContext.RequestResize({10, 10}).Is(vst3::ErrNotImplemented()));
}

TEST_F(EditorBridgeTest, SizesAndScale) {
  const uintptr_t v = view(create());
  // The view is told only the size: 317 - 10 = 307 by 342 - 20 = 322. The origin (10, 20) is kept
  // for later resize requests.
  abi::ViewRect r{10, 20, 317, 342};
  EXPECT_EQ(BridgePlugViewResize(v, &r), 0);
  EXPECT_EQ(lastView->calls.back(), "resize 307x322");
  abi::ViewRect got{};
  BridgePlugViewGetSize(v, &got);
  EXPECT_EQ(got.left, 10);
  EXPECT_EQ(got.bottom, 342);
  abi::ViewRect bad{10, 0, 5, 10};
  EXPECT_EQ(BridgePlugViewResize(v, &bad), 2);
  // The width would be 2147483647 + 2147483648 = 4294967295, which does not fit in 32 signed bits,
  // so the rect must be refused and not wrapped.
  abi::ViewRect huge{-2147483647 - 1, 0, 2147483647, 10};
  EXPECT_EQ(BridgePlugViewResize(v, &huge), 2);
  EXPECT_EQ(BridgePlugViewResize(v, nullptr), 2);

  // NAN compares false with everything, so a check for `f <= 0` alone would let it through.
  for (float f : {0.0f, -1.0f, NAN, INFINITY}) EXPECT_EQ(BridgePlugViewScale(v, f), 2) << f;
  EXPECT_EQ(BridgePlugViewScale(v, 2), 0);
  // The factor itself is valid, so the refusal comes from the view, which rejects values above 4,
  // and the answer is 1, not 2.
  EXPECT_EQ(BridgePlugViewScale(v, 5), 1);

  // Resize requests start at the stored origin.
  EXPECT_TRUE(lastContext.RequestResize({0, 5}).Is(vst3::ErrInvalidArgument()));
  // The width fits by itself, but the right edge would be 10 + 2147483647, which overflows.
  EXPECT_TRUE(lastContext.RequestResize({2147483647, 5}).Is(vst3::ErrInvalidArgument()));
  ASSERT_TRUE(lastContext.RequestResize({614, 644}).ok());
  ASSERT_EQ(native.resizes.size(), 1u);
  EXPECT_EQ(native.resizes[0].left, 10);
  // Origin plus size: 10 + 614 = 624, and 20 + 644 = 664 for the bottom.
  EXPECT_EQ(native.resizes[0].right, 624);
  EXPECT_EQ(native.resizes[0].bottom, 664);
  native.resizeAnswer = 1;
  EXPECT_EQ(lastContext.RequestResize({614, 644}).Text(), "host resizeView returned 1");
}

TEST_F(EditorBridgeTest, ParameterEdits) {
  const uintptr_t c = create();
  th::Handler handler;
  ASSERT_EQ(BridgeEditControllerSetComponentHandler(c, &handler.face), 0);
  ASSERT_NE(view(c), 0u);
  fw::EditorParameters& p = *lastContext.Parameters;
  EXPECT_EQ(p.Normalized(0), 0.0);
  EXPECT_EQ(p.Normalized(9), std::nullopt);
  EXPECT_TRUE(p.BeginEdit(9).Is(vst3::ErrInvalidArgument()));
  ASSERT_TRUE(p.BeginEdit(0).ok());
  // Out of range but finite, so it is clamped: 1.5 is stored and reported to the host as 1.0,
  // while NAN is refused.
  ASSERT_TRUE(p.PerformEdit(0, 1.5).ok());
  EXPECT_TRUE(p.PerformEdit(0, NAN).Is(vst3::ErrInvalidArgument()));
  EXPECT_TRUE(p.PerformEdit(9, 0.5).Is(vst3::ErrInvalidArgument()));
  ASSERT_TRUE(p.EndEdit(0).ok());
  EXPECT_EQ(p.Normalized(0), 1.0);
  EXPECT_EQ(BridgeEditControllerGetParamNormalized(c, 0), 1.0);
  // The refused edits on id 9 and the NAN value never reached the host's handler.
  EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 0", "perform 0 1.000000", "end 0"}));
  // The handler lives on this test's stack and the component until TearDown, so it is taken off
  // before it goes out of scope.
  BridgeEditControllerSetComponentHandler(c, nullptr);
}

}  // namespace
}  // namespace korvan::plugin
