// Window adapters, the own-window adapter with its work window, and focus-window support.
#include "worksheet/app/window_adapter.h"

#include "kit/application.h"

namespace {

// Links content windows to the frames that carry them and to the main window's shared bars. The
// base adapter forwards position, size and focus to the wrapped window, and ZOwnWindowAdapter adds
// a work window as frame. That frame and its adapter point at each other, and destroying either
// destroys the other, so each destructor marks its start before it deletes. A close goes from the
// frame to the wrapped window, and only after consent is the adapter deleted, from a timer. Focus
// windows switch bars through the pointer below, which is tested before use because it may be
// null.
ZMainWindowBars* bars = nullptr;

// Null without an application, and also when its window is not a work window; the cast passes a
// null window through.
kit::WorkWindow* mainWorkWindow() {
  kit::Application* app = kit::Application::Current();
  return app != nullptr ? dynamic_cast<kit::WorkWindow*>(app->GetAppWindow()) : nullptr;
}

}  // namespace

ZMainWindowBars* mainWindowBars() { return bars; }
void setMainWindowBars(ZMainWindowBars* b) { bars = b; }

// ---- the adapter base: operations on the wrapped window

void ZWindowAdapter::Show(bool visible) {
  if (window_ != nullptr) window_->Show(visible);
}

void ZWindowAdapter::SetPosition(int x, int y) {
  if (window_ != nullptr) window_->SetPosSizePixel(kit::Point{x, y}, window_->GetOutputSizePixel());
}

// Either pointer may be null when the caller wants one coordinate. Without a wrapped window the
// default point is given.
void ZWindowAdapter::GetPosition(int* x, int* y) const {
  const kit::Point p = window_ != nullptr ? window_->GetPosPixel() : kit::Point{};
  if (x != nullptr) *x = p.x;
  if (y != nullptr) *y = p.y;
}

// The height is written twice: a 640 by 480 window gives 640, 480, 480. SetSize reads only the
// first two.
void ZWindowAdapter::GetSize(ZWindowSize* size) const {
  if (size == nullptr) return;
  const kit::Size s = window_ != nullptr ? window_->GetOutputSizePixel() : kit::Size{};
  *size = ZWindowSize{s.width, s.height, s.height};
}

void ZWindowAdapter::SetSize(const ZWindowSize& size) {
  if (window_ != nullptr) window_->SetPosSizePixel(window_->GetPosPixel(), kit::Size{size.width, size.height});
}

void ZWindowAdapter::GrabFocus() {
  if (window_ != nullptr) window_->GrabFocus();
}

bool ZWindowAdapter::HasFocus() const { return window_ != nullptr && window_->HasFocus(); }

void ZWindowAdapter::Activate() {
  // The cast of a null window gives null, so an empty adapter falls through both tests and nothing
  // happens.
  if (auto* focus = dynamic_cast<ZFocusWindow*>(window_))
    focus->Activate();
  else if (window_ != nullptr)
    window_->Invalidate();
}

// ---- the own-window adapter's work window

namespace {

// Deletes an adapter on the loop's next turn: a close request arrives inside the kit's
// handling of the frame's shell, which goes on using the shell after the request.
class DeferredDelete : public kit::Timer {
 public:
  explicit DeferredDelete(ZOwnWindowAdapter* adapter) : adapter_(adapter) {
    SetTimeout(0);
    Start();
  }
  void Timeout() override {
    // The adapter's destructor deletes the frame as well. The timer was made with new by the
    // frame's Close and nobody else holds it, so it ends itself here.
    delete adapter_;
    delete this;
  }

 private:
  ZOwnWindowAdapter* adapter_;
};

}  // namespace

class ZOwnWindowAdapter::Frame : public kit::WorkWindow {
 public:
  Frame(ZOwnWindowAdapter* adapter, unsigned style) : kit::WorkWindow(mainWorkWindow(), style), adapter_(adapter) {}
  // Runs in two orders. If the frame goes first, frame_ is cleared so that the adapter's
  // destructor does not delete it again; if the adapter goes first, deleting_ is already set and
  // the adapter is left alone.
  ~Frame() override {
    ZOwnWindowAdapter* adapter = adapter_;
    adapter_ = nullptr;
    if (adapter != nullptr && !adapter->deleting_) {
      adapter->frame_ = nullptr;
      delete adapter;
    }
  }
  void GetFocus() override {
    kit::WorkWindow::GetFocus();
    if (adapter_ != nullptr) adapter_->UpdateWindow();
  }
  // The wrapped window fills the frame, and learns its size before the kit's own handling.
  void Resize() override {
    if (adapter_ != nullptr && adapter_->window_ != nullptr)
      adapter_->window_->SetPosSizePixel(kit::Point{0, 0}, GetOutputSizePixel());
    kit::WorkWindow::Resize();
  }
  // The wrapped window is asked first; a refusal keeps the frame, the window and the adapter.
  bool Close() override {
    if (adapter_ == nullptr) return kit::WorkWindow::Close();
    // Closing may delete the wrapped window: ZFocusWindow::Close does, and its destructor then
    // clears window_ through SetWindow.
    if (kit::Window* wrapped = adapter_->window_; wrapped != nullptr && !wrapped->Close()) return false;
    // Cleared here for windows that do not sign off themselves; the adapter's destructor would
    // otherwise inspect a window that may be gone.
    adapter_->window_ = nullptr;
    kit::WorkWindow::Close();
    // A second close before the timer fires finds closing_ set and queues no second deletion.
    if (!closing_) new DeferredDelete(adapter_);  // and with it this frame
    closing_ = true;
    return true;
  }

 private:
  ZOwnWindowAdapter* adapter_;
  bool closing_ = false;
};

// The base starts with null and the window is set in the body, because SetWindow measures frame_,
// which must exist by then.
ZOwnWindowAdapter::ZOwnWindowAdapter(kit::Window* window, unsigned style)
    : ZWindowAdapter(nullptr), frame_(new Frame(this, style)) {
  if (window != nullptr) SetWindow(window);
}

ZOwnWindowAdapter::~ZOwnWindowAdapter() {
  // Must come before the frame is deleted, or the frame's destructor would delete this adapter a
  // second time.
  deleting_ = true;
  // Cuts the focus window's way back, so that its destructor does not call SetWindow on a deleted
  // adapter.
  if (auto* focus = dynamic_cast<ZFocusWindow*>(window_)) focus->SetAdapter(nullptr);
  delete frame_;
}

ZOwnWindowAdapter* ZOwnWindowAdapter::Create(kit::Window* window) {
  return new ZOwnWindowAdapter(window, OWN_WINDOW_STYLE);
}

void ZOwnWindowAdapter::SetWindow(kit::Window* window) {
  // Null just unwraps: the frame stays as it is, and the former window is neither hidden nor
  // deleted.
  window_ = window;
  if (window_ == nullptr) return;
  // Kit windows take their parent when they are made: a window to wrap is made inside the
  // frame (GetFrame); here it is laid out to fill it.
  window_->SetPosSizePixel(kit::Point{0, 0}, frame_->GetOutputSizePixel());
  window_->Show();
}

bool ZOwnWindowAdapter::IsMinimized() const { return frame_->IsMinimized(); }
bool ZOwnWindowAdapter::IsMaximized() const { return frame_->IsMaximized(); }
void ZOwnWindowAdapter::Minimize() { frame_->Minimize(); }
std::string ZOwnWindowAdapter::GetTitle() const { return frame_->GetText(); }
void ZOwnWindowAdapter::SetTitle(const std::string& text) { frame_->SetText(text); }
void ZOwnWindowAdapter::ToTop() { frame_->ToTop(); }
void ZOwnWindowAdapter::ShowFrame(bool visible) { frame_->Show(visible); }
kit::Window* ZOwnWindowAdapter::GetFrame() { return frame_; }
kit::WorkWindow* ZOwnWindowAdapter::GetWorkWindow() const { return frame_; }

bool ZOwnWindowAdapter::RestoreWhenAsked() {
  // True means that something was restored; a frame at its normal size answers false and is not
  // touched.
  if (!frame_->IsMinimized() && !frame_->IsMaximized()) return false;
  frame_->Restore();
  return true;
}

bool ZOwnWindowAdapter::Maximize() {
  if (frame_->IsMaximized()) return false;
  frame_->Maximize();
  return true;
}

void ZOwnWindowAdapter::SetTextIfChanged(const std::string& text) {
  if (frame_->GetText() != text) frame_->SetText(text);
}

bool ZOwnWindowAdapter::Close() {
  // The base has no objection; the frame's Close decides by asking the wrapped window. After true
  // the deletion of this adapter is pending, so callers should drop their pointers to it.
  if (!ZWindowAdapter::Close()) return false;
  return frame_->Close();
}

void ZOwnWindowAdapter::UpdateWindow() {
  if (window_ != nullptr) window_->GrabFocus();
}

// ---- focus windows

namespace {

kit::Window* focusParent(ZWindowAdapter* adapter) {
  if (adapter != nullptr) return adapter->GetFrame();
  kit::Application* app = kit::Application::Current();
  return app != nullptr ? app->GetAppWindow() : nullptr;
}

}  // namespace

// The parent is worked out before the body runs. SetAdapter then hands this window to the adapter,
// so under an own-window adapter it is already sized and shown before a derived constructor's body
// starts.
ZFocusWindow::ZFocusWindow(ZWindowAdapter* adapter, unsigned style)
    : kit::Window(focusParent(adapter)), style_(style) {
  SetAdapter(adapter);
}

ZFocusWindow::~ZFocusWindow() {
  Hide();
  if (bars != nullptr) bars->SetContextBar(-2, nullptr, nullptr);
  // The frame of this window is the one the kit still counts.
  if (kit::WorkWindow* main = mainWorkWindow(); bars != nullptr && main != nullptr && main->GetMdiWindowCount() == 1)
    bars->RestoreDefaultBars();
  // The adapter may have been given another window since, and that one must stay wrapped.
  if (adapter_ != nullptr && adapter_->GetWindow() == this) adapter_->SetWindow(nullptr);
}

// Null only drops this side's pointer; the former adapter is not told.
void ZFocusWindow::SetAdapter(ZWindowAdapter* adapter) {
  adapter_ = adapter;
  if (adapter_ != nullptr) adapter_->SetWindow(this);
}

// While the window is inactive the request is dropped altogether: the id is not remembered either.
void ZFocusWindow::SetMenu(int id) {
  if (!IsActive()) return;
  if (bars != nullptr) bars->SetMenu(id);
  menuBar_ = id;
}

void ZFocusWindow::SetToolBar(int id) {
  if (!IsActive()) return;
  if (bars != nullptr) bars->SetToolBar(id);
  toolBar_ = id;
}

// Goes straight to the bars without the IsActive test. With menu bar 1 and tool bar 1000 only the
// tool bar is switched, but the toggle items are updated in both cases, after any menu change
// since their marks sit on the current menu bar.
void ZFocusWindow::RestoreBars() {
  if (bars == nullptr) return;
  if (menuBar_ != 1) bars->SetMenu(menuBar_);
  if (toolBar_ != 1) bars->SetToolBar(toolBar_);
  UpdateToggleItems();
}

void ZFocusWindow::UpdateToggleItems() {
  if (bars != nullptr) bars->UpdateToggleItems();
}

void ZFocusWindow::ReapplyBar() {
  if (bars != nullptr && toolBar_ != 1) bars->SetToolBar(toolBar_);
}

// The window must have been made with new, and the caller must not touch it afterwards.
bool ZFocusWindow::Close() {
  delete this;
  return true;
}

void ZFocusWindow::SetContextBar(ZFocusWindow* window, int index, void* owner, void* argument) {
  if (window != nullptr && window->IsActive() && bars != nullptr) bars->SetContextBar(index, owner, argument);
}

kit::ToolBox* ZFocusWindow::CurrentToolBar() { return bars != nullptr ? bars->CurrentToolBar() : nullptr; }
kit::ToolBox* ZFocusWindow::ToolBar(int id) { return bars != nullptr ? bars->ToolBar(id) : nullptr; }
kit::MenuBar* ZFocusWindow::CurrentMenuBar() { return bars != nullptr ? bars->CurrentMenuBar() : nullptr; }
kit::MenuBar* ZFocusWindow::MenuBar(int id) { return bars != nullptr ? bars->MenuBar(id) : nullptr; }
kit::ToolBox* ZFocusWindow::CurrentContextBar() { return bars != nullptr ? bars->CurrentContextBar() : nullptr; }
kit::ToolBox* ZFocusWindow::ContextBar(int index) { return bars != nullptr ? bars->ContextBar(index) : nullptr; }
