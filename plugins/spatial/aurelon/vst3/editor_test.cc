// The Aurelon editor through the real module: the test host creates the
// view "editor", embeds it in a window of a private X server, fires the
// run-loop timer by hand and drags with synthetic input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "korvan/bridge/testhost/editor_testing.h"
#include "korvan/bridge/testhost/host.h"
#include "korvan/bridge/testhost/plugview.h"
#include "korvan/pkg/ui/native/xserver_testing.h"
#include "plugins/spatial/aurelon/dataset.h"

namespace {

using namespace korvan::testhost;
using korvan::ui::native::testing::Harness;
using korvan::ui::native::testing::XServer;

// Blue, green, red of one pixel of a 24-bit window image.
std::array<int, 3> At(const std::vector<uint8_t>& px, int width, int x, int y) {
  const uint8_t* p = &px[(size_t(y) * width + x) * 4];
  return {p[2], p[1], p[0]};
}

bool HasRecord(const std::vector<uint8_t>& state, std::array<uint8_t, 8> record) {
  return std::search(state.begin(), state.end(), record.begin(), record.end()) != state.end();
}

TEST(AurelonEditor, DragThroughTheHostStoresTheCameraWord) {
  auto server = XServer::Start("640x480x24");
  ASSERT_NE(server, nullptr) << "Xvfb could not be started";
  ::unsetenv(aurelon::dataDirVariable);  // the bundle's own files
  Harness h;
  const uint32_t parent = h.CreateHost(400, 400);

  IPluginFactory* factory = LoadModule(AURELON_MODULE).getFactory();
  ASSERT_NE(factory, nullptr);
  const auto cid = ClassIDOf("org.aurelonaudio.aurelon");
  {
    Instance in = Create(factory, cid.data());
    ASSERT_NE(in.controller, nullptr);
    ASSERT_EQ(in.component->vtbl->initialize(in.component, nullptr), kResultOk);
    Handler handler;
    ASSERT_EQ(in.controller->vtbl->setComponentHandler(in.controller, &handler.face), kResultOk);
    Frame frame;
    PlugView* view = OpenEditor(in, frame);
    ASSERT_NE(view, nullptr);
    ViewRect r{};
    ASSERT_EQ(view->vtbl->getSize(view, &r), kResultOk);
    EXPECT_EQ(r.right - r.left, 307);
    EXPECT_EQ(r.bottom - r.top, 322);
    const uint32_t child = EmbedEditor(view, frame, h, parent);
    ASSERT_NE(child, 0u);
    h.Sync();

    // The first frame, painted by attach before any tick (a host may fire
    // its first one late): black corner, the head in grey-blue, the strip below.
    std::vector<uint8_t> px = h.GetImage(child, 307, 322);
    ASSERT_EQ(px.size(), 307u * 322 * 4);
    EXPECT_EQ(At(px, 307, 3, 3), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(At(px, 307, 100, 284), (std::array<int, 3>{66, 71, 81}));
    EXPECT_EQ(At(px, 307, 200, 318), (std::array<int, 3>{27, 30, 36}));
    EXPECT_EQ(At(px, 307, 266, 303), (std::array<int, 3>{203, 210, 220}));  // switch off
    const auto mid = At(px, 307, 153, 100);
    EXPECT_GT(mid[0], 10);
    EXPECT_GE(mid[2], mid[0]);

    // 30 px right: azimuth -30, sent as 330 degrees.
    h.Drag({{150, 140}, {180, 140}});
    h.Sync();
    frame.Fire();
    EXPECT_EQ(handler.calls, (std::vector<std::string>{"begin 0", "begin 1", "perform 0 0.916667", "perform 1 0.000000",
                                                       "end 0", "end 1"}));
    EXPECT_NEAR(in.controller->vtbl->getParamNormalized(in.controller, 0), 330.0 / 360, 1e-7);

    // 20 px up: below the horizon; Polar stays 0 and the state holds the
    // camera word (0, -20): polar bytes first.
    const std::array<uint8_t, 8> word = {0x00, 0x00, 0xA0, 0xC1, 0x00, 0x00, 0x00, 0x00};
    MemStream before;
    ASSERT_EQ(in.component->vtbl->getState(in.component, &before.face), kResultOk);
    EXPECT_FALSE(HasRecord(before.data, word));
    handler.calls.clear();
    h.Drag({{150, 140}, {150, 120}, {600, 120}});  // the last outside the window: the grab still reports it
    h.Sync();
    frame.Fire();
    ASSERT_GE(handler.calls.size(), 4u);
    EXPECT_EQ(handler.calls.back(), "end 1");
    EXPECT_EQ(in.controller->vtbl->getParamNormalized(in.controller, 1), 0);
    EXPECT_NEAR(in.controller->vtbl->getParamNormalized(in.controller, 0), 240.0 / 360, 1e-7);  // -30 - 450
    MemStream after;
    ASSERT_EQ(in.component->vtbl->getState(in.component, &after.face), kResultOk);
    EXPECT_TRUE(HasRecord(after.data, word));

    // The strip's switch turns the measurement display on.
    h.Drag({{274, 303}});
    h.Sync();
    frame.Fire();
    EXPECT_EQ(in.controller->vtbl->getParamNormalized(in.controller, 4), 1);
    frame.Fire();
    h.Sync();
    px = h.GetImage(child, 307, 322);
    EXPECT_EQ(At(px, 307, 282, 303), (std::array<int, 3>{219, 253, 255}));

    EXPECT_EQ(view->vtbl->removed(view), kResultOk);
    EXPECT_TRUE(frame.timers.empty());
    EXPECT_EQ(view->vtbl->release(unknownOf(view)), 0u);
    in.controller->vtbl->setComponentHandler(in.controller, nullptr);
  }
  factory->vtbl->release(unknownOf(factory));
}

}  // namespace
