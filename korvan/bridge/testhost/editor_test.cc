// The editor road end to end: the test host loads a module whose class has
// an editor, embeds its view in a window of a private X server, drives the
// run-loop timer by hand and drags with synthetic input.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "korvan/bridge/testhost/host.h"
#include "korvan/pkg/framework/plugin/plugin.h"
#include "korvan/pkg/ui/native/xserver_testing.h"

namespace korvan::testhost {
namespace {

using korvan::ui::native::testing::Harness;
using korvan::ui::native::testing::OpenFds;
using korvan::ui::native::testing::XServer;

// The editor interfaces' identifiers as a host spells them.
const char iidIPlugView[16] = {0x5B, '\xC3', 0x25, 0x07, '\xD0', 0x60, 0x49, '\xEA',
                               '\xA6', 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29};
const char iidIPlugFrame[16] = {0x36, 0x7F, '\xAF', 0x01, '\xAF', '\xA9', 0x46, '\x93',
                                '\x8D', 0x4D, '\xA2', '\xA0', '\xED', 0x08, '\x82', '\xA3'};
const char iidIRunLoop[16] = {0x18, '\xC3', 0x53, 0x66, '\x97', 0x76, 0x4F, 0x1A,
                              '\x9C', 0x5B, '\x83', '\x85', 0x3A, '\x87', 0x13, '\x89'};
const char iidIContentScale[16] = {0x65, '\xED', '\x96', '\x90', '\x8A', '\xC4', 0x45, 0x25,
                                   '\x8A', '\xAD', '\xEF', 0x7A, 0x72, '\xEA', 0x70, 0x3F};

// Slot layouts of the editor interfaces, written from the published tables.
struct PlugView;
struct PlugFrame;
struct TimerHandler;
struct PlugViewVtbl {
  tresult (*queryInterface)(PlugView*, const char*, void**);
  uint32_t (*addRef)(PlugView*);
  uint32_t (*release)(PlugView*);
  tresult (*isPlatformTypeSupported)(PlugView*, const char*);
  tresult (*attached)(PlugView*, void*, const char*);
  tresult (*removed)(PlugView*);
  tresult (*onWheel)(PlugView*, float);
  tresult (*onKeyDown)(PlugView*, char16_t, int16_t, int16_t);
  tresult (*onKeyUp)(PlugView*, char16_t, int16_t, int16_t);
  tresult (*getSize)(PlugView*, ViewRect*);
  tresult (*onSize)(PlugView*, ViewRect*);
  tresult (*onFocus)(PlugView*, TBool);
  tresult (*setFrame)(PlugView*, PlugFrame*);
  tresult (*canResize)(PlugView*);
  tresult (*checkSizeConstraint)(PlugView*, ViewRect*);
};
struct PlugView {
  const PlugViewVtbl* vtbl;
};
struct ScaleSupport;
struct ScaleSupportVtbl {
  tresult (*queryInterface)(ScaleSupport*, const char*, void**);
  uint32_t (*addRef)(ScaleSupport*);
  uint32_t (*release)(ScaleSupport*);
  tresult (*setContentScaleFactor)(ScaleSupport*, float);
};
struct ScaleSupport {
  const ScaleSupportVtbl* vtbl;
};
struct TimerHandlerVtbl {
  tresult (*queryInterface)(TimerHandler*, const char*, void**);
  uint32_t (*addRef)(TimerHandler*);
  uint32_t (*release)(TimerHandler*);
  void (*onTimer)(TimerHandler*);
};
struct TimerHandler {
  const TimerHandlerVtbl* vtbl;
};

// The host's frame with its run loop: resizes are granted through onSize,
// timers are kept (with a reference each) and fired by the test.
struct Frame {
  struct Face {
    const void* vtbl;
    Frame* self;
  };
  Face frame{nullptr, this}, loop{nullptr, this};
  int refs = 1;
  PlugView* view = nullptr;
  std::vector<ViewRect> resizes;
  std::map<TimerHandler*, uint64_t> timers;

  Frame();
  void Fire() {
    auto copy = timers;
    for (auto& [t, ms] : copy) t->vtbl->onTimer(t);
  }
};

template <class F>
Frame* selfOf(F* f) {
  return reinterpret_cast<Frame::Face*>(f)->self;
}

Frame::Frame() {
  struct FrameVtbl {
    tresult (*queryInterface)(void*, const char*, void**);
    uint32_t (*addRef)(void*);
    uint32_t (*release)(void*);
    tresult (*resizeView)(void*, PlugView*, ViewRect*);
  };
  struct LoopVtbl {
    tresult (*queryInterface)(void*, const char*, void**);
    uint32_t (*addRef)(void*);
    uint32_t (*release)(void*);
    tresult (*registerEventHandler)(void*, void*, int);
    tresult (*unregisterEventHandler)(void*, void*);
    tresult (*registerTimer)(void*, TimerHandler*, uint64_t);
    tresult (*unregisterTimer)(void*, TimerHandler*);
  };
  static auto query = [](void* f, const char* iid, void** obj) -> tresult {
    Frame* fr = selfOf(static_cast<Face*>(f));
    if (std::memcmp(iid, iidIRunLoop, 16) == 0) {
      *obj = &fr->loop;
    } else if (std::memcmp(iid, iidIPlugFrame, 16) == 0 || std::memcmp(iid, iidFUnknown, 16) == 0) {
      *obj = &fr->frame;
    } else {
      *obj = nullptr;
      return kNoInterface;
    }
    ++fr->refs;
    return kResultOk;
  };
  static auto addRef = [](void* f) -> uint32_t { return uint32_t(++selfOf(static_cast<Face*>(f))->refs); };
  static auto release = [](void* f) -> uint32_t { return uint32_t(--selfOf(static_cast<Face*>(f))->refs); };
  static const FrameVtbl fv = {query, addRef, release, [](void* f, PlugView* v, ViewRect* r) -> tresult {
                                 Frame* fr = selfOf(static_cast<Face*>(f));
                                 fr->resizes.push_back(*r);
                                 return v->vtbl->onSize(v, r);  // a host that grants the size at once
                               }};
  static const LoopVtbl lv = {
      query,
      addRef,
      release,
      [](void*, void*, int) -> tresult { return kNotImplemented; },
      [](void*, void*) -> tresult { return kNotImplemented; },
      [](void* f, TimerHandler* t, uint64_t ms) -> tresult {
        t->vtbl->addRef(t);
        selfOf(static_cast<Face*>(f))->timers[t] = ms;
        return kResultOk;
      },
      [](void* f, TimerHandler* t) -> tresult {
        if (selfOf(static_cast<Face*>(f))->timers.erase(t)) t->vtbl->release(t);
        return kResultOk;
      },
  };
  frame.vtbl = &fv;
  loop.vtbl = &lv;
}

uint32_t FirstChild(Harness& h, uint32_t parent) {
  auto* r = xcb_query_tree_reply(h.c, xcb_query_tree(h.c, parent), nullptr);
  uint32_t child = 0;
  if (r && xcb_query_tree_children_length(r) > 0) child = xcb_query_tree_children(r)[0];
  std::free(r);
  return child;
}

TEST(EditorHost, DragEditsThroughTheHost) {
  auto server = XServer::Start("640x480x24");
  ASSERT_NE(server, nullptr) << "Xvfb could not be started";
  Harness h;
  const uint32_t parent = h.CreateHost(500, 400);

  Module& module = LoadModule(KORVAN_EDITOR_MODULE);
  IPluginFactory* factory = module.getFactory();
  const auto cid = framework::plugin::Info{"com.korvan.test.editor"}.UID();
  const int fds = OpenFds();
  {
    Instance in = Create(factory, reinterpret_cast<const char*>(cid.data()));
    ASSERT_NE(in.controller, nullptr);
    Handler handler;
    ASSERT_EQ(in.controller->vtbl->setComponentHandler(in.controller, &handler.face), kResultOk);
    EXPECT_EQ(in.controller->vtbl->createView(in.controller, "other"), nullptr);
    auto* view = reinterpret_cast<PlugView*>(in.controller->vtbl->createView(in.controller, "editor"));
    ASSERT_NE(view, nullptr);
    Frame frame;
    frame.view = view;
    ASSERT_EQ(view->vtbl->setFrame(view, reinterpret_cast<PlugFrame*>(&frame.frame)), kResultOk);
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, "HWND"), kResultFalse);
    ViewRect r{};
    ASSERT_EQ(view->vtbl->getSize(view, &r), kResultOk);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(view->vtbl->canResize(view), kResultFalse);

    ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(uintptr_t(parent)), "X11EmbedWindowID"), kResultOk);
    ASSERT_EQ(frame.timers.size(), 1u);
    EXPECT_EQ(frame.timers.begin()->second, 16u);
    const uint32_t child = FirstChild(h, parent);
    ASSERT_NE(child, 0u);
    frame.Fire();
    h.Sync();
    std::vector<uint8_t> px = h.GetImage(child, 200, 100);
    ASSERT_EQ(px.size(), 200u * 100 * 4);
    EXPECT_EQ(px[0], 60);
    EXPECT_EQ(px[2], 20);

    // A drag of 100 px to the right from x 50 sets Gain to 150 / 200.
    h.Motion(50, 50);
    h.Button(1, true);
    h.Motion(150, 50);
    h.Motion(600, 50);  // outside the window: the grab still reports it
    h.Button(1, false);
    frame.Fire();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 1", "perform 1 0.750000", "perform 1 1.000000",
                                                       "end 1"}));
    EXPECT_EQ(in.controller->vtbl->getParamNormalized(in.controller, 1), 1.0);

    // Content scaling goes through the host's resize and onSize.
    void* obj = nullptr;
    ASSERT_EQ(view->vtbl->queryInterface(view, iidIContentScale, &obj), kResultOk);
    auto* scale = static_cast<ScaleSupport*>(obj);
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 0), kInvalidArgument);
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 2), kResultOk);
    scale->vtbl->release(scale);
    ASSERT_EQ(frame.resizes.size(), 1u);
    EXPECT_EQ(frame.resizes[0].right, 400);
    ASSERT_EQ(view->vtbl->getSize(view, &r), kResultOk);
    EXPECT_EQ(r.bottom, 200);
    frame.Fire();
    h.Sync();
    px = h.GetImage(child, 400, 200);
    ASSERT_EQ(px.size(), 400u * 200 * 4);
    EXPECT_EQ(px[(199 * 400 + 399) * 4], 60);

    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_EQ(view->vtbl->removed(view), kResultFalse);
    EXPECT_EQ(FirstChild(h, parent), 0u);

    // Released while attached: the timer goes, a late tick is ignored.
    ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(uintptr_t(parent)), "X11EmbedWindowID"), kResultOk);
    ASSERT_EQ(frame.timers.size(), 1u);
    TimerHandler* timer = frame.timers.begin()->first;
    timer->vtbl->addRef(timer);
    EXPECT_EQ(view->vtbl->release(view), 0u);
    EXPECT_TRUE(frame.timers.empty());
    timer->vtbl->onTimer(timer);
    timer->vtbl->release(timer);
    EXPECT_EQ(frame.refs, 1);  // the view let go of the frame
    in.controller->vtbl->setComponentHandler(in.controller, nullptr);
  }
  h.Sync();
  EXPECT_EQ(FirstChild(h, parent), 0u);
  EXPECT_EQ(OpenFds(), fds);
}

}  // namespace
}  // namespace korvan::testhost
