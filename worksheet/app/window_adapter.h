// Window adapters: the 25-operation interface through which the model reaches the frame of a
// content window; the own-window adapter, which makes and owns a kit work window as that frame;
// and the focus windows that carry the main window's bars.
#pragma once

#include <memory>
#include <string>

#include "kit/mdi.h"
#include "kit/toolbox.h"
#include "kit/window.h"

class ZWindowAdapter;

// The style of the usual own-window frame.
constexpr unsigned OWN_WINDOW_STYLE = 258;

// The main window's bars as focus windows reach them; the application supplies them (tests a
// recording one). Bars are named by their resource ids, context bars by index.
class ZMainWindowBars {
 public:
  virtual ~ZMainWindowBars() = default;
  virtual void SetMenu(int id) = 0;
  virtual void SetToolBar(int id) = 0;
  virtual void SetContextBar(int index, void* owner, void* argument) = 0;
  virtual kit::ToolBox* CurrentToolBar() = 0;
  virtual kit::ToolBox* ToolBar(int id) = 0;  // made on first use
  virtual kit::MenuBar* CurrentMenuBar() = 0;
  virtual kit::MenuBar* MenuBar(int id) = 0;
  virtual kit::ToolBox* CurrentContextBar() = 0;
  virtual kit::ToolBox* ContextBar(int index) = 0;
  // The check marks of the toggle items on the current menu bar, from the settings.
  virtual void UpdateToggleItems() {}
  // After the last document window: menu bar 1020, tool bar 1000, context bar 0.
  virtual void RestoreDefaultBars() {}
};
// The application's bars; null until it sets them.
ZMainWindowBars* mainWindowBars();
void setMainWindowBars(ZMainWindowBars* bars);

// Width, height and height again, as adapter operation 6 gives them.
struct ZWindowSize {
  int width = 0, height = 0, height2 = 0;
};

class ZWindowAdapter {
 public:
  explicit ZWindowAdapter(kit::Window* window = nullptr) : window_(window) {}
  virtual ~ZWindowAdapter() = default;
  ZWindowAdapter(const ZWindowAdapter&) = delete;
  ZWindowAdapter& operator=(const ZWindowAdapter&) = delete;

  // 1 to 10: the wrapped window; without one they do nothing and the queries answer false.
  virtual void SetWindow(kit::Window* window) { window_ = window; }
  virtual void Reserved() {}
  virtual void Show(bool visible);
  virtual void SetPosition(int x, int y);
  virtual void GetPosition(int* x, int* y) const;
  virtual void GetSize(ZWindowSize* size) const;
  virtual void SetSize(const ZWindowSize& size);
  virtual void GrabFocus();
  virtual bool HasFocus() const;
  virtual void Activate();
  // 11 to 25: the frame.
  virtual bool IsMinimized() const = 0;
  virtual bool IsMaximized() const = 0;
  virtual bool RestoreWhenAsked() = 0;
  virtual bool Maximize() = 0;
  virtual void Minimize() = 0;
  virtual void SetIcon(int resourceId) = 0;
  virtual void SetTextIfChanged(const std::string& text) = 0;
  virtual std::string GetTitle() const = 0;
  virtual void SetTitle(const std::string& text) = 0;
  virtual void ToTop() = 0;
  virtual void ShowFrame(bool visible) = 0;
  // Whether the frame may close; the base always allows it.
  virtual bool Close() { return true; }
  virtual void Reserved23() {}
  virtual void Reserved24() {}
  virtual kit::Window* GetFrame() = 0;

  kit::Window* GetWindow() const { return window_; }

 protected:
  kit::Window* window_;
};

// A plain kit window inside a frame reached through an adapter, where the main window's bars
// are switched while it has the focus.
class ZFocusWindow : public kit::Window {
 public:
  // A child of the adapter's frame (the main window's when there is no adapter).
  explicit ZFocusWindow(ZWindowAdapter* adapter, unsigned style = 0);
  ~ZFocusWindow() override;

  void SetAdapter(ZWindowAdapter* adapter);
  ZWindowAdapter* GetAdapter() const { return adapter_; }
  unsigned Style() const { return style_; }
  // Whether this is the window whose bars are current.
  bool IsActive() const { return HasFocus(); }

  virtual void SetSize(kit::Size size) { SetPosSizePixel(GetPosPixel(), size); }
  // Installs the menu bar or tool bar while active and remembers it for the next activation.
  virtual void SetMenu(int id);
  virtual void SetToolBar(int id);
  // Installs the remembered bars (1: leave the current one); derived windows do more.
  virtual void Activate() { RestoreBars(); }
  virtual int ExecuteCommand(int, void*) { return 0; }
  // The base deletes the window and agrees.
  bool Close() override;

  void SetBars(int first, int toolBar) {
    barWord_ = first;
    toolBar_ = toolBar;
  }
  void RestoreBars();
  void UpdateToggleItems();
  // Runs the window's bar operation for its current tool bar again.
  void ReapplyBar();
  void SetUpdateFlag() { updateFlag_ = 1; }
  void ClearUpdateFlag() { updateFlag_ = 0; }
  int UpdateFlag() const { return updateFlag_; }

  // Switches the main window's context bar when the window is the active one.
  static void SetContextBar(ZFocusWindow* window, int index, void* owner, void* argument);
  static kit::ToolBox* CurrentToolBar();
  static kit::ToolBox* ToolBar(int id);
  static kit::MenuBar* CurrentMenuBar();
  static kit::MenuBar* MenuBar(int id);
  static kit::ToolBox* CurrentContextBar();
  static kit::ToolBox* ContextBar(int index);

 private:
  ZWindowAdapter* adapter_ = nullptr;
  unsigned style_;
  int barWord_ = 1;
  int toolBar_ = 1;
  int menuBar_ = 1;
  int updateFlag_ = 0;
};

// The adapter that makes its own work window, child of the application's main window, and
// holds the wrapped window inside it. The adapter and its work window go together.
class ZOwnWindowAdapter : public ZWindowAdapter {
 public:
  ZOwnWindowAdapter(kit::Window* window, unsigned style);
  ~ZOwnWindowAdapter() override;
  // The usual adapter, with the style OWN_WINDOW_STYLE.
  static ZOwnWindowAdapter* Create(kit::Window* window = nullptr);

  void SetWindow(kit::Window* window) override;
  bool IsMinimized() const override;
  bool IsMaximized() const override;
  bool RestoreWhenAsked() override;
  bool Maximize() override;
  void Minimize() override;
  void SetIcon(int resourceId) override { iconId_ = resourceId; }
  void SetTextIfChanged(const std::string& text) override;
  std::string GetTitle() const override;
  void SetTitle(const std::string& text) override;
  void ToTop() override;
  void ShowFrame(bool visible) override;
  bool Close() override;
  kit::Window* GetFrame() override;
  kit::WorkWindow* GetWorkWindow() const;
  int GetIcon() const { return iconId_; }

  // Runs adapter operation 10 (the wrapped window's activation).
  void CallSlot10() { Activate(); }
  // Gives the focus to the wrapped window.
  void UpdateWindow();

 private:
  class Frame;
  friend class Frame;
  Frame* frame_;  // owned; its destruction deletes the adapter
  bool deleting_ = false;
  int iconId_ = 0;
};
