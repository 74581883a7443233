// The plug view and run-loop timer objects. Every method is a thin shim onto
// one editor bridge entry; the view holds a reference on the controller face
// that created it and on the host's frame, a timer on the host's run loop.
#include <atomic>
#include <cstring>
#include <new>

#include "korvan/bridge/objects.h"
#include "korvan/bridge/startup.h"
#include "korvan/pkg/plugin/cbridge/host.h"
#include "korvan/pkg/plugin/editor.h"
#include "korvan/pkg/vst3/view_abi.h"

namespace korvan::bridge {

using namespace abi;
namespace p = korvan::plugin;
namespace cb = korvan::plugin::cbridge;

namespace {

struct PlugView;

// The record behind the second interface. It lies inside PlugView at another address than the view
// itself, so it carries a pointer back to reach the shared state and count.
struct ScaleFace {
  const IPlugViewContentScaleSupportVtbl* vtbl;
  PlugView* view;
};

// The table pointer must stay the first member, because the object's own address is handed out as
// the IPlugView pointer. The count starts at 1, which is the reference createPlugView passes to
// its caller.
struct PlugView {
  const IPlugViewVtbl* vtbl;
  ScaleFace scale;
  std::atomic<int32_t> refCount{1};
  uintptr_t viewHandle = 0;
  bool scalable = false;
  IEditController* owner = nullptr;
  IPlugFrame* frame = nullptr;
};

// Starts with one reference, which startPlugViewTimer hands to the bridge as the opaque timer
// pointer and stopPlugViewTimer gives back. The host's run loop may hold further ones, so the
// object can outlive the stop.
struct Timer {
  const ITimerHandlerVtbl* vtbl;
  std::atomic<int32_t> refCount{1};
  std::atomic<uintptr_t> id{0};  // 0 once stopped: late ticks are ignored
  IRunLoop* loop = nullptr;
};

// The view behind each face record.
PlugView* viewOf(PlugView* v) { return v; }
PlugView* viewOf(ScaleFace* s) { return s->view; }

// The view behind an interface pointer that the face record `Face` handed out.
template <class Face, class Interface>
PlugView* of(Interface* self) {
  return viewOf(recordOf<Face>(self));
}
PlugView* of(IPlugView* v) { return of<PlugView>(v); }
PlugView* of(IPlugViewContentScaleSupport* s) { return of<ScaleFace>(s); }
template <class Interface>
Timer* timerOf(Interface* t) {
  return recordOf<Timer>(t);
}

// Answers for both faces. The FUnknown identifier yields the view's main record whichever face was
// asked, so a host can compare those pointers to tell whether two interfaces belong to one object.
// The scale face is offered only when the bridge reported the view as scalable.
tresult queryView(PlugView* v, const char* iid, void** obj) {
  awaitStartup();
  if (iid == nullptr || obj == nullptr) return kInvalidArgument;
  void* face = nullptr;
  if (SameUID(iid, kFUnknownIID) || SameUID(iid, kIPlugViewIID)) {
    face = v;
  } else if (v->scalable && SameUID(iid, kIPlugViewContentScaleSupportIID)) {
    face = &v->scale;
  }
  if (face == nullptr) {
    *obj = nullptr;
    return kNoInterface;
  }
  // Relaxed order is enough for taking a reference, since the caller already holds one that keeps
  // the object alive.
  v->refCount.fetch_add(1, std::memory_order_relaxed);
  *obj = face;
  return kResultOk;
}

// The counts of the view and the timer: one reference more answers the new
// count; the last reference let go hands the object to `destroy`.
template <class Counted>
uint32_t addRefCounted(Counted* c) {
  awaitStartup();
  return uint32_t(c->refCount.fetch_add(1, std::memory_order_relaxed) + 1);
}
template <class Counted>
uint32_t releaseCounted(Counted* c, void (*destroy)(Counted*)) {
  awaitStartup();
  // The result is worked out from this call's own subtraction, not from a second read, so just one
  // caller sees 0: from a count of 2, two racing releases get 1 and 0. The acquire-release order
  // makes the other threads' earlier writes visible before destroy runs.
  const int32_t n = c->refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) destroy(c);
  return uint32_t(n);
}

void destroyView(PlugView* v) {
  // The bridge's view is closed first, while the frame and the controller are still held, and only
  // then are those references dropped.
  p::BridgePlugViewDestroy(v->viewHandle);
  cb::funknown_release(v->frame);
  cb::funknown_release(v->owner);
  delete v;
}
uint32_t addRefView(PlugView* v) { return addRefCounted(v); }
uint32_t releaseView(PlugView* v) { return releaseCounted(v, destroyView); }

// Both faces reach the one view and its count.
template <class Face>
using Unknown = UnknownSlots<&of<Face, FUnknown>, &queryView, &addRefView, &releaseView>;

tresult view_isPlatformTypeSupported(IPlugView* v, FIDString type) {
  awaitStartup();
  return p::BridgePlugViewSupportsPlatform(of(v)->viewHandle, type);
}
tresult view_attached(IPlugView* v, void* parent, FIDString type) {
  awaitStartup();
  return p::BridgePlugViewAttach(of(v)->viewHandle, reinterpret_cast<uintptr_t>(parent), type);
}
tresult view_removed(IPlugView* v) {
  awaitStartup();
  return p::BridgePlugViewRemove(of(v)->viewHandle);
}
tresult view_onWheel(IPlugView* v, float distance) {
  awaitStartup();
  return p::BridgePlugViewWheel(of(v)->viewHandle, distance);
}
tresult view_onKeyDown(IPlugView* v, char16 key, int16_t code, int16_t modifiers) {
  awaitStartup();
  return p::BridgePlugViewKey(of(v)->viewHandle, uint16_t(key), code, modifiers, true);
}
tresult view_onKeyUp(IPlugView* v, char16 key, int16_t code, int16_t modifiers) {
  awaitStartup();
  return p::BridgePlugViewKey(of(v)->viewHandle, uint16_t(key), code, modifiers, false);
}
tresult view_getSize(IPlugView* v, ViewRect* size) {
  awaitStartup();
  return p::BridgePlugViewGetSize(of(v)->viewHandle, size);
}
tresult view_onSize(IPlugView* v, ViewRect* size) {
  awaitStartup();
  return p::BridgePlugViewResize(of(v)->viewHandle, size);
}
tresult view_onFocus(IPlugView* v, TBool state) {
  awaitStartup();
  return p::BridgePlugViewFocus(of(v)->viewHandle, state != 0);
}
tresult view_setFrame(IPlugView* v, IPlugFrame* frame) {
  awaitStartup();
  PlugView* pv = of(v);
  // The new frame is referenced before the old one is released. If the host sets the same frame
  // again, its count goes up and back down instead of touching 0 in between.
  cb::funknown_addRef(frame);
  IPlugFrame* old = pv->frame;
  pv->frame = frame;
  cb::funknown_release(old);
  return kResultOk;
}
tresult view_canResize(IPlugView* v) {
  awaitStartup();
  return p::BridgePlugViewCanResize(of(v)->viewHandle);
}
tresult view_checkSizeConstraint(IPlugView* v, ViewRect* rect) {
  awaitStartup();
  return p::BridgePlugViewConstrainSize(of(v)->viewHandle, rect);
}

// The order of the entries is the interface's slot order, with the three FUnknown slots first; a
// host calls by position, so entries must not be rearranged.
constexpr IPlugViewVtbl plugViewVtbl = {
    Unknown<PlugView>::Query, Unknown<PlugView>::AddRef, Unknown<PlugView>::Release, view_isPlatformTypeSupported,
    view_attached,   view_removed,        view_onWheel,  view_onKeyDown,
    view_onKeyUp,    view_getSize,        view_onSize,   view_onFocus,
    view_setFrame,   view_canResize,      view_checkSizeConstraint,
};

tresult scale_setContentScaleFactor(IPlugViewContentScaleSupport* s, float factor) {
  awaitStartup();
  return p::BridgePlugViewScale(of(s)->viewHandle, factor);
}

constexpr IPlugViewContentScaleSupportVtbl scaleVtbl = {
    Unknown<ScaleFace>::Query, Unknown<ScaleFace>::AddRef, Unknown<ScaleFace>::Release, scale_setContentScaleFactor,
};

// The run-loop timer.
void destroyTimer(Timer* t) { delete t; }
uint32_t addRefTimer(Timer* t) { return addRefCounted(t); }
uint32_t releaseTimer(Timer* t) { return releaseCounted(t, destroyTimer); }
tresult timer_query(FUnknown* u, const char* iid, void** obj) {
  awaitStartup();
  if (iid == nullptr || obj == nullptr) return kInvalidArgument;
  // A timer has a single face, so both accepted identifiers are answered with the very pointer
  // that was asked.
  if (!SameUID(iid, kFUnknownIID) && !SameUID(iid, kITimerHandlerIID)) {
    *obj = nullptr;
    return kNoInterface;
  }
  timerOf(u)->refCount.fetch_add(1, std::memory_order_relaxed);
  *obj = u;
  return kResultOk;
}
uint32_t timer_addRef(FUnknown* u) { return addRefTimer(timerOf(u)); }
uint32_t timer_release(FUnknown* u) { return releaseTimer(timerOf(u)); }
void timer_onTimer(ITimerHandler* t) {
  awaitStartup();
  Timer* timer = timerOf(t);
  // The host's pending tick holds a reference for its duration.
  addRefTimer(timer);
  // The tick may stop this very timer. stopPlugViewTimer then drops the starting reference, and
  // the one taken above keeps the object valid until the release below.
  if (const uintptr_t id = timer->id.load(std::memory_order_acquire); id != 0) p::BridgePlugViewTimerTick(id);
  releaseTimer(timer);
}

constexpr ITimerHandlerVtbl timerVtbl = {timer_query, timer_addRef, timer_release, timer_onTimer};

// Services for the bridge.
tresult requestPlugViewResize(void* native, const ViewRect* rect) {
  auto* v = static_cast<PlugView*>(native);
  // Before the host has called setFrame there is nobody to ask, so the request is answered with
  // kResultFalse.
  if (!v->frame || !v->frame->vtbl || !v->frame->vtbl->resizeView) return kResultFalse;
  // The host gets a local copy because resizeView takes a rectangle it may write to, while the
  // caller's is const.
  ViewRect r = *rect;
  // The host may remove or release the view before it answers.
  addRefView(v);
  const tresult result = v->frame->vtbl->resizeView(v->frame, reinterpret_cast<IPlugView*>(v), &r);
  releaseView(v);
  return result;
}

// Returns the timer to be passed to stopPlugViewTimer later, or null when there is no frame, no
// usable run loop, no memory or the host refuses the registration. The reference that
// queryInterface adds to the run loop moves into the timer on success; the failure paths after it
// release that reference.
void* startPlugViewTimer(void* native, uintptr_t id, uint64_t milliseconds) {
  auto* v = static_cast<PlugView*>(native);
  IPlugFrame* frame = v->frame;
  if (!frame || !frame->vtbl || !frame->vtbl->queryInterface) return nullptr;
  void* obj = nullptr;
  const auto* runLoopIID = reinterpret_cast<const char*>(kIRunLoopIID.data());
  if (frame->vtbl->queryInterface(unknownOf(frame), runLoopIID, &obj) != kResultOk || obj == nullptr) return nullptr;
  auto* loop = static_cast<IRunLoop*>(obj);
  if (!loop->vtbl || !loop->vtbl->registerTimer || !loop->vtbl->unregisterTimer) {
    cb::funknown_release(loop);
    return nullptr;
  }
  auto* t = new (std::nothrow) Timer;
  if (!t) {
    cb::funknown_release(loop);
    return nullptr;
  }
  t->vtbl = &timerVtbl;
  // The id must be in place before registerTimer, since a tick that finds 0 is dropped as
  // belonging to a stopped timer.
  t->id.store(id, std::memory_order_release);
  t->loop = loop;
  if (loop->vtbl->registerTimer(loop, reinterpret_cast<ITimerHandler*>(t), milliseconds) != kResultOk) {
    t->id.store(0, std::memory_order_release);
    cb::funknown_release(loop);
    delete t;
    return nullptr;
  }
  return t;
}

// Call it once for each started timer, because the loop pointer is null afterwards. The id is
// cleared first, so a tick arriving while the timer is being unregistered does nothing. The loop
// is released only after unregisterTimer has used it, and the starting reference goes last.
void stopPlugViewTimer(void* timer) {
  auto* t = static_cast<Timer*>(timer);
  t->id.store(0, std::memory_order_release);
  IRunLoop* loop = t->loop;
  t->loop = nullptr;
  loop->vtbl->unregisterTimer(loop, reinterpret_cast<ITimerHandler*>(t));
  cb::funknown_release(loop);
  releaseTimer(t);
}

constexpr p::PlugViewServices services = {requestPlugViewResize, startPlugViewTimer, stopPlugViewTimer};

}  // namespace

// Answers null for any view name but "editor", when memory runs out or when the bridge creates no
// view. Otherwise the caller receives the view with one reference that it must release.
IPlugView* createPlugView(IEditController* owner, uintptr_t componentID, const char* name) {
  if (name == nullptr || std::strcmp(name, "editor") != 0) return nullptr;
  auto* v = new (std::nothrow) PlugView;
  if (!v) return nullptr;
  v->vtbl = &plugViewVtbl;
  v->scale = {&scaleVtbl, v};
  uint8_t scalable = 0;
  // Both tables and the back pointer are filled in before this call, because the bridge receives
  // the view and its services here. No frame is set yet, so a resize or timer request made during
  // creation is turned down.
  v->viewHandle = p::BridgeEditControllerCreateView(componentID, v, &services, &scalable);
  if (v->viewHandle == 0) {
    delete v;
    return nullptr;
  }
  v->scalable = scalable != 0;
  // The controller is referenced only once creation has succeeded, which is why the failure path
  // above can simply delete the view.
  v->owner = owner;
  cb::funknown_addRef(owner);
  return reinterpret_cast<IPlugView*>(v);
}

}  // namespace korvan::bridge
