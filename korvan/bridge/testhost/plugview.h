// The host's side of an editor view for the tests: the plug-view, content
// scale and timer tables as a host calls them, and a host frame with a run
// loop whose timers the test fires by hand.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "korvan/bridge/testhost/host.h"

namespace korvan::testhost {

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

}  // namespace korvan::testhost
