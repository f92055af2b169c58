// Windows of the GUI kit: top-level shells and child windows, with painting, resizing, focus,
// mouse and keys, scrolling, pointer shapes and the text cursor.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/device.h"
#include "kit/events.h"

namespace kit {

enum class PointerStyle { kArrow, kWait, kText, kCross, kHand, kMove, kHSplit, kVSplit };

class Window;

// The blinking text cursor of a window: a filled rectangle drawn inverted.
class Cursor {
 public:
  Cursor();
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  void SetPos(Point position);
  Point GetPos() const { return position_; }
  void SetSize(Size size);
  Size GetSize() const { return size_; }
  void Show();
  void Hide();
  bool IsVisible() const { return visible_; }

 private:
  friend class Window;
  void Toggle();   // draws or takes away the mark
  void Unpaint();  // takes the mark away when it is drawn
  void Repaint();  // draws it again when it is visible
  void Blink();

  Window* window_ = nullptr;
  Point position_;
  Size size_{2, 16};
  bool visible_ = false;
  bool drawn_ = false;
  AutoTimer blink_;
  GC gc_ = nullptr;  // draws inverted, past the window's own state
};

class Window : public OutputDevice {
 public:
  // A child window inside parent, or a top-level shell when parent is null.
  explicit Window(Window* parent);
  ~Window() override;

  Window* GetParent() const { return parent_; }
  bool IsTopLevel() const { return parent_ == nullptr; }
  // The top-level window this window lives in (itself for a shell).
  Window* GetShellWindow();
  // The outer widget: the shell of a top-level window; null for a child window.
  Widget GetWidget() const { return shell_; }
  ::Window GetXWindow() const { return xwindow_; }

  virtual void Show(bool visible = true);
  void Hide() { Show(false); }
  bool IsVisible() const { return visible_; }

  virtual void SetPosSizePixel(Point position, Size size);
  Point GetPosPixel() const { return position_; }
  // The title; a shell's WM_NAME.
  virtual void SetText(const std::string& text);
  const std::string& GetText() const { return text_; }
  void SetBackground(Color color);
  Color GetBackground() const { return background_; }

  // Paint requests: the area is cleared to the background and painted by Paint.
  void Invalidate();
  void Invalidate(const Rectangle& rect);
  // Paints what is waiting to be painted now.
  void Update();
  // Moves the contents by dx, dy; only the strips left uncovered are painted again.
  void Scroll(int dx, int dy);

  void GrabFocus();
  bool HasFocus() const;
  void CaptureMouse();
  void ReleaseMouse();
  bool IsMouseCaptured() const;
  void SetPointer(PointerStyle style);
  PointerStyle GetPointer() const { return pointer_; }
  void SetCursor(Cursor* cursor);
  Cursor* GetCursor() const { return cursor_; }
  // Of a shell: sees every key of its windows before the focused one does (menu accelerators);
  // a key it answers true for goes no further.
  void SetKeyFilter(std::function<bool(const KeyEvent&)> filter) { key_filter_ = std::move(filter); }

  // Events; the defaults do nothing.
  virtual void Paint(const Rectangle& rect);
  virtual void Resize();
  virtual void GetFocus();
  virtual void LoseFocus();
  virtual void MouseButtonDown(const MouseEvent& event);
  virtual void MouseButtonUp(const MouseEvent& event);
  virtual void MouseMove(const MouseEvent& event);
  virtual void KeyInput(const KeyEvent& event);
  // A drag of this program over the window (kit/clipboard.h): QueryDrop answers whether a drop
  // at the point is welcome, Drop takes it and answers whether it did. The defaults refuse.
  virtual bool QueryDrop(DropEvent& event);
  virtual bool Drop(const DropEvent& event);
  // A close request (WM_DELETE_WINDOW): the default hides the window, and for the main window
  // ends the main loop. Answers whether the window closed.
  virtual bool Close();

 protected:
  void BeginDraw() override;
  void EndDraw() override;

 private:
  friend class Application;
  friend class Cursor;
  friend class DragServer;
  static void InstallDispatchers(Display* display);
  static void RedefineAllPointers();
  static Window* FromX(::Window xwindow);
  static Boolean Dispatch(XEvent* event);
  static void ShellEvent(Widget, XtPointer self, XEvent* event, Boolean* go_on);
  static void DeleteRequest(Widget, XtPointer self, XtPointer);
  void HandleEvent(XEvent& event);
  void HandleConfigure(const XConfigureEvent& event);
  void HandleButton(const XButtonEvent& event);
  void HandleKey(XKeyEvent& event);
  void HandleFocus(bool in);
  void HandleMap();
  void PaintArea(const Region& area);
  void DefinePointer();

  Window* parent_;
  Widget shell_ = nullptr;
  ::Window xwindow_ = 0;
  Window* focus_child_ = nullptr;  // of a shell: the window that takes its keys
  std::vector<Window*> children_;
  std::string text_;
  Point position_;
  bool visible_ = false;
  bool focused_ = false;  // GetFocus told, LoseFocus not yet
  bool mapped_ = false;   // of a shell: on the screen
  bool shell_has_focus_ = false;
  Color background_ = kWhite;
  PointerStyle pointer_ = PointerStyle::kArrow;
  Cursor* cursor_ = nullptr;
  std::function<bool(const KeyEvent&)> key_filter_;
  int draw_depth_ = 0;
  // The last press, for click counting.
  unsigned long last_press_time_ = 0;
  unsigned last_press_button_ = 0;
  Point last_press_at_;
  uint16_t clicks_ = 0;
};

}  // namespace kit
