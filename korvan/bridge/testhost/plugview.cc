/*
 * Builds the two interface tables behind the host frame once, as function-local statics, and
 * points both face records of each Frame at them. A call may enter through either face; selfOf
 * reads the Frame pointer stored beside the table, so both faces work on the same count, resize
 * log and timer map.
 */
#include "korvan/bridge/testhost/plugview.h"

#include <cstring>

namespace korvan::testhost {

Frame::Frame() {
  static auto query = [](FUnknown* f, const char* iid, void** obj) -> tresult {
    Frame* fr = selfOf(f);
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
  static auto addRef = [](FUnknown* f) -> uint32_t { return uint32_t(++selfOf(f)->refs); };
  // Counting is all this does: reaching 0 destroys nothing, so the Frame lives as long as its
  // declarer keeps it.
  static auto release = [](FUnknown* f) -> uint32_t { return uint32_t(--selfOf(f)->refs); };
  static const IPlugFrameVtbl fv = {query, addRef, release, [](IPlugFrame* f, IPlugView* v, ViewRect* r) -> tresult {
                                       Frame* fr = selfOf(f);
                                       fr->resizes.push_back(*r);
                                       return v->vtbl->onSize(v, r);  // a host that grants the size at once
                                     }};
  static const IRunLoopVtbl lv = {
      query,
      addRef,
      release,
      [](IRunLoop*, IEventHandler*, int) -> tresult { return kNotImplemented; },
      [](IRunLoop*, IEventHandler*) -> tresult { return kNotImplemented; },
      [](IRunLoop* f, ITimerHandler* t, uint64_t ms) -> tresult {
        t->vtbl->addRef(unknownOf(t));
        selfOf(f)->timers[t] = ms;
        return kResultOk;
      },
      [](IRunLoop* f, ITimerHandler* t) -> tresult {
        // erase answers how many entries went, so a handler that is not in the map is not
        // released.
        if (selfOf(f)->timers.erase(t)) t->vtbl->release(unknownOf(t));
        return kResultOk;
      },
  };
  frame.vtbl = &fv;
  loop.vtbl = &lv;
}

}  // namespace korvan::testhost
