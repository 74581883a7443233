// The host's steps around an editor view that every editor test takes, with
// the view's window embedded in a private X server (xserver_testing.h).
#pragma once

#include <cstdint>

#include "korvan/bridge/testhost/plugview.h"
#include "korvan/pkg/ui/native/xserver_testing.h"

namespace korvan::testhost {

// The view "editor" of the instance's controller, with `frame` set as its
// frame (frame.view too). Null, with the failure recorded, when either call
// fails.
PlugView* OpenEditor(Instance& in, Frame& frame);

// Attaches `view` to the X11 window `parent` and checks what an editor does
// there at once: one run-loop timer of 16 ms on `frame`, and its own window
// as the first child of `parent`. Answers that window; 0, with the failure
// recorded, when anything is missing.
uint32_t EmbedEditor(PlugView* view, Frame& frame, ui::native::testing::Harness& h, uint32_t parent);

}  // namespace korvan::testhost
