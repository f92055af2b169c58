// ZViewWindow: the adapter of a document window that is not an MDI child but a top-level window
// of its own: the adapter is itself the frame, a kit work window, and the wrapped window fills it.
#pragma once

#include <string>

#include "kit/mdi.h"
#include "worksheet/app/window_adapter.h"

// The usual style of a view window's frame.
inline constexpr unsigned VIEW_WINDOW_STYLE = 496;

class ZViewWindow : public ZWindowAdapter, public kit::WorkWindow {
 public:
  explicit ZViewWindow(kit::Window* window = nullptr, unsigned short style = VIEW_WINDOW_STYLE);
  ~ZViewWindow() override;  // the wrapped window is not deleted

  // Adapter operations.
  void SetWindow(kit::Window* window) override;
  bool IsMinimized() const override { return kit::WorkWindow::IsMinimized(); }
  bool IsMaximized() const override { return kit::WorkWindow::IsMaximized(); }
  bool RestoreWhenAsked() override;
  bool Maximize() override;
  void Minimize() override { kit::WorkWindow::Minimize(); }
  void SetIcon(int resourceId) override { iconId_ = resourceId; }
  void SetTextIfChanged(const std::string& text) override;
  std::string GetTitle() const override { return GetText(); }
  void SetTitle(const std::string& text) override { SetText(text); }
  void ToTop() override { kit::WorkWindow::ToTop(); }
  void ShowFrame(bool visible) override { kit::WorkWindow::Show(visible); }
  // The base's close, then the frame's default close (it hides); the wrapped window is not asked.
  bool Close() override;
  kit::Window* GetFrame() override { return this; }
  int GetIcon() const { return iconId_; }

  // Frame events.
  void Resize() override;
  bool QueryDrop(kit::DropEvent& event) override;
  bool Drop(const kit::DropEvent& event) override;
  void Activate() override { ZWindowAdapter::Activate(); }

 private:
  int iconId_ = 0;
};
