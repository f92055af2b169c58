// Menus from tables keyed by id: popup menus (Motif) run at a point or from a menu bar, the menu
// bar strip of a work window, accelerators and mnemonics.
#pragma once

#include <X11/Intrinsic.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kit/events.h"
#include "kit/window.h"

namespace kit {

// Item bits of a menu table.
namespace menu_item {
inline constexpr unsigned kSeparator = 1;  // a line; id and text unused
inline constexpr unsigned kDisabled = 2;   // starts disabled
inline constexpr unsigned kChecked = 4;    // starts checked
}  // namespace menu_item

// One row of a menu table. A "~" in the text marks the next letter as the mnemonic.
struct MenuEntry {
  uint16_t id = 0;
  const char* text = "";
  const char* help = nullptr;
  uint16_t accelerator = 0;  // a key code (key::...), 0 for none
  unsigned bits = 0;
  std::span<const MenuEntry> submenu = {};
};

// A menu: items with ids, texts, help texts, enable and check states, accelerators and
// submenus. The handlers get the menu they concern (a submenu for its own events); a menu
// without a handler hands the event to the menu above it.
class Menu {
 public:
  static constexpr uint16_t kNotFound = 0xFFFF;
  static constexpr uint16_t kAppend = 0xFFFF;
  using Handler = std::function<void(Menu&)>;

  Menu() = default;
  explicit Menu(std::span<const MenuEntry> table);
  ~Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  uint16_t GetItemCount() const { return uint16_t(items_.size()); }
  // The id of the item at a position (0 for a separator or past the end).
  uint16_t GetItemId(uint16_t position) const;
  // The position of an item of this menu (not of its submenus), or kNotFound.
  uint16_t GetItemPos(uint16_t id) const;
  bool IsSeparator(uint16_t position) const;

  void InsertItem(uint16_t id, const std::string& text, uint16_t position = kAppend);
  void InsertSeparator(uint16_t position = kAppend);
  void RemoveItem(uint16_t position);

  // These find the item in this menu or its submenus; nothing for an unknown id.
  void EnableItem(uint16_t id, bool enable = true);
  bool IsItemEnabled(uint16_t id) const;
  void CheckItem(uint16_t id, bool check = true);
  bool IsItemChecked(uint16_t id) const;
  void SetItemText(uint16_t id, const std::string& text);
  std::string GetItemText(uint16_t id) const;
  void SetHelpText(uint16_t id, const std::string& text);
  std::string GetHelpText(uint16_t id) const;
  // The submenu of an item, or null.
  Menu* GetPopupMenu(uint16_t id) const;
  // Whether the check mark is on the screen's item (the Motif button's own state).
  bool IsCheckShown(uint16_t id) const;

  // The item highlighted, or chosen in the select handler.
  uint16_t GetCurItemId() const { return current_; }

  // Activate: the menu opens (the owner enables and checks its items now); highlight: an item
  // is highlighted; select: an item was chosen (traced "command: ID 0"); deactivate: it closed.
  void SetActivateHandler(Handler handler) { activate_ = std::move(handler); }
  void SetHighlightHandler(Handler handler) { highlight_ = std::move(handler); }
  void SetSelectHandler(Handler handler) { select_ = std::move(handler); }
  void SetDeactivateHandler(Handler handler) { deactivate_ = std::move(handler); }

  // Runs the menu as a popup at a point of a window, in a nested loop: the chosen id, or 0
  // when the menu closed without a choice.
  uint16_t Execute(Window* window, Point at);

  // Runs the item of an accelerator key, as the item's select would: true when some item of
  // this menu or its submenus has that accelerator (enabled or not).
  bool TakeAccelerator(const KeyEvent& key);

 private:
  friend class MenuStrip;
  friend class WorkWindow;
  struct Item {
    uint16_t id = 0;
    std::string text;  // with the "~"
    std::string help;
    uint16_t accelerator = 0;
    bool separator = false;
    bool enabled = true;
    bool checked = false;
    std::unique_ptr<Menu> submenu;
    Widget widget = nullptr;
  };
  Item* Find(uint16_t id);
  const Item* Find(uint16_t id) const;
  Menu* Owning(uint16_t id);  // the menu whose item it is
  void Fire(Handler Menu::*handler);
  void Opening();  // the window list, then the activate handler
  void Chose(uint16_t id);
  // The Motif menu: a popup at the top, a pulldown under another menu's widget.
  Widget EnsureWidget(Widget parent, bool popup);
  void MakeItemWidget(Item& item, int position);
  void UpdateItemWidget(Item& item);
  void DestroyWidgets();
  void Post(Point root_at);  // shows the popup at a screen point
  static void ItemActivated(Widget, XtPointer client, XtPointer);
  static void ItemArmed(Widget, XtPointer client, XtPointer);
  static void Cascading(Widget, XtPointer client, XtPointer);
  static void Unmapped(Widget, XtPointer client, XtPointer);

  std::vector<Item> items_;
  Menu* parent_ = nullptr;
  uint16_t current_ = 0;
  Handler activate_, highlight_, select_, deactivate_;
  Widget widget_ = nullptr;  // the RowColumn
  bool popup_ = false;       // widget_ sits in a menu shell of its own
  bool open_ = false;
  struct Run;
  Run* run_ = nullptr;  // the popup run waiting on this menu
  class WorkWindow* list_owner_ = nullptr;  // the frame whose window list this menu shows
  bool list_separator_ = false;            // the list's separator is the last item before it
};

// A menu bar: a menu whose items are the titles, each with its popup. It is drawn by the work
// window that shows it (WorkWindow::SetMenuBar).
class MenuBar : public Menu {
 public:
  explicit MenuBar(std::span<const MenuEntry> table) : Menu(table) {}
};

// The strip of a work window that shows its menu bar: a press on a title, or Alt with the
// title's mnemonic, opens the title's popup below it.
class MenuStrip : public Window {
 public:
  explicit MenuStrip(Window* parent);
  void SetMenuBar(MenuBar* bar);
  int NaturalHeight();
  // Accelerators of the bar's items, then Alt with a title's mnemonic.
  bool TakeKey(const KeyEvent& key);

  void Paint(const Rectangle& rect) override;
  void MouseButtonDown(const MouseEvent& event) override;

 private:
  int TitleAt(Point at);
  void OpenTitle(int position);
  std::vector<Rectangle> TitleRects();

  MenuBar* bar_ = nullptr;
  int open_ = -1;
};

// The text shown for an accelerator key code ("Ctrl+N", "Alt+F4").
std::string AcceleratorText(uint16_t code);
// The text without its "~" and the mnemonic letter it marks (0 when none).
std::string MenuLabel(const std::string& text, char* mnemonic = nullptr);

}  // namespace kit
