// The host's side of an editor view for the tests: the plug-view, content
// scale and timer tables as a host calls them, and a host frame with a run
// loop whose timers the test fires by hand.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "korvan/bridge/testhost/host.h"
#include "korvan/pkg/vst3/view_abi.h"

namespace korvan::testhost {

// The editor interfaces' records and tables. The host calls the module's
// slots through these very types and the module calls the host's, so both
// sides must agree on each slot's function type.
using PlugView = IPlugView;
using PlugFrame = IPlugFrame;
using ScaleSupport = IPlugViewContentScaleSupport;
using TimerHandler = ITimerHandler;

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

}  // namespace korvan::testhost
