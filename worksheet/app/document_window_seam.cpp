// The document windows as the application commands reach them (app_commands.h). Until the
// document window with its canvas and caret is part of the program, a document is shown in a
// plain focus window inside an own-window adapter: it carries the document's title and its
// bars, gives the document a screen device and a caret (so that its kernel server starts) and
// closes with its frame. It lays nothing out and paints nothing of the document.
#include <algorithm>
#include <memory>
#include <vector>

#include "worksheet/app/app_commands.h"
#include "worksheet/app/main_window.h"
#include "worksheet/app/session_document.h"
#include "worksheet/app/window_adapter.h"
#include "worksheet/files/screen_device.h"
#include "worksheet/files/worksheet_file.h"
#include "worksheet/model/view_context.h"

namespace {

class PlainDocumentWindow;
std::vector<PlainDocumentWindow*> open_windows;
PlainDocumentWindow* active_window = nullptr;

// The screen device of a window that shows a document.
class WindowDevice : public ZScreenDevice {
 public:
  WindowDevice(ZDocument* document, ZDocumentWindow* window) : ZScreenDevice(document), window_(window) {}
  int IsDocumentWindowDevice() const override { return 1; }
  ZDocumentWindow* GetDocumentWindow() override { return window_; }

 private:
  ZDocumentWindow* window_;
};

class PlainDocumentWindow : public ZFocusWindow, public ZDocumentWindow {
 public:
  PlainDocumentWindow(ZOwnWindowAdapter* adapter, ZSessionDocument* document)
      : ZFocusWindow(adapter), document_(document) {
    view_.SetCaret(std::make_unique<ZCaret>(document));
    device_ = std::make_unique<WindowDevice>(document, this);
    device_->SetSurface(this, GetBackground());
    SetBars(BAR_UNCHANGED, TOOL_BAR_MAIN);
    open_windows.push_back(this);
  }
  ~PlainDocumentWindow() override {
    open_windows.erase(std::remove(open_windows.begin(), open_windows.end(), this), open_windows.end());
    if (active_window == this) active_window = open_windows.empty() ? nullptr : open_windows.back();
    view_.GetCaret()->Clear(0);
    device_.reset();  // the last device ends the document
  }

  ZSessionDocument* Document() const { return document_; }
  // Lays the document out for the window's width: the document's current device is then this
  // window's, through which the document reaches its view and caret.
  void Reformat() {
    const kit::Size size = GetOutputSizePixel();
    device_->SetSize(std::max(1, size.width), std::max(1, size.height));
    device_->Reformat();
  }

  void GetFocus() override {
    ZFocusWindow::GetFocus();
    if (active_window != this) {
      active_window = this;
      Activate();
    }
  }
  void Activate() override {
    if (ZMainWindow* main = mainWindow()) main->SetMenu(MENU_BAR_WORKSHEET);
    RestoreBars();
    if (ZMainWindow* main = mainWindow()) main->SetUsage(document_->GetMemoryText(), document_->GetTimeText());
  }
  bool Close() override {
    delete this;
    return true;
  }

  // ZDocumentWindow, as the model reaches the window.
  void Invalidate(const ZRect*) override { kit::Window::Invalidate(); }
  void DocumentSizeChanged(int, int, int, int) override {}
  void HighlightBand(const ZRect&) override {}
  void ShowCaretIn(const ZRect&) override {}
  void ShowCaret() override {}
  void ShowContextBar() override {}
  ZContextBar* SetContextBar(int, ZElement*) override { return nullptr; }
  int PermitsExecution() const override { return document_->IsKernelIdle(); }
  int ContentWidth() const override { return std::max(1, GetOutputSizePixel().width); }
  ZSelection* GetSelection() override { return view_.GetSelection(); }
  ZViewContext* GetViewContext() override { return &view_; }
  ZDocument* GetWindowDocument() override { return document_; }

 private:
  ZSessionDocument* document_;
  ZViewContext view_;
  std::unique_ptr<WindowDevice> device_;
};

PlainDocumentWindow* plain(ZFocusWindow* window) { return dynamic_cast<PlainDocumentWindow*>(window); }

ZOwnWindowAdapter* adapterOf(ZFocusWindow* window) {
  return window != nullptr ? dynamic_cast<ZOwnWindowAdapter*>(window->GetAdapter()) : nullptr;
}

}  // namespace

ZFocusWindow* openDocumentWindow(ZSessionDocument* document, const ZLoadedWorksheet*) {
  ZOwnWindowAdapter* adapter = ZOwnWindowAdapter::Create();
  auto* window = new PlainDocumentWindow(adapter, document);
  const char* title = document->GetFileName();
  adapter->SetTitle(title != nullptr ? title : document->GetTitle());
  if (auto* frame = adapter->GetWorkWindow()) {
    frame->SetPosSizePixel({0, 0}, {480, 320});
    frame->Show();
    frame->ToTop();
  }
  window->Reformat();
  active_window = window;
  window->GrabFocus();
  window->Activate();
  return window;
}

ZFocusWindow* activeDocumentWindowOf() { return active_window; }

ZSessionDocument* documentOfWindow(ZFocusWindow* window) {
  PlainDocumentWindow* shown = plain(window);
  return shown != nullptr ? shown->Document() : nullptr;
}

int documentWindowCount() { return static_cast<int>(open_windows.size()); }

void restoreDocumentWindow(ZFocusWindow* window) {
  if (ZOwnWindowAdapter* adapter = adapterOf(window)) {
    if (adapter->IsMinimized()) adapter->RestoreWhenAsked();
    window->Update();
  }
}

void bringDocumentWindowToTop(ZFocusWindow* window) {
  if (ZOwnWindowAdapter* adapter = adapterOf(window)) adapter->ToTop();
}

bool closeDocumentWindow(ZFocusWindow* window) {
  ZOwnWindowAdapter* adapter = adapterOf(window);
  return adapter != nullptr ? adapter->Close() : window->Close();
}

void deleteDocumentWindows() {
  while (!open_windows.empty()) {
    PlainDocumentWindow* window = open_windows.back();
    ZOwnWindowAdapter* adapter = adapterOf(window);
    delete window;
    delete adapter;
  }
}
