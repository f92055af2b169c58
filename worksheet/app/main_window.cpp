// The main window: its bars and their switching, the layout, the status bar, the recent files,
// the kernel poll and the close request.
#include "worksheet/app/main_window.h"

#include <algorithm>
#include <cstdio>

#include "kit/trace.h"
#include "worksheet/app/app_commands.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/resources/bar_tables.h"
#include "worksheet/app/session_document.h"
#include "worksheet/app/settings.h"

namespace {

// Set by the constructor and cleared by the destructor, so mainWindow() gives null before and
// after the window's life.
ZMainWindow* the_main_window = nullptr;

constexpr int STATUS_FIELD_TIME = 1;
constexpr int STATUS_FIELD_MEMORY = 2;
constexpr int IDLE_PRIORITY_POSTED_ACTIONS = 5;
constexpr int IDLE_PRIORITY_LOW_MEMORY = 2;

}  // namespace

ZMainWindow* mainWindow() { return the_main_window; }

// ---- recent files

void ZRecentFiles::Add(const std::string& path) {
  // Finds the path's present place, or count_ when it is new. In the list A, B, C, adding B stops
  // at 1 and gives B, A, C; adding D stops at 3, the count grows to 4 and the list becomes D, A,
  // B, C.
  int i = 0;
  while (i < count_ && paths_[static_cast<std::size_t>(i)] != path) ++i;
  if (i == RECENT_FILE_COUNT) i = RECENT_FILE_COUNT - 1;  // full: the oldest goes
  if (i == count_) ++count_;
  // Moves from the back to the front, so each entry is copied before it is overwritten. The old
  // entry at the stopping place disappears, which keeps a path from being listed twice.
  for (; i > 0; --i) {
    paths_[static_cast<std::size_t>(i)] = paths_[static_cast<std::size_t>(i - 1)];
    names_[static_cast<std::size_t>(i)] = names_[static_cast<std::size_t>(i - 1)];
  }
  paths_[0] = path;
  const std::size_t slash = path.rfind('/');
  // The name shown is the part after the last slash: "/home/work/a.ms" gives "a.ms", and a path
  // without a slash is kept whole.
  names_[0] = slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---- status bar

ZStatusBar::ZStatusBar(kit::Window* parent, bool shown) : kit::StatusBar(parent) {
  // The check runs once the loop is idle after start-up and after each command; an idle
  // handler that stayed active would keep the loop from ever waiting.
  lowMemoryCheck_.SetPriority(IDLE_PRIORITY_LOW_MEMORY);
  lowMemoryCheck_.SetHandler([this] {
    lowMemoryCheck_.Stop();
    if (platformResourcesLow()) warnLowResources();
    warnLowVirtualMemory();
  });
  lowMemoryCheck_.Start();
  CalcWindowSizePixel();  // selects the bar's font, in which the widths are measured
  // The fields are sized by sample texts of the greatest expected length, with 2 pixels to spare,
  // so they keep their width while the figures change.
  InsertItem(STATUS_FIELD_TIME, GetTextWidth("Time:888888s") + 2);
  InsertItem(STATUS_FIELD_MEMORY, GetTextWidth("Bytes:88888K") + 2);
  SetUsage(nullptr, nullptr);
  Show(shown);
}

// Both texts must be given; if either is null, both fields are cleared.
void ZStatusBar::SetUsage(const char* bytes, const char* time) {
  if (bytes != nullptr && time != nullptr) {
    char text[64];
    // The space flag of "% 6s" has no effect on a string: the texts are right-aligned in six.
    std::snprintf(text, sizeof text, "Time:%6ss", time);
    SetItemText(STATUS_FIELD_TIME, text);
    std::snprintf(text, sizeof text, "Bytes:%6s", bytes);
    SetItemText(STATUS_FIELD_MEMORY, text);
  } else {
    SetItemText(STATUS_FIELD_TIME, "");
    SetItemText(STATUS_FIELD_MEMORY, "");
  }
  // The idle handler stopped itself after its last run, so each new usage report starts it for one
  // more check.
  lowMemoryCheck_.Start();
}

// Tells whether mouse, keyboard or timer input is pending; false when there is no application
// object.
bool ZMainWindowLinks::InputWaiting() {
  kit::Application* app = kit::Application::Current();
  return app != nullptr && app->AnyInput(kit::input::kMouse | kit::input::kKeyboard | kit::input::kTimer);
}

// ---- construction

ZMainWindow::ZMainWindow(ZSettings* settings)
    : kit::WorkWindow(nullptr, 0), settings_(settings), status_(this, settings->statusBar) {
  the_main_window = this;
  // The icon of resource 1000 is the window manager's; this kit draws none.
  SetText(std::string(MAIN_WINDOW_TITLE) + RELEASE_NAME);
  // The bars of the context-bar slots come with their elements' bars; the empty base bar is
  // the last slot.
  contextBars_[CONTEXT_BAR_EMPTY] = std::make_unique<kit::ToolBox>(this, std::span<const kit::ToolEntry>{});
  // This bar has no items and no size; LayoutBars passes over it, so it stays at zero height.
  contextBars_[CONTEXT_BAR_EMPTY]->SetPosSizePixel({0, 0}, {0, 0});
  setMainWindowBars(this);
  SetMenu(MENU_BAR_FRAME);
  SetToolBar(TOOL_BAR_MAIN);
  // Where the input slot has no bar yet, this call still sets the text and input mode buttons of
  // the main tool bar.
  SetContextBar(CONTEXT_BAR_INPUT, nullptr, nullptr);
  postedActionsIdle_.SetPriority(IDLE_PRIORITY_POSTED_ACTIONS);
  postedActionsIdle_.SetHandler([this] { RunPostedActions(); });
  pollTimer_.SetTimeout(KERNEL_POLL_MS);
  pollTimer_.SetHandler([this] { PollKernels(); });
  pollTimer_.Start();
}

ZMainWindow::~ZMainWindow() {
  Hide();
  // The timer and the idle handler call back into this window, so both stop before the links and
  // bars they work on are taken down.
  pollTimer_.Stop();
  postedActionsIdle_.Stop();
  // The base window is told to let go of the menus while they still exist; they are owned by
  // menus_ and end with the members.
  SetWindowListMenu(nullptr);
  SetMenuBar(nullptr);
  // The last link of a server ends the server.
  links_.DeleteAll();
  setMainWindowBars(nullptr);
  // Compared first, so that a newer window that has taken the place is not cleared.
  if (the_main_window == this) the_main_window = nullptr;
}

// ---- menu bars

kit::MenuBar* ZMainWindow::GetMenu(int id) {
  const int slot = id - MENU_BAR_FIRST;
  if (slot < 0 || slot >= MENU_BAR_COUNT) return nullptr;
  auto& bar = menus_[static_cast<std::size_t>(slot)];
  if (!bar) {
    std::span<const kit::MenuEntry> table = menuBarTable(id);
    if (table.empty()) return nullptr;
    bar = std::make_unique<kit::MenuBar>(table);
    ConnectMenu(*bar);
  }
  return bar.get();
}

void ZMainWindow::ConnectMenu(kit::MenuBar& bar) {
  bar.SetActivateHandler([this](kit::Menu& popup) {
    // Counts open popups so that help mode lasts as long as one is open. Opening a menu gives 1,
    // its submenu 2; closing the submenu returns to 1 and the help stays, closing the menu gives 0
    // and clears it.
    ++menuDepth_;
    status_.SetHelpMode(true);
    // The items are brought up to date as the popup opens, not each time the state behind them
    // changes.
    UpdateMenu(popup);
    status_.SetText(popup.GetHelpText(popup.GetCurItemId()));
  });
  bar.SetHighlightHandler([this](kit::Menu& popup) { status_.SetText(popup.GetHelpText(popup.GetCurItemId())); });
  bar.SetSelectHandler([this](kit::Menu& popup) { ExecuteCommand(popup.GetCurItemId(), nullptr); });
  bar.SetDeactivateHandler([this](kit::Menu&) {
    // A deactivation without a matching activation must not take the count below zero, or later
    // popups would end help mode wrongly.
    if (menuDepth_ > 0) --menuDepth_;
    if (menuDepth_ == 0) {
      status_.SetText("");
      status_.SetHelpMode(false);
    }
  });
}

void ZMainWindow::SetMenu(int id) {
  // Repeated requests cost nothing here, so callers need not compare ids themselves.
  if (id == currentMenu_ || id == BAR_UNCHANGED) return;
  kit::MenuBar* bar = GetMenu(id);
  if (bar == nullptr) return;
  currentMenu_ = id;
  SetMenuBar(bar);
  // The list of open windows sits in the Window popup of the bar in use, so it has to move with
  // every switch.
  SetWindowListMenu(bar->GetPopupMenu(POPUP_WINDOW));
  LayoutBars();
}

// ---- tool bars

kit::ToolBox* ZMainWindow::GetToolBar(int id) {
  const int slot = id - TOOL_BAR_FIRST;
  if (slot < 0 || slot >= TOOL_BAR_COUNT) return nullptr;
  auto& box = toolBars_[static_cast<std::size_t>(slot)];
  if (!box) {
    std::span<const kit::ToolEntry> table = toolBarTable(id);
    if (table.empty()) return nullptr;
    box = std::make_unique<kit::ToolBox>(this, table);
    ConnectToolBar(*box);
  }
  return box.get();
}

void ZMainWindow::ConnectToolBar(kit::ToolBox& box) {
  box.SetActivateHandler([this](kit::ToolBox&) { status_.SetHelpMode(true); });
  box.SetHighlightHandler([this](kit::ToolBox& b) { status_.SetText(b.GetHelpText(b.GetCurItemId())); });
  box.SetSelectHandler([this](kit::ToolBox& b) { ToolSelected(b); });
  box.SetDeactivateHandler([this](kit::ToolBox&) {
    status_.SetText("");
    status_.SetHelpMode(false);
  });
}

// A symbol button's id just marks it as one of the range; what is inserted is the button's own
// text, sent with the single command kInsertSymbol. Other buttons are commands by their id.
void ZMainWindow::ToolSelected(kit::ToolBox& box) {
  const uint16_t id = box.GetCurItemId();
  if (id >= cmd::kSymbolFirst && id <= cmd::kSymbolLast) {
    // A local copy gives the command a writable text, valid until ExecuteCommand returns.
    std::string symbol = box.GetItemText(id);
    ExecuteCommand(cmd::kInsertSymbol, symbol.data());
  } else {
    ExecuteCommand(id, nullptr);
  }
}

void ZMainWindow::SetToolBar(int id) {
  if (id == currentToolBar_ || id == BAR_UNCHANGED) return;
  kit::ToolBox* previous = GetToolBar(currentToolBar_);
  kit::ToolBox* next = GetToolBar(id);
  if (next != nullptr) {
    // With tool bars switched off the new bar still becomes the current one, so it is the right
    // bar to show when they are switched on again.
    if (settings_->toolBar) {
      next->SetPosSizePixel({0, 0}, {GetOutputSizePixel().width, next->CalcWindowSizePixel().height});
      next->Show();
    } else {
      next->Hide();
    }
    currentToolBar_ = id;
  } else {
    currentToolBar_ = 0;
  }
  // The old bar goes after the new one is in place, so the strip is not left bare between the two.
  if (previous != nullptr && next != nullptr && previous != next) previous->Hide();
  LayoutBars();
}

// ---- context bars

kit::ToolBox* ZMainWindow::GetContextBar(int index) const {
  if (index < 0 || index >= CONTEXT_BAR_COUNT) return nullptr;
  return contextBars_[static_cast<std::size_t>(index)].get();
}

// Switches the context bar and remembers the element its commands apply to. An index without a bar
// leaves bar and target alone, but the mode buttons and the enabled state are still updated.
void ZMainWindow::SetContextBar(int index, void* element, void*) {
  // Changes the target under the bar in use, and does so just when there is such a bar.
  if (index == CONTEXT_BAR_TARGET_ONLY) {
    if (GetContextBar(currentContextBar_) != nullptr) contextBarTarget_ = element;
    return;
  }
  if (kit::ToolBox* bar = GetContextBar(index)) {
    contextBarTarget_ = element;
    if (index != currentContextBar_) {
      if (settings_->contextBar) {
        kit::ToolBox* tools = GetToolBar(currentToolBar_);
        // The bars overlap by one pixel so that their borders fall together: under a tool bar 30
        // pixels high the context bar starts at 29.
        const int toolHeight = tools != nullptr && settings_->toolBar ? tools->GetOutputSizePixel().height : 0;
        bar->SetPosSizePixel({0, std::max(toolHeight - 1, 0)},
                             {GetOutputSizePixel().width, bar->CalcWindowSizePixel().height});
        bar->Show();
        // Replacing one bar by another leaves the document area as it is; when no bar was there
        // before, the area shrinks and needs a new layout.
        if (kit::ToolBox* previous = GetContextBar(currentContextBar_))
          previous->Hide();
        else
          LayoutBars();
      }
      // Recorded even when context bars are switched off, so the choice is known later.
      currentContextBar_ = index;
    }
  }
  if (index == CONTEXT_BAR_TEXT || index == CONTEXT_BAR_INPUT) {
    if (kit::ToolBox* main = GetToolBar(TOOL_BAR_MAIN)) {
      // The two buttons exclude each other: exactly one is checked after a switch to the text or
      // input bar. Other context bars leave them as they were.
      main->CheckItem(cmd::kTextMode, index == CONTEXT_BAR_TEXT);
      main->CheckItem(cmd::kInputMode, index == CONTEXT_BAR_INPUT);
    }
  }
  // Without an active document window the bar stays visible but cannot be used.
  if (kit::ToolBox* current = GetContextBar(currentContextBar_); current != nullptr && current->IsVisible())
    current->Enable(activeDocumentWindowOf() != nullptr);
}

// Copies the settings to the check marks of the current menu bar. Popups that this bar lacks are
// passed over.
void ZMainWindow::UpdateToggleItems() {
  kit::MenuBar* bar = CurrentMenuBar();
  if (bar == nullptr) return;
  if (kit::Menu* file = bar->GetPopupMenu(POPUP_FILE)) file->CheckItem(cmd::kSaveOptions, settings_->saveOptions);
  if (kit::Menu* view = bar->GetPopupMenu(POPUP_VIEW)) {
    view->CheckItem(cmd::kStatusBar, settings_->statusBar);
    view->CheckItem(cmd::kToolBar, settings_->toolBar);
    view->CheckItem(cmd::kContextBar, settings_->contextBar);
  }
  if (kit::Menu* help = bar->GetPopupMenu(POPUP_HELP)) help->CheckItem(cmd::kBalloonHelp, settings_->balloonHelp);
}

void ZMainWindow::RestoreDefaultBars() {
  SetMenu(MENU_BAR_FRAME);
  SetToolBar(TOOL_BAR_MAIN);
  SetContextBar(CONTEXT_BAR_TEXT, nullptr, nullptr);
}

// ---- layout

int ZMainWindow::GetBarsHeight(int flags) const {
  int height = 0;
  if (flags & 1) {
    // Looks into toolBars_ directly, because GetToolBar would create a missing bar, which this
    // const query must not do.
    const int slot = currentToolBar_ - TOOL_BAR_FIRST;
    if (slot >= 0 && slot < TOOL_BAR_COUNT && toolBars_[static_cast<std::size_t>(slot)] &&
        toolBars_[static_cast<std::size_t>(slot)]->IsVisible())
      height += toolBars_[static_cast<std::size_t>(slot)]->GetOutputSizePixel().height;
  }
  if (flags & 2) {
    kit::ToolBox* bar = GetContextBar(currentContextBar_);
    if (bar != nullptr && bar->IsVisible()) height += bar->GetOutputSizePixel().height;
  }
  if ((flags & 4) && status_.IsVisible()) height += status_.GetOutputSizePixel().height;
  return height;
}

void ZMainWindow::Resize() {
  kit::WorkWindow::Resize();
  LayoutBars();
}

void ZMainWindow::LayoutBars() {
  const kit::Size size = GetOutputSizePixel();
  int toolHeight = 0;
  if (kit::ToolBox* tools = GetToolBar(currentToolBar_); tools != nullptr && tools->IsVisible()) {
    toolHeight = tools->CalcWindowSizePixel().height;
    tools->SetPosSizePixel({0, 0}, {size.width, toolHeight});
  }
  int contextHeight = 0;
  // All context bars get the height of the tallest: with 28 and 34 both become 34. Switching
  // between them then does not move the document windows.
  for (const auto& bar : contextBars_)
    if (bar && bar.get() != contextBars_[CONTEXT_BAR_EMPTY].get())
      contextHeight = std::max(contextHeight, bar->CalcWindowSizePixel().height);
  // Hidden bars are placed too, so one shown later already fits the window.
  for (const auto& bar : contextBars_)
    if (bar && bar.get() != contextBars_[CONTEXT_BAR_EMPTY].get())
      bar->SetPosSizePixel({0, std::max(toolHeight - 1, 0)}, {size.width, contextHeight});
  int statusHeight = 0;
  if (status_.IsVisible()) {
    statusHeight = status_.CalcWindowSizePixel().height;
    status_.SetPosSizePixel({0, size.height - statusHeight}, {size.width, statusHeight});
  }
  // The MDI children live between the bars.
  int top = toolHeight;
  // With a tool bar of 30 and a context bar of 34 the top is 29 + 34 = 63. In a window 600 high
  // with a status bar of 20, the documents get 600 - 63 - 20 = 517.
  if (kit::ToolBox* bar = GetContextBar(currentContextBar_); bar != nullptr && bar->IsVisible())
    top = std::max(toolHeight - 1, 0) + bar->GetOutputSizePixel().height;
  // At least one pixel of height is kept when the window is smaller than its bars.
  SetClientArea({0, top, size.width, std::max(1, size.height - top - statusHeight)});
}

// A text puts the status bar into help mode; null clears it and brings the usual fields back.
void ZMainWindow::SetStatusText(const char* text) {
  if (text != nullptr) {
    status_.SetHelpMode(true);
    status_.SetText(text);
  } else {
    status_.SetText("");
    status_.SetHelpMode(false);
  }
}

// ---- the kernel poll

void ZMainWindow::PollKernels() { links_.PollKernels(ZSessionDocument::StreamTable()); }

// ---- activation and closing

void ZMainWindow::Activate() {
  // The palettes that stick to the glass come back with the main window; they stay hidden in
  // this release of the program, so there is none to raise.
}

bool ZMainWindow::Close() {
  // A second request, for instance from an action run while closing, is refused.
  if (closing_) return false;
  // The values are gathered before the windows close, since the active document and its interface
  // variables are gone afterwards. Without such a document the settings keep what they had.
  int prettyPrint = settings_->prettyPrint, showAssumed = settings_->showAssumed;
  std::string plotDevice = settings_->plotDevice.Chars();
  if (ZFocusWindow* active = activeDocumentWindowOf()) {
    if (ZSessionDocument* document = documentOfWindow(active)) {
      if (auto* interface = static_cast<InterfaceSettings*>(document->GetInterfaceVariables())) {
        prettyPrint = interface->prettyprint;
        showAssumed = interface->showassumed;
        // Copied into a string of our own, because the document's text does not outlast its
        // window.
        plotDevice = interface->plotdevice;
      }
    }
  }
  // When a window refuses to close, nothing has been changed yet: the settings are untouched and
  // closing_ is still false, so a later request starts afresh.
  if (!CloseAllWindows()) return false;
  settings_->prettyPrint = prettyPrint;
  settings_->showAssumed = showAssumed;
  settings_->plotDevice.Assign(plotDevice.c_str());
  // Actions still waiting for the idle handler run now, as the loop may not become idle again
  // before the window ends.
  RunPostedActions();
  closing_ = true;
  return kit::WorkWindow::Close();
}
