// The editor side of the plug-in contract: what an editor view receives from
// the host bridge and what the bridge calls on the view.
//
// Threads: everything here runs on the host's UI thread. The host may call
// back into the view (Resize, Remove) from inside RequestResize or StartTimer.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "internal/base/error.h"

namespace korvan::framework::plugin {

// Answered by an editor context that lacks a host service (the binding's -1).
const base::Error& ErrNotImplemented();  // "not implemented"

// The host's platform type text, for example "X11EmbedWindowID".
using EditorPlatform = std::string;

struct EditorSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

// The host's VST3 key-event arguments, unchanged.
struct EditorKey {
  uint16_t Character = 0;  // UTF-16 code unit, 0 when none
  int16_t Code = 0;        // virtual key code
  int16_t Modifiers = 0;   // modifier bits
};

// The editor's handle on its component's parameters, implemented by the bridge.
class EditorParameters {
 public:
  virtual ~EditorParameters() = default;
  // The parameter's normalised value, or none for an unknown identifier.
  virtual std::optional<double> Normalized(uint32_t id) = 0;
  virtual base::Error BeginEdit(uint32_t id) = 0;
  virtual base::Error PerformEdit(uint32_t id, double normalized) = 0;
  virtual base::Error EndEdit(uint32_t id) = 0;
};

// Host services for one editor view, built by the bridge.
class EditorContext {
 public:
  using StopFunc = std::function<void()>;
  using ResizeFunc = std::function<base::Error(EditorSize)>;
  using StartTimerFunc = std::function<base::Result<StopFunc>(std::chrono::nanoseconds, std::function<void()>)>;
  using MarkDirtyFunc = std::function<base::Error()>;

  EditorContext() = default;
  EditorContext(std::shared_ptr<EditorParameters> parameters, ResizeFunc resize, StartTimerFunc startTimer,
                MarkDirtyFunc markDirty)
      : Parameters(std::move(parameters)),
        resize_(std::move(resize)),
        startTimer_(std::move(startTimer)),
        markDirty_(std::move(markDirty)) {}

  std::shared_ptr<EditorParameters> Parameters;

  base::Error MarkDirty() const { return markDirty_ ? markDirty_() : ErrNotImplemented(); }
  // Asks the host to resize the view.
  base::Error RequestResize(EditorSize size) const { return resize_ ? resize_(size) : ErrNotImplemented(); }
  // Starts a periodic tick through the host's run loop; answers the function
  // that stops it (calling it twice is harmless).
  base::Result<StopFunc> StartTimer(std::chrono::nanoseconds period, std::function<void()> tick) const {
    if (!startTimer_) return ErrNotImplemented();
    return startTimer_(period, std::move(tick));
  }

 private:
  ResizeFunc resize_;
  StartTimerFunc startTimer_;
  MarkDirtyFunc markDirty_;
};

// An editor view; the bridge owns it for the life of the host's plug view.
class EditorView {
 public:
  virtual ~EditorView() = default;
  // Opens the view inside the host's parent window.
  virtual base::Error Attach(const EditorPlatform& platform, uintptr_t parent) = 0;
  // Asked once, at creation; a side below 1 makes the bridge refuse the view.
  virtual EditorSize InitialSize() = 0;
  virtual void Remove() = 0;
  virtual base::Error Resize(EditorSize size) = 0;
  virtual bool SupportsPlatform(const EditorPlatform& platform) = 0;
};

// Optional: the host's focus, key and wheel calls.
class EditorInput {
 public:
  virtual ~EditorInput() = default;
  virtual void OnFocus(bool focused) = 0;
  virtual bool OnKey(EditorKey key, bool down) = 0;
  virtual bool OnWheel(float distance) = 0;
};

// Optional: a freely resizable view.
class ResizableEditor {
 public:
  virtual ~ResizableEditor() = default;
  virtual EditorSize ConstrainSize(EditorSize size) = 0;
};

// Optional: content scaling.
class ScalableEditor {
 public:
  virtual ~ScalableEditor() = default;
  virtual base::Error SetScaleFactor(float factor) = 0;
};

}  // namespace korvan::framework::plugin
