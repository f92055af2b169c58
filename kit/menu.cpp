// Menus over Motif popup and pulldown menus, and the menu bar strip drawn by the kit.
#include "kit/menu.h"

#include <Xm/CascadeB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <cctype>

#include "kit/application.h"
#include "kit/limits.h"
#include "kit/mdi.h"
#include "kit/trace.h"

namespace kit {

namespace {

// Keeps a menu as a tree of items that holds the truth about ids, texts and states, and builds
// Motif widgets from it when the menu is first posted; later changes go to the item, then to its
// widget if there is one. Execute opens a popup, runs a nested loop and returns the chosen id,
// while static callbacks turn Motif's events into the activate, highlight, select and deactivate
// handlers, which climb to the menu above when unset. The strip draws a bar's titles itself and
// runs the submenu under a title through that same Execute. Accelerators take the same handler
// path without showing a menu.
constexpr Color kStripColour{192, 192, 192};
constexpr Color kOpenTitleColour{0, 0, 128};
const Font kStripFont{"Helvetica", 11, false, false};
constexpr int kTitleGap = 8;  // each side of a title

// The caller owns the result and must release it with XmStringFree. The cast is needed because
// Motif takes a non-const char pointer.
XmString MakeString(const std::string& text) {
  return XmStringCreateLocalized(const_cast<char*>(text.c_str()));
}

}  // namespace

// Each "~" that has a character after it is dropped, but only the first one sets the mnemonic:
// "Save ~As" gives "Save As" and 'A'. A "~" at the very end marks nothing and stays in the label.
std::string MenuLabel(const std::string& text, char* mnemonic) {
  std::string label;
  if (mnemonic) *mnemonic = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '~' && i + 1 < text.size()) {
      if (mnemonic && !*mnemonic) *mnemonic = text[i + 1];
      continue;
    }
    label += text[i];
  }
  return label;
}

// Modifiers come out in a fixed order, whatever the key, and the rest of the code is matched by
// range: kControl with kLetterA + 13 gives "Ctrl+N", kAlt with kF1 + 3 gives "Alt+F4". Zero means
// no accelerator and gives an empty text; a key not covered here shows as "?".
std::string AcceleratorText(uint16_t code) {
  if (!code) return {};
  std::string text;
  if (code & key::kControl) text += "Ctrl+";
  if (code & key::kAlt) text += "Alt+";
  if (code & key::kShift) text += "Shift+";
  uint16_t k = code & key::kCodeMask;
  if (k >= key::kLetterA && k < key::kLetterA + 26) {
    text += char('A' + (k - key::kLetterA));
  } else if (k >= key::kDigit0 && k < key::kDigit0 + 10) {
    text += char('0' + (k - key::kDigit0));
  } else if (k >= key::kF1 && k < key::kF1 + 24) {
    text += "F" + std::to_string(k - key::kF1 + 1);
  } else {
    switch (k) {
      case key::kBackSpace: text += "BackSpace"; break;
      case key::kDelete: text += "Del"; break;
      case key::kInsert: text += "Ins"; break;
      case key::kReturn: text += "Enter"; break;
      case key::kEscape: text += "Esc"; break;
      case key::kTab: text += "Tab"; break;
      case key::kSpace: text += "Space"; break;
      default: text += "?"; break;
    }
  }
  return text;
}

// ---- the menu's items

struct Menu::Run {
  ModalLoop loop;
  // Stays 0 unless Chose sets it, so a menu closed without a choice makes Execute return 0.
  uint16_t chosen = 0;
  Idle finish;  // the item's activation may follow the menu's unmapping
};

// Texts are copied and null ones become empty, so the table need not outlive the menu. Rows with a
// submenu recurse through this same constructor.
Menu::Menu(std::span<const MenuEntry> table) {
  for (const MenuEntry& entry : table) {
    Item item;
    item.id = entry.id;
    item.text = entry.text ? entry.text : "";
    item.help = entry.help ? entry.help : "";
    item.accelerator = entry.accelerator;
    item.separator = entry.bits & menu_item::kSeparator;
    item.enabled = !(entry.bits & menu_item::kDisabled);
    item.checked = entry.bits & menu_item::kChecked;
    if (!entry.submenu.empty()) {
      item.submenu = std::make_unique<Menu>(entry.submenu);
      // The submenu lives on the heap, so its address, and the parent links its own submenus hold
      // to it, survive when the item is moved into or within items_.
      item.submenu->parent_ = this;
    }
    items_.push_back(std::move(item));
  }
}

Menu::~Menu() {
  if (run_) run_->loop.End(0);
  // The work window holds a plain pointer to its window list menu, which would dangle once this
  // menu is gone.
  if (list_owner_) list_owner_->window_list_ = nullptr;
  DestroyWidgets();
}

// Drops the widgets but keeps the items, so EnsureWidget can build them again. Submenus go first,
// while their own widgets still exist; the item widgets are children of widget_ and go with it, so
// their pointers are just cleared.
void Menu::DestroyWidgets() {
  for (Item& item : items_) {
    if (item.submenu) item.submenu->DestroyWidgets();
    item.widget = nullptr;
  }
  if (widget_) {
    // A popup's menu shell is its own; a pulldown's goes with the menu above when that goes.
    XtDestroyWidget(popup_ ? XtParent(widget_) : widget_);
    widget_ = nullptr;
  }
}

uint16_t Menu::GetItemId(uint16_t position) const {
  return position < items_.size() && !items_[position].separator ? items_[position].id : 0;
}

uint16_t Menu::GetItemPos(uint16_t id) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (!items_[i].separator && items_[i].id == id) return uint16_t(i);
  return kNotFound;
}

bool Menu::IsSeparator(uint16_t position) const {
  return position < items_.size() && items_[position].separator;
}

// Searches depth first and returns the first match, so with a duplicate id the earlier item wins,
// even one inside a submenu. Separators are skipped because their id is left at 0 and means
// nothing. The pointer holds only until items are inserted or removed.
Menu::Item* Menu::Find(uint16_t id) {
  for (Item& item : items_) {
    if (!item.separator && item.id == id) return &item;
    if (item.submenu)
      if (Item* found = item.submenu->Find(id)) return found;
  }
  return nullptr;
}

const Menu::Item* Menu::Find(uint16_t id) const { return const_cast<Menu*>(this)->Find(id); }

Menu* Menu::Owning(uint16_t id) {
  if (GetItemPos(id) != kNotFound) return this;
  for (Item& item : items_)
    if (item.submenu)
      if (Menu* found = item.submenu->Owning(id)) return found;
  return nullptr;
}

void Menu::InsertItem(uint16_t id, const std::string& text, uint16_t position) {
  // kAppend is 0xFFFF, so clamping turns it into the end: with 3 items it becomes 3. Other
  // positions past the end append too.
  size_t at = std::min<size_t>(position, items_.size());
  Item item;
  item.id = id;
  item.text = text;
  items_.insert(items_.begin() + long(at), std::move(item));
  // Without a widget yet there is nothing to do, since EnsureWidget makes one for each item later.
  if (widget_) MakeItemWidget(items_[at], int(at));
}

void Menu::InsertSeparator(uint16_t position) {
  size_t at = std::min<size_t>(position, items_.size());
  Item item;
  item.separator = true;
  items_.insert(items_.begin() + long(at), std::move(item));
  if (widget_) MakeItemWidget(items_[at], int(at));
}

void Menu::RemoveItem(uint16_t position) {
  if (position >= items_.size()) return;
  Item& item = items_[position];
  // The submenu's pulldown is a child of this menu's widget, not of the item's button, so
  // destroying the button would leave it behind.
  if (item.submenu) item.submenu->DestroyWidgets();
  if (item.widget) XtDestroyWidget(item.widget);
  items_.erase(items_.begin() + position);
}

void Menu::EnableItem(uint16_t id, bool enable) {
  if (Item* item = Find(id)) {
    item->enabled = enable;
    UpdateItemWidget(*item);
  }
}

bool Menu::IsItemEnabled(uint16_t id) const {
  const Item* item = Find(id);
  return item && item->enabled;
}

void Menu::CheckItem(uint16_t id, bool check) {
  if (Item* item = Find(id)) {
    item->checked = check;
    UpdateItemWidget(*item);
  }
}

bool Menu::IsItemChecked(uint16_t id) const {
  const Item* item = Find(id);
  return item && item->checked;
}

bool Menu::IsCheckShown(uint16_t id) const {
  const Item* item = Find(id);
  // Submenu items are cascade buttons, which have no toggle state to ask for. An item whose widget
  // was not made yet counts as not shown.
  return item && item->widget && !item->submenu && XmToggleButtonGetState(item->widget);
}

void Menu::SetItemText(uint16_t id, const std::string& text) {
  if (Item* item = Find(id)) {
    item->text = text;
    UpdateItemWidget(*item);
  }
}

std::string Menu::GetItemText(uint16_t id) const {
  const Item* item = Find(id);
  return item ? item->text : std::string();
}

void Menu::SetHelpText(uint16_t id, const std::string& text) {
  if (Item* item = Find(id)) item->help = text;
}

std::string Menu::GetHelpText(uint16_t id) const {
  const Item* item = Find(id);
  return item ? item->help : std::string();
}

Menu* Menu::GetPopupMenu(uint16_t id) const {
  const Item* item = Find(id);
  return item ? item->submenu.get() : nullptr;
}

// ---- events

void Menu::Fire(Handler Menu::*handler) {
  // Climbs to the nearest menu with this handler and stops there. The handler is passed the menu
  // the event began in, not the one that holds the handler, so one handler on a bar can serve its
  // popups and still tell them apart.
  for (Menu* m = this; m; m = m->parent_) {
    if (m->*handler) {
      Handler run = m->*handler;  // the handler may replace itself
      run(*this);
      return;
    }
  }
}

void Menu::Opening() {
  // The list is filled first, so the activate handler already sees the window items.
  if (list_owner_) list_owner_->FillWindowList(*this);
  Fire(&Menu::activate_);
}

void Menu::Chose(uint16_t id) {
  current_ = id;
  // The waiting run may belong to a menu further up: a choice in a popup's submenu has to reach
  // the popup that Execute was called on.
  for (Menu* m = this; m; m = m->parent_)
    if (m->run_) m->run_->chosen = id;
  if (list_owner_ && list_owner_->ChooseFromWindowList(id)) return;  // the kit's own item
  TraceCommand(id, 0);
  Fire(&Menu::select_);
}

bool Menu::TakeAccelerator(const KeyEvent& key) {
  // Items without an accelerator store 0, so a key with code 0 would match the first of them.
  if (!key.code) return false;
  for (Item& item : items_) {
    if (!item.separator && !item.submenu && item.accelerator == key.code) {
      // As if the menu had opened: the owner sets the item's state first, and may add or
      // remove items meanwhile, so the item is looked up again.
      const uint16_t id = item.id;
      // The handlers run in the order of a real opening: activate, select if the item is still
      // there and enabled, deactivate. Returning right after keeps the loop from going on over
      // items_, which the handlers may have changed. A disabled item still takes the key.
      Opening();
      if (const Item* chosen = Find(id); chosen != nullptr && chosen->enabled) Chose(id);
      Fire(&Menu::deactivate_);
      return true;
    }
    if (item.submenu && item.submenu->TakeAccelerator(key)) return true;
  }
  return false;
}

void Menu::ItemActivated(Widget w, XtPointer client, XtPointer) {
  auto* menu = static_cast<Menu*>(client);
  Application::Guarded([menu, w] {
    XtPointer data = nullptr;
    // The widget carries the item's id rather than a pointer, because items move in memory when
    // others are inserted or removed.
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    uint16_t id = uint16_t(reinterpret_cast<uintptr_t>(data));
    Item* item = menu->Find(id);
    if (!item) return;
    // The check mark is the owner's: the toggle's own change is taken back.
    XmToggleButtonSetState(w, item->checked, False);
    if (item->enabled) menu->Chose(id);
  });
}

void Menu::ItemArmed(Widget w, XtPointer client, XtPointer) {
  auto* menu = static_cast<Menu*>(client);
  Application::Guarded([menu, w] {
    if (!menu->open_) return;  // Motif arms the item it activates after the menu went down
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    menu->current_ = uint16_t(reinterpret_cast<uintptr_t>(data));
    menu->Fire(&Menu::highlight_);
  });
}

// Motif calls this as a submenu is about to come down, the moment for its owner to set item
// states. The open_ flag keeps Opening to one call per showing; Unmapped clears it.
void Menu::Cascading(Widget w, XtPointer client, XtPointer) {
  auto* menu = static_cast<Menu*>(client);
  Application::Guarded([menu, w] {
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    Menu* sub = menu->GetPopupMenu(uint16_t(reinterpret_cast<uintptr_t>(data)));
    if (!sub || sub->open_) return;
    sub->open_ = true;
    sub->Opening();
  });
}

void Menu::Unmapped(Widget, XtPointer client, XtPointer) {
  auto* menu = static_cast<Menu*>(client);
  Application::Guarded([menu] {
    // A menu that was not marked open, or was already closed, must not fire deactivate a second
    // time.
    if (!menu->open_) return;
    menu->open_ = false;
    menu->Fire(&Menu::deactivate_);
    if (Run* run = menu->run_) {
      // Ending the loop at once could return 0 for an item whose activation is still to come.
      // Waiting for the idle call lets ItemActivated record the choice first; the handler stops
      // itself so that it runs once.
      run->finish.SetHandler([run] {
        run->finish.Stop();
        run->loop.End(run->chosen);
      });
      run->finish.Start();
    }
  });
}

// ---- Motif widgets

Widget Menu::EnsureWidget(Widget parent, bool popup) {
  // Widgets are built once and reused by later openings; changes in between reach them through
  // UpdateItemWidget, InsertItem and RemoveItem.
  if (widget_) return widget_;
  Arg args[2];
  int n = 0;
  if (popup) {
    XtSetArg(args[n], XmNpopupEnabled, XmPOPUP_DISABLED);
    ++n;
    widget_ = XmCreatePopupMenu(parent, const_cast<char*>("menu"), args, Cardinal(n));
  } else {
    widget_ = XmCreatePulldownMenu(parent, const_cast<char*>("menu"), args, Cardinal(n));
  }
  // DestroyWidgets needs this to know whether there is a menu shell above the widget to destroy.
  popup_ = popup;
  XtAddCallback(widget_, XmNunmapCallback, Unmapped, this);
  for (size_t i = 0; i < items_.size(); ++i) MakeItemWidget(items_[i], int(i));
  return widget_;
}

void Menu::MakeItemWidget(Item& item, int position) {
  Arg args[2];
  XtSetArg(args[0], XmNpositionIndex, position);
  if (item.separator) {
    item.widget = XmCreateSeparator(widget_, const_cast<char*>("separator"), args, 1);
  } else if (item.submenu) {
    // The pulldown must exist before its cascade button, which is given it at creation. It is
    // parented to this menu's widget, and its own submenus are built in the same call.
    Widget sub = item.submenu->EnsureWidget(widget_, false);
    XtSetArg(args[1], XmNsubMenuId, sub);
    item.widget = XmCreateCascadeButton(widget_, const_cast<char*>("cascade"), args, 2);
    XtAddCallback(item.widget, XmNcascadingCallback, Cascading, this);
  } else {
    // Plain items are toggles too, so that CheckItem works on any of them; with XmNvisibleWhenOff
    // off, an unchecked item shows no box.
    item.widget = XmCreateToggleButton(widget_, const_cast<char*>("item"), args, 1);
    XtVaSetValues(item.widget, XmNvisibleWhenOff, False, XmNindicatorType, XmN_OF_MANY, nullptr);
    XtAddCallback(item.widget, XmNvalueChangedCallback, ItemActivated, this);
    XtAddCallback(item.widget, XmNarmCallback, ItemArmed, this);
  }
  if (!item.separator) XtVaSetValues(item.widget, XmNuserData, XtPointer(uintptr_t(item.id)), nullptr);
  UpdateItemWidget(item);
  XtManageChild(item.widget);
}

void Menu::UpdateItemWidget(Item& item) {
  // Without a widget the change stays in the item and is applied when MakeItemWidget calls here.
  if (!item.widget || item.separator) return;
  char mnemonic = 0;
  XmString label = MakeString(MenuLabel(item.text, &mnemonic));
  XtVaSetValues(item.widget, XmNlabelString, label, XmNmnemonic, KeySym(mnemonic ? mnemonic : 0),
                nullptr);
  // Motif keeps its own copy of the label, so ours is freed at once.
  XmStringFree(label);
  if (!item.submenu) {
    if (item.accelerator) {
      XmString accelerator = MakeString(AcceleratorText(item.accelerator));
      // This only shows the text; the key itself is handled by TakeAccelerator.
      XtVaSetValues(item.widget, XmNacceleratorText, accelerator, nullptr);
      XmStringFree(accelerator);
    }
    // False suppresses the value changed callback, which would otherwise treat a check made by the
    // program as a choice by the user.
    XmToggleButtonSetState(item.widget, item.checked, False);
  }
  XtSetSensitive(item.widget, item.enabled);
}

void Menu::Post(Point root_at) {
  Application* app = Application::Current();
  EnsureWidget(app->GetAppShell(), true);
  Display* display = app->GetDisplay();
  // XmMenuPosition takes the place from a button event, and a menu opened by key has none, so one
  // is made up with the root coordinates filled in.
  XButtonPressedEvent event{};
  event.type = ButtonPress;
  event.display = display;
  event.root = DefaultRootWindow(display);
  event.x_root = root_at.x;
  event.y_root = root_at.y;
  event.button = Button1;
  XmMenuPosition(widget_, &event);
  XtManageChild(widget_);
  // The menu takes keys at once, however it was opened: mnemonics, arrows, Escape.
  for (Item& item : items_) {
    if (item.widget && !item.separator && item.enabled) {
      XmProcessTraversal(item.widget, XmTRAVERSE_CURRENT);
      break;
    }
  }
}

uint16_t Menu::Execute(Window* window, Point at) {
  Application* app = Application::Current();
  // A menu that is already running refuses a second run, since run_ can hold one waiting loop.
  // That and a missing display or window give 0, the same as no choice.
  if (!app || !app->GetDisplay() || !window || !window->GetXWindow() || run_) return 0;
  Display* display = app->GetDisplay();
  int x = 0, y = 0;
  ::Window unused = 0;
  XTranslateCoordinates(display, window->GetXWindow(), DefaultRootWindow(display), at.x, at.y,
                        &x, &y, &unused);
  Run run;
  run_ = &run;
  current_ = 0;
  open_ = true;
  // The activate handler runs before Post, so items it adds or changes are in place when the menu
  // appears. open_ is set earlier still, because ItemArmed and Unmapped ignore a menu that is not
  // open.
  Opening();
  Post({x, y});
  // Declared after run and so destroyed before it: run_ is cleared on each way out while the Run
  // on this stack frame still exists.
  struct Clear {
    Menu* menu;
    ~Clear() { menu->run_ = nullptr; }
  } clear{this};
  int result = run.loop.Run();
  if (result == ModalLoop::kRefused) {
    // The menu was already posted, so it has to be taken down here.
    XtUnmanageChild(widget_);
    return 0;
  }
  return uint16_t(result);
}

// ---- the menu bar strip

MenuStrip::MenuStrip(Window* parent) : Window(parent) { SetBackground(kStripColour); }

void MenuStrip::SetMenuBar(MenuBar* bar) {
  bar_ = bar;
  open_ = -1;
  Invalidate();
}

int MenuStrip::NaturalHeight() {
  // Measuring uses the window's current font, so it must be set before the height is asked for.
  SetFont(kStripFont);
  return GetTextHeight() + 2 * kMenuBarPadding;
}

// Lays the titles out from the left on each call, so painting, hit tests and popup placement agree
// even after a text changes. With kTitleGap 8, texts 30 and 40 pixels wide give titles at x 0,
// width 46, and at x 46, width 56.
std::vector<Rectangle> MenuStrip::TitleRects() {
  std::vector<Rectangle> rects;
  if (!bar_) return rects;
  SetFont(kStripFont);
  int x = 0, height = GetOutputSizePixel().height;
  for (uint16_t i = 0; i < bar_->GetItemCount(); ++i) {
    int width = GetTextWidth(MenuLabel(bar_->items_[i].text)) + 2 * kTitleGap;
    rects.push_back({x, 0, width, height});
    x += width;
  }
  return rects;
}

void MenuStrip::Paint(const Rectangle&) {
  Size size = GetOutputSizePixel();
  Erase({0, 0, size.width, size.height}, kStripColour);
  SetPen({Color{128, 128, 128}, PenStyle::kSolid, 1});
  DrawLine({0, size.height - 1}, {size.width - 1, size.height - 1});
  if (!bar_) return;
  std::vector<Rectangle> rects = TitleRects();
  for (size_t i = 0; i < rects.size(); ++i) {
    const Menu::Item& item = bar_->items_[i];
    char mnemonic = 0;
    std::string label = MenuLabel(item.text, &mnemonic);
    bool open = int(i) == open_;
    if (open) Erase(rects[i], kOpenTitleColour);
    Color ink = open ? kWhite : item.enabled ? kBlack : Color{128, 128, 128};
    SetPen({ink, PenStyle::kSolid, 1});
    Point at{rects[i].left + kTitleGap, kMenuBarPadding};
    DrawText(at, label);
    // No "~" is dropped before the first one, so its index in the raw text is also the mnemonic's
    // index in the label. For "E~xit" mark is 1: the line starts after the width of "E" and runs
    // under "x".
    size_t mark = item.text.find('~');
    if (mnemonic && mark != std::string::npos) {
      int from = at.x + GetTextWidth(label.substr(0, mark));
      int to = from + GetTextWidth(label.substr(mark, 1));
      int y = at.y + GetFontMetric().ascent + 1;
      DrawLine({from, y}, {to - 1, y});
    }
  }
}

int MenuStrip::TitleAt(Point at) {
  std::vector<Rectangle> rects = TitleRects();
  for (size_t i = 0; i < rects.size(); ++i)
    if (rects[i].Contains(at)) return int(i);
  return -1;
}

void MenuStrip::MouseButtonDown(const MouseEvent& event) {
  // An exact comparison, so a press with another button held as well does nothing.
  if (event.buttons != mouse::kLeft) return;
  int title = TitleAt(event.position);
  if (title >= 0) OpenTitle(title);
}

void MenuStrip::OpenTitle(int position) {
  if (!bar_ || position < 0 || position >= bar_->GetItemCount()) return;
  Menu::Item& item = bar_->items_[size_t(position)];
  if (!item.submenu || !item.enabled) return;
  std::vector<Rectangle> rects = TitleRects();
  open_ = position;
  // Asks for the repaint before the nested loop starts, so the title can show as open while its
  // popup is up.
  Invalidate();
  MenuBar* bar = bar_;
  item.submenu->Execute(this, {rects[size_t(position)].left, rects[size_t(position)].Bottom()});
  // Handlers run inside Execute and may call SetMenuBar, which resets open_ itself; the highlight
  // is cleared here only if the same bar is still shown.
  if (bar_ == bar) {
    open_ = -1;
    Invalidate();
  }
}

bool MenuStrip::TakeKey(const KeyEvent& key) {
  if (!bar_) return false;
  // Accelerators come first, so an item with Alt and a letter as its accelerator wins over a title
  // with that mnemonic.
  if (bar_->TakeAccelerator(key)) return true;
  // Alt must be the only modifier; with Shift or Ctrl added the key is left to others.
  if (key.Modifiers() != key::kAlt) return false;
  uint16_t k = key.Key();
  if (k < key::kLetterA || k >= key::kLetterA + 26) return false;
  char letter = char('a' + (k - key::kLetterA));
  for (uint16_t i = 0; i < bar_->GetItemCount(); ++i) {
    char mnemonic = 0;
    MenuLabel(bar_->items_[i].text, &mnemonic);
    // Case is ignored, and the first title with the letter wins.
    if (mnemonic && std::tolower(static_cast<unsigned char>(mnemonic)) == letter) {
      OpenTitle(i);
      // The key counts as taken even when OpenTitle opens nothing, as for a disabled title.
      return true;
    }
  }
  return false;
}

}  // namespace kit
