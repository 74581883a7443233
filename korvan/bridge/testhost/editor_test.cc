// The editor road end to end: the test host loads a module whose class has
// an editor, embeds its view in a window of a private X server, drives the
// run-loop timer by hand and drags with synthetic input.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "korvan/bridge/testhost/editor_testing.h"
#include "korvan/bridge/testhost/host.h"
#include "korvan/bridge/testhost/plugview.h"
#include "korvan/pkg/ui/native/xserver_testing.h"

namespace korvan::testhost {
namespace {

using korvan::ui::native::testing::Harness;
using korvan::ui::native::testing::OpenFds;
using korvan::ui::native::testing::XServer;

TEST(EditorHost, DragEditsThroughTheHost) {
  auto server = XServer::Start("640x480x24");
  ASSERT_NE(server, nullptr) << "Xvfb could not be started";
  Harness h;
  const uint32_t parent = h.CreateHost(500, 400);

  Module& module = LoadModule(KORVAN_EDITOR_MODULE);
  IPluginFactory* factory = module.getFactory();
  const auto cid = ClassIDOf("com.korvan.test.editor");
  const int fds = OpenFds();
  {
    Instance in = Create(factory, cid.data());
    ASSERT_NE(in.controller, nullptr);
    Handler handler;
    ASSERT_EQ(in.controller->vtbl->setComponentHandler(in.controller, &handler.face), kResultOk);
    EXPECT_EQ(in.controller->vtbl->createView(in.controller, "other"), nullptr);
    Frame frame;
    PlugView* view = OpenEditor(in, frame);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, "X11EmbedWindowID"), kResultOk);
    EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, "HWND"), kResultFalse);
    ViewRect r{};
    ASSERT_EQ(view->vtbl->getSize(view, &r), kResultOk);
    EXPECT_EQ(r.right, 200);
    EXPECT_EQ(r.bottom, 100);
    EXPECT_EQ(view->vtbl->canResize(view), kResultFalse);

    const uint32_t child = EmbedEditor(view, frame, h, parent);
    ASSERT_NE(child, 0u);
    // No tick yet (a host may fire its first one late): attach has painted.
    h.Sync();
    std::vector<uint8_t> px = h.GetImage(child, 200, 100);
    ASSERT_EQ(px.size(), 200u * 100 * 4);
    EXPECT_EQ(px[0], 60);
    EXPECT_EQ(px[2], 20);

    // A drag of 100 px to the right from x 50 sets Gain to 150 / 200.
    h.Drag({{50, 50}, {150, 50}, {600, 50}});  // the last outside the window: the grab still reports it
    frame.Fire();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 1", "perform 1 0.750000", "perform 1 1.000000",
                                                       "end 1"}));
    EXPECT_EQ(in.controller->vtbl->getParamNormalized(in.controller, 1), 1.0);

    // Content scaling goes through the host's resize and onSize.
    void* obj = nullptr;
    ASSERT_EQ(view->vtbl->queryInterface(unknownOf(view), iidIPlugViewContentScaleSupport, &obj), kResultOk);
    auto* scale = static_cast<ScaleSupport*>(obj);
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 0), kInvalidArgument);
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 2), kResultOk);
    scale->vtbl->release(unknownOf(scale));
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
    EXPECT_EQ(h.FirstChild(parent), 0u);

    // Released while attached: the timer goes, a late tick is ignored.
    ASSERT_EQ(view->vtbl->attached(view, reinterpret_cast<void*>(uintptr_t(parent)), "X11EmbedWindowID"), kResultOk);
    ASSERT_EQ(frame.timers.size(), 1u);
    TimerHandler* timer = frame.timers.begin()->first;
    timer->vtbl->addRef(unknownOf(timer));
    EXPECT_EQ(view->vtbl->release(unknownOf(view)), 0u);
    EXPECT_TRUE(frame.timers.empty());
    timer->vtbl->onTimer(timer);
    timer->vtbl->release(unknownOf(timer));
    EXPECT_EQ(frame.refs, 1);  // the view let go of the frame
    in.controller->vtbl->setComponentHandler(in.controller, nullptr);
  }
  h.Sync();
  EXPECT_EQ(h.FirstChild(parent), 0u);
  EXPECT_EQ(OpenFds(), fds);
}

}  // namespace
}  // namespace korvan::testhost
