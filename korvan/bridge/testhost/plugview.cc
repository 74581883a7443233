#include "korvan/bridge/testhost/plugview.h"

#include <cstring>

namespace korvan::testhost {

// The identifiers as a host spells them.
const char iidIPlugView[16] = {0x5B, '\xC3', 0x25, 0x07, '\xD0', 0x60, 0x49, '\xEA',
                               '\xA6', 0x15, 0x1B, 0x52, 0x2B, 0x75, 0x5B, 0x29};
const char iidIPlugFrame[16] = {0x36, 0x7F, '\xAF', 0x01, '\xAF', '\xA9', 0x46, '\x93',
                                '\x8D', 0x4D, '\xA2', '\xA0', '\xED', 0x08, '\x82', '\xA3'};
const char iidIRunLoop[16] = {0x18, '\xC3', 0x53, 0x66, '\x97', 0x76, 0x4F, 0x1A,
                              '\x9C', 0x5B, '\x83', '\x85', 0x3A, '\x87', 0x13, '\x89'};
const char iidIContentScale[16] = {0x65, '\xED', '\x96', '\x90', '\x8A', '\xC4', 0x45, 0x25,
                                   '\x8A', '\xAD', '\xEF', 0x7A, 0x72, '\xEA', 0x70, 0x3F};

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
        if (selfOf(f)->timers.erase(t)) t->vtbl->release(unknownOf(t));
        return kResultOk;
      },
  };
  frame.vtbl = &fv;
  loop.vtbl = &lv;
}

}  // namespace korvan::testhost
