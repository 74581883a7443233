#include "korvan/bridge/testhost/plugview.h"

#include <cstring>

namespace korvan::testhost {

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

}  // namespace korvan::testhost
