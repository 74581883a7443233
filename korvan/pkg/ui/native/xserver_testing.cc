/*
 * Runs a private Xvfb process and drives it over a separate xcb connection for tests. Start forks
 * the server, learns its display number through a pipe and publishes it in DISPLAY, which a
 * Harness created afterwards connects to. The harness methods that create, destroy or inject end
 * with a round trip, so the server has handled their requests when they return. Wait then collects
 * the resulting events.
 */
#include "korvan/pkg/ui/native/xserver_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace korvan::ui::native::testing {

std::unique_ptr<XServer> XServer::Start(const std::string& screen) {
  int fds[2];
  if (pipe(fds) != 0) return nullptr;
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    close(fds[0]);
    // Standard streams go to /dev/null, which keeps the server's messages out of the test output.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    // The pipe is made without close-on-exec, so its write end keeps the same number in Xvfb,
    // which writes the chosen display number there.
    const std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-ac",
           "-noreset", static_cast<char*>(nullptr));
    // Reached just when exec fails. _exit skips the exit handlers and stream buffers copied from
    // the test process, and the closing pipe tells the parent.
    _exit(127);
  }
  // Without this the parent would hold a write end itself, and a child that died early would never
  // show as end of file below.
  close(fds[1]);
  auto s = std::unique_ptr<XServer>(new XServer);
  // Stored before the wait, so each early return below still ends the child through the
  // destructor.
  s->pid_ = pid;
  std::string number;
  for (;;) {
    pollfd p{fds[0], POLLIN, 0};
    // Waits up to 10 seconds for each byte; a timeout, an error, end of file or the newline ends
    // the number.
    if (poll(&p, 1, 10000) <= 0) break;
    char ch;
    if (read(fds[0], &ch, 1) != 1 || ch == '\n') break;
    number += ch;
  }
  close(fds[0]);
  if (number.empty()) return nullptr;  // the destructor ends the child
  s->display_ = ":" + number;
  s->Use();
  return s;
}

XServer::~XServer() { Kill(); }

// Changes the environment of the whole process, so with several servers the last call decides
// where new connections go.
void XServer::Use() const { setenv("DISPLAY", display_.c_str(), 1); }

void XServer::Kill() {
  // Makes a second call harmless, as when the destructor follows an explicit Kill; passing -1 to
  // kill would signal every process it may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  // Reaps the child, so it is gone and leaves no zombie when this returns.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

Harness::Harness() {
  c = xcb_connect(nullptr, nullptr);
  // xcb_connect returns an object even on failure, so the error must be asked for; screen then
  // stays null.
  if (xcb_connection_has_error(c)) return;
  screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
}

Harness::~Harness() { xcb_disconnect(c); }

uint32_t Harness::CreateWindow(uint32_t parent, int width, int height, uint32_t eventMask, uint8_t depth,
                               uint16_t windowClass) {
  const uint32_t id = xcb_generate_id(c);
  if (windowClass == XCB_WINDOW_CLASS_INPUT_ONLY) {
    // An input-only window has no pixels: depth and border must be 0, and a background value would
    // be refused with a match error.
    const uint32_t values[] = {eventMask};
    xcb_create_window(c, 0, id, parent, 0, 0, uint16_t(width), uint16_t(height), 0, windowClass, 0,
                      XCB_CW_EVENT_MASK, values);
  } else if (depth == 32) {
    uint32_t visual = 0;
    for (auto di = xcb_screen_allowed_depths_iterator(screen); di.rem; xcb_depth_next(&di)) {
      if (di.data->depth != 32) continue;
      for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi))
        if (vi.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR && !visual) visual = vi.data->visual_id;
    }
    const uint32_t cmap = xcb_generate_id(c);
    xcb_create_colormap(c, XCB_COLORMAP_ALLOC_NONE, cmap, screen->root, visual);
    // Values follow the order of the mask bits, not of the flags as written. A window whose depth
    // differs from its parent's needs its own border pixel and colormap, or creation fails.
    const uint32_t values[] = {0, 0, eventMask, cmap};
    xcb_create_window(c, 32, id, parent, 0, 0, uint16_t(width), uint16_t(height), 0, windowClass, visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP, values);
  } else {
    const uint32_t values[] = {0, eventMask};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, 0, 0, uint16_t(width), uint16_t(height), 0, windowClass,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
  }
  xcb_map_window(c, id);
  Sync();
  return id;
}

void Harness::Destroy(uint32_t window) {
  xcb_destroy_window(c, window);
  Sync();
}

// The server handles a connection's requests in order, so the reply to this small query shows that
// the earlier ones are done.
void Harness::Sync() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }

uint32_t Harness::FirstChild(uint32_t parent) {
  auto* r = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
  uint32_t child = 0;
  // The tree lists children from bottom to top, so this is the lowest one.
  if (r && xcb_query_tree_children_length(r) > 0) child = xcb_query_tree_children(r)[0];
  std::free(r);
  return child;
}

std::vector<uint8_t> Harness::GetImage(uint32_t window, int width, int height) {
  auto* r = xcb_get_image_reply(
      c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, uint16_t(width), uint16_t(height), ~0u), nullptr);
  if (!r) return {};
  const uint8_t* data = xcb_get_image_data(r);
  std::vector<uint8_t> out(data, data + xcb_get_image_data_length(r));
  std::free(r);
  return out;
}

void Harness::Motion(int x, int y) {
  xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root, int16_t(x), int16_t(y), 0);
  Sync();
}

void Harness::Button(int button, bool press) {
  xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(button), XCB_CURRENT_TIME,
                      XCB_NONE, 0, 0, 0);
  Sync();
}

// The first pass moves before pressing, so the press lands on the first point; an empty path does
// nothing.
void Harness::Drag(std::initializer_list<Point> path) {
  bool pressed = false;
  for (const Point& p : path) {
    Motion(p.x, p.y);
    if (!pressed) Button(1, true);
    pressed = true;
  }
  if (pressed) Button(1, false);
}

void Harness::Key(uint8_t keycode, bool press) {
  xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  Sync();
}

// Compares just the first, unshifted column, so a symbol that needs Shift gives 0, as does one the
// mapping lacks.
uint8_t Harness::Keycode(uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  auto* r = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)),
                                           nullptr);
  uint8_t found = 0;
  if (r) {
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r);
    for (int k = 0; k < count && !found; ++k)
      if (syms[k * r->keysyms_per_keycode] == keysym) found = uint8_t(setup->min_keycode + k);
    std::free(r);
  }
  return found;
}

// Events of other types met on the way are freed and lost, so wait for events in the order they
// are expected.
std::unique_ptr<xcb_generic_event_t, void (*)(void*)> Harness::Wait(uint8_t type, int tries) {
  for (int i = 0; i < tries; ++i) {
    while (xcb_generic_event_t* ev = xcb_poll_for_event(c)) {
      if ((ev->response_type & 0x7F) == type) return {ev, std::free};
      std::free(ev);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {nullptr, std::free};
}

// The count includes the descriptor that the directory iterator itself holds, so compare two
// results rather than trust one number.
int OpenFds() {
  int n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace korvan::ui::native::testing
