// The top-level view window and its adapter operations.
#include "worksheet/app/view_window.h"

ZViewWindow::ZViewWindow(kit::Window* window, unsigned short style)
    : ZWindowAdapter(nullptr), kit::WorkWindow(nullptr, style & ~kit::style::kMdiChild) {
  if (window != nullptr) SetWindow(window);
}

ZViewWindow::~ZViewWindow() {
  if (auto* focus = dynamic_cast<ZFocusWindow*>(window_)) focus->SetAdapter(nullptr);
  window_ = nullptr;
}

void ZViewWindow::SetWindow(kit::Window* window) {
  ZWindowAdapter::SetWindow(window);
  // Kit windows take their parent when they are made: a wrapped window is made inside this
  // frame (GetFrame); here it only comes to fill it.
  Resize();
}

bool ZViewWindow::RestoreWhenAsked() {
  if (!kit::WorkWindow::IsMinimized()) return false;
  Restore();
  return true;
}

bool ZViewWindow::Maximize() {
  kit::WorkWindow::Maximize();
  return true;
}

void ZViewWindow::SetTextIfChanged(const std::string& text) {
  if (GetText() != text) SetText(text);
}

bool ZViewWindow::Close() {
  (void)ZWindowAdapter::Close();
  return kit::WorkWindow::Close();
}

void ZViewWindow::Resize() {
  if (window_ != nullptr) {
    if (auto* focus = dynamic_cast<ZFocusWindow*>(window_))
      focus->SetSize(GetOutputSizePixel());
    else
      window_->SetPosSizePixel(kit::Point{0, 0}, GetOutputSizePixel());
  }
  kit::WorkWindow::Resize();
}

bool ZViewWindow::QueryDrop(kit::DropEvent& event) { return window_ != nullptr && window_->QueryDrop(event); }
bool ZViewWindow::Drop(const kit::DropEvent& event) { return window_ != nullptr && window_->Drop(event); }
