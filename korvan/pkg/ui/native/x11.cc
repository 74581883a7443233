/*
 * Embeds a child window in another program's X11 window, draws frames into it and turns X events
 * into Event values for the Window's handler. openX11 connects, reads the parent's visual and
 * setup, creates the child and hands it to the Window as its backend. After that pump polls the
 * connection, and handle finds the target in the display's table of window ids and dispatches to
 * it. Popups share their owner's display and connection, so the owner's pump serves them and its
 * close takes them down first. Passive windows select no events, so they wait for the server's
 * answer to their requests and show frames as a background pixmap.
 */
#include "korvan/pkg/ui/native/x11.h"

#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "internal/base/format.h"

namespace korvan::ui::native {

// Lets the key path below store the server's keycode in keycode_, apart from the fields that it
// assigns directly.
struct eventAccess {
  static void setKeycode(Event& e, uint32_t code) { e.keycode_ = code; }
};

namespace {

// Writes to a socket whose server has died raise SIGPIPE, whose default
// action would end the host. The signal is blocked on this thread while the
// X client writes, and a SIGPIPE raised meanwhile is taken off the thread.
class sigpipeGuard {
 public:
  // Notes whether a SIGPIPE was pending before this guard blocks the signal. Such a signal was not
  // raised by the writes made under the guard and has to stay for whoever it was meant for.
  sigpipeGuard() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
  }
  ~sigpipeGuard() {
    if (!wasPending_) {
      sigset_t pending;
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        // The zero timeout makes this a poll. The signal must be taken before the old mask comes
        // back, because unblocking with it still pending would deliver it at once.
        const timespec zero{};
        sigtimedwait(&pipe_, nullptr, &zero);
      }
    }
    // Puts the former mask back rather than unblocking SIGPIPE, so a guard nested inside another
    // leaves the outer one's block in place.
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  sigpipeGuard(const sigpipeGuard&) = delete;
  sigpipeGuard& operator=(const sigpipeGuard&) = delete;

 private:
  sigset_t pipe_;
  sigset_t old_;
  bool wasPending_ = false;
};

// xcb hands out replies, events and errors as malloc'd blocks that the caller must release with
// free, so the default deleter would not do.
template <class T>
struct freeDeleter {
  void operator()(T* p) const { std::free(p); }
};
template <class T>
using owned = std::unique_ptr<T, freeDeleter<T>>;

// Takes ownership of `err` and frees it after its fields are formatted. Without an X error the
// message comes from the connection's own error code.
base::Error xError(xcb_connection_t* c, xcb_generic_error_t* err) {
  if (err) {
    base::Error e = base::Errorf("native: X11 error %d (request %d.%d, resource 0x%x)", int(err->error_code),
                                 int(err->major_code), int(err->minor_code), err->resource_id);
    std::free(err);
    return e;
  }
  return x11ClientError(xcb_connection_has_error(c));
}

// A refused resource identifier: the connection is broken, or (no error on
// it) the identifiers are used up.
base::Error idError(xcb_connection_t* c) { return x11ClientError(xcb_connection_has_error(c)); }

// The X client needs no quieting: libxcb has no logger and no error handler.
void quietX11() {
  static std::once_flag once;
  std::call_once(once, [] {});
}

// Confirmed request: success or the X error.
base::Error check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  xcb_generic_error_t* err = xcb_request_check(c, cookie);
  // xcb_request_check also returns null when the connection has broken, so a missing error counts
  // as success only while the connection is sound.
  if (!err && !xcb_connection_has_error(c)) return {};
  return xError(c, err);
}

// A plain round trip: the focus request changes nothing, and its reply comes after the server has
// processed every earlier request on this connection. Both the reply and a possible error are
// thrown away.
void syncFocus(xcb_connection_t* c) {
  xcb_generic_error_t* err = nullptr;
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), &err));
  std::free(err);
}

}  // namespace

const std::map<Cursor, uint16_t> x11CursorGlyphs = {
    {CursorArrow, 68},    {CursorHand, 60},      {CursorIBeam, 152},
    {CursorResizeH, 108}, {CursorResizeV, 116}, {CursorCrosshair, 34},
};

base::Error x11ClientError(int code) {
  // By the client's connection error code; 0 is a sound connection that has
  // no identifier left.
  static constexpr const char* texts[] = {
      "xcb: resource identifiers exhausted",
      "xcb: connection failed (socket, pipe or stream error)",
      "xcb: connection closed: extension not supported",
      "xcb: connection closed: insufficient memory",
      "xcb: connection closed: request length exceeded",
      "xcb: connection closed: cannot parse the display name",
      "xcb: connection closed: no such screen on the display",
      "xcb: connection closed: file descriptor passing failed",
  };
  // Pins both ends of xcb's code range, so that a code can index the table directly. Codes outside
  // the table, such as 8 or a negative one, get the numbered text below instead.
  static_assert(XCB_CONN_ERROR == 1 && XCB_CONN_CLOSED_FDPASSING_FAILED == 7);
  if (code >= 0 && code < int(std::size(texts))) return base::Error::New(texts[code]);
  return base::Errorf("xcb: connection error %d", code);
}

// Converts Latin-1 to UTF-8. Each byte is its own code point, so values from 0x80 up need two
// bytes: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). The reserved `n` is therefore a
// lower bound, and the string may grow past it.
std::string latin1String(const uint8_t* bytes, size_t n) {
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(char(b));
    } else {
      out.push_back(char(0xC0 | (b >> 6)));
      out.push_back(char(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

// Reads and frees the events of a display that nobody pumps, so that they do not pile up in the
// client's queue. The thread holds the bare connection pointer, so disconnect has to join it
// before the connection is freed.
void x11Display::startDrain() {
  xcb_connection_t* c = conn;
  drain = std::thread([c] {
    // Ends when the connection breaks or is shut down.
    while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) std::free(ev);
  });
}

void x11Display::disconnect() {
  // Makes a second call harmless: close disconnects, and the destructor of a main window does so
  // again.
  if (!conn) return;
  if (drain.joinable()) {
    // Wakes the blocked wait: the client sees the end of the stream.
    ::shutdown(xcb_get_file_descriptor(conn), SHUT_RDWR);
    drain.join();
  }
  xcb_disconnect(conn);
  // The null pointer is the sign of a closed connection that the window methods test before they
  // send anything. Popups on the same display see it too.
  conn = nullptr;
}

// Gives null for an id that is not in the table, which happens when an event arrives for a window
// already taken off. The table holds plain pointers and owns nothing, so a window must be erased
// before it is destroyed.
x11Window* x11Display::find(uint32_t id) const {
  auto it = windows.find(id);
  return it == windows.end() ? nullptr : it->second;
}

base::Error x11Display::loadKeymap() {
  const xcb_setup_t* setup = xcb_get_setup(conn);
  // Both ends of the keycode range are included: 8 to 255 gives a count of 248.
  const int min = setup->min_keycode, count = setup->max_keycode - setup->min_keycode + 1;
  xcb_generic_error_t* err = nullptr;
  owned<xcb_get_keyboard_mapping_reply_t> km(
      xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, uint8_t(min), uint8_t(count)), &err));
  if (!km) return xError(conn, err);
  keymap = x11Keymap{};
  keymap.minKeycode = min;
  keymap.perCode = km->keysyms_per_keycode;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(km.get());
  keymap.syms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(km.get()));

  owned<xcb_get_modifier_mapping_reply_t> mm(
      xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), &err));
  if (!mm) return xError(conn, err);
  std::array<std::vector<uint8_t>, 8> rows;
  const uint8_t* codes = xcb_get_modifier_mapping_keycodes(mm.get());
  const int per = mm->keycodes_per_modifier;
  // The reply is one flat list of eight rows, one for each modifier, with `per` keycodes in each.
  // With 4 per row, modifier 2 has the entries 8 to 11.
  for (int m = 0; m < 8; ++m) rows[m].assign(codes + m * per, codes + (m + 1) * per);
  keymap.setModifiers(rows);
  return {};
}

void x11Display::internAtoms() {
  static const char* const names[] = {"_XEMBED", "_XEMBED_INFO", "CLIPBOARD", "UTF8_STRING", "KORVAN_NATIVE_PASTE"};
  xcb_atom_t* slots[] = {&atoms.embed, &atoms.embedInfo, &atoms.clipboard, &atoms.utf8, &atoms.paste};
  xcb_intern_atom_cookie_t cookies[5];
  // All five requests go out before the first reply is read, so the whole set costs about one
  // round trip. Names and slots are paired by index and must be kept in the same order.
  for (int i = 0; i < 5; ++i) cookies[i] = xcb_intern_atom(conn, 0, uint16_t(std::strlen(names[i])), names[i]);
  for (int i = 0; i < 5; ++i) {
    xcb_generic_error_t* err = nullptr;
    owned<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(conn, cookies[i], &err));
    // A failed request leaves its atom at 0, and embedMessage tests for that value before it
    // compares types.
    std::free(err);
    *slots[i] = r ? r->atom : 0;
  }
  // WM_NAME is one of the protocol's predefined atoms with a fixed number, so it needs no request.
  atoms.wmName = 39;
}

namespace {

// Finds the parent's visual on its screen and the pixmap format of its depth.
base::Error lookupVisual(x11Display& d, const xcb_setup_t* setup, uint32_t visualID, uint8_t depth) {
  for (auto di = xcb_screen_allowed_depths_iterator(d.screen); di.rem; xcb_depth_next(&di)) {
    if (di.data->depth != depth) continue;
    for (auto vi = xcb_depth_visuals_iterator(di.data); vi.rem; xcb_visualtype_next(&vi)) {
      if (vi.data->visual_id != visualID) continue;
      // In a TrueColor visual the three masks fully describe a pixel. Classes with a changeable
      // colormap or palette would need more than the masks copied below.
      if (vi.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return base::Error::New("native: X11 visual is not TrueColor");
      d.visual = pixfmt::Visual{};
      d.visual.Depth = depth;
      d.visual.Red = vi.data->red_mask;
      d.visual.Green = vi.data->green_mask;
      d.visual.Bl = vi.data->blue_mask;
      d.visual.MSBFirst = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
      d.visualID = visualID;
      d.depth = depth;
      for (auto fi = xcb_setup_pixmap_formats_iterator(setup); fi.rem; xcb_format_next(&fi)) {
        if (fi.data->depth != depth) continue;
        d.visual.BitsPerPixel = fi.data->bits_per_pixel;
        d.visual.ScanlinePad = fi.data->scanline_pad;
      }
      // The visual was reset above, so a BitsPerPixel of 0 means that no pixmap format matched the
      // depth and no stride could be worked out.
      if (d.visual.BitsPerPixel == 0) return base::Error::New("native: X11 depth has no pixmap format");
      return {};
    }
  }
  return base::Error::New("native: X11 parent visual not found");
}

// Reads the parent and the setup into the display: screen, visual, pixmap
// format, colormap, request size, keyboard map (unless passive) and atoms.
base::Error readParent(x11Display& d, uint32_t parent, bool passive) {
  xcb_connection_t* c = d.conn;
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_generic_error_t* err = nullptr;
  owned<xcb_get_window_attributes_reply_t> attrs(
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), &err));
  std::free(err);
  if (!attrs) return ErrParentGone;
  err = nullptr;
  owned<xcb_get_geometry_reply_t> geom(xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), &err));
  std::free(err);
  if (!geom) return ErrParentGone;
  if (attrs->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
    return base::Error::New("native: X11 parent is not an InputOutput window");
  // A display can have several screens. The parent's is the one whose root window is the root
  // named in the geometry reply.
  for (auto si = xcb_setup_roots_iterator(setup); si.rem; xcb_screen_next(&si))
    if (si.data->root == geom->root) d.screen = si.data;
  if (!d.screen) return base::Error::New("native: X11 parent's screen not found");
  if (base::Error e = lookupVisual(d, setup, attrs->visual, geom->depth)) return e;
  d.colormap = attrs->colormap;
  // A limit in bytes, despite the name: the longest pixel payload of one PutImage request. The
  // setup counts in units of 4 bytes, and 24 bytes go to the request's header, so a length of
  // 65535 gives 262140 - 24 = 262116.
  d.maxRows = int64_t(setup->maximum_request_length) * 4 - 24;
  if (!passive) {
    if (base::Error e = d.loadKeymap()) return e;
  }
  d.internAtoms();
  return {};
}

// Creates the X window of `w` on the display, announces it and maps it
// (unless passive). A failure leaves no window behind in the display's table.
base::Result<std::unique_ptr<x11Window>> createChild(const std::shared_ptr<x11Display>& d, Window& w,
                                                     uint32_t parent, const Options& opts, bool passive,
                                                     bool popup) {
  xcb_connection_t* c = d->conn;
  const uint32_t id = xcb_generate_id(c);
  // xcb reports a failure to allocate an identifier as all ones.
  if (id == uint32_t(-1)) return idError(c);
  auto win = std::make_unique<x11Window>(d, w, id, opts.Input, passive, popup);
  // A passive window selects nothing, a popup has its own set whatever opts.Input says, and a main
  // window adds the input events when opts.Input is not 0.
  const uint32_t mask = passive ? 0
                        : popup ? x11PopupEvents
                        : opts.Input != 0 ? (x11BaseEvents | x11InputEvents)
                                          : x11BaseEvents;
  // The values must stand in the order of their mask bits, lowest first: background pixel, border
  // pixel, event mask. The request below passes 0 for depth and visual, which copies the parent's,
  // so the format found by lookupVisual fits the child too.
  const uint32_t values[] = {0, 0, mask};
  if (check(c, xcb_create_window_checked(c, 0, id, parent, 0, 0, uint16_t(opts.Size.Width),
                                         uint16_t(opts.Size.Height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, 0,
                                         XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values)))
    return ErrParentGone;
  d->windows[id] = win.get();
  base::Error err;
  if (!opts.Title.empty())
    err = win->setProperty(d->atoms.wmName, XCB_ATOM_STRING, 8, uint32_t(opts.Title.size()), opts.Title.data());
  const uint32_t embedInfo[] = {0, 1};  // version 0, mapped
  if (!err) err = win->setProperty(d->atoms.embedInfo, d->atoms.embedInfo, 32, 2, embedInfo);
  if (!err) err = win->createGC();
  if (err) {
    // A passive main window goes with its connection; the others are
    // taken down here.
    if (!passive || popup) win->close();
    // Needed for the passive main window, which is not closed here. After close the id is already
    // gone, and erasing it again does nothing.
    d->windows.erase(id);
    return err;
  }
  win->width = opts.Size.Width;
  win->height = opts.Size.Height;
  // A passive window stays unmapped until presentBackground has a frame to show in it.
  if (!passive) xcb_map_window(c, id);
  xcb_flush(c);
  return win;
}

}  // namespace

base::Error openX11(Window& w, const Platform& platform, uintptr_t parentWord, const Options& opts) {
  quietX11();
  if (platform != kX11EmbedWindowID) return ErrUnsupported;
  if (parentWord > 0xFFFFFFFFu) return ErrParentGone;  // X identifiers are 29 bits
  const uint32_t parent = uint32_t(parentWord);
  sigpipeGuard guard;

  auto d = std::make_shared<x11Display>();
  d->conn = xcb_connect(nullptr, nullptr);
  // xcb_connect returns a connection object even when it fails, so the error has to be asked for,
  // and the failed object still has to be released.
  if (int code = xcb_connection_has_error(d->conn)) {
    d->disconnect();
    return x11ClientError(code);
  }
  // The thread takes events off the connection. Replies are matched to their requests by xcb and
  // still reach the thread that waits for them, so the calls below work alongside it.
  if (opts.X11Passive) d->startDrain();
  if (base::Error e = readParent(*d, parent, opts.X11Passive)) return e;
  auto win = createChild(d, w, parent, opts, opts.X11Passive, false);
  if (!win.ok()) return win.error();
  w.setBackend(std::move(win.value()));
  return {};
}

// Creates a popup on the owner's display, without a connection of its own. The owner keeps a weak
// reference, so the returned pointer is what holds the popup alive. An owner with another kind of
// backend, or without a connection, gives ErrClosed.
base::Result<std::shared_ptr<Window>> openX11Popup(Window& owner, uint32_t parent, const Options& opts) {
  if (parent == 0 || opts.Size.Width <= 0 || opts.Size.Height <= 0)
    return base::Error::New("native: invalid parent or size");
  auto* o = dynamic_cast<x11Window*>(owner.backend());
  if (owner.Closed() || !o || !o->d_->conn) return ErrClosed;
  if (o->dead) return ErrParentGone;
  sigpipeGuard guard;
  auto w = std::make_shared<Window>(opts.Handler);
  // Set before the window is created, because close, which createChild runs on a failure, looks up
  // the owner to take the popup off its list.
  w->setOwner(&owner);
  auto win = createChild(o->d_, *w, parent, opts, o->passive, true);
  if (!win.ok()) return win.error();
  w->setBackend(std::move(win.value()));
  o->popups.push_back(w);
  return w;
}

base::Error x11Window::setProperty(uint32_t property, uint32_t type, uint8_t format, uint32_t count,
                                   const void* data) {
  xcb_connection_t* c = d_->conn;
  // Outside passive mode success means that the request was queued; a refusal turns up later as an
  // error entry in pump. In passive mode the server's answer is awaited, since the drain thread
  // would discard such an error.
  if (!passive) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, property, type, format, count, data);
    return {};
  }
  return confirm(xcb_change_property_checked(c, XCB_PROP_MODE_REPLACE, id, property, type, format, count, data));
}

base::Error x11Window::createGC() {
  xcb_connection_t* c = d_->conn;
  const uint32_t id = xcb_generate_id(c);
  if (id == uint32_t(-1)) return idError(c);
  gc = id;
  const uint32_t noExposures[] = {0};
  // `this->id` is the window, while the local `id` is the new context. With graphics exposures
  // off, copies made with this context cause no extra events.
  const xcb_void_cookie_t cookie = xcb_create_gc_checked(c, gc, this->id, XCB_GC_GRAPHICS_EXPOSURES, noExposures);
  // The two checks differ in effect: confirm marks the window dead when the server no longer knows
  // it, while check just reports the error.
  return passive ? confirm(cookie) : check(c, cookie);
}

// Takes ownership of `err`. A Window or Drawable error means that the child no longer exists, as
// happens when its parent is destroyed with its whole subtree. Setting `dead` then makes later
// calls return early. No error on a sound connection is success.
base::Error x11Window::childError(xcb_generic_error_t* err) {
  if (err && (err->error_code == XCB_WINDOW || err->error_code == XCB_DRAWABLE)) {
    std::free(err);
    dead = true;
    return ErrParentGone;
  }
  if (!err && !xcb_connection_has_error(d_->conn)) return {};
  return xError(d_->conn, err);
}

base::Error x11Window::confirm(xcb_void_cookie_t cookie) { return childError(xcb_request_check(d_->conn, cookie)); }

x11Window::~x11Window() {
  // A popup's connection is its owner's.
  if (d_ && !popup) d_->disconnect();
}

// Asks the server rather than trusting `dead`, at the cost of a round trip. A refused request and
// a broken connection both count as not alive, and `dead` is left unchanged.
bool x11Window::alive() {
  if (dead || !d_->conn) return false;
  sigpipeGuard guard;
  xcb_generic_error_t* err = nullptr;
  owned<xcb_get_window_attributes_reply_t> r(
      xcb_get_window_attributes_reply(d_->conn, xcb_get_window_attributes(d_->conn, id), &err));
  std::free(err);
  return r != nullptr;
}

bool x11Window::capture() {
  if (passive || !d_->conn) return false;
  sigpipeGuard guard;
  xcb_generic_error_t* err = nullptr;
  owned<xcb_grab_pointer_reply_t> r(xcb_grab_pointer_reply(
      d_->conn,
      xcb_grab_pointer(d_->conn, 0, id, XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_BUTTON_MOTION,
                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
      &err));
  std::free(err);
  // A reply also comes when the grab is refused, for example because another client holds the
  // pointer, so the status decides.
  return r && r->status == XCB_GRAB_STATUS_SUCCESS;
}

void x11Window::releaseCapture() {
  if (!d_->conn) return;
  sigpipeGuard guard;
  xcb_ungrab_pointer(d_->conn, XCB_CURRENT_TIME);
  // The ungrab has no reply to wait for, so without the flush it could sit in the output buffer
  // while the pointer stays grabbed.
  xcb_flush(d_->conn);
}

// Takes down a popup or a main window. A popup leaves the shared connection open and takes itself
// off the display's table and its owner's list. A main window closes its popups first, since they
// need the connection that it ends last.
void x11Window::close() {
  sigpipeGuard guard;
  xcb_connection_t* c = d_->conn;
  if (popup) {
    if (c) {
      xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
      xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
      xcb_destroy_window(c, id);
    }
    if (d_->find(id) == this) d_->windows.erase(id);
    // Entries whose window is already gone are dropped in the same pass.
    if (auto* o = w->Owner() ? dynamic_cast<x11Window*>(w->Owner()->backend()) : nullptr)
      std::erase_if(o->popups, [this](const std::weak_ptr<Window>& p) {
        const auto s = p.lock();
        return !s || s.get() == w;
      });
    if (c) syncFocus(c);
    dead = true;
    return;
  }
  // Copied: each popup takes itself off the list as it closes.
  for (const std::weak_ptr<Window>& p : std::vector<std::weak_ptr<Window>>(popups))
    if (const auto pw = p.lock(); pw && !pw->Closed()) pw->Close();
  // A dead window no longer exists on the server, so there is nothing to destroy there.
  if (c && !dead) {
    if (passive) {
      // The check waits for the server and so serves as the round trip as well. Its error is
      // dropped, because the window may have gone with its parent.
      std::free(xcb_request_check(c, xcb_destroy_window_checked(c, id)));
    } else {
      xcb_destroy_window(c, id);
      // Wait until the server has processed it.
      syncFocus(c);
    }
  }
  dead = true;
  d_->windows.erase(id);
  d_->disconnect();
}

base::Error x11Window::resize(native::Size s) {
  if (dead || !d_->conn) return ErrParentGone;
  sigpipeGuard guard;
  if (passive) {
    // Nothing else would tell a passive window that its parent is gone.
    xcb_generic_error_t* err = nullptr;
    // Stands before the size comparison, so that a call with an unchanged size still finds out
    // that the parent is gone.
    owned<xcb_get_window_attributes_reply_t> r(
        xcb_get_window_attributes_reply(d_->conn, xcb_get_window_attributes(d_->conn, id), &err));
    if (!r) return childError(err);
    std::free(err);
  }
  if (s.Width == width && s.Height == height) return {};
  width = s.Width;
  height = s.Height;
  // The kept frame has the old dimensions. Until the next present it must not be used for an
  // Expose repaint or as the base of a partial update.
  frameOK = false;
  if (passive) return {};  // the next present sizes the window
  const uint32_t values[] = {uint32_t(width), uint32_t(height)};
  xcb_configure_window(d_->conn, id, x11SizeMask, values);
  xcb_flush(d_->conn);
  return {};
}

base::Error x11Window::present(const RGBA& image, Rect rect) {
  if (dead || !d_->conn) return ErrParentGone;
  const int64_t stride = d_->visual.Stride(width);
  // A row that no request can carry would make the X client drop the
  // connection; refuse it instead.
  if (stride > d_->maxRows) return base::Error::New("native: X11 frame row exceeds request size");
  const size_t bytes = size_t(stride) * size_t(height);
  // A new byte count calls for a fresh buffer and a full conversion. The count alone cannot tell
  // 200x100 from 100x200, both 80000 bytes at 4 bytes a pixel; there the frameOK cleared by resize
  // forces the full conversion.
  if (frame.size() != bytes) {
    frame.assign(bytes, 0);
    frameOK = false;
  }
  int first = 0, end = height;
  // A partial update needs an image of exactly the window's size and a valid earlier frame for the
  // rows left alone. In all other cases every row is converted.
  if (image.Width() == width && image.Height() == height && rect != image.Bounds && frameOK) {
    // Only whole rows are sent; a rectangle reaching past the image is clipped.
    first = std::clamp(rect.MinY - image.Bounds.MinY, 0, height);
    // With Bounds.MinY 10, height 100 and a rectangle from 5 to 30, `first` is -5 clamped to 0 and
    // `end` is 20. A rectangle wholly outside gives an empty range, because `end` cannot fall
    // below `first`.
    end = std::clamp(rect.MaxY - image.Bounds.MinY, first, height);
  }
  if (base::Error e = d_->visual.Convert(frame, image, width, height, first, end)) return e;
  sigpipeGuard guard;
  if (passive) {
    base::Error e = presentBackground();
    // After a failure the window may not show this frame, so the next present converts all rows
    // again.
    frameOK = !e;
    return e;
  }
  // The frame is valid as soon as it is converted, whatever happens to the sending: it is the
  // source from which an Expose is repainted.
  frameOK = true;
  (void)put(id, first, end);
  xcb_flush(d_->conn);
  return {};
}

base::Error x11Window::put(uint32_t drawable, int first, int end) {
  const int64_t stride = d_->visual.Stride(width);
  xcb_connection_t* c = d_->conn;
  if (stride <= 0 || !c) return {};
  // Whole rows for each request. With a limit of 262116 bytes and a stride of 7680, 34 rows fit,
  // so 1080 rows take 32 requests, the last with 26 rows.
  const int perRequest = int(std::max<int64_t>(1, d_->maxRows / stride));
  std::vector<xcb_void_cookie_t> sent;
  for (int row = first; row < end; row += perRequest) {
    const int n = std::min(perRequest, end - row);
    if (putObserver) putObserver(row, n);
    const auto send = passive ? xcb_put_image_checked : xcb_put_image;
    sent.push_back(send(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, gc, uint16_t(width), uint16_t(n), 0, int16_t(row), 0,
                        d_->depth, uint32_t(int64_t(n) * stride), frame.data() + int64_t(row) * stride));
  }
  if (!passive) return {};
  base::Error firstErr;
  // Every cookie is checked, even after a failure, so that no error stays behind in the client;
  // the first one is returned. In passive mode the target is a pixmap, so check is used: confirm
  // would take a Drawable error as the end of the window.
  for (const xcb_void_cookie_t cookie : sent) {
    base::Error e = check(c, cookie);
    if (e && !firstErr) firstErr = e;
  }
  return firstErr;
}

// Draws the whole frame into a pixmap and makes that the window's background, so the server itself
// repaints uncovered parts without an event to this client. The background is set before the
// window is resized and mapped, so newly shown area comes up with the new frame.
base::Error x11Window::presentBackground() {
  xcb_connection_t* c = d_->conn;
  const uint32_t pixmap = xcb_generate_id(c);
  if (pixmap == uint32_t(-1)) return idError(c);
  if (base::Error e =
          confirm(xcb_create_pixmap_checked(c, d_->depth, pixmap, id, uint16_t(width), uint16_t(height))))
    return e;
  // The window keeps the contents it was given; the pixmap goes on every way out.
  struct freePixmap {
    xcb_connection_t* c;
    uint32_t pixmap;
    ~freePixmap() { std::free(xcb_request_check(c, xcb_free_pixmap_checked(c, pixmap))); }
  } release{c, pixmap};
  if (base::Error e = put(pixmap, 0, height)) return e;
  const uint32_t background[] = {pixmap};
  if (base::Error e = confirm(xcb_change_window_attributes_checked(c, id, XCB_CW_BACK_PIXMAP, background))) return e;
  const uint32_t size[] = {uint32_t(width), uint32_t(height)};
  if (base::Error e = confirm(xcb_configure_window_checked(c, id, x11SizeMask, size))) return e;
  if (base::Error e = confirm(xcb_map_window_checked(c, id))) return e;
  // A changed background does not repaint what is already on screen. Clearing does, and a width
  // and height of 0 reach to the window's far edges.
  return confirm(xcb_clear_area_checked(c, 0, id, 0, 0, 0, 0));
}

int x11Window::pump(int limit) {
  // A popup's events come through its owner's pump; a passive window's
  // are drained.
  if (popup || passive || !d_->conn) return 0;
  sigpipeGuard guard;
  // The round trip flushes our requests and makes every event that the
  // server sent before it available to the poll below.
  syncFocus(d_->conn);
  if (xcb_connection_has_error(d_->conn)) {
    // The server is gone: nothing will ever arrive or be drawn again.
    dead = true;
    return 0;
  }
  int count = 0;
  // The conditions are tested again for each event because a handler may close the window, which
  // also clears the connection. A result equal to `limit` means that more events may be waiting.
  while (count < limit && !w->Closed() && d_->conn) {
    owned<xcb_generic_event_t> ev(xcb_poll_for_event(d_->conn));
    if (!ev) break;
    if (ev->response_type != 0) d_->handle(ev.get());  // errors of unawaited requests are only counted
    ++count;
  }
  return count;
}

// --- events ---

void x11Display::handle(const xcb_generic_event_t* ev) {
  // The top bit marks events sent by another client with SendEvent. Masking it off lets those,
  // such as embedding messages, take the same path as the server's own.
  switch (ev->response_type & 0x7F) {
    case XCB_MOTION_NOTIFY: {
      auto& m = *reinterpret_cast<const xcb_motion_notify_event_t*>(ev);
      x11Window* w = find(m.event);
      if (!w) return;
      Event e;
      e.Kind = EventPointerMove;
      e.X = m.event_x;
      e.Y = m.event_y;
      e.Buttons = x11Buttons(m.state);
      e.Mods = x11Modifiers(m.state);
      e.RawState = m.state;
      w->w->dispatch(e);
      return;
    }
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
      // Press and release have the same layout in xcb, so one cast serves both; the key and
      // crossing cases below rely on the same.
      auto& b = *reinterpret_cast<const xcb_button_press_event_t*>(ev);
      if (x11Window* w = find(b.event))
        button(*w, b.detail, b.event_x, b.event_y, b.state, (ev->response_type & 0x7F) == XCB_BUTTON_PRESS);
      return;
    }
    case XCB_EXPOSE: {
      auto& x = *reinterpret_cast<const xcb_expose_event_t*>(ev);
      x11Window* w = find(x.window);
      // `count` tells how many Expose events of the same series still follow. Waiting for 0 gives
      // one repaint and one dispatch for the series.
      if (!w || x.count != 0) return;
      if (w->frameOK) {
        (void)w->put(w->id, 0, w->height);
        if (conn) xcb_flush(conn);
      }
      Event e;
      e.Kind = EventExpose;
      w->w->dispatch(e);
      return;
    }
    case XCB_ENTER_NOTIFY:
    case XCB_LEAVE_NOTIFY: {
      auto& x = *reinterpret_cast<const xcb_enter_notify_event_t*>(ev);
      if (x11Window* w = find(x.event))
        crossing(*w, x.event_x, x.event_y, x.state,
                 (ev->response_type & 0x7F) == XCB_ENTER_NOTIFY ? EventPointerEnter : EventPointerLeave);
      return;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
      auto& k = *reinterpret_cast<const xcb_key_press_event_t*>(ev);
      if (x11Window* w = find(k.event)) key(*w, k, (ev->response_type & 0x7F) == XCB_KEY_PRESS);
      return;
    }
    default:
      handleSystem(ev);
  }
}

void x11Display::handleSystem(const xcb_generic_event_t* ev) {
  Event e;
  switch (ev->response_type & 0x7F) {
    case XCB_SELECTION_NOTIFY: {
      auto& n = *reinterpret_cast<const xcb_selection_notify_event_t*>(ev);
      // The answer names the requestor window, which is not in the table, so the windows are
      // searched by their pending request. The loop must end after receiveClipboard, whose
      // dispatch can change the table.
      for (const auto& [id, w] : windows) {
        if (w->pasteRequestor != 0 && w->pasteRequestor == n.requestor) {
          w->receiveClipboard(n);
          return;
        }
      }
      return;
    }
    case XCB_CLIENT_MESSAGE:
      embedMessage(*reinterpret_cast<const xcb_client_message_event_t*>(ev));
      return;
    case XCB_FOCUS_IN: {
      auto& f = *reinterpret_cast<const xcb_focus_in_event_t*>(ev);
      x11Window* w = find(f.event);
      // Drops focus changes caused by grabs, moves between the window and its own children, and
      // focus that follows from the pointer's position alone. A window without input gets no
      // focus-in at all.
      if (!w || w->input == 0 || f.mode != XCB_NOTIFY_MODE_NORMAL || f.detail == XCB_NOTIFY_DETAIL_INFERIOR ||
          f.detail == XCB_NOTIFY_DETAIL_POINTER)
        return;
      e.Kind = EventFocusIn;
      w->w->dispatch(e);
      return;
    }
    case XCB_FOCUS_OUT: {
      auto& f = *reinterpret_cast<const xcb_focus_out_event_t*>(ev);
      x11Window* w = find(f.event);
      // Unlike for focus-in, a window without input still reports the loss here, including the
      // kind that comes from the pointer's position.
      if (!w || f.mode != XCB_NOTIFY_MODE_NORMAL || f.detail == XCB_NOTIFY_DETAIL_INFERIOR ||
          (f.detail == XCB_NOTIFY_DETAIL_POINTER && w->input != 0))
        return;
      e.Kind = EventFocusOut;
      w->w->dispatch(e);
      return;
    }
    case XCB_UNMAP_NOTIFY: {
      auto& u = *reinterpret_cast<const xcb_unmap_notify_event_t*>(ev);
      x11Window* w = find(u.event);
      if (!w || u.event != u.window || w->popup) return;
      // An unmapped window does not get the releases of keys still held, so the stored key state
      // would go stale.
      resetKeys();
      e.Kind = EventFocusOut;
      w->w->dispatch(e);
      return;
    }
    case XCB_DESTROY_NOTIFY: {
      auto& x = *reinterpret_cast<const xcb_destroy_notify_event_t*>(ev);
      x11Window* w = find(x.event);
      if (!w || x.event != x.window) return;
      if (!w->popup) resetKeys();
      // Set before the dispatch, so a handler that calls back finds the window dead and close
      // sends no request for it. `w` stays usable after the erase, because the table does not own
      // it.
      w->dead = true;
      windows.erase(x.window);
      e.Kind = EventDestroyed;
      w->w->dispatch(e);
      return;
    }
    case XCB_MAPPING_NOTIFY: {
      auto& m = *reinterpret_cast<const xcb_mapping_notify_event_t*>(ev);
      if (m.request == XCB_MAPPING_MODIFIER || m.request == XCB_MAPPING_KEYBOARD) {
        // A failed keyboard request keeps the old map; a failed modifier
        // request keeps the new keysyms without modifier meanings.
        (void)loadKeymap();
      }
      return;
    }
    default:
      return;
  }
}

void x11Display::embedMessage(const xcb_client_message_event_t& m) {
  x11Window* w = find(m.window);
  if (!w || atoms.embed == 0 || m.type != atoms.embed || m.format != 32) return;
  Event e;
  // The second word of an XEMBED message is its opcode. Opcode 0 announces the embedder, whose id
  // is in the fourth word. Deactivation (2) and focus-out (5) both become a focus loss, and 4 is
  // focus-in, ignored for a window without input.
  switch (m.data.data32[1]) {
    case 0:
      w->embedder = m.data.data32[3];
      return;
    case 2:
    case 5:
      e.Kind = EventFocusOut;
      break;
    case 4:
      if (w->input == 0) return;
      e.Kind = EventFocusIn;
      break;
    default:
      return;
  }
  w->w->dispatch(e);
}

void x11Display::button(x11Window& w, uint32_t number, int x, int y, uint16_t state, bool down) {
  Event e;
  e.X = x;
  e.Y = y;
  // The server's state is from just before the event: a press does not have its own button in it
  // yet, and a release still does.
  e.Buttons = x11Buttons(state);
  e.Mods = x11Modifiers(state);
  e.Clicks = 1;
  e.RawButton = number;
  e.RawState = state;
  const wheelSteps wheel = x11Wheel(number);
  if (wheel.wheel) {
    // X reports a wheel step as a button press followed by a release. Counting both would scroll
    // twice for each step.
    if (!down) return;
    e.Kind = EventWheel;
    e.WheelX = wheel.x;
    e.WheelY = wheel.y;
  } else {
    e.Kind = down ? EventPointerDown : EventPointerUp;
    e.Button = x11Button(number);
  }
  w.w->dispatch(e);
}

void x11Display::crossing(x11Window& w, int x, int y, uint16_t state, EventKind kind) {
  Event e;
  e.Kind = kind;
  e.X = x;
  e.Y = y;
  e.Buttons = x11Buttons(state);
  e.Mods = x11Modifiers(state);
  e.RawState = state;
  w.w->dispatch(e);
}

// Recognises a key event that forwardKey sent out and that has come back, by direction, keycode
// and time. One match uses up one entry, so a later event with the same values is handled as new.
bool x11Display::takeEcho(const x11KeyID& id) {
  auto it = std::find(echoes.begin(), echoes.end(), id);
  if (it == echoes.end()) return false;
  echoes.erase(it);
  return true;
}

void x11Display::addEcho(const x11KeyID& id) {
  // Not every forwarded key comes back, so the oldest entry makes room and the list stays bounded.
  if (echoes.size() >= x11EchoLimit) echoes.pop_front();
  echoes.push_back(id);
}

void x11Display::resetKeys() {
  keys.fill(x11HeldKey{});
  lastKey = {};
  echoes.clear();
}

void x11Display::key(x11Window& w, const xcb_key_press_event_t& ev, bool press) {
  const x11KeyID id{press, ev.detail, ev.time};
  if (takeEcho(id)) return;  // our own forward, come back
  const uint32_t sym = keymap.lookup(ev.detail, ev.state);
  Event e;
  e.Kind = press ? EventKeyDown : EventKeyUp;
  e.Key = keysymKey(sym);
  e.Mods = x11Modifiers(ev.state);
  e.RawKey = sym;
  e.RawState = ev.state;
  // With Control held the key is a command, so no text character is given.
  e.Rune = (ev.state & xControlMask) ? 0 : keysymRune(sym);
  eventAccess::setKeycode(e, ev.detail);
  const bool used = w.w->dispatch(e);
  const x11KeyID prev = lastKey;
  lastKey = id;
  // The handler may have closed the window: the display stays valid, the
  // connection may not.
  const bool canForward = !w.popup && !w.passive && !w.dead && !w.w->Closed() && conn;
  x11HeldKey& held = keys[ev.detail];
  if (press) {
    // Auto-repeat arrives as a release and a press with the same keycode and time: a release of 38
    // at 5000 followed by a press of 38 at 5000 is a repeat. A time of 0 proves nothing and is not
    // compared.
    const bool repeat = ev.time != 0 && !prev.press && prev.code == ev.detail && prev.time == ev.time;
    // Whether and where to forward is settled at the first press and kept for repeats and the
    // release, so the receiver gets matching pairs even if the handler changes its answer
    // meanwhile.
    if (!held.down && !repeat) {
      held = x11HeldKey{};
      held.forwarded = !used && !w.popup;
      if (held.forwarded && canForward) {
        const auto t = w.keyTarget();
        held.target = t.target;
        held.child = t.child;
        held.mask = t.mask;
      }
    }
    held.down = true;
    if (held.forwarded && canForward) w.forwardKey(ev, true, held);
  } else {
    // A release follows its press: it is forwarded if the press was, whatever the handler returned
    // for it. `forwarded` stays set afterwards, because a repeat's press may come next and must
    // find it.
    if (held.forwarded && held.down && canForward) w.forwardKey(ev, false, held);
    held.down = false;
  }
}

// Climbs from this window to find who should get a key that the handler did not use. The result is
// the target, the window just below it on the path, and the event mask. An empty result has target
// 0, and forwardKey then sends nothing.
x11Window::keyTargetResult x11Window::keyTarget() {
  xcb_connection_t* c = d_->conn;
  uint32_t current = id, firstParent = 0;
  // A bounded walk: window trees are shallow, a cycle cannot be.
  for (int depth = 0; depth < 256; ++depth) {
    xcb_generic_error_t* err = nullptr;
    owned<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), &err));
    std::free(err);
    if (!tree) return {};
    const uint32_t parent = tree->parent;
    if (depth == 0) firstParent = parent == tree->root ? 0 : parent;
    // No ancestor below the root selects key presses, so the immediate parent is chosen with mask
    // 0, which makes the server deliver to the client that created it. If that parent is the root
    // itself, firstParent is 0 and nothing is sent.
    if (parent == 0 || parent == tree->root) return {firstParent, id, 0};
    err = nullptr;
    owned<xcb_get_window_attributes_reply_t> attrs(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), &err));
    std::free(err);
    if (!attrs) return {};
    // Some client selects key presses here. For a window in A in B, where B is the first to select
    // them, the result is B as target and A as child.
    if (attrs->all_event_masks & XCB_EVENT_MASK_KEY_PRESS) return {parent, current, XCB_EVENT_MASK_KEY_PRESS};
    // The server would stop passing the key upward at this window, so the walk stops as well.
    if (attrs->do_not_propagate_mask & XCB_EVENT_MASK_KEY_PRESS) return {};
    current = parent;
  }
  return {};
}

void x11Window::forwardKey(const xcb_key_press_event_t& ev, bool press, const x11HeldKey& held) {
  if (held.target == 0) return;
  xcb_connection_t* c = d_->conn;
  xcb_generic_error_t* err = nullptr;
  // The event's position is relative to this window and the receiver expects its own coordinates.
  // A target that has vanished since the press fails here, and the key is dropped.
  owned<xcb_translate_coordinates_reply_t> pos(xcb_translate_coordinates_reply(
      c, xcb_translate_coordinates(c, ev.event, held.target, ev.event_x, ev.event_y), &err));
  std::free(err);
  if (!pos) return;
  xcb_key_press_event_t out{};
  static_assert(sizeof(out) == 32);
  out.response_type = press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
  out.detail = ev.detail;
  out.sequence = ev.sequence;
  out.time = ev.time;
  out.root = ev.root;
  out.event = held.target;
  out.child = held.child;
  out.root_x = ev.root_x;
  out.root_y = ev.root_y;
  out.event_x = pos->dst_x;
  out.event_y = pos->dst_y;
  out.state = ev.state;
  out.same_screen = ev.same_screen;
  // A mask of 0 stays 0 for the release too, so that it goes to the same client as its press.
  const uint32_t mask = press ? held.mask : (held.mask != 0 ? XCB_EVENT_MASK_KEY_RELEASE : 0);
  xcb_send_event(c, 0, held.target, mask, reinterpret_cast<const char*>(&out));
  xcb_flush(c);
  // Uses the same direction, keycode and time as the event sent, which is what takeEcho compares
  // if the receiver passes the key back.
  d_->addEcho({press, ev.detail, ev.time});
}

// --- clipboard ---

void x11Window::receiveClipboard(const xcb_selection_notify_event_t& ev) {
  const x11Atoms& atoms = d_->atoms;
  xcb_connection_t* c = d_->conn;
  // Ignores answers that do not fit the pending request, such as one for another target or one
  // that arrives after discardPaste.
  if (pasteTarget == 0 || ev.selection != atoms.clipboard || ev.target != pasteTarget || !c) return;
  if (ev.property == XCB_NONE && pasteTarget == atoms.utf8) {
    // The owner cannot give UTF-8: ask once more for Latin-1.
    pasteTarget = XCB_ATOM_STRING;
    xcb_convert_selection(c, pasteRequestor, atoms.clipboard, XCB_ATOM_STRING, atoms.paste, XCB_CURRENT_TIME);
    xcb_flush(c);
    return;
  }
  Event e;
  e.Kind = EventClipboard;
  if (ev.property != XCB_NONE && ev.property == atoms.paste) {
    xcb_generic_error_t* err = nullptr;
    // Reads the property and deletes it once it has been read in full. The length is counted in
    // units of 4 bytes, hence the division.
    owned<xcb_get_property_reply_t> r(xcb_get_property_reply(
        c, xcb_get_property(c, 1, pasteRequestor, atoms.paste, XCB_GET_PROPERTY_TYPE_ANY, 0, maxClipboardBytes / 4),
        &err));
    std::free(err);
    // Leftover bytes mean text above the limit, which is refused whole rather than cut. A type
    // other than the one asked for is refused too. In both cases the event still goes out, without
    // Ok set.
    if (r && r->type == ev.target && r->format == 8 && r->bytes_after == 0) {
      const auto* bytes = static_cast<const uint8_t*>(xcb_get_property_value(r.get()));
      const auto n = size_t(xcb_get_property_value_length(r.get()));
      e.Text = r->type == XCB_ATOM_STRING ? latin1String(bytes, n)
                                          : std::string(reinterpret_cast<const char*>(bytes), n);
      e.Ok = true;
    }
  }
  // Done before the dispatch, so that a handler that asks for another paste does not have its new
  // request wiped here.
  discardPaste();
  w->dispatch(e);
}

// Ends the pending request, if there is one. Zeroing both fields makes a late answer match no
// window, and a second call does nothing.
void x11Window::discardPaste() {
  if (pasteRequestor != 0 && d_->conn) {
    xcb_destroy_window(d_->conn, pasteRequestor);
    xcb_flush(d_->conn);
  }
  pasteRequestor = 0;
  pasteTarget = 0;
}

}  // namespace korvan::ui::native
