// The X11 side of the child window: one connection per window (libxcb, which
// neither logs nor exits on X errors and starts no threads), frame upload with
// PutImage, the event pump, key forwarding to the host, clipboard paste and
// the teardown. Private to this component.
//
// Passive mode draws through the window's background pixmap with confirmed
// requests, and one thread drains the connection's events until it closes.
// Popups share their owner's connection; closing the owner closes them.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "korvan/pkg/ui/native/internal/pixfmt/pixfmt.h"
#include "korvan/pkg/ui/native/window.h"
#include "korvan/pkg/ui/native/x11_keymap.h"

namespace korvan::ui::native {

inline constexpr uint32_t x11BaseEvents = 0x22A00C;   // buttons, button motion, exposure, structure, focus
inline constexpr uint32_t x11InputEvents = 0x73;      // keys, crossing, pointer motion
inline constexpr uint16_t x11SizeMask = 12;           // ConfigureWindow width and height
inline constexpr uint32_t x11PopupEvents = 0x804F;   // keys, buttons, pointer motion, exposure
inline constexpr size_t x11EchoLimit = 8;
inline constexpr uint32_t maxClipboardBytes = 65536;

// Glyphs of the standard X cursor font; CursorHidden has none.
extern const std::map<Cursor, uint16_t> x11CursorGlyphs;

// The X client's own error for a broken or refused connection (an xcb
// connection error code), or for identifiers used up (code 0).
base::Error x11ClientError(int code);

// Text of a STRING property: each Latin-1 byte becomes the code point of the
// same value, written as UTF-8.
std::string latin1String(const uint8_t* bytes, size_t n);

struct x11Atoms {
  xcb_atom_t embed = 0, embedInfo = 0, clipboard = 0, utf8 = 0, paste = 0;
  xcb_atom_t wmName = 39;
};

struct x11HeldKey {
  bool forwarded = false;
  bool down = false;
  uint32_t target = 0;
  uint32_t child = 0;
  uint32_t mask = 0;
};

struct x11KeyID {
  bool press = false;
  uint8_t code = 0;
  uint32_t time = 0;
  friend bool operator==(const x11KeyID&, const x11KeyID&) = default;
};

class x11Window;

// One X connection and the state kept per connection.
struct x11Display {
  xcb_connection_t* conn = nullptr;
  const xcb_screen_t* screen = nullptr;
  pixfmt::Visual visual;
  uint32_t visualID = 0;
  uint8_t depth = 0;
  uint32_t colormap = 0;
  int64_t maxRows = 0;  // the largest PutImage payload in bytes
  x11Keymap keymap;
  x11Atoms atoms;
  std::map<uint32_t, x11Window*> windows;
  std::map<Cursor, uint32_t> cursors;
  uint32_t font = 0;
  std::map<std::array<uint8_t, 3>, std::array<uint8_t, 3>> colors;
  std::array<x11HeldKey, 256> keys{};
  x11KeyID lastKey;
  std::deque<x11KeyID> echoes;

  // Passive mode: takes and discards every event and error until the
  // connection closes.
  std::thread drain;

  ~x11Display() { disconnect(); }
  // Closes the connection once (the drain thread is woken and joined
  // first); later calls do nothing.
  void disconnect();
  void startDrain();
  base::Error loadKeymap();
  void internAtoms();

  void handle(const xcb_generic_event_t* ev);
  void handleSystem(const xcb_generic_event_t* ev);
  void embedMessage(const xcb_client_message_event_t& ev);
  void button(x11Window& w, uint32_t number, int x, int y, uint16_t state, bool down);
  void crossing(x11Window& w, int x, int y, uint16_t state, EventKind kind);
  void key(x11Window& w, const xcb_key_press_event_t& ev, bool press);
  bool takeEcho(const x11KeyID& id);
  void addEcho(const x11KeyID& id);
  void resetKeys();
  x11Window* find(uint32_t id) const;
};

class x11Window final : public Backend {
 public:
  x11Window(std::shared_ptr<x11Display> d, Window& w, uint32_t id, InputMask input, bool passive, bool popup)
      : d_(std::move(d)), w(&w), id(id), input(input), passive(passive), popup(popup) {}
  ~x11Window() override;

  bool alive() override;
  double backingScale() override { return 1; }
  bool capture() override;
  void close() override;
  base::Error present(const RGBA& image, Rect rect) override;
  int pump(int limit) override;
  void releaseCapture() override;
  base::Error resize(native::Size size) override;
  native::Size size() override { return {width, height}; }

  // Sends rows [first, end) of the frame, as many rows per request as fit;
  // in passive mode confirmed, answering the first error.
  base::Error put(uint32_t drawable, int first, int end);
  // Passive presentation: the frame becomes the window's background.
  base::Error presentBackground();
  // BadWindow and BadDrawable mark the window dead and answer
  // ErrParentGone; other errors pass unchanged. Takes `err`.
  base::Error childError(xcb_generic_error_t* err);
  base::Error confirm(xcb_void_cookie_t cookie);
  // ChangeProperty on the window: unchecked, or confirmed in passive mode.
  base::Error setProperty(uint32_t property, uint32_t type, uint8_t format, uint32_t count, const void* data);
  base::Error createGC();
  // Finishes the pending paste that the notify answers.
  void receiveClipboard(const xcb_selection_notify_event_t& ev);
  void discardPaste();
  struct keyTargetResult {
    uint32_t target = 0, child = 0, mask = 0;
  };
  keyTargetResult keyTarget();
  void forwardKey(const xcb_key_press_event_t& ev, bool press, const x11HeldKey& held);

  x11Display& display() { return *d_; }

  std::shared_ptr<x11Display> d_;
  Window* w;
  uint32_t id;
  uint32_t gc = 0;
  int32_t width = 0, height = 0;
  InputMask input;
  bool dead = false;
  bool passive = false;
  bool popup = false;
  std::vector<std::weak_ptr<Window>> popups;
  std::vector<uint8_t> frame;
  bool frameOK = false;
  uint32_t embedder = 0;
  // A pending paste: the window the selection is converted into and the
  // target asked for; 0 when none.
  uint32_t pasteRequestor = 0;
  uint32_t pasteTarget = 0;
  // Observes each PutImage batch (first row, row count); for tests.
  std::function<void(int, int)> putObserver;
};

base::Error openX11(Window& w, const Platform& platform, uintptr_t parent, const Options& opts);

// Opens a popup of `owner` (an open X11 window) as a child of `parent` on the
// owner's connection. It reports keys, buttons, motion and exposure, pumps
// nothing itself (the owner's pump serves it), never forwards keys, and
// closes with its owner.
base::Result<std::shared_ptr<Window>> openX11Popup(Window& owner, uint32_t parent, const Options& opts);

}  // namespace korvan::ui::native
