// The editor's native child window inside the host's window, and the record
// in which every input event reaches the editor.
//
// Threads: every operation runs on the host's UI thread. Each window has its
// own X connection, so editor instances share no X state.
//
// Lifetime: `Open` answers a shared window. A handler may close the window
// from inside `Pump`; the window object itself stays valid for as long as
// anyone holds it (Pump holds it for its own duration), only the X side is
// torn down by `Close`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "internal/base/error.h"
#include "korvan/pkg/ui/native/image.h"

namespace korvan::ui::native {

// The host's window system type; only "X11EmbedWindowID" is served.
using Platform = std::string;
inline constexpr const char* kX11EmbedWindowID = "X11EmbedWindowID";
bool Supports(const Platform& p);

extern const base::Error ErrUnsupported;  // "native: unsupported"
extern const base::Error ErrParentGone;   // "native: parent window is gone"
extern const base::Error ErrClosed;       // "native: window closed"

struct Size {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

enum EventKind : uint8_t {
  EventNone = 0,
  EventExpose = 1,
  EventPointerDown = 2,
  EventPointerUp = 3,
  EventPointerMove = 4,
  EventPointerEnter = 5,
  EventPointerLeave = 6,
  EventWheel = 7,
  EventKeyDown = 8,
  EventKeyUp = 9,
  EventFocusIn = 10,
  EventFocusOut = 11,
  EventCaptureLost = 12,
  EventDestroyed = 13,
  EventClipboard = 14,
  EventBackingChanged = 15,
  EventKeyEquivalent = 16,
};

enum Button : uint8_t { ButtonNone = 0, ButtonLeft = 1, ButtonMiddle = 2, ButtonRight = 3, ButtonX1 = 4, ButtonX2 = 5 };

// One bit per held button at the bit position of its `Button` value.
using ButtonMask = uint8_t;
inline constexpr ButtonMask ButtonMaskLeft = 1 << ButtonLeft;
inline constexpr ButtonMask ButtonMaskMiddle = 1 << ButtonMiddle;
inline constexpr ButtonMask ButtonMaskRight = 1 << ButtonRight;

using Modifiers = uint8_t;
inline constexpr Modifiers ModShift = 1;
inline constexpr Modifiers ModControl = 2;
inline constexpr Modifiers ModAlt = 4;
inline constexpr Modifiers ModMeta = 8;
inline constexpr Modifiers ModCapsLock = 16;

enum Key : uint8_t {
  KeyNone = 0,
  KeyLeft,
  KeyRight,
  KeyUp,
  KeyDown,
  KeyHome,
  KeyEnd,
  KeyPageUp,
  KeyPageDown,
  KeyTab,
  KeyBackTab,
  KeyEnter,
  KeyEscape,
  KeyBackspace,
  KeyDelete,
  KeyInsert,
  KeySpace,
  KeyF1,  // KeyF1 + n is F(n + 1), up to KeyF12 = 28
  KeyF12 = KeyF1 + 11,
};

// Optional input classes. On X11 any non-zero mask selects key, crossing and
// motion events and lets focus-in be reported.
using InputMask = uint8_t;
inline constexpr InputMask InputHover = 1;
inline constexpr InputMask InputKeyboard = 2;
inline constexpr InputMask InputKeyEquivalents = 4;

enum Cursor : uint8_t {
  CursorArrow = 0,
  CursorHand,
  CursorIBeam,
  CursorResizeH,
  CursorResizeV,
  CursorCrosshair,
  CursorHidden,
};

// One input event. Positions are window pixels from the window's top-left
// corner (the editor kit rescales them to logical units). Fields a kind does
// not fill are zero.
struct Event {
  EventKind Kind = EventNone;
  double X = 0;
  double Y = 0;
  native::Button Button = ButtonNone;
  ButtonMask Buttons = 0;
  Modifiers Mods = 0;
  int Clicks = 0;
  double WheelX = 0;
  double WheelY = 0;
  bool Precise = false;
  native::Key Key = KeyNone;
  uint32_t Rune = 0;
  bool Repeat = false;
  uint32_t RawButton = 0;
  uint32_t RawKey = 0;    // the keysym
  uint32_t RawState = 0;  // the X modifier and button state
  std::string Text;       // clipboard contents
  bool Ok = false;        // Text is valid

  uint32_t X11Keycode() const { return keycode_; }

 private:
  friend struct eventAccess;
  uint32_t keycode_ = 0;
};

class Window;

// Answers whether the event was used; for key events an unused key goes on
// to the host.
using Handler = std::function<bool(Window&, const Event&)>;

struct Options {
  native::Size Size;
  std::string Title;  // UTF-8
  InputMask Input = 0;
  native::Handler Handler;
  // Passive mode: every frame is confirmed and becomes the window's
  // background; the window takes no input (Pump answers 0, Capture false)
  // and a thread discards its connection's events.
  bool X11Passive = false;
};

// The platform side of a window.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool alive() = 0;
  virtual double backingScale() = 0;
  virtual bool capture() = 0;
  virtual void close() = 0;
  virtual base::Error present(const RGBA& image, Rect rect) = 0;
  virtual int pump(int limit) = 0;
  virtual void releaseCapture() = 0;
  virtual base::Error resize(native::Size size) = 0;
  virtual native::Size size() = 0;
};

class Window : public std::enable_shared_from_this<Window> {
 public:
  explicit Window(native::Handler handler) : handler_(std::move(handler)) {}
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  base::Error Resize(native::Size size);
  native::Size Size();
  double BackingScale();
  Point BackingSize();
  // Handles at most `limit` queued events; answers how many were taken.
  int Pump(int limit);
  void Present(const RGBA& image);
  base::Error PresentRect(const RGBA& image, Rect rect);
  // Grabs the pointer for a drag; false when another client holds it.
  bool Capture();
  void ReleaseCapture();
  // False once the window or its parent is gone.
  bool Alive();
  // Destroys the X window and closes the connection; later calls do nothing.
  void Close();
  bool Closed() const { return closed_; }
  Window* Owner() const { return owner_; }

  // Hands an event to the handler (backends call this).
  bool dispatch(const Event& e);
  void setBackend(std::unique_ptr<Backend> b) { backend_ = std::move(b); }
  void setOwner(Window* owner) { owner_ = owner; }
  Backend* backend() const { return backend_.get(); }

 private:
  std::unique_ptr<Backend> backend_;
  native::Handler handler_;
  Window* owner_ = nullptr;
  bool closed_ = false;
};

// Opens a child of `parent` on a connection of its own.
base::Result<std::shared_ptr<Window>> Open(const Platform& platform, uintptr_t parent, Options opts);

}  // namespace korvan::ui::native
