// The X11 side of the child window: one connection per window (libxcb, which
// neither logs nor exits on X errors and starts no threads), frame upload with
// PutImage, the event pump, key forwarding to the host and the teardown.
// Private to this component.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "korvan/pkg/ui/native/internal/pixfmt/pixfmt.h"
#include "korvan/pkg/ui/native/window.h"
#include "korvan/pkg/ui/native/x11_keymap.h"

namespace korvan::ui::native {

inline constexpr uint32_t x11BaseEvents = 0x22A00C;   // buttons, button motion, exposure, structure, focus
inline constexpr uint32_t x11InputEvents = 0x73;      // keys, crossing, pointer motion
inline constexpr uint16_t x11SizeMask = 12;           // ConfigureWindow width and height
inline constexpr size_t x11EchoLimit = 8;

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
  std::array<x11HeldKey, 256> keys{};
  x11KeyID lastKey;
  std::deque<x11KeyID> echoes;

  ~x11Display() { disconnect(); }
  // Closes the connection once; later calls do nothing.
  void disconnect();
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
  x11Window(std::unique_ptr<x11Display> d, Window& w, uint32_t id, InputMask input)
      : d_(std::move(d)), w(&w), id(id), input(input) {}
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

  // Sends rows [first, end) of the frame, as many rows per request as fit.
  void put(uint32_t drawable, int first, int end);
  struct keyTargetResult {
    uint32_t target = 0, child = 0, mask = 0;
  };
  keyTargetResult keyTarget();
  void forwardKey(const xcb_key_press_event_t& ev, bool press, const x11HeldKey& held);

  x11Display& display() { return *d_; }

  std::unique_ptr<x11Display> d_;
  Window* w;
  uint32_t id;
  uint32_t gc = 0;
  int32_t width = 0, height = 0;
  InputMask input;
  bool dead = false;
  std::vector<uint8_t> frame;
  bool frameOK = false;
  uint32_t embedder = 0;
  // Observes each PutImage batch (first row, row count); for tests.
  std::function<void(int, int)> putObserver;
};

base::Error openX11(Window& w, const Platform& platform, uintptr_t parent, const Options& opts);

}  // namespace korvan::ui::native
