/*
 * Takes an editor view through the steps a host performs: OpenEditor creates it and gives it a
 * frame, then EmbedEditor attaches it to a parent window and looks up the child. Failures are
 * recorded in the running test and also returned as null or 0, so the caller can stop.
 */
#include "korvan/bridge/testhost/editor_testing.h"

#include <gtest/gtest.h>

namespace korvan::testhost {

PlugView* OpenEditor(Instance& in, Frame& frame) {
  auto* view = reinterpret_cast<PlugView*>(in.controller->vtbl->createView(in.controller, "editor"));
  if (view == nullptr) {
    ADD_FAILURE() << "createView(\"editor\") answered null";
    return nullptr;
  }
  frame.view = view;
  const tresult r = view->vtbl->setFrame(view, reinterpret_cast<PlugFrame*>(&frame.frame));
  if (r != kResultOk) {
    ADD_FAILURE() << "setFrame answered " << r;
    return nullptr;
  }
  return view;
}

uint32_t EmbedEditor(PlugView* view, Frame& frame, ui::native::testing::Harness& h, uint32_t parent) {
  const tresult r = view->vtbl->attached(view, reinterpret_cast<void*>(uintptr_t(parent)), "X11EmbedWindowID");
  if (r != kResultOk) {
    ADD_FAILURE() << "attached answered " << r;
    return 0;
  }
  // Checked before begin() is dereferenced below, which an empty map would not allow.
  if (frame.timers.size() != 1) {
    ADD_FAILURE() << "the view holds " << frame.timers.size() << " run-loop timers, not 1";
    return 0;
  }
  EXPECT_EQ(frame.timers.begin()->second, 16u);
  const uint32_t child = h.FirstChild(parent);
  EXPECT_NE(child, 0u) << "no window in the parent";
  return child;
}

}  // namespace korvan::testhost
