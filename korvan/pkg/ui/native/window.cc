/*
 * Puts the state checks of a window in front of its platform backend. Open validates parent and
 * size, creates the shared Window and has openX11 set up the X side; events return through
 * dispatch to the handler. After Close, calls stop here and answer a neutral value or ErrClosed.
 */
#include "korvan/pkg/ui/native/window.h"

#include "korvan/pkg/ui/native/x11.h"

namespace korvan::ui::native {

const base::Error ErrUnsupported = base::Error::New("native: unsupported");
const base::Error ErrParentGone = base::Error::New("native: parent window is gone");
const base::Error ErrClosed = base::Error::New("native: window closed");

bool Supports(const Platform& p) { return p == kX11EmbedWindowID; }

Window::~Window() {
  // A window dropped without Close must not leave its connection open.
  Close();
}

base::Error Window::Resize(native::Size size) {
  if (closed_) return ErrClosed;
  if (size.Width <= 0 || size.Height <= 0) return base::Error::New("native: invalid size");
  return backend_->resize(size);
}

native::Size Window::Size() { return closed_ || !backend_ ? native::Size{} : backend_->size(); }

double Window::BackingScale() { return closed_ || !backend_ ? 1 : backend_->backingScale(); }

Point Window::BackingSize() {
  if (closed_ || !backend_) return {};
  const native::Size s = Size();
  const double scale = BackingScale();
  // Adding 0.5 before truncation rounds to nearest: 101 units at scale 1.5 are 151.5 and give 152
  // pixels.
  return {int(s.Width * scale + 0.5), int(s.Height * scale + 0.5)};
}

int Window::Pump(int limit) {
  if (closed_ || !backend_) return 0;
  // A handler may drop the last other reference to this window.
  auto self = shared_from_this();
  return backend_->pump(limit);
}

void Window::Present(const RGBA& image) {
  if (closed_ || !backend_) return;
  (void)backend_->present(image, image.Bounds);
}

base::Error Window::PresentRect(const RGBA& image, Rect rect) {
  if (closed_ || !backend_) return ErrClosed;
  return backend_->present(image, rect);
}

bool Window::Capture() { return !closed_ && backend_ && backend_->capture(); }

void Window::ReleaseCapture() {
  if (!closed_ && backend_) backend_->releaseCapture();
}

bool Window::Alive() { return !closed_ && backend_ && backend_->alive(); }

void Window::Close() {
  if (closed_) return;
  // Set before the backend closes, so a nested Close returns at once and dispatch drops events
  // arriving meanwhile.
  closed_ = true;
  if (backend_) backend_->close();
}

bool Window::dispatch(const Event& e) {
  if (closed_ || !handler_) return false;
  return handler_(*this, e);
}

base::Result<std::shared_ptr<Window>> Open(const Platform& platform, uintptr_t parent, Options opts) {
  if (parent == 0 || opts.Size.Width <= 0 || opts.Size.Height <= 0)
    return base::Error::New("native: invalid parent or size");
  // Has to be owned by a shared_ptr, because Pump calls shared_from_this, which throws otherwise.
  auto w = std::make_shared<Window>(opts.Handler);
  base::Error err = openX11(*w, platform, parent, opts);
  // Returning drops the only reference held here, and the destructor then runs Close.
  if (err) return err;
  return w;
}

}  // namespace korvan::ui::native
