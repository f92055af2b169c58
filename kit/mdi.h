// Work windows: top-level frames with a menu bar, and MDI child frames with a title strip of our
// own inside the client area of their parent, with z-order, activation and arrangement.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kit/window.h"

namespace kit {

class Menu;
class MenuBar;
class MenuStrip;

// Window style bits of work windows.
namespace style {
inline constexpr unsigned kMdiChild = 0x0002;  // a child frame in the parent's client area
}  // namespace style

// A work window is the inner, client part of a frame: the frame is a top-level shell (with a
// menu bar above the client part) or, for an MDI child, a frame window with a title strip in
// the parent work window's client area. The window's own output area is the client part.
class WorkWindow : public Window {
 public:
  // A top-level frame, unless style holds style::kMdiChild and parent is given: then an MDI
  // child of parent's client area.
  WorkWindow(WorkWindow* parent, unsigned style);
  ~WorkWindow() override;

  bool IsMdiChild() const { return mdi_parent_ != nullptr; }
  unsigned GetStyle() const { return style_; }
  // The frame: the shell, or the MDI frame window.
  Window& GetFrame() { return *frame_; }

  // The frame's title (its WM_NAME); traced as "title: TEXT".
  void SetText(const std::string& text) override;
  void Show(bool visible = true) override;
  // Places and sizes the whole frame (in the parent's client area for an MDI child).
  void SetPosSizePixel(Point position, Size size) override;
  Rectangle GetFrameRect() const;
  // Sizes the frame so that the client part gets this size.
  void SetOutputSizePixel(Size size);

  // Frame state.
  void Minimize();
  void Maximize();
  void Restore();
  bool IsMinimized() const { return minimized_; }
  bool IsMaximized() const { return maximized_; }
  // Raises the frame above its siblings and, for an MDI child, makes it the active one.
  void ToTop();

  // Events of the frame; the defaults do nothing. Activate comes when an MDI child becomes the
  // active one, Deactivate when it stops being it.
  virtual void Activate();
  virtual void Deactivate();
  // The close request (the title strip's close button, WM_DELETE_WINDOW): the default hides
  // the frame, and for the main window ends the main loop.
  bool Close() override;

  // ---- as a frame of MDI children (a top-level work window)

  // The menu bar shown above the client part; null removes it. The bar is not owned.
  void SetMenuBar(MenuBar* bar);
  MenuBar* GetMenuBar() const { return menu_bar_; }
  // Where the MDI children live, in the client part's pixels (the whole client part until
  // set: an owner that places bars sets it after its layout).
  void SetClientArea(const Rectangle& area);
  Rectangle GetClientArea() const;
  // The children, the topmost first; the count includes hidden ones.
  size_t GetMdiWindowCount() const { return z_order_.size(); }
  WorkWindow* GetMdiWindow(size_t index) const;
  WorkWindow* GetActiveMdiWindow() const { return active_; }
  // Cascade: the shown, not minimised children from the bottom up, each one title strip right
  // of and below the one before, all of one size that reaches the area's far corner with the
  // last. Tile: a grid of ceil(sqrt(n)) columns, the active child first, row by row; a short
  // last row shares its width. Both leave icons where they are and keep a row for them.
  void Cascade();
  void Tile();
  // The icons of minimised children in a row along the bottom, left to right in z-order from
  // the bottom, wrapping upwards.
  void ArrangeIcons();

  Size GetMenuBarSize() const;
  // The popup that lists the shown children when it opens ("~1 Title", the active one
  // checked, after a separator); choosing one brings it to the top. Null for none.
  void SetWindowListMenu(Menu* menu);

 private:
  friend class MdiFrame;
  friend class TopFrame;
  friend class Menu;
  void FillWindowList(Menu& menu);
  bool ChooseFromWindowList(uint16_t id);
  void ActivateChild(WorkWindow* child);
  void RemoveChild(WorkWindow* child);
  void RaiseChild(WorkWindow* child);
  void ActivateNext(WorkWindow* leaving);
  void UpdateShellTitle();
  void LayoutFrame();  // the frame's parts after a change of its size or state
  void LayoutClient();
  Rectangle NextIconRect(const WorkWindow* skip) const;
  Window* EnsureClient();

  WorkWindow* mdi_parent_ = nullptr;
  unsigned style_ = 0;
  Window* frame_ = nullptr;  // owned; deleted in the destructor
  // Of a frame of MDI children.
  std::unique_ptr<Window> client_;
  Rectangle client_area_;
  bool client_area_set_ = false;
  std::vector<WorkWindow*> z_order_;  // the topmost first
  std::vector<WorkWindow*> created_;  // in the order they were made
  Menu* window_list_ = nullptr;
  std::vector<WorkWindow*> listed_;   // as the window list shows them
  WorkWindow* active_ = nullptr;
  MenuBar* menu_bar_ = nullptr;
  std::unique_ptr<MenuStrip> menu_strip_;
  // Of an MDI child.
  bool minimized_ = false;
  bool maximized_ = false;
  Rectangle normal_rect_;  // the frame before it was minimised or maximised
  Rectangle icon_rect_;
  bool icon_placed_ = false;
};

}  // namespace kit
