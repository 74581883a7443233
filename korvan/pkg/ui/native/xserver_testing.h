// Test support: a private Xvfb server and a harness connection that plays the
// host (owns the parent windows, reads pixels back, injects input via XTEST).
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace korvan::ui::native::testing {

class XServer {
 public:
  // Starts Xvfb with screen 0 of the given "WxHxD" and points DISPLAY at it;
  // null when Xvfb cannot be started.
  static std::unique_ptr<XServer> Start(const std::string& screen = "640x480x24");
  ~XServer();
  // Points DISPLAY at this server.
  void Use() const;
  // Ends the server now (a dead-server test).
  void Kill();

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class Harness {
 public:
  Harness();  // connects to DISPLAY
  ~Harness();
  xcb_connection_t* c = nullptr;
  xcb_screen_t* screen = nullptr;

  // A mapped top-level window at (0, 0); depth 32 makes an ARGB window.
  uint32_t CreateWindow(uint32_t parent, int width, int height, uint32_t eventMask = 0, uint8_t depth = 0,
                        uint16_t windowClass = XCB_WINDOW_CLASS_INPUT_OUTPUT);
  uint32_t CreateHost(int width, int height, uint32_t eventMask = 0, uint8_t depth = 0) {
    return CreateWindow(screen->root, width, height, eventMask, depth);
  }
  void Destroy(uint32_t window);
  // A round trip: everything sent before it has been processed.
  void Sync();
  // The first child of `parent` in the server's stacking order; 0 when it has none.
  uint32_t FirstChild(uint32_t parent);
  // The window's pixels as the server returns them (ZPixmap).
  std::vector<uint8_t> GetImage(uint32_t window, int width, int height);
  void Motion(int rootX, int rootY);
  void Button(int button, bool press);
  // A left-button drag in root coordinates: the press at the first point, a
  // motion to each later one, the release at the last (one point: a click).
  struct Point {
    int x, y;
  };
  void Drag(std::initializer_list<Point> path);
  void Key(uint8_t keycode, bool press);
  uint8_t Keycode(uint32_t keysym);
  // The next event on the harness connection whose type (without the
  // sent flag) is `type`, waiting up to tries times 10 ms.
  std::unique_ptr<xcb_generic_event_t, void (*)(void*)> Wait(uint8_t type, int tries = 100);
};

// A test suite whose tests share one private X server of screen `Screen`
// ("WxHxD"), started before the suite's first test and ended after its last;
// each test gets a harness connection of its own in h_.
template <const char* Screen>
class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = XServer::Start(Screen).release(); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(server_, nullptr) << "Xvfb could not be started";
    server_->Use();
    h_ = std::make_unique<Harness>();
  }

  inline static XServer* server_ = nullptr;
  std::unique_ptr<Harness> h_;
};

// Open descriptors of this process (a leaked connection shows up here).
int OpenFds();

}  // namespace korvan::ui::native::testing
