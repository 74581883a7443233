/*
 * Connects a plug-in's editor view to the host through opaque integer handles.
 * BridgeEditControllerCreateView builds a bridge record around the view and stores it in a
 * process-wide table; the other view entries look the record up by handle and forward the call.
 * The record moves from detached through attaching to attached, and through removing back to
 * detached, and this state decides when timers and input are allowed. The view reaches back
 * through an EditorContext, whose parameter edits go to the component first and then to the host.
 * Host timers use handles from the same table.
 */
#include "korvan/pkg/plugin/editor.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "internal/base/format.h"
#include "korvan/pkg/plugin/component.h"
#include "korvan/pkg/plugin/guard.h"
#include "korvan/pkg/vst3/errors.h"

namespace korvan::plugin {

namespace {

// Opaque non-zero handles for views and timer ticks, never reused. A lookup
// answers a strong reference, so an entry deleted during a call that uses it
// stays valid to the end of that call.
class HandleTable {
 public:
  using Tick = std::function<void()>;
  // An entry holds either a view or a tick, never both, so each lookup can tell when it is given a
  // handle of the other kind.
  uintptr_t insert(std::shared_ptr<editorViewBridge> view) { return put(entry{std::move(view), nullptr}); }
  uintptr_t insert(Tick tick) { return put(entry{nullptr, std::make_shared<Tick>(std::move(tick))}); }
  std::shared_ptr<editorViewBridge> view(uintptr_t h) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(h);
    // An unknown handle and a timer's handle both panic here; there is no null return for callers
    // to test.
    if (it == entries_.end() || !it->second.view) base::Panicf("korvan: handle %d is not a view", h);
    return it->second.view;
  }
  std::shared_ptr<Tick> tick(uintptr_t h) {
    std::lock_guard lock(mu_);
    auto it = entries_.find(h);
    if (it == entries_.end() || !it->second.tick) base::Panicf("korvan: handle %d is not a timer", h);
    return it->second.tick;
  }
  void erase(uintptr_t h) {
    entry gone;  // destroyed outside the lock
    {
      std::lock_guard lock(mu_);
      auto it = entries_.find(h);
      if (it == entries_.end()) base::Panicf("korvan: handle %d not found", h);
      // Moving the entry out matters because its destructor may run plug-in code. If that code
      // came back to this table while mu_ was held, it would deadlock, since std::mutex isn't
      // recursive.
      gone = std::move(it->second);
      entries_.erase(it);
    }
  }
  size_t size() {
    std::lock_guard lock(mu_);
    return entries_.size();
  }

 private:
  struct entry {
    std::shared_ptr<editorViewBridge> view;
    std::shared_ptr<Tick> tick;
  };
  uintptr_t put(entry e) {
    std::lock_guard lock(mu_);
    // The increment comes first, so the first handle is 1 and 0 stays free for CreateView to mean
    // that there is no view.
    const uintptr_t h = ++next_;
    entries_.emplace(h, std::move(e));
    return h;
  }
  std::mutex mu_;
  uintptr_t next_ = 0;
  std::unordered_map<uintptr_t, entry> entries_;
};

HandleTable& handles() {
  static HandleTable* table = new HandleTable;  // lives as long as the module
  return *table;
}

// A host rectangle's sides, or none when one does not fit 32 bits.
bool rectSize(const abi::ViewRect& r, int32_t& width, int32_t& height) {
  // The subtraction is done in 64 bits because it can overflow 32: right 2147483647 and left -1
  // give 2147483648, which is refused. Negative sizes that fit do pass, so callers that need
  // positive sides check for themselves.
  const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
  if (w < std::numeric_limits<int32_t>::min() || w > std::numeric_limits<int32_t>::max() ||
      h < std::numeric_limits<int32_t>::min() || h > std::numeric_limits<int32_t>::max())
    return false;
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

// Whether a rectangle of that size fits 32 bits from (left, top).
bool fitsFrom(int32_t left, int32_t top, fw::EditorSize s) {
  // Callers add the size to left and top in 32 bits afterwards, and this test keeps those sums
  // from overflowing. With left 2147483000, a width of 647 still fits and 648 doesn't.
  return s.Width >= 1 && s.Height >= 1 && int64_t(left) + s.Width <= std::numeric_limits<int32_t>::max() &&
         int64_t(top) + s.Height <= std::numeric_limits<int32_t>::max();
}

}  // namespace

// ---- the bridge record ----

base::Error editorViewBridge::requestResize(fw::EditorSize size) {
  // CreateView sets both pointers only once the view exists, and Destroy clears native before it
  // removes the view.
  if (!native || !services) return vst3::ErrNotImplemented();
  if (!fitsFrom(rect.left, rect.top, size)) return vst3::ErrInvalidArgument();
  // The top left corner stays where it is. The stored rect isn't changed here; that happens in
  // BridgePlugViewResize, when the view accepts a size from the host.
  const abi::ViewRect r{rect.left, rect.top, rect.left + size.Width, rect.top + size.Height};
  const abi::tresult result = services->resize(native, &r);
  if (result != abi::kResultOk) return base::Errorf("host resizeView returned %d", result);
  return {};
}

base::Result<fw::EditorContext::StopFunc> editorViewBridge::startTimer(std::chrono::nanoseconds interval,
                                                                       std::function<void()> tick,
                                                                       std::weak_ptr<editorViewBridge> self) {
  if (!tick || interval.count() <= 0) return vst3::ErrInvalidArgument();
  // Timers may start while the view is attaching, so that its Attach can set them up, but not
  // while it is being removed.
  if (!native || !services || (attachment != editorAttaching && attachment != editorAttached))
    return vst3::ErrNotImplemented();
  // The host needs the handle to start the timer, so the tick is stored first and taken out again
  // if the host refuses.
  const uintptr_t handle = handles().insert(std::move(tick));
  // Rounds up to whole milliseconds: 1 ns becomes 1, 1500000 ns becomes 2 and 2000000 ns stays 2.
  // A positive interval therefore never turns into 0.
  const uint64_t ms = uint64_t((interval.count() + 999999) / 1000000);
  void* timer = services->startTimer(native, handle, ms);
  if (!timer) {
    handles().erase(handle);
    return vst3::ErrNotImplemented();
  }
  const PlugViewServices* s = services;
  const uint64_t key = nextTimer++;
  // The host timer is stopped before its handle goes, because a tick for an erased handle panics.
  // The closure copies what it needs and doesn't refer to the bridge.
  timers[key] = [s, timer, handle] {
    s->stopTimer(timer);
    handles().erase(handle);
  };
  // Calling this twice, or after the bridge is gone, does nothing. Keys aren't reused, so a late
  // call can't stop a newer timer. The weak reference keeps a stop function held by the view from
  // keeping the bridge alive.
  return fw::EditorContext::StopFunc([self = std::move(self), key] {
    auto b = self.lock();
    if (!b) return;
    auto it = b->timers.find(key);
    if (it == b->timers.end()) return;
    // The entry leaves the map before stop runs, so a nested call for the same key finds nothing
    // and returns.
    auto stop = std::move(it->second);
    b->timers.erase(it);
    stop();
  });
}

void editorViewBridge::stopAllTimers() {
  // Starts again from begin() on each pass instead of keeping an iterator, which stays valid even
  // if a stop call changes the map.
  while (!timers.empty()) {
    auto it = timers.begin();
    auto stop = std::move(it->second);
    timers.erase(it);
    stop();
  }
}

bool editorViewBridge::attach(const char* type, uintptr_t parent) {
  component->traceHostCall("IPlugView.attached", 0);
  if (attachment != editorDetached || !view->SupportsPlatform(type)) return false;
  attachment = editorAttaching;
  // Covers both a failed Attach and one that throws: timers started so far are stopped and the
  // view can be attached again. After success the state is attached and this does nothing.
  struct cleanup {
    editorViewBridge* b;
    ~cleanup() {
      if (b->attachment == editorAttaching) {
        b->stopAllTimers();
        b->attachment = editorDetached;
      }
    }
  } onExit{this};
  if (view->Attach(type, parent)) return false;
  attachment = editorAttached;
  return true;
}

bool editorViewBridge::remove() {
  component->traceHostCall("IPlugView.removed", 0);
  if (attachment != editorAttached) return false;
  // The removing state refuses new timers and makes a nested remove() return false while the view
  // takes itself down. The guard below restores detached even if Remove throws.
  attachment = editorRemoving;
  struct cleanup {
    editorViewBridge* b;
    ~cleanup() { b->attachment = editorDetached; }
  } onExit{this};
  stopAllTimers();
  view->Remove();
  return true;
}

// ---- parameters ----

bool editorParameters::holds(uint32_t id) {
  componentImpl* impl = implOf(w_);
  if (!impl) return false;
  auto reg = impl->parameterRegistry();
  return reg && (*reg)->Get(id) != nullptr;
}

// Reads the parameter directly instead of through GetParamNormalized, so the editor's reads aren't
// reported as host calls.
std::optional<double> editorParameters::Normalized(uint32_t id) {
  componentImpl* impl = implOf(w_);
  if (!impl) return std::nullopt;
  auto reg = impl->parameterRegistry();
  if (!reg) return std::nullopt;
  param::Parameter* p = (*reg)->Get(id);
  if (!p) return std::nullopt;
  return p->GetNormalized();
}

base::Error editorParameters::BeginEdit(uint32_t id) {
  if (!holds(id)) return vst3::ErrInvalidArgument();
  w_->notifyParamBeginEdit(id);
  return {};
}

base::Error editorParameters::PerformEdit(uint32_t id, double normalized) {
  // SetParamNormalized accepts a non-finite value silently, so without this test the host would be
  // notified of a NaN that was never applied.
  if (!holds(id) || !std::isfinite(normalized)) return vst3::ErrInvalidArgument();
  const double v = std::clamp(normalized, 0.0, 1.0);
  // The component takes the value first, and the host is told only if that worked. Both get the
  // same clamped number, so 1.2 reaches each as 1.0.
  if (base::Error e = w_->component->SetParamNormalized(id, v)) return e;
  w_->notifyParamPerformEdit(id, v);
  return {};
}

base::Error editorParameters::EndEdit(uint32_t id) {
  if (!holds(id)) return vst3::ErrInvalidArgument();
  w_->notifyParamEndEdit(id);
  return {};
}

// ---- entries ----

int32_t editor_invalid_argument() noexcept { return abi::kInvalidArgument; }

uintptr_t BridgeEditControllerCreateView(uintptr_t componentID, void* native, const PlugViewServices* services,
                                         uint8_t* scalable) noexcept {
  return recoverPanic("BridgeEditControllerCreateView", uintptr_t(0), [&]() -> uintptr_t {
    componentWrapper* w = getComponent(componentID);
    componentImpl* impl = implOf(w);
    if (!impl) return 0;
    w->traceHostCall("IEditController.createView", 0);
    auto* provider = dynamic_cast<fw::EditorProvider*>(impl->proc());
    if (!provider) return 0;
    auto bridge = std::make_shared<editorViewBridge>();
    bridge->component = w;
    // The bridge owns the view, and the view may keep the context. A strong reference in the
    // context's callbacks would close that circle and neither would ever be freed.
    std::weak_ptr<editorViewBridge> weak = bridge;
    fw::EditorContext ctx(
        std::make_shared<editorParameters>(w),
        [weak](fw::EditorSize s) -> base::Error {
          auto b = weak.lock();
          return b ? b->requestResize(s) : vst3::ErrNotImplemented();
        },
        [weak](std::chrono::nanoseconds interval,
               std::function<void()> tick) -> base::Result<fw::EditorContext::StopFunc> {
          auto b = weak.lock();
          if (!b) return vst3::ErrNotImplemented();
          return b->startTimer(interval, std::move(tick), weak);
        },
        [w]() { return w->markEditorDirty(); });
    bridge->view = provider->CreateEditor(std::move(ctx));
    if (!bridge->view) return 0;
    const fw::EditorSize size = bridge->view->InitialSize();
    // A side below 1 gives 0 to the host, and the bridge and its view are freed on return.
    if (!fitsFrom(0, 0, size)) return 0;
    bridge->rect = {0, 0, size.Width, size.Height};
    if (scalable) *scalable = dynamic_cast<fw::ScalableEditor*>(bridge->view.get()) ? 1 : 0;
    bridge->native = native;
    bridge->services = services;
    return handles().insert(std::move(bridge));
  });
}

void BridgePlugViewDestroy(uintptr_t viewHandle) noexcept {
  recoverPanicVoid("BridgePlugViewDestroy", [&] {
    // This strong reference keeps the bridge alive past the erase below. Clearing native first
    // makes resize and timer requests fail while the view is removed; running timers can still be
    // stopped, since their closures don't use native.
    auto b = handles().view(viewHandle);
    b->native = nullptr;
    b->remove();
    b->stopAllTimers();
    handles().erase(viewHandle);
  });
}

int32_t BridgePlugViewSupportsPlatform(uintptr_t viewHandle, const char* type) noexcept {
  return recoverPanicResult("BridgePlugViewSupportsPlatform", [&] {
    auto b = handles().view(viewHandle);
    return type != nullptr && b->view->SupportsPlatform(type) ? abi::kResultOk : abi::kResultFalse;
  });
}

int32_t BridgePlugViewAttach(uintptr_t viewHandle, uintptr_t parent, const char* type) noexcept {
  return recoverPanicResult("BridgePlugViewAttach", [&] {
    auto b = handles().view(viewHandle);
    if (parent == 0 || type == nullptr) return editor_invalid_argument();
    return b->attach(type, parent) ? abi::kResultOk : abi::kResultFalse;
  });
}

int32_t BridgePlugViewRemove(uintptr_t viewHandle) noexcept {
  return recoverPanicResult("BridgePlugViewRemove", [&] {
    auto b = handles().view(viewHandle);
    return b->remove() ? abi::kResultOk : abi::kResultFalse;
  });
}

int32_t BridgePlugViewGetSize(uintptr_t viewHandle, abi::ViewRect* rect) noexcept {
  return recoverPanicResult("BridgePlugViewGetSize", [&] {
    auto b = handles().view(viewHandle);
    if (!rect) return editor_invalid_argument();
    *rect = b->rect;
    return abi::kResultOk;
  });
}

int32_t BridgePlugViewResize(uintptr_t viewHandle, const abi::ViewRect* rect) noexcept {
  return recoverPanicResult("BridgePlugViewResize", [&] {
    auto b = handles().view(viewHandle);
    int32_t w = 0, h = 0;
    if (!rect || !rectSize(*rect, w, h) || w <= 0 || h <= 0) return editor_invalid_argument();
    // Copied before the view runs, so the rectangle stored below is the one that was checked, even
    // if the host's memory changes during Resize. A refused size leaves the stored rect alone.
    const abi::ViewRect r = *rect;
    if (b->view->Resize({w, h})) return abi::kResultFalse;
    b->rect = r;
    return abi::kResultOk;
  });
}

int32_t BridgePlugViewCanResize(uintptr_t viewHandle) noexcept {
  return recoverPanicResult("BridgePlugViewCanResize", [&] {
    auto b = handles().view(viewHandle);
    return dynamic_cast<fw::ResizableEditor*>(b->view.get()) ? abi::kResultOk : abi::kResultFalse;
  });
}

int32_t BridgePlugViewConstrainSize(uintptr_t viewHandle, abi::ViewRect* rect) noexcept {
  return recoverPanicResult("BridgePlugViewConstrainSize", [&] {
    auto b = handles().view(viewHandle);
    int32_t w = 0, h = 0;
    if (!rect || !rectSize(*rect, w, h)) return editor_invalid_argument();
    auto* r = dynamic_cast<fw::ResizableEditor*>(b->view.get());
    if (!r) return abi::kResultFalse;
    // Only right and bottom are rewritten. For {10, 20, 410, 320} the view is asked about 400 by
    // 300; if it answers 500 by 300, right becomes 510 and bottom stays 320. On failure the host's
    // rectangle is untouched.
    const fw::EditorSize c = r->ConstrainSize({w, h});
    if (!fitsFrom(rect->left, rect->top, c)) return abi::kResultFalse;
    rect->right = rect->left + c.Width;
    rect->bottom = rect->top + c.Height;
    return abi::kResultOk;
  });
}

namespace {

// The view's input face while it is attached, else null.
fw::EditorInput* attachedInput(editorViewBridge& b) {
  // Input that arrives before attachment or during removal is answered as not handled and doesn't
  // reach the view.
  if (b.attachment != editorAttached) return nullptr;
  return dynamic_cast<fw::EditorInput*>(b.view.get());
}

}  // namespace

int32_t BridgePlugViewWheel(uintptr_t viewHandle, float distance) noexcept {
  return recoverPanicResult("BridgePlugViewWheel", [&] {
    auto b = handles().view(viewHandle);
    fw::EditorInput* in = attachedInput(*b);
    return in && in->OnWheel(distance) ? abi::kResultOk : abi::kResultFalse;
  });
}

int32_t BridgePlugViewKey(uintptr_t viewHandle, uint16_t key, int16_t code, int16_t modifiers, bool down) noexcept {
  return recoverPanicResult("BridgePlugViewKey", [&] {
    auto b = handles().view(viewHandle);
    fw::EditorInput* in = attachedInput(*b);
    return in && in->OnKey(fw::EditorKey{key, code, modifiers}, down) ? abi::kResultOk : abi::kResultFalse;
  });
}

int32_t BridgePlugViewFocus(uintptr_t viewHandle, bool focused) noexcept {
  return recoverPanicResult("BridgePlugViewFocus", [&] {
    auto b = handles().view(viewHandle);
    fw::EditorInput* in = attachedInput(*b);
    if (!in) return abi::kResultFalse;
    // OnFocus gives no verdict, so an attached view with an input face always reports success.
    in->OnFocus(focused);
    return abi::kResultOk;
  });
}

int32_t BridgePlugViewScale(uintptr_t viewHandle, float factor) noexcept {
  return recoverPanicResult("BridgePlugViewScale", [&] {
    auto b = handles().view(viewHandle);
    if (!std::isfinite(factor) || factor <= 0) return editor_invalid_argument();
    auto* s = dynamic_cast<fw::ScalableEditor*>(b->view.get());
    if (!s) return abi::kResultFalse;
    // SetScaleFactor returns an error when it fails, so true maps to kResultFalse.
    return s->SetScaleFactor(factor) ? abi::kResultFalse : abi::kResultOk;
  });
}

void BridgePlugViewTimerTick(uintptr_t tickHandle) noexcept {
  recoverPanicVoid("BridgePlugViewTimerTick", [&] {
    // The table's lock is already released when the tick runs, so the tick may start or stop
    // timers. If it stops its own timer, this reference keeps the function alive until it returns.
    auto tick = handles().tick(tickHandle);
    (*tick)();
  });
}

// Counts views and running timers together.
size_t editorHandleCount() { return handles().size(); }

}  // namespace korvan::plugin
