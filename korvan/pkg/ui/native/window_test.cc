/*
 * Drives editor windows against a test X server, with a second client, the Harness, playing the
 * host: it creates parents, injects input, reads pixels back and catches forwarded keys. The
 * window under test has its own connection, so tests must order the two sides with round trips,
 * Alive for the window and Sync for the harness, before they look at results. Input then reaches
 * the recording handler through Pump. X() opens the backend to check state that the public
 * interface does not show.
 */
#include "korvan/pkg/ui/native/window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <chrono>
#include <cstring>
#include <thread>

#include "korvan/pkg/ui/native/x11.h"
#include "korvan/pkg/ui/native/xserver_testing.h"

namespace korvan::ui::native {
namespace {

using testing::Harness;
using testing::OpenFds;
using testing::XServer;

// Neighbouring pixels differ, so shifted rows or columns are noticed. The seed changes red and
// blue but not green, and the values wrap at 256. Alpha 0x5A is neither 0 nor 0xFF, so it would
// show if it reached an opaque window.
RGBA Pattern(int w, int h, int seed = 0) {
  RGBA img(Rect{0, 0, w, h});
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.Set(x, y, uint8_t(x * 3 + seed), uint8_t(y * 5), uint8_t((x ^ y) + seed), 0x5A);
  return img;
}

// The cast is unchecked and needs a window that Open or openX11Popup returned. It still works
// after Close, because Window keeps its backend object until it is destroyed; several tests read
// `id` that way.
x11Window& X(Window& w) { return *static_cast<x11Window*>(w.backend()); }

// Expected window bytes, pixel by pixel, limited to the bits the depth holds.
void ExpectWindowShows(Harness& h, Window& w, const RGBA& img) {
  x11Window& xw = X(w);
  const pixfmt::Visual& v = xw.display().visual;
  std::vector<uint8_t> want(v.Stride(xw.width) * xw.height);
  // The expected bytes come from Convert itself, so a mismatch points at sending, batching or
  // caching rather than at the pixel arithmetic, which the pixfmt tests cover.
  ASSERT_TRUE(v.Convert(want, img, xw.width, xw.height, 0, xw.height).ok());
  ASSERT_TRUE(w.Alive());  // a round trip: the server has drawn the frame
  const std::vector<uint8_t> got = h.GetImage(xw.id, xw.width, xw.height);
  ASSERT_EQ(got.size(), want.size());
  // At depth 24 the masks cover 0xFFFFFF and Opaque is 0, so the fourth byte of each pixel is not
  // compared. At depth 32 Opaque adds 0xFF000000 and all four bytes count.
  const uint32_t keep = v.Red | v.Green | v.Bl | v.Opaque();
  const int bytes = v.BitsPerPixel / 8;
  for (size_t i = 0; i + bytes <= got.size(); i += bytes) {
    uint32_t a = 0, b = 0;
    std::memcpy(&a, &got[i], bytes);
    std::memcpy(&b, &want[i], bytes);
    ASSERT_EQ(a & keep, b & keep) << "byte " << i;
  }
}

// Whether the harness gets the pointer grab (and keeps it).
bool HarnessGrabs(Harness& h, uint32_t window) {
  auto* r = xcb_grab_pointer_reply(h.c,
                                   xcb_grab_pointer(h.c, 0, window, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC,
                                                    XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                   nullptr);
  // A missing reply counts as a refusal. After a success the caller has to ungrab the pointer, or
  // later Capture calls from the editor will fail.
  const bool ok = r && r->status == XCB_GRAB_STATUS_SUCCESS;
  std::free(r);
  return ok;
}

// A named array, because a string literal cannot be passed directly as a template argument.
constexpr char kX11Screen[] = "640x480x24";

// Records every event of the windows it opens through OpenOn in `events_`, then lets `onEvent_`
// decide the answer. With no `onEvent_` set each event is refused, which is what makes keys go on
// to the host.
class X11Test : public testing::ServerTest<kX11Screen> {
 protected:

  std::shared_ptr<Window> OpenOn(uint32_t parent, Size size, InputMask input = 0, bool passive = false) {
    Options o;
    o.Size = size;
    o.Title = "test";
    o.Input = input;
    o.X11Passive = passive;
    o.Handler = [this](Window&, const Event& e) {
      events_.push_back(e);
      return onEvent_ ? onEvent_(e) : false;
    };
    auto w = Open(kX11EmbedWindowID, parent, o);
    EXPECT_TRUE(w.ok()) << w.error().Text();
    // Answers null after recording the failure, so tests follow up with ASSERT_TRUE before they
    // use the window.
    return w.ok() ? w.value() : nullptr;
  }
  // Pumps until nothing more arrives.
  void Drain(Window& w) {
    while (w.Pump(1000) > 0) {
    }
    // Events caused by opening the window must not shift the indexes and counts that a test checks
    // afterwards.
    events_.clear();
  }
  // Anything the window forwarded has reached the server once it answers
  // Alive; after that no key press may come back to the harness.
  void ExpectNoKeyForwarded(Window& w) {
    ASSERT_TRUE(w.Alive());
    // Alive settles the window's connection and Sync the harness's; without both, a forwarded
    // press could still be on its way and the check would pass too early.
    h_->Sync();
    EXPECT_FALSE(h_->Wait(XCB_KEY_PRESS, 2));
  }

  std::vector<Event> events_;
  std::function<bool(const Event&)> onEvent_;
};

TEST_F(X11Test, OpenFailuresLeaveNoConnection) {
  // Creating and destroying a window gives an id of valid form that no longer names anything,
  // which is how a parent that vanished before Open looks.
  const uint32_t gone = h_->CreateHost(50, 50);
  h_->Destroy(gone);
  const uint32_t inputOnly = h_->CreateWindow(h_->screen->root, 50, 50, 0, 0, XCB_WINDOW_CLASS_INPUT_ONLY);
  struct Case {
    const char* name;
    Platform platform;
    uintptr_t parent;
    Size size;
    std::string text;
  } cases[] = {
      {"parent 0", kX11EmbedWindowID, 0, {10, 10}, "native: invalid parent or size"},
      {"no width", kX11EmbedWindowID, h_->screen->root, {0, 10}, "native: invalid parent or size"},
      {"platform", "HWND", h_->screen->root, {10, 10}, "native: unsupported"},
      {"parent gone", kX11EmbedWindowID, gone, {10, 10}, "native: parent window is gone"},
      {"input only", kX11EmbedWindowID, inputOnly, {10, 10}, "native: X11 parent is not an InputOutput window"},
  };
  for (const auto& c : cases) {
    const int fds = OpenFds();
    Options o;
    o.Size = c.size;
    auto w = Open(c.platform, c.parent, o);
    ASSERT_FALSE(w.ok()) << c.name;
    EXPECT_EQ(w.error().Text(), c.text) << c.name;
    // Each failure happens at a different stage, some before a connection exists and some after.
    // An unchanged descriptor count shows that the later ones closed their socket again.
    EXPECT_EQ(OpenFds(), fds) << c.name;
  }
  auto w = Open("HWND", h_->screen->root, Options{{10, 10}});
  // Matching text is not enough here: Is compares identity, so callers can rely on the shared
  // ErrUnsupported value.
  EXPECT_TRUE(w.error().Is(ErrUnsupported));
}

TEST(X11Visuals, PseudoColorServerIsRefused) {
  // Declared before the harness, so it is destroyed after it and the harness never outlives its
  // server.
  auto server = XServer::Start("320x200x8");
  ASSERT_NE(server, nullptr);
  Harness h;
  const int fds = OpenFds();
  auto w = Open(kX11EmbedWindowID, h.screen->root, Options{{10, 10}});
  ASSERT_FALSE(w.ok());
  // PseudoColor pixels are colormap indexes, not channel fields, so there are no masks for the
  // converter to use and the window is refused at opening.
  EXPECT_EQ(w.error().Text(), "native: X11 visual is not TrueColor");
  EXPECT_EQ(OpenFds(), fds);
}

TEST_F(X11Test, PresentSendsWholeFramesThenDirtyRows) {
  const uint32_t host = h_->CreateHost(400, 400);
  auto w = OpenOn(host, {307, 322});
  ASSERT_TRUE(w);
  x11Window& xw = X(*w);
  // A core X request is at most 65535 units of 4 bytes, and the PutImage header takes 24 of those
  // bytes, leaving 262116 for rows.
  EXPECT_EQ(xw.display().maxRows, 65535 * 4 - 24);
  EXPECT_TRUE(xw.display().visual.Fast());
  std::vector<std::pair<int, int>> batches;
  xw.putObserver = [&](int row, int n) { batches.push_back({row, n}); };

  RGBA img = Pattern(307, 322);
  w->Present(img);
  // A row takes 307 * 4 = 1228 bytes. 262116 / 1228 gives 213 whole rows for the first request,
  // and the remaining 322 - 213 = 109 go in the second.
  EXPECT_EQ(batches, (std::vector<std::pair<int, int>>{{0, 213}, {213, 109}}));
  ExpectWindowShows(*h_, *w, img);

  // Only rows 10..20 go out, whatever else changed in the image.
  batches.clear();
  RGBA next = Pattern(307, 322, 77);
  ASSERT_TRUE(w->PresentRect(next, Rect{0, 10, 5, 20}).ok());
  EXPECT_EQ(batches, (std::vector<std::pair<int, int>>{{10, 10}}));
  RGBA mixed = img;
  // Whole rows are copied although the rectangle is only 5 pixels wide: the window sends
  // full-width rows and uses only the vertical extent of the rectangle.
  std::memcpy(&mixed.Pix[10 * mixed.Stride], &next.Pix[10 * next.Stride], 10 * size_t(next.Stride));
  ExpectWindowShows(*h_, *w, mixed);

  // The same size sends nothing and keeps the cache; a new size resends all.
  ASSERT_TRUE(w->Resize({307, 322}).ok());
  batches.clear();
  ASSERT_TRUE(w->PresentRect(next, Rect{0, 10, 5, 20}).ok());
  // Had the resize to the same size dropped the cache, the full frame would have gone out in two
  // batches, as it did above.
  EXPECT_EQ(batches.size(), 1u);
  ASSERT_TRUE(w->Resize({200, 100}).ok());
  h_->Sync();
  batches.clear();
  RGBA small = Pattern(200, 100, 3);
  ASSERT_TRUE(w->PresentRect(small, Rect{0, 10, 5, 20}).ok());
  // The rectangle names ten rows, but the new size has no earlier frame to build on, so all 100
  // rows go. At 800 bytes each they fit one request.
  EXPECT_EQ(batches, (std::vector<std::pair<int, int>>{{0, 100}}));
  ExpectWindowShows(*h_, *w, small);
  EXPECT_EQ(w->BackingSize(), (Point{200, 100}));
  w->Close();
  // A closed window has no backing size, even though its backend object still exists.
  EXPECT_EQ(w->BackingSize(), (Point{0, 0}));
}

TEST_F(X11Test, ArgbParentIsOpaque) {
  // The last argument asks for a host of depth 32, whose visual has alpha bits above the colour
  // masks; the editor window is expected to take over that depth.
  const uint32_t host = h_->CreateHost(100, 100, 0, 32);
  auto w = OpenOn(host, {60, 40});
  ASSERT_TRUE(w);
  EXPECT_EQ(X(*w).display().visual.Depth, 32);
  EXPECT_EQ(X(*w).display().visual.Opaque(), 0xFF000000u);
  RGBA img = Pattern(60, 40);
  w->Present(img);
  ExpectWindowShows(*h_, *w, img);
  ASSERT_TRUE(w->Alive());
  const std::vector<uint8_t> got = h_->GetImage(X(*w).id, 60, 40);
  // Byte 3 is the top byte of the first pixel. It has to be 0xFF and not the pattern's alpha 0x5A,
  // or the host would see through the editor.
  EXPECT_EQ(got[3], 0xFF);
}

TEST(X11Visuals, OtherDepthsRoundTrip) {
  struct Case {
    const char* screen;
    // Neither screen uses 8-bit BGR masks: one has 5-6-5 fields, the other 10 bits per channel.
    // Both therefore take the table path of Convert.
    uint8_t bpp;
    uint32_t green;
  } cases[] = {{"320x200x16", 16, 0x7E0}, {"320x200x30", 32, 0xFFC00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    auto server = XServer::Start(c.screen);
    ASSERT_NE(server, nullptr);
    Harness h;
    const uint32_t host = h.CreateHost(100, 100);
    Options o;
    o.Size = {70, 30};
    auto w = Open(kX11EmbedWindowID, host, o);
    ASSERT_TRUE(w.ok()) << w.error().Text();
    EXPECT_EQ(X(**w).display().visual.BitsPerPixel, c.bpp);
    EXPECT_EQ(X(**w).display().visual.Green, c.green);
    EXPECT_FALSE(X(**w).display().visual.Fast());
    // A frame of another size is resampled to the window.
    RGBA img = Pattern(140, 60);
    (*w)->Present(img);
    ExpectWindowShows(h, **w, img);
  }
}

TEST_F(X11Test, PointerInputReachesTheHandler) {
  const uint32_t host = h_->CreateHost(300, 300);
  auto w = OpenOn(host, {200, 150});
  ASSERT_TRUE(w);
  Drain(*w);
  h_->Drag({{40, 30}, {45, 33}});  // button motion is selected even with no input mask
  // X reports scrolling as button clicks, with 4 for up and 6 for left. Both halves are sent to
  // show that a notch gives one wheel event, not two.
  h_->Button(4, true);
  h_->Button(4, false);
  h_->Button(6, true);
  h_->Button(6, false);
  w->Pump(256);
  // Three events from the drag (down, move, up) and one for each wheel press; the releases of
  // buttons 4 and 6 add nothing.
  ASSERT_EQ(events_.size(), 5u);
  EXPECT_EQ(events_[0].Kind, EventPointerDown);
  EXPECT_EQ(events_[0].Button, ButtonLeft);
  EXPECT_EQ(events_[0].X, 40);
  EXPECT_EQ(events_[0].Y, 30);
  EXPECT_EQ(events_[0].Clicks, 1);
  EXPECT_EQ(events_[1].Kind, EventPointerMove);
  EXPECT_EQ(events_[1].Buttons, ButtonMaskLeft);
  EXPECT_EQ(events_[1].X, 45);
  EXPECT_EQ(events_[2].Kind, EventPointerUp);
  EXPECT_EQ(events_[3].Kind, EventWheel);
  EXPECT_EQ(events_[3].WheelY, 1);
  EXPECT_EQ(events_[4].Kind, EventWheel);
  // Sign convention: up is positive WheelY, left is negative WheelX.
  EXPECT_EQ(events_[4].WheelX, -1);
}

TEST_F(X11Test, CaptureFailsWhileAnotherClientGrabs) {
  const uint32_t host = h_->CreateHost(100, 100);
  auto w = OpenOn(host, {50, 50});
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->Capture());
  w->ReleaseCapture();
  // The release travels on the window's own connection: a round trip there
  // makes sure the server has taken it before the harness asks for a grab.
  xcb_connection_t* own = X(*w).display().conn;
  // The reply itself is of no interest, only the wait for it. xcb hands over replies allocated
  // with malloc, so it is freed at once.
  std::free(xcb_get_input_focus_reply(own, xcb_get_input_focus(own), nullptr));
  ASSERT_TRUE(HarnessGrabs(*h_, host));
  // The harness still holds the grab, so the server refuses the editor. It is given back below,
  // because HarnessGrabs keeps it.
  EXPECT_FALSE(w->Capture());
  xcb_ungrab_pointer(h_->c, XCB_CURRENT_TIME);
  h_->Sync();
}

TEST_F(X11Test, PumpTakesAtMostTheLimit) {
  const uint32_t host = h_->CreateHost(100, 100);
  auto w = OpenOn(host, {50, 50});
  ASSERT_TRUE(w);
  Drain(*w);
  const uint32_t child = X(*w).id;
  for (int i = 0; i < 300; ++i) {
    xcb_client_message_event_t m{};
    m.response_type = XCB_CLIENT_MESSAGE;
    m.window = child;
    m.type = XCB_ATOM_STRING;
    m.format = 32;
    xcb_send_event(h_->c, 0, child, 0, reinterpret_cast<const char*>(&m));
  }
  h_->Sync();
  // The answer counts events taken from the queue, so 300 messages come out as 256 and then 44.
  EXPECT_EQ(w->Pump(256), 256);
  EXPECT_EQ(w->Pump(256), 44);

  // A handler that closes the window ends the pump after that event.
  h_->Motion(10, 10);
  for (int i = 0; i < 3; ++i) {
    h_->Button(1, true);
    h_->Button(1, false);
  }
  onEvent_ = [&](const Event&) {
    w->Close();
    return true;
  };
  // Six button events are waiting, but the first one closes the window and the rest are not
  // delivered. The window stays usable as an object, and the next Pump answers 0.
  EXPECT_EQ(w->Pump(256), 1);
  EXPECT_TRUE(w->Closed());
  EXPECT_EQ(w->Pump(256), 0);
}

TEST_F(X11Test, DestroyedParentGivesDestroyedAndFreesTheConnection) {
  const int fds = OpenFds();
  const uint32_t host = h_->CreateHost(100, 100);
  auto w = OpenOn(host, {50, 50});
  ASSERT_TRUE(w);
  Drain(*w);
  EXPECT_TRUE(w->Alive());
  // The server destroys child windows together with their parent, so the editor loses its window
  // without having asked for it.
  h_->Destroy(host);
  w->Pump(256);
  ASSERT_FALSE(events_.empty());
  EXPECT_EQ(events_.back().Kind, EventDestroyed);
  EXPECT_FALSE(w->Alive());
  // Close has not been called yet, so the window knows its parent is gone and says so; ErrClosed
  // would come only after Close.
  EXPECT_TRUE(w->Resize({60, 60}).Is(ErrParentGone));
  RGBA img = Pattern(50, 50);
  EXPECT_TRUE(w->PresentRect(img, img.Bounds).Is(ErrParentGone));
  w->Close();
  w->Close();
  // Checked while `w` is still held, so the connection must have been released by Close and not by
  // the destructor. The second Close has to be harmless.
  EXPECT_EQ(OpenFds(), fds);
}

TEST(X11Server, DeadServerDoesNotKillTheHost) {
  auto server = XServer::Start("320x200x24");
  ASSERT_NE(server, nullptr);
  // Held by pointer so that the harness can disconnect before the server is killed; only the
  // editor's connection should meet the loss.
  auto h = std::make_unique<Harness>();
  const uint32_t host = h->CreateHost(100, 100);
  Options o;
  o.Size = {80, 60};
  auto w = Open(kX11EmbedWindowID, host, o);
  ASSERT_TRUE(w.ok());
  h.reset();
  server->Kill();
  RGBA img = Pattern(80, 60);
  // The loss of a server may be noticed only on a later call, so several rounds of sending and
  // reading are made. None of them may end the process.
  for (int i = 0; i < 3; ++i) {
    (*w)->Present(img);
    (*w)->Pump(256);
  }
  EXPECT_FALSE((*w)->Alive());
  EXPECT_FALSE((*w)->Capture());
  (*w)->Close();
}

TEST_F(X11Test, RefusedKeysGoToTheHostAncestor) {
  // host (selects KeyPress) > middle (selects nothing) > editor.
  const uint32_t host = h_->CreateHost(200, 200, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  const uint32_t middle = h_->CreateWindow(host, 150, 150);
  auto w = OpenOn(middle, {100, 100}, InputKeyboard);
  ASSERT_TRUE(w);
  const uint32_t child = X(*w).id;
  // The pointer is placed first, then the child gets the keyboard focus, and Drain throws away the
  // events this causes, so that the key pair below stands alone.
  h_->Motion(20, 20);
  xcb_set_input_focus(h_->c, XCB_INPUT_FOCUS_POINTER_ROOT, child, XCB_CURRENT_TIME);
  h_->Sync();
  Drain(*w);
  // Looks up the key that yields keysym 0x61, the letter a. Keycodes depend on the server's
  // keymap, so the number cannot be fixed; 0 means no key was found.
  const uint8_t a = h_->Keycode(0x61);
  ASSERT_NE(a, 0);

  h_->Key(a, true);
  h_->Key(a, false);
  w->Pump(256);
  ASSERT_EQ(events_.size(), 2u);
  EXPECT_EQ(events_[0].Kind, EventKeyDown);
  EXPECT_EQ(events_[0].RawKey, 0x61u);
  EXPECT_EQ(events_[0].Rune, uint32_t('a'));
  EXPECT_EQ(events_[0].X11Keycode(), a);
  EXPECT_EQ(events_[1].Kind, EventKeyUp);

  auto press = h_->Wait(XCB_KEY_PRESS);
  ASSERT_TRUE(press);
  auto& kp = *reinterpret_cast<xcb_key_press_event_t*>(press.get());
  EXPECT_TRUE(kp.response_type & 0x80);  // sent, not typed
  EXPECT_EQ(kp.event, host);
  // The fields follow X's own propagation: `event` is the ancestor that selected the key, and
  // `child` is that ancestor's child on the way to the source, here the middle window.
  EXPECT_EQ(kp.child, middle);
  EXPECT_EQ(kp.detail, a);
  auto release = h_->Wait(XCB_KEY_RELEASE);
  ASSERT_TRUE(release);
  EXPECT_EQ(reinterpret_cast<xcb_key_release_event_t*>(release.get())->event, host);

  // The host sending our forward back does not reach the handler again.
  events_.clear();
  // Reuses the received event, changing only its target, so key and time still match the one
  // forwarded. Without recognising it, editor and host could pass one key back and forth without
  // end.
  kp.event = child;
  xcb_send_event(h_->c, 0, child, 0, reinterpret_cast<const char*>(&kp));
  h_->Sync();
  w->Pump(256);
  EXPECT_TRUE(events_.empty());

  // A used key is not forwarded. (Later server timestamps, so that the
  // release cannot pass for the echo of the first one.)
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  onEvent_ = [](const Event&) { return true; };
  h_->Key(a, true);
  h_->Key(a, false);
  w->Pump(256);
  EXPECT_EQ(events_.size(), 2u);
  ExpectNoKeyForwarded(*w);
}

TEST_F(X11Test, DoNotPropagateStopsTheForward) {
  const uint32_t host = h_->CreateHost(200, 200, XCB_EVENT_MASK_KEY_PRESS);
  const uint32_t middle = h_->CreateWindow(host, 150, 150);
  // X stops an event at a window whose do-not-propagate mask names it. The host does select key
  // presses, so a forward that skipped this mask would wrongly reach it.
  const uint32_t dnp[] = {XCB_EVENT_MASK_KEY_PRESS};
  xcb_change_window_attributes(h_->c, middle, XCB_CW_DONT_PROPAGATE, dnp);
  auto w = OpenOn(middle, {100, 100}, InputKeyboard);
  ASSERT_TRUE(w);
  h_->Motion(20, 20);
  xcb_set_input_focus(h_->c, XCB_INPUT_FOCUS_POINTER_ROOT, X(*w).id, XCB_CURRENT_TIME);
  h_->Sync();
  Drain(*w);
  const uint8_t a = h_->Keycode(0x61);
  h_->Key(a, true);
  h_->Key(a, false);
  w->Pump(256);
  // Only the forward is stopped; the editor's own handler still sees press and release.
  EXPECT_EQ(events_.size(), 2u);
  ExpectNoKeyForwarded(*w);
}

// Events that the host or the embedder sends (rather than the server makes)
// reach the window with the same routing.
class X11RoutingTest : public X11Test {
 protected:
  void SetUp() override {
    // The base class has to run first, since `h_` is needed to create the host.
    X11Test::SetUp();
    host_ = h_->CreateHost(200, 200, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  }
  std::vector<EventKind> Kinds() {
    std::vector<EventKind> k;
    // Reading also clears the record below, so each check covers only what arrived since the one
    // before it.
    for (const Event& e : events_) k.push_back(e.Kind);
    events_.clear();
    return k;
  }
  void Send(uint32_t window, uint32_t mask, const void* ev) {
    // With mask 0 the server delivers to the client that created the window, whatever it selected.
    // With another mask only clients that selected one of those events receive it.
    xcb_send_event(h_->c, 0, window, mask, static_cast<const char*>(ev));
    h_->Sync();
  }
  uint32_t host_ = 0;
};

// The table gives the rules for real focus events. Focus-in counts only with an input mask, in
// normal mode and with a detail other than inferior or pointer. Focus-out of the pointer kind
// counts only without a mask. Changes caused by grabs are hidden in both directions.
TEST_F(X11RoutingTest, FocusMatrix) {
  struct Case {
    bool in;
    uint8_t mode, detail;
    InputMask input;
    bool reported;
  } cases[] = {
      {true, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR, InputKeyboard, true},
      {true, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR, 0, false},
      {true, XCB_NOTIFY_MODE_GRAB, XCB_NOTIFY_DETAIL_NONLINEAR, InputKeyboard, false},
      {true, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_INFERIOR, InputKeyboard, false},
      {true, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_POINTER, InputKeyboard, false},
      {false, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_NONLINEAR, 0, true},
      {false, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_POINTER, 0, true},
      {false, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_POINTER, InputKeyboard, false},
      {false, XCB_NOTIFY_MODE_NORMAL, XCB_NOTIFY_DETAIL_INFERIOR, 0, false},
      {false, XCB_NOTIFY_MODE_UNGRAB, XCB_NOTIFY_DETAIL_NONLINEAR, 0, false},
  };
  for (InputMask input : {InputMask(0), InputKeyboard}) {
    auto w = OpenOn(host_, {50, 50}, input);
    ASSERT_TRUE(w);
    Drain(*w);
    const uint32_t id = X(*w).id;
    for (const auto& c : cases) {
      // The mask is fixed when a window opens, so each pass has a window of its own and runs only
      // the rows meant for that mask.
      if (c.input != input) continue;
      xcb_focus_in_event_t f{};
      f.response_type = c.in ? XCB_FOCUS_IN : XCB_FOCUS_OUT;
      f.event = id;
      f.mode = c.mode;
      f.detail = c.detail;
      Send(id, XCB_EVENT_MASK_FOCUS_CHANGE, &f);
      w->Pump(256);
      const std::vector<EventKind> want =
          c.reported ? std::vector<EventKind>{c.in ? EventFocusIn : EventFocusOut} : std::vector<EventKind>{};
      EXPECT_EQ(Kinds(), want) << c.in << " mode " << int(c.mode) << " detail " << int(c.detail) << " input "
                               << int(input);
    }
    // XEmbed: notify stores the embedder; deactivate and focus-out report
    // focus loss; focus-in only with an input mask.
    auto embed = [&](uint32_t code, uint32_t embedder = 0) {
      xcb_client_message_event_t m{};
      m.response_type = XCB_CLIENT_MESSAGE;
      m.window = id;
      m.type = X(*w).display().atoms.embed;
      m.format = 32;
      // XEmbed puts the message code in the second word and, for the embedded notice, the
      // embedder's window in the fourth.
      m.data.data32[1] = code;
      m.data.data32[3] = embedder;
      Send(id, 0, &m);
      w->Pump(256);
      return Kinds();
    };
    // Codes as XEmbed defines them: 0 embedded notify, 2 window deactivate, 5 focus out, 4 focus
    // in, 3 request focus. The last is meant for embedders, so the editor reports nothing for it.
    EXPECT_EQ(embed(0, host_), std::vector<EventKind>{});
    EXPECT_EQ(X(*w).embedder, host_);
    EXPECT_EQ(embed(2), std::vector<EventKind>{EventFocusOut});
    EXPECT_EQ(embed(5), std::vector<EventKind>{EventFocusOut});
    EXPECT_EQ(embed(4), input ? std::vector<EventKind>{EventFocusIn} : std::vector<EventKind>{});
    EXPECT_EQ(embed(3), std::vector<EventKind>{});
  }
}

TEST_F(X11RoutingTest, ExposeResendsTheFrameOnceASeriesEnds) {
  auto w = OpenOn(host_, {40, 30});
  ASSERT_TRUE(w);
  Drain(*w);
  RGBA img = Pattern(40, 30);
  w->Present(img);
  int batches = 0;
  X(*w).putObserver = [&](int, int) { ++batches; };
  xcb_expose_event_t x{};
  x.response_type = XCB_EXPOSE;
  x.window = X(*w).id;
  // An expose event's count says how many more of its series follow. With 2 still announced,
  // redrawing now would only be repeated, so neither the handler nor the server hears anything.
  x.count = 2;
  Send(x.window, XCB_EVENT_MASK_EXPOSURE, &x);
  w->Pump(256);
  EXPECT_EQ(Kinds(), std::vector<EventKind>{});
  EXPECT_EQ(batches, 0);
  x.count = 0;
  Send(x.window, XCB_EVENT_MASK_EXPOSURE, &x);
  w->Pump(256);
  EXPECT_EQ(Kinds(), std::vector<EventKind>{EventExpose});
  // The window resends its stored frame without a new Present; 30 rows of 160 bytes fit in a
  // single batch.
  EXPECT_EQ(batches, 1);
}

TEST_F(X11RoutingTest, AutoRepeatAndEchoes) {
  auto w = OpenOn(host_, {50, 50}, InputKeyboard);
  ASSERT_TRUE(w);
  Drain(*w);
  const uint32_t id = X(*w).id;
  const uint8_t a = h_->Keycode(0x61);
  // Timestamps are chosen by the test rather than the server, because repeats and echoes are told
  // apart by them.
  auto key = [&](bool press, uint32_t time) {
    xcb_key_press_event_t k{};
    k.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    k.detail = a;
    k.time = time;
    k.root = h_->screen->root;
    k.event = id;
    k.same_screen = 1;
    Send(id, press ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE, &k);
  };
  // A held key that the editor refuses: every repeated press goes on.
  key(true, 100);
  // X shows auto-repeat as a release and a press with the same time. The key is therefore held
  // from 100 to 400, with repeats at 200 and 300.
  key(false, 200);
  key(true, 200);
  key(false, 300);
  key(true, 300);
  key(false, 400);
  w->Pump(256);
  EXPECT_EQ(events_.size(), 6u);
  int n = 0;
  ASSERT_TRUE(w->Alive());
  // Together with Alive above, makes sure that the forwarded presses have arrived before they are
  // counted.
  h_->Sync();
  while (auto ev = h_->Wait(XCB_KEY_PRESS, 5)) ++n;
  // One original press and two repeats, those at 100, 200 and 300.
  EXPECT_EQ(n, 3);
  // Nine forwarded events leave the last eight as echoes.
  EXPECT_EQ(X(*w).display().echoes.size(), 6u);
  key(true, 500);
  key(false, 600);
  key(true, 700);
  w->Pump(256);
  EXPECT_EQ(X(*w).display().echoes.size(), 8u);
  // Times are recorded in the order 100, 200, 200, 300, 300, 400, 500, 600, 700. Keeping eight
  // drops the press at 100 and leaves the release at 200 in front.
  EXPECT_EQ(X(*w).display().echoes.front().time, 200u);
  key(false, 800);

  // A used key forwards nothing, not even repeats that the handler refuses.
  onEvent_ = [](const Event&) { return true; };
  // Handles the release at 800, so that the key is up before the next sequence. The loop after it
  // discards the presses forwarded earlier, which would otherwise fail the final check.
  w->Pump(256);
  while (auto ev = h_->Wait(XCB_KEY_PRESS, 2)) {
  }
  key(true, 1000);
  w->Pump(256);
  // The handler changes its answer while the key is held. The repeat at 1100 is refused, but the
  // first press at 1000 was used, and that decision holds until the key is really released.
  onEvent_ = [](const Event&) { return false; };
  key(false, 1100);
  key(true, 1100);
  key(false, 1200);
  w->Pump(256);
  ExpectNoKeyForwarded(*w);
}

// Whether a request is answered with a reply rather than an error.
template <class Cookie, class Reply>
bool Answered(xcb_connection_t* c, Cookie cookie, Reply* (*reply)(xcb_connection_t*, Cookie, xcb_generic_error_t**)) {
  xcb_generic_error_t* err = nullptr;
  Reply* r = reply(c, cookie, &err);
  // At most one of reply and error is set, and free accepts null, so both can be passed without a
  // test.
  std::free(err);
  std::free(r);
  return r != nullptr;
}

bool WindowExists(xcb_connection_t* c, uint32_t id) {
  return Answered(c, xcb_get_window_attributes(c, id), xcb_get_window_attributes_reply);
}

// Geometry can be asked of pixmaps as well as windows, whereas window attributes fail on a pixmap.
// The passive tests need it to see whether a frame's pixmap was freed.
bool DrawableExists(xcb_connection_t* c, uint32_t id) {
  return Answered(c, xcb_get_geometry(c, id), xcb_get_geometry_reply);
}

Size GeometryOf(xcb_connection_t* c, uint32_t id) {
  auto* r = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
  // A vanished window gives 0 by 0, which equals no real window, as X sizes are at least 1.
  if (!r) return {};
  const Size s{r->width, r->height};
  std::free(r);
  return s;
}

// The identifier that the connection handed out last: the client counts up
// by the lowest bit of the resource mask.
uint32_t LastID(xcb_connection_t* c) {
  // Takes a fresh id and steps back by one: if the lowest mask bit is 1 and the new id ends in 8,
  // the last one ended in 7. Each call uses up an id, so a second call with no new resource in
  // between names that unused id instead.
  const uint32_t mask = xcb_get_setup(c)->resource_id_mask;
  return xcb_generate_id(c) - (mask & (~mask + 1));
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // Creates the atom if it does not exist yet. Atoms belong to the server, so the harness and the
  // editor get the same number for a name.
  auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
  const xcb_atom_t a = r ? r->atom : 0;
  std::free(r);
  return a;
}

void SendClientMessage(xcb_connection_t* c, uint32_t window) {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.window = window;
  m.type = XCB_ATOM_STRING;
  m.format = 32;
  // Mask 0 sends the message to the window's creator, even for windows that selected no events.
  xcb_send_event(c, 0, window, 0, reinterpret_cast<const char*>(&m));
}

TEST_F(X11Test, ConnectionFailuresAreTheClientsOwn) {
  struct Case {
    std::string display;
    const char* text;
  } cases[] = {
      {"no-display-here", "xcb: connection closed: cannot parse the display name"},
      {":65000", "xcb: connection failed (socket, pipe or stream error)"},
  };
  for (const auto& c : cases) {
    const int fds = OpenFds();
    setenv("DISPLAY", c.display.c_str(), 1);
    auto w = Open(kX11EmbedWindowID, h_->screen->root, Options{{10, 10}});
    // Comes before the assertions, because a failed ASSERT returns at once and would leave the bad
    // DISPLAY set for later tests in the process.
    server_->Use();
    ASSERT_FALSE(w.ok()) << c.display;
    // The first name has no display number and cannot be parsed; the second is well formed but no
    // server answers there. The messages must keep the two apart.
    EXPECT_EQ(w.error().Text(), c.text) << c.display;
    EXPECT_EQ(OpenFds(), fds) << c.display;
  }
}

class X11PassiveTest : public X11Test {
 protected:
  std::shared_ptr<Window> OpenPassive(uint32_t parent, Size size) { return OpenOn(parent, size, 0, true); }
};

TEST_F(X11PassiveTest, FramesBecomeTheBackground) {
  const int fds = OpenFds();
  const uint32_t host = h_->CreateHost(200, 200);
  auto w = OpenPassive(host, {40, 30});
  ASSERT_TRUE(w);
  x11Window& xw = X(*w);
  xcb_connection_t* c = xw.display().conn;
  auto mapState = [&] {
    auto* r = xcb_get_window_attributes_reply(h_->c, xcb_get_window_attributes(h_->c, xw.id), nullptr);
    // 0xFF stands for a missing reply and equals none of X's map states, so a lost window cannot
    // pass either check.
    const uint8_t s = r ? r->map_state : 0xFF;
    std::free(r);
    return s;
  };
  EXPECT_EQ(mapState(), XCB_MAP_STATE_UNMAPPED);  // the first frame maps it

  const RGBA img = Pattern(40, 30);
  ASSERT_TRUE(w->PresentRect(img, img.Bounds).ok());
  EXPECT_EQ(mapState(), XCB_MAP_STATE_VIEWABLE);
  ExpectWindowShows(*h_, *w, img);
  // Relies on the pixmap being the last id the window's connection generated. Freeing it does not
  // affect what is shown, because the server keeps its own hold on a background.
  EXPECT_FALSE(DrawableExists(h_->c, LastID(c)));  // the frame's pixmap is gone

  // No input: the drain thread takes the connection's events.
  SendClientMessage(h_->c, xw.id);
  h_->Sync();
  EXPECT_EQ(w->Pump(256), 0);
  EXPECT_FALSE(w->Capture());

  // A resize takes effect with the next frame.
  ASSERT_TRUE(w->Resize({60, 50}).ok());
  // Read from the server while the new size is still only remembered, so that the old background
  // is not shown at a size it was not made for.
  EXPECT_EQ(GeometryOf(h_->c, xw.id), (Size{40, 30}));
  const RGBA bigger = Pattern(60, 50, 9);
  ASSERT_TRUE(w->PresentRect(bigger, Rect{0, 5, 10, 6}).ok());
  EXPECT_EQ(GeometryOf(h_->c, xw.id), (Size{60, 50}));
  // The rectangle covers a single row, yet the entire picture must match, as a background has to
  // be complete.
  ExpectWindowShows(*h_, *w, bigger);

  // A failed upload is the X error itself and still frees the pixmap.
  const uint32_t gc = xw.gc;
  // A window id in place of the graphics context makes the server reject the upload while window
  // and parent stay intact. The real one is put back right after the call so that closing works
  // normally.
  xw.gc = xw.id;  // not a graphics context
  const base::Error err = w->PresentRect(bigger, bigger.Bounds);
  xw.gc = gc;
  EXPECT_TRUE(err);
  // An error from drawing must not be mistaken for a lost parent, or a window that can still be
  // used would be given up.
  EXPECT_FALSE(err.Is(ErrParentGone)) << err.Text();
  EXPECT_TRUE(w->Alive());
  EXPECT_FALSE(DrawableExists(h_->c, LastID(c)));
  EXPECT_TRUE(events_.empty());

  w->Close();
  EXPECT_FALSE(WindowExists(h_->c, xw.id));
  h_->Destroy(host);
  EXPECT_EQ(OpenFds(), fds);
}

TEST_F(X11PassiveTest, Failures) {
  struct Case {
    const char* name;
    Size size;
    bool destroyParent;
    bool resize;  // else present
    const char* text;
    bool dead;
  } cases[] = {
      // 65535 pixels of 4 bytes exceed the 262116 bytes of the largest PutImage.
      {"long row", {65535, 1}, false, false, "native: X11 frame row exceeds request size", false},
      {"present, parent gone", {20, 20}, true, false, "native: parent window is gone", true},
      {"resize, parent gone", {20, 20}, true, true, "native: parent window is gone", true},
  };
  for (const auto& c : cases) {
    const uint32_t host = h_->CreateHost(100, 100);
    auto w = OpenPassive(host, c.size);
    ASSERT_TRUE(w) << c.name;
    if (c.destroyParent) h_->Destroy(host);
    const RGBA img = Pattern(c.size.Width, c.size.Height);
    // No Pump comes between destroying the parent and this call, so the call itself has to
    // discover the loss and report it.
    const base::Error err = c.resize ? w->Resize({30, 30}) : w->PresentRect(img, img.Bounds);
    EXPECT_EQ(err.Text(), c.text) << c.name;
    EXPECT_EQ(X(*w).dead, c.dead) << c.name;
    EXPECT_EQ(w->Alive(), !c.dead) << c.name;
    w->Close();
    // A host that the case already destroyed must not be destroyed a second time.
    if (!c.destroyParent) h_->Destroy(host);
  }
}

// Popup events are kept in a list apart from the owner's `events_`, so tests can tell which
// handler was called. The handler refuses everything, so a missing forward cannot be explained by
// a used key.
class X11PopupTest : public X11Test {
 protected:
  std::shared_ptr<Window> Popup(Window& owner, uint32_t parent) {
    Options o;
    o.Size = {20, 20};
    o.Handler = [this](Window&, const Event& e) {
      popupEvents_.push_back(e.Kind);
      return false;
    };
    auto p = openX11Popup(owner, parent, o);
    EXPECT_TRUE(p.ok()) << p.error().Text();
    return p.ok() ? p.value() : nullptr;
  }
  std::vector<EventKind> popupEvents_;
};

TEST_F(X11PopupTest, OpenAndClose) {
  const int fds = OpenFds();
  const uint32_t host = h_->CreateHost(200, 200, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  auto owner = OpenOn(host, {100, 100});
  ASSERT_TRUE(owner);
  x11Display& d = X(*owner).display();
  // Cursors, font and colours are not created by opening a window, so they start empty here.
  EXPECT_TRUE(d.cursors.empty());
  EXPECT_EQ(d.font, 0u);
  EXPECT_TRUE(d.colors.empty());
  // CursorHidden has no entry, since it has no glyph to draw.
  EXPECT_EQ(x11CursorGlyphs, (std::map<Cursor, uint16_t>{{CursorArrow, 68},
                                                          {CursorHand, 60},
                                                          {CursorIBeam, 152},
                                                          {CursorResizeH, 108},
                                                          {CursorResizeV, 116},
                                                          {CursorCrosshair, 34}}));

  auto popup = Popup(*owner, host);
  ASSERT_TRUE(popup);
  const uint32_t id = X(*popup).id;
  EXPECT_EQ(popup->Owner(), owner.get());
  // The popup shares its owner's connection instead of opening one, so it cannot work after the
  // owner has closed.
  EXPECT_EQ(&X(*popup).display(), &d);
  ASSERT_EQ(X(*owner).popups.size(), 1u);
  // The owner keeps only weak references, so the caller decides how long the popup object lives.
  EXPECT_EQ(X(*owner).popups[0].lock(), popup);
  auto* attrs = xcb_get_window_attributes_reply(h_->c, xcb_get_window_attributes(h_->c, id), nullptr);
  ASSERT_TRUE(attrs);
  // Structure events are missing from this mask, so news of an unmapping or destruction does not
  // arrive by selection; the next test sends it directly.
  EXPECT_EQ(attrs->all_event_masks, 0x804Fu);  // keys, buttons, motion, exposure
  std::free(attrs);
  Drain(*owner);

  // Close: grabs go, the window goes, the connection stays.
  EXPECT_TRUE(popup->Capture());
  popup->Close();
  EXPECT_FALSE(WindowExists(h_->c, id));
  EXPECT_EQ(d.find(id), nullptr);
  EXPECT_TRUE(X(*owner).popups.empty());
  // Succeeds only if closing the popup gave up the pointer grab it took by Capture.
  EXPECT_TRUE(HarnessGrabs(*h_, host));
  xcb_ungrab_pointer(h_->c, XCB_CURRENT_TIME);
  EXPECT_TRUE(owner->Alive());

  // Closing the owner closes its popups and then the connection.
  auto second = Popup(*owner, host);
  ASSERT_TRUE(second);
  owner->Close();
  // The caller still holds `second`, so the object outlives its X window and can report that it
  // was closed.
  EXPECT_TRUE(second->Closed());
  EXPECT_FALSE(WindowExists(h_->c, X(*second).id));
  second.reset();
  owner.reset();
  h_->Destroy(host);
  EXPECT_EQ(OpenFds(), fds);
}

// A popup's events arrive through its owner's pump; its keys never go to the
// host and its unmapping or destruction leaves the owner's key records alone.
TEST_F(X11PopupTest, PopupEventsAndExemptions) {
  const uint32_t host = h_->CreateHost(200, 200, XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE);
  auto owner = OpenOn(host, {100, 100});
  ASSERT_TRUE(owner);
  auto popup = Popup(*owner, host);
  ASSERT_TRUE(popup);
  Drain(*owner);
  popupEvents_.clear();
  const uint32_t id = X(*popup).id;
  x11Display& d = X(*owner).display();
  // A marker entry that matches no key used below. Finding it at the end shows that the popup's
  // events did not clear the owner's echo list.
  d.addEcho({true, 99, 1});

  xcb_key_press_event_t k{};
  k.response_type = XCB_KEY_PRESS;
  k.detail = h_->Keycode(0x61);
  k.time = 5;
  k.root = h_->screen->root;
  k.event = id;
  k.same_screen = 1;
  xcb_send_event(h_->c, 0, id, XCB_EVENT_MASK_KEY_PRESS, reinterpret_cast<const char*>(&k));
  xcb_unmap_notify_event_t u{};
  u.response_type = XCB_UNMAP_NOTIFY;
  u.event = u.window = id;
  // A popup selects no structure events: sent to its creator instead.
  xcb_send_event(h_->c, 0, id, 0, reinterpret_cast<const char*>(&u));
  SendClientMessage(h_->c, id);
  h_->Sync();
  // A popup's own pump takes nothing, because the shared connection is read by the owner. The next
  // call delivers the popup's events to the popup's handler.
  EXPECT_EQ(popup->Pump(256), 0);
  owner->Pump(256);
  EXPECT_EQ(popupEvents_, std::vector<EventKind>{EventKeyDown});
  EXPECT_FALSE(d.keys[k.detail].forwarded);
  ASSERT_EQ(d.echoes.size(), 1u);  // no reset, and nothing forwarded
  // A fatal failure inside a helper only leaves the helper; the macro makes it stop the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(ExpectNoKeyForwarded(*owner));

  xcb_destroy_notify_event_t x{};
  x.response_type = XCB_DESTROY_NOTIFY;
  x.event = x.window = id;
  xcb_send_event(h_->c, 0, id, 0, reinterpret_cast<const char*>(&x));
  h_->Sync();
  owner->Pump(256);
  EXPECT_EQ(popupEvents_, (std::vector<EventKind>{EventKeyDown, EventDestroyed}));
  // The notice alone marks the popup as dead and removes it from the display's table, while the
  // owner goes on working.
  EXPECT_TRUE(X(*popup).dead);
  EXPECT_EQ(d.find(id), nullptr);
  EXPECT_EQ(d.echoes.size(), 1u);
  EXPECT_TRUE(events_.empty());
  owner->Close();
  h_->Destroy(host);
}

TEST_F(X11Test, ClipboardPaste) {
  xcb_connection_t* hc = h_->c;
  const xcb_atom_t clipboard = Atom(hc, "CLIPBOARD"), utf8 = Atom(hc, "UTF8_STRING");
  const xcb_atom_t paste = Atom(hc, "KORVAN_NATIVE_PASTE");
  const uint32_t server = h_->CreateHost(10, 10);
  // Makes the harness the clipboard owner, so the editor's requests arrive there and each can be
  // answered as the case demands.
  xcb_set_selection_owner(hc, server, clipboard, XCB_CURRENT_TIME);
  const uint32_t host = h_->CreateHost(100, 100);
  auto w = OpenOn(host, {50, 50});
  ASSERT_TRUE(w);
  Drain(*w);
  x11Window& xw = X(*w);

  // One reply of the clipboard owner. When `refuse` is set the other fields are not used.
  struct Answer {
    bool refuse;
    xcb_atom_t type;
    uint8_t format;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<Answer> answers;  // in order: UTF8_STRING, then STRING
    bool ok;
    std::string text;
  } cases[] = {
      {"utf8", {{false, utf8, 8, "h\xC3\xA9llo \xE2\x9C\x93"}}, true, "h\xC3\xA9llo \xE2\x9C\x93"},
      {"latin-1 after a refusal",
       {{true}, {false, XCB_ATOM_STRING, 8, "caf\xE9 \xFF!"}},
       true,
       "caf\xC3\xA9 \xC3\xBF!"},
      {"refused twice", {{true}, {true}}, false, ""},
      {"wrong type", {{false, XCB_ATOM_INTEGER, 8, "abc"}}, false, ""},
      {"wrong format", {{false, utf8, 16, "abcd"}}, false, ""},
      {"longer than the limit", {{false, utf8, 8, std::string(65537, 'x')}}, false, ""},
  };
  for (const auto& c : cases) {
    // A pending paste, as the window keeps it: a requestor on its connection.
    xcb_connection_t* ec = xw.display().conn;
    const uint32_t requestor = xcb_generate_id(ec);
    xcb_create_window(ec, 0, requestor, h_->screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, 0, 0, nullptr);
    xw.pasteRequestor = requestor;
    xw.pasteTarget = utf8;
    xcb_convert_selection(ec, requestor, clipboard, utf8, paste, XCB_CURRENT_TIME);
    // Sends the queued requests now; otherwise the harness would wait for a selection request that
    // never left the client's buffer.
    xcb_flush(ec);
    const xcb_atom_t targets[] = {utf8, XCB_ATOM_STRING};
    for (size_t i = 0; i < c.answers.size(); ++i) {
      const Answer& a = c.answers[i];
      auto ev = h_->Wait(XCB_SELECTION_REQUEST);
      ASSERT_TRUE(ev) << c.name << " answer " << i;
      const auto& req = *reinterpret_cast<const xcb_selection_request_event_t*>(ev.get());
      // A refused UTF8_STRING has to bring a second request for STRING. The window makes it from
      // inside Pump, so the next round of this loop finds it.
      EXPECT_EQ(req.target, targets[i]) << c.name;
      EXPECT_EQ(req.requestor, requestor) << c.name;
      xcb_selection_notify_event_t n{};
      n.response_type = XCB_SELECTION_NOTIFY;
      n.requestor = req.requestor;
      n.selection = req.selection;
      n.target = req.target;
      // By X convention a notice without a property means the owner could not convert the
      // selection.
      n.property = a.refuse ? XCB_NONE : req.property;
      // The length is counted in items, so 4 bytes at format 16 are 2. The property is written
      // before the notice on the same connection, so it is in place when the editor reads it.
      if (!a.refuse)
        xcb_change_property(hc, XCB_PROP_MODE_REPLACE, req.requestor, req.property, a.type, a.format,
                            uint32_t(a.bytes.size() * 8 / a.format), a.bytes.data());
      xcb_send_event(hc, 0, req.requestor, 0, reinterpret_cast<const char*>(&n));
      h_->Sync();
      w->Pump(256);
    }
    // A paste ends in exactly one event, also when two requests were needed or both were refused;
    // then Ok is false and Text empty.
    ASSERT_EQ(events_.size(), 1u) << c.name;
    EXPECT_EQ(events_[0].Kind, EventClipboard) << c.name;
    EXPECT_EQ(events_[0].Ok, c.ok) << c.name;
    EXPECT_EQ(events_[0].Text, c.text) << c.name;
    events_.clear();
    EXPECT_EQ(xw.pasteRequestor, 0u) << c.name;
    EXPECT_EQ(xw.pasteTarget, 0u) << c.name;
    // Besides the check itself, the round trip makes sure the server has handled the requestor's
    // removal before the harness looks for it.
    ASSERT_TRUE(w->Alive());
    EXPECT_FALSE(WindowExists(hc, requestor)) << c.name;
  }
}

}  // namespace
}  // namespace korvan::ui::native
