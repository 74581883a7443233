/*
 * Runs one piece of editor content in a native child window under a parent window that the host
 * supplies. Host calls enter through a handle that forwards them to a shared state object; that
 * object opens the window, registers the host timer, and hands events, ticks and paints to the
 * content together with a Kit. Attaching and removing raise a generation counter, and code that
 * has just called the host or the content compares it to learn whether its attachment still
 * stands. Invalidation only sets a flag, which a later flush turns into one paint. The size in
 * effect and the size wanted are kept apart, because a scale change takes hold only when the host
 * resizes the view.
 */
#include "korvan/pkg/ui/editorkit/kit.h"

#include <algorithm>
#include <cmath>

namespace korvan::ui::editorkit {

using framework::plugin::EditorInput;
using framework::plugin::ResizableEditor;
using framework::plugin::ScalableEditor;

// The state behind one editor view. Shared so that a call in flight keeps it
// alive when the host destroys the view from inside that call; the host timer
// and the window handler hold it weakly.
class view : public std::enable_shared_from_this<view> {
 public:
  // weak_from_this does not work until the owning shared_ptr exists, so the callbacks that need it
  // are made later, in Attach and startTimer.
  view(EditorContext ctx, std::shared_ptr<Content> content, Options opts)
      : ctx_(std::move(ctx)), content_(std::move(content)), opts_(std::move(opts)), kit_(this) {
    if (opts_.Tick.count() <= 0) opts_.Tick = defaultTick;
    if (opts_.MinScale <= 0) opts_.MinScale = 0.5;
    if (opts_.MaxScale <= 0) opts_.MaxScale = defaultMaxScale;
    // The content is used here without a check, so it must not be null.
    size_ = target_ = content_->LogicalSize();
  }

  bool SupportsPlatform(const EditorPlatform& p) const {
    // The Platforms option can only narrow what the native window serves; listing another type
    // does not add it.
    if (!native::Supports(p)) return false;
    return opts_.Platforms.empty() || std::find(opts_.Platforms.begin(), opts_.Platforms.end(), p) != opts_.Platforms.end();
  }

  // Reports the wanted size, so a scale set before attaching already counts: 307x322 at factor 2
  // gives 614x644.
  EditorSize InitialSize() const { return target_; }

  base::Error Attach(const EditorPlatform& p, uintptr_t parent) {
    if (!SupportsPlatform(p) || parent == 0 || win_) return base::Error::New("editorkit: invalid attachment");
    // A new number for this attachment, so that even a removal followed by another attach inside
    // one of the calls below is noticed.
    const uint64_t g = ++gen_;
    native::Options no;
    no.Size = {size_.Width, size_.Height};
    no.Title = opts_.Title;
    no.Input = opts_.Input;
    no.Handler = [weak = weak_from_this()](native::Window& w, const native::Event& e) {
      auto v = weak.lock();
      return v ? v->handle(&w, e) : false;
    };
    no.X11Passive = false;
    auto opened = native::Open(p, parent, std::move(no));
    if (!opened) return opened.error();
    win_ = std::move(opened.value());
    if (base::Error e = startTimer(p, g)) return e;
    // A scale set while detached leaves the target ahead of the size the window opened with. If
    // the host refuses it, the target falls back, unless the call itself removed the view or chose
    // another target.
    if (target_ != size_) {
      const EditorSize asked = target_;
      if (ctx_.RequestResize(asked) && gen_ == g && target_ == asked) target_ = size_;
    }
    if (gen_ != g) return base::Error::New("editorkit: view removed during attachment");
    // An unchanged generation also means win_ is set, because Remove, which clears it, raises the
    // counter.
    if (win_->Closed() || !win_->Alive()) {
      Remove();
      return base::Error::New("editorkit: parent destroyed during attachment");
    }
    if (auto* a = dynamic_cast<Attacher*>(content_.get())) {
      a->Attached(kit_);
      if (gen_ != g) return base::Error::New("editorkit: view removed during attachment");
    }
    // The first frame needs no request from the content. This is the last step, so a Paint that
    // removes the view still leaves Attach reporting success.
    dirty_ = true;
    flush();
    return {};
  }

  // Clears the members and raises the generation before calling out, so a nested Remove returns at
  // once and callbacks already see a null window. The timer stops first, then the window closes,
  // then open edits end, and Detached comes last.
  void Remove() {
    if (!win_) return;
    std::shared_ptr<native::Window> w = std::move(win_);
    EditorContext::StopFunc stop = std::move(stop_);
    ++gen_;
    win_.reset();
    stop_ = nullptr;
    frame_ = Frame{};
    image_.reset();
    if (stop) stop();
    if (!w->Closed()) w->Close();
    endTracked();
    if (auto* a = dynamic_cast<Attacher*>(content_.get())) a->Detached(kit_);
  }

  base::Error Resize(EditorSize s) {
    if (s.Width < 1 || s.Height < 1) return base::Error::New("editorkit: invalid size");
    // A fixed-size editor accepts only its target. SetScaleFactor moves the target before asking
    // the host, so the host's answering Resize matches.
    if (!opts_.Constrain && s != target_) return base::Error::New("editorkit: the editor has a fixed size");
    if (win_) {
      // The window goes first: if it fails, the recorded size stays as it was.
      if (base::Error e = win_->Resize({s.Width, s.Height})) return e;
    }
    size_ = s;
    if (opts_.Constrain) target_ = s;
    dirty_ = true;
    flush();
    return {};
  }

  base::Error SetScaleFactor(float factor) {
    const double f = factor;
    if (!opts_.Scalable) {
      if (f == 1) return {};
      return base::Error::New("editorkit: content scaling not supported");
    }
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too.
    if (!(opts_.MinScale <= f && f <= opts_.MaxScale)) return base::Error::New("editorkit: scale out of range");
    const EditorSize l = content_->LogicalSize();
    const uint64_t g = gen_;
    const EditorSize oldTarget = target_;
    const double oldScale = scale_;
    // Set before the host is asked, since the host may call Resize from inside RequestResize.
    // Halves round away from zero: 307 * 1.5 = 460.5 becomes 461.
    target_ = {int32_t(std::round(l.Width * f)), int32_t(std::round(l.Height * f))};
    scale_ = f;
    if (win_ && target_ != size_) {
      const EditorSize asked = target_;
      if (base::Error e = ctx_.RequestResize(asked)) {
        // Roll back only if the state is still the one set above; a nested scale change or removal
        // during the call keeps its own result.
        if (gen_ == g && target_ == asked && scale_ == f) {
          target_ = oldTarget;
          scale_ = oldScale;
        }
        return e;
      }
    }
    return {};
  }

  // Needs opts_.Constrain to be set, which holds because New builds the handle that calls this
  // only in that case. The floor of 1 matches what Resize accepts.
  EditorSize ConstrainSize(EditorSize s) {
    EditorSize c = opts_.Constrain(s);
    return {std::max<int32_t>(1, c.Width), std::max<int32_t>(1, c.Height)};
  }

  void OnFocus(bool focused) {
    if (!win_) return;
    native::Event e;
    // Goes through handle, so focus loss told by the host ends tracked gestures just as a window
    // event does.
    e.Kind = focused ? native::EventFocusIn : native::EventFocusOut;
    (void)handle(win_.get(), e);
  }

  bool OnKey(EditorKey key, bool down) {
    auto* keys = dynamic_cast<HostKeys*>(content_.get());
    if (!keys || !win_) return false;
    const uint64_t g = gen_;
    const bool used = keys->HostKey(kit_, key, down);
    if (gen_ == g) flush();
    return used;
  }

  // The host gives no position, so the last pointer position is used. It is in window units, and
  // handle scales it like that of a real event.
  bool OnWheel(float distance) {
    if (!win_) return false;
    native::Event e;
    e.Kind = native::EventWheel;
    e.X = double(pointer_.X);
    e.Y = double(pointer_.Y);
    e.WheelY = distance;
    return handle(win_.get(), e);
  }

  bool handle(native::Window* w, native::Event e) {
    // Drops events from a window that is not the current one, including any that arrive while Open
    // is still running and win_ is unset.
    if (!w || w != win_.get()) return false;
    switch (e.Kind) {
      case native::EventPointerDown:
      case native::EventPointerUp:
      case native::EventPointerMove:
      case native::EventPointerEnter:
      case native::EventPointerLeave:
      case native::EventWheel:
        // Stored before the scaling below, because OnWheel feeds it through this method again.
        pointer_ = {truncate(e.X), truncate(e.Y)};
        break;
      default:
        break;
    }
    const EditorSize l = content_->LogicalSize();
    if (size_.Width > 0 && size_.Height > 0) {
      e.X = double(l.Width) * e.X / double(size_.Width);
      e.Y = double(l.Height) * e.Y / double(size_.Height);
    }
    const uint64_t g = gen_;
    switch (e.Kind) {
      case native::EventFocusOut:
      case native::EventCaptureLost:
        // Edits end before the content sees the event, and EndEdit may itself remove the view.
        endTracked();
        if (gen_ != g) return false;
        break;
      case native::EventDestroyed:
        (void)content_->Event(kit_, e);
        // The content still has its window while it handles the event, and may have removed the
        // view itself.
        if (gen_ == g) Remove();
        return true;
      case native::EventBackingChanged:
        dirty_ = true;
        break;
      default:
        break;
    }
    const bool used = content_->Event(kit_, e);
    // The events a tick pumps share the tick's one paint: a drag delivers
    // several motions per tick, and a paint after each would hold the host's
    // UI thread for as many frames as nobody sees.
    if (gen_ == g && !pumping_) flush();
    return used;
  }

  void tick() {
    if (!win_) return;
    const uint64_t g = gen_;
    // Pump holds the window for its own duration, whatever a handler does.
    std::shared_ptr<native::Window> w = win_;
    {
      pumping_ = true;
      // Resets the flag on each way out of the block, an exception included; left set, it would
      // stop later events from painting on their own.
      struct endPump {
        bool& pumping;
        ~endPump() { pumping = false; }
      } end{pumping_};
      w->Pump(pumpBatch);
    }
    if (gen_ != g) return;
    if (auto* t = dynamic_cast<Ticker*>(content_.get())) {
      t->Tick(kit_);
      if (gen_ != g) return;
    }
    flush();
  }

  void flush() {
    if (!dirty_ || !win_) return;
    // Cleared before Paint, so an Invalidate made while painting stays pending for the next flush.
    dirty_ = false;
    native::Point px;
    if (opts_.BackingResolution) {
      px = win_->BackingSize();
    } else {
      const native::Size s = win_->Size();
      px = {s.Width, s.Height};
    }
    if (px.X < 1 || px.Y < 1) return;
    if (!image_ || image_->Width() != px.X || image_->Height() != px.Y)
      image_ = std::make_shared<native::RGBA>(native::Rect{0, 0, px.X, px.Y});
    const EditorSize l = content_->LogicalSize();
    // Borrowed from image_: a copy of the frame that the content keeps goes stale once the size
    // changes or the view is removed.
    frame_.RGBA = image_.get();
    frame_.Logical = l;
    frame_.ScaleX = double(px.X) / double(l.Width);
    frame_.ScaleY = double(px.Y) / double(l.Height);
    const uint64_t g = gen_;
    // The image outlives a Paint that removes the view (which drops it).
    std::shared_ptr<native::RGBA> image = image_;
    content_->Paint(frame_);
    if (gen_ == g && win_ && !win_->Closed()) win_->Present(*image);
  }

  void endTracked() {
    // A copy: EndEdit may reach the host, which may call back.
    const std::vector<ParamDrag*> list = tracked_;
    for (ParamDrag* d : list) {
      // An earlier EndEdit may have led to this gesture being untracked and destroyed, so the list
      // is searched before the pointer is followed.
      if (std::find(tracked_.begin(), tracked_.end(), d) == tracked_.end() || !d->active_) continue;
      d->active_ = false;
      if (d->Params) (void)d->Params->EndEdit(d->id_);
      kit_.ReleaseCapture();
    }
  }

  base::Error startTimer(const EditorPlatform& p, uint64_t g) {
    auto started = ctx_.StartTimer(opts_.Tick, [weak = weak_from_this()] {
      if (auto v = weak.lock()) v->tick();
    });
    if (gen_ != g) {
      // Remove ran before stop_ was set and could not stop this timer, so it is stopped here.
      if (started.ok() && started.value()) started.value()();
      return base::Error::New("editorkit: view removed during timer registration");
    }
    // Only X11 embedding treats a refused timer as fatal; other platforms stay attached without
    // one.
    if (!started.ok() && p == native::kX11EmbedWindowID) {
      Remove();
      return started.error();
    }
    if (started.ok()) stop_ = std::move(started.value());
    return {};
  }

  static int64_t truncate(double v) {
    // Converting NaN or a value beyond int64_t is undefined. The limit lies just under 2^63, about
    // 9.223e18, and the negated test catches NaN as well.
    if (!(std::fabs(v) < 9.2e18)) return 0;
    return int64_t(v);
  }

  EditorContext ctx_;
  std::shared_ptr<Content> content_;
  Options opts_;
  Kit kit_;
  std::shared_ptr<native::Window> win_;
  EditorContext::StopFunc stop_;
  uint64_t gen_ = 0;
  bool dirty_ = false;
  bool pumping_ = false;  // inside tick's Pump: handled events leave the paint to the tick
  double scale_ = 1;
  EditorSize size_;
  EditorSize target_;
  Frame frame_;
  std::shared_ptr<native::RGBA> image_;
  // Not owned; entries stay after their gesture ends, ready for the next one.
  std::vector<ParamDrag*> tracked_;
  struct {
    int64_t X = 0, Y = 0;
  } pointer_;
};

// --- Kit ---

native::Window* Kit::Window() { return v_->win_.get(); }
editorkit::Params* Kit::Parameters() { return v_->ctx_.Parameters.get(); }
void Kit::Invalidate() { v_->dirty_ = true; }

bool Kit::Capture() {
  native::Window* w = Window();
  return w && !w->Closed() && w->Capture();
}

void Kit::ReleaseCapture() {
  native::Window* w = Window();
  if (w && !w->Closed()) w->ReleaseCapture();
}

double Kit::Scale() { return v_->scale_; }

base::Error Kit::Nudge(uint32_t id, double delta) {
  ParamDrag d(Parameters());
  if (base::Error e = d.Begin(id, 0, 0)) return e;
  // Set clamps, so a value of 0.9 moved by 0.3 ends at 1.
  d.Set(d.Value() + delta);
  d.End();
  return {};
}

void Kit::Track(ParamDrag* drag) {
  if (drag && std::find(v_->tracked_.begin(), v_->tracked_.end(), drag) == v_->tracked_.end())
    v_->tracked_.push_back(drag);
}

void Kit::Untrack(ParamDrag* drag) { std::erase(v_->tracked_, drag); }

// --- ParamDrag ---

base::Error ParamDrag::Begin(uint32_t id, double x, double y) {
  // Comes before the lookup, so the old edit is closed even when the new id turns out to be
  // unknown.
  if (active_) {
    active_ = false;
    if (Params) (void)Params->EndEdit(id_);
  }
  std::optional<double> value = Params ? Params->Normalized(id) : std::nullopt;
  if (!value) return base::Error::New("editorkit: unknown parameter");
  id_ = id;
  active_ = true;
  value_ = *value;
  // The vertical position is negated so that moving up the screen counts as an increase.
  last_ = Horizontal ? x : -y;
  if (base::Error e = Params->BeginEdit(id)) {
    active_ = false;
    return e;
  }
  return {};
}

void ParamDrag::Set(double n) {
  if (!active_ || std::isnan(n)) return;
  value_ = n > 0 ? std::min(n, 1.0) : 0.0;  // -0 becomes +0
  if (Params) (void)Params->PerformEdit(id_, value_);
}

void ParamDrag::End() {
  if (!active_) return;
  // Cleared before the host call, so an End made from inside it does not close the edit twice.
  active_ = false;
  if (Params) (void)Params->EndEdit(id_);
}

// --- the bridge's face ---

namespace {

// What the bridge holds. Each call holds the state for its duration, so a
// host that destroys the view from inside a call does not pull it away.
class viewHandle : public EditorView, public EditorInput, public ScalableEditor {
 public:
  explicit viewHandle(std::shared_ptr<view> v) : v_(std::move(v)) {}
  ~viewHandle() override {
    // A view dropped while attached must not keep its window or timer.
    auto v = v_;
    v->Remove();
  }
  base::Error Attach(const EditorPlatform& p, uintptr_t parent) override {
    auto v = v_;
    return v->Attach(p, parent);
  }
  EditorSize InitialSize() override { return v_->InitialSize(); }
  void Remove() override {
    auto v = v_;
    v->Remove();
  }
  base::Error Resize(EditorSize s) override {
    auto v = v_;
    return v->Resize(s);
  }
  bool SupportsPlatform(const EditorPlatform& p) override { return v_->SupportsPlatform(p); }
  void OnFocus(bool focused) override {
    auto v = v_;
    v->OnFocus(focused);
  }
  bool OnKey(EditorKey key, bool down) override {
    auto v = v_;
    return v->OnKey(key, down);
  }
  bool OnWheel(float distance) override {
    auto v = v_;
    return v->OnWheel(distance);
  }
  base::Error SetScaleFactor(float factor) override {
    auto v = v_;
    return v->SetScaleFactor(factor);
  }

 protected:
  std::shared_ptr<view> v_;
};

// A type of its own, so that a cast to ResizableEditor succeeds only for views that have a
// Constrain function.
class resizableHandle final : public viewHandle, public ResizableEditor {
 public:
  using viewHandle::viewHandle;
  EditorSize ConstrainSize(EditorSize s) override {
    auto v = v_;
    return v->ConstrainSize(s);
  }
};

}  // namespace

std::unique_ptr<EditorView> New(EditorContext ctx, std::shared_ptr<Content> content, Options opts) {
  // Read before opts is moved from on the next line.
  const bool resizable = bool(opts.Constrain);
  auto v = std::make_shared<view>(std::move(ctx), std::move(content), std::move(opts));
  if (resizable) return std::make_unique<resizableHandle>(std::move(v));
  return std::make_unique<viewHandle>(std::move(v));
}

}  // namespace korvan::ui::editorkit
