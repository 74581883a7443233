// The editor kit: turns one piece of editor content of fixed logical size
// into the editor view that the host bridge drives. The kit owns everything
// between that canvas and the host: the native child window, the host timer,
// size and scale negotiation, the paint target, repaint scheduling, pointer
// scaling, and protection against the view being removed while one of its own
// host calls or content callbacks is under way.
//
// Threads: every call, in both directions, runs on the host's UI thread
// (host view calls, timer ticks, and window events pumped inside a tick).
// Nothing here takes a lock.
//
// Re-entrancy: a content callback (Attached, Event, Tick, Paint) and every
// Params call may end up removing the view (the host may call Remove from
// inside its resize or timer registration, or destroy the view from inside an
// edit call). The kit stops what it was doing when that happens; a content
// should likewise check `Kit::Window()` after any Params call before touching
// the window again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "internal/base/error.h"
#include "korvan/pkg/framework/plugin/editor.h"
#include "korvan/pkg/ui/native/window.h"

namespace korvan::ui::editorkit {

using framework::plugin::EditorContext;
using framework::plugin::EditorKey;
using framework::plugin::EditorPlatform;
using framework::plugin::EditorSize;
using framework::plugin::EditorView;

// The component's parameters as the editor sees them: normalised values and
// the host's begin, perform and end edit calls. The bridge implements it.
using Params = framework::plugin::EditorParameters;

inline constexpr std::chrono::nanoseconds defaultTick = std::chrono::milliseconds(16);
inline constexpr double defaultMaxScale = 8;
inline constexpr int pumpBatch = 256;

class Kit;

// What the content paints into. The image persists between paints (it is not
// cleared): the content paints every pixel it needs.
struct Frame {
  native::RGBA* RGBA = nullptr;  // bounds start at (0, 0); the paint size
  EditorSize Logical;            // the content's logical size
  double ScaleX = 0;             // frame pixels per logical unit
  double ScaleY = 0;
};

// The editor content. The kit shares it with its creator and never frees it
// while the view lives.
class Content {
 public:
  virtual ~Content() = default;
  // One input event, positions in logical units; answers whether it was used
  // (an unused key goes on to the host).
  virtual bool Event(Kit& kit, const native::Event& e) = 0;
  // Fixed for the content's life.
  virtual EditorSize LogicalSize() = 0;
  // Paints the whole frame. Called at most once per event, tick or host call,
  // only after something called Kit::Invalidate (or the size changed).
  virtual void Paint(Frame& frame) = 0;
};

// Optional: told when the view gets and loses its window.
class Attacher {
 public:
  virtual ~Attacher() = default;
  // The window exists and the timer runs.
  virtual void Attached(Kit& kit) = 0;
  // The window is closed (also after a failed attachment that never reached
  // Attached).
  virtual void Detached(Kit& kit) = 0;
};

// Optional: called once per host timer tick, after the window's events.
class Ticker {
 public:
  virtual ~Ticker() = default;
  virtual void Tick(Kit& kit) = 0;
};

// Optional: keys that the host hands to the view.
class HostKeys {
 public:
  virtual ~HostKeys() = default;
  virtual bool HostKey(Kit& kit, EditorKey key, bool down) = 0;
};

struct Options {
  std::vector<EditorPlatform> Platforms;  // empty: every type the window serves
  std::string Title;
  native::InputMask Input = 0;
  std::chrono::nanoseconds Tick{0};       // <= 0: defaultTick
  bool Scalable = false;
  double MinScale = 0;                    // <= 0: 0.5
  double MaxScale = 0;                    // <= 0: defaultMaxScale
  // Present: the view is freely resizable and this constrains host sizes.
  std::function<EditorSize(EditorSize)> Constrain;
  bool BackingResolution = false;         // paint at the backing resolution
};

class ParamDrag;
class view;

// The content's handle on its view, passed with every callback. It lives as
// long as the view; the content may keep a pointer to it.
class Kit {
 public:
  // The current window; null while detached.
  native::Window* Window();
  // The component's parameters (may be null when the host gave none).
  editorkit::Params* Parameters();
  // A repaint at the end of the current event, tick or host call.
  void Invalidate();
  // Grabs the pointer; false without an open window.
  bool Capture();
  void ReleaseCapture();
  // The view's scale factor (1 until the host sets one).
  double Scale();
  // One complete edit that moves a parameter by `delta` (normalised).
  base::Error Nudge(uint32_t id, double delta);
  // A gesture that the view ends (and whose capture it releases) on focus
  // loss, capture loss and removal. Untrack it before destroying it.
  void Track(ParamDrag* drag);
  void Untrack(ParamDrag* drag);

 private:
  friend class view;
  explicit Kit(view* v) : v_(v) {}
  view* v_;
};

// One parameter-edit gesture: Begin opens an edit on the host, Set performs
// values, End closes it.
class ParamDrag {
 public:
  ParamDrag() = default;
  explicit ParamDrag(editorkit::Params* params) : Params(params) {}

  editorkit::Params* Params = nullptr;  // not owned; lives as long as the view
  double Range = 0;                     // pointer units for the full range (free for the content)
  double Fine = 0;                      // fine-drag factor (free for the content)
  bool Horizontal = false;

  // Ends a running edit first; "editorkit: unknown parameter" for an id the
  // parameters do not hold; a failed BeginEdit leaves the gesture inactive.
  base::Error Begin(uint32_t id, double x, double y);
  // Clamped to [0, 1]; nothing for NaN or when inactive.
  void Set(double normalized);
  void End();
  bool Active() const { return active_; }
  uint32_t ID() const { return id_; }
  double Value() const { return value_; }
  double Last() const { return last_; }

 private:
  friend class view;
  uint32_t id_ = 0;
  bool active_ = false;
  double value_ = 0;
  double last_ = 0;
};

// The view the bridge drives; also implements EditorInput and ScalableEditor,
// and ResizableEditor when `Constrain` is set.
std::unique_ptr<EditorView> New(EditorContext ctx, std::shared_ptr<Content> content, Options opts);

}  // namespace korvan::ui::editorkit
