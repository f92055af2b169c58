// The application commands of the main window: the dispatcher with its error frame, new and
// opened worksheets, closing every window, posted actions and the menus' item states.
#include "worksheet/app/app_commands.h"

#include <cstring>
#include <string>

#include "kit/filedialog.h"
#include "worksheet/app/application.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/main_window.h"
#include "worksheet/app/session_document.h"
#include "worksheet/app/settings.h"
#include "worksheet/files/messages.h"
#include "worksheet/files/worksheet_file.h"
#include "worksheet/model/undo.h"

namespace {

constexpr const char* COMMAND_OPERATION = "command";

// The queue is built on first use and is one for the program, not one for each window. It owns the
// actions in it: PostAction puts them in, RunPostedActions takes them out and deletes them.
std::vector<ZPostedAction*>& postedActions() {
  static std::vector<ZPostedAction*> actions;
  return actions;
}

// The slash itself is left out: "/home/work/a.oxw" gives "/home/work". A bare file name gives an
// empty text, which OpenWorksheet takes as no directory to set in its dialog.
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string unquotedFileName(const char* name) {
  std::string text = name != nullptr ? name : "";
  // The length test comes first, so that an empty name is never asked for its first character and
  // a lone quote stays as it is. One pair at most is taken off, and only where both ends match: 'a
  // b.oxw' in single quotes loses them, a name that opens with " and ends with ' is kept whole.
  if (text.size() >= 2 && std::strchr("\"'`", text.front()) != nullptr && text.back() == text.front())
    text = text.substr(1, text.size() - 2);
  return text;
}

// ---- the dispatcher

int ZMainWindow::ExecuteCommand(uint16_t command, void* argument) {
  // A failure raised by a command ends the lambda and makes this false. A return inside the lambda
  // leaves only the lambda, so the usage display below is brought up to date in every case.
  const bool completed = runInErrorFrame([&] {
    // The ids of the recent files are a range whose length changes with the list, so they are
    // tested before the switch. With three files, kRecentFirst + 2 opens Path(2), and kRecentFirst
    // + 3 goes on to the switch.
    if (command >= cmd::kRecentFirst && command < cmd::kRecentFirst + recent_.Count()) {
      // The path is held in a string of its own because a successful OpenWorksheet adds it to this
      // same list.
      const std::string path = recent_.Path(command - cmd::kRecentFirst);
      OpenWorksheet(path.c_str(), false);
      return;
    }
    switch (command) {
      case cmd::kNew:
        NewWorksheet();
        break;
      case cmd::kOpen:
        OpenWorksheet(nullptr, false);
        break;
      case cmd::kExit:
        Close();
        break;
      case cmd::kSavePreferences:
        settings_->Save();
        break;
      case cmd::kSaveOptions:
        settings_->saveOptions = !settings_->saveOptions;
        if (kit::MenuBar* bar = CurrentMenuBar())
          if (kit::Menu* file = bar->GetPopupMenu(POPUP_FILE)) file->CheckItem(cmd::kSaveOptions, settings_->saveOptions);
        break;
      case cmd::kToolBar:
        settings_->toolBar = !settings_->toolBar;
        if (kit::ToolBox* tools = CurrentToolBar()) {
          tools->Show(settings_->toolBar);
          if (settings_->toolBar) tools->Update();
        }
        LayoutBars();
        if (kit::MenuBar* bar = CurrentMenuBar()) bar->CheckItem(cmd::kToolBar, settings_->toolBar);
        break;
      case cmd::kStatusBar:
        settings_->statusBar = !settings_->statusBar;
        status_.Show(settings_->statusBar);
        LayoutBars();
        ArrangeIcons();
        if (kit::MenuBar* bar = CurrentMenuBar()) bar->CheckItem(cmd::kStatusBar, settings_->statusBar);
        break;
      case cmd::kContextBar:
        settings_->contextBar = !settings_->contextBar;
        // The setting is toggled even where no context bar exists at the moment; only a bar that
        // is there needs a new layout.
        if (kit::ToolBox* bar = CurrentContextBar()) {
          bar->Show(settings_->contextBar);
          LayoutBars();
        }
        if (kit::MenuBar* bar = CurrentMenuBar()) bar->CheckItem(cmd::kContextBar, settings_->contextBar);
        break;
      case cmd::kCascade:
        Cascade();
        break;
      case cmd::kTile:
      case cmd::kTileRows:
      case cmd::kTileColumns:
        // The kit arranges tiles in one way, a grid.
        Tile();
        break;
      case cmd::kArrangeIcons:
        ArrangeIcons();
        break;
      case cmd::kCloseAll:
        CloseAllWindows();
        break;
      default:
        // Commands unknown here belong to the active document window. Without one they do nothing,
        // and the result is still 1: it says that nothing failed, not that something was done.
        if (ZFocusWindow* active = activeDocumentWindowOf()) active->ExecuteCommand(command, argument);
        break;
    }
  });
  status_.SetUsage(nullptr, nullptr);  // cleared, and the low-memory check runs again
  // The active window is asked for again, since the command may have opened, closed or changed it.
  if (ZFocusWindow* active = activeDocumentWindowOf())
    if (ZSessionDocument* document = documentOfWindow(active)) status_.SetUsage(document->GetMemoryText(), document->GetTimeText());
  if (!completed) {
    reportCommandFailure(COMMAND_OPERATION);
    return 0;
  }
  return 1;
}

// ---- worksheets

void ZMainWindow::NewWorksheet() {
  // Declared outside the block because the undo suspension has to end before NotifyShown runs,
  // while the document is made and gets its window under it.
  ZSessionDocument* document;
  {
    ZUndoSuspend suspended;
    document = new ZSessionDocument(static_cast<const char*>(nullptr), nullptr);
    openDocumentWindow(document, nullptr);
  }
  document->NotifyShown();
}

// With a null name the user chooses the file. The result is true once a document was made, even if
// problems were reported on the way; quiet holds back only the message for a file that could not
// be loaded.
bool ZMainWindow::OpenWorksheet(const char* name, bool quiet) {
  std::string path;
  if (name != nullptr) {
    path = unquotedFileName(name);
  } else {
    kit::FileDialog dialog(this, kit::FileDialog::Mode::kOpen);
    dialog.AddFilter("Orvex Worksheet", "*.oxw;*.osn");
    dialog.AddFilter("Orvex Text", "*.txt");
    dialog.AddFilter("All Files", "*.*");
    dialog.SetCurrentFilter("Orvex Worksheet");
    if (!settings_->openDirectory.empty()) dialog.SetDirectory(settings_->openDirectory);
    std::optional<std::string> chosen = dialog.Execute();
    if (!chosen) return false;
    path = *chosen;
    // Remembered before loading, so the next dialog starts here even if this file turns out to be
    // unreadable.
    settings_->openDirectory = directoryOf(path);
  }
  // The failure mark is shared state: cleared here, it tells after loading about this file alone,
  // and it is cleared again below so that later work does not find it set.
  clearFailed();
  ZLoadedWorksheet loaded;
  const bool made = LoadWorksheet(path.c_str(), &loaded, 0) && loaded.document != nullptr;
  if (made) {
    if (kit::Application* app = kit::Application::Current()) app->DrainXEvents();
    // The cast is unchecked and relies on the loader having made a ZSessionDocument.
    auto* document = static_cast<ZSessionDocument*>(loaded.document);
    openDocumentWindow(document, &loaded);
    document->NotifyShown();
    AddRecentFile(path);
    if (hasFailed()) showErrorBox(files_messages::load_problems, nullptr);
  } else if (!quiet) {
    showErrorBox(files_messages::unable_to_load, nullptr);
  }
  clearFailed();
  loaded.mark.reset();
  loaded.view.reset();
  // After a success the document is in use by its window, so only a failed load is cleared.
  if (!made) loaded.Clear();
  return made;
}

bool ZMainWindow::CloseAllWindows() {
  // The frames of this moment: a frame that closes leaves the kit's list on the loop's next turn.
  std::vector<kit::WorkWindow*> frames;
  for (size_t i = 0; i < GetMdiWindowCount(); ++i) frames.push_back(GetMdiWindow(i));
  for (kit::WorkWindow* frame : frames) {
    // A frame neither visible nor minimised counts as closed already and is not asked again.
    if (!frame->GetFrame().IsVisible() && !frame->IsMinimized()) continue;
    // The first refusal ends the round: frames closed before it stay closed, and those after it
    // are not asked.
    if (!frame->Close()) return false;
  }
  return true;
}

// ---- posted actions

void ZMainWindow::PostAction(ZPostedAction* action) {
  // The action must come from new, because the queue deletes it after its run.
  std::vector<ZPostedAction*>& actions = postedActions();
  if (actions.size() == actions.capacity()) actions.reserve(actions.size() + POSTED_ACTIONS_STEP);
  actions.push_back(action);
  postedActionsIdle_.Start();
}

void ZMainWindow::RunPostedActions() {
  std::vector<ZPostedAction*>& actions = postedActions();
  // Stopped before the actions run, so that an action which posts another can start the idle
  // handler again.
  postedActionsIdle_.Stop();
  // The action posted last runs first. With A and B queued, B runs at index 1; if it posts C, the
  // list is A, C, and the loop goes on to A at index 0, leaving C for the next idle call.
  for (std::size_t i = actions.size(); i-- > 0;) {
    ZPostedAction* action = actions[i];
    // Taken out before it runs, so that a nested call of this method cannot run or delete it a
    // second time.
    actions.erase(actions.begin() + static_cast<std::ptrdiff_t>(i));
    action->Run();
    delete action;
    // A nested call may have emptied the list; the index is brought back into its range before the
    // next step.
    if (i > actions.size()) i = actions.size();
  }
}

// ---- item states

void ZMainWindow::UpdateMenu(kit::Menu& popup) {
  const bool active = activeDocumentWindowOf() != nullptr;
  // A menu is recognised by the id of its first item, so moving another item to the top of one of
  // these menus stops its update.
  switch (popup.GetItemId(0)) {
    case cmd::kNew:
      for (uint16_t id : {cmd::kPrintPreview, cmd::kPrintSetup, cmd::kSave, cmd::kSaveAs, cmd::kExport})
        popup.EnableItem(id, active);
      popup.CheckItem(cmd::kSaveOptions, settings_->saveOptions);
      refreshRecentFileItems(popup, recent_);
      break;
    case cmd::kToolBar:
      popup.CheckItem(cmd::kToolBar, settings_->toolBar);
      popup.CheckItem(cmd::kStatusBar, settings_->statusBar);
      popup.CheckItem(cmd::kContextBar, settings_->contextBar);
      break;
    case cmd::kGreekPalette:
      // The palette windows stay hidden in this release.
      for (uint16_t id : {cmd::kGreekPalette, cmd::kBasicPalette, cmd::kMatrixPalette}) popup.CheckItem(id, false);
      break;
    default:
      break;
  }
}

void ZMainWindow::UpdateToggleItem(int) {
  // The edit states come from the document window's selection and undo list, which the
  // document window reports itself as its caret moves.
}

void refreshRecentFileItems(kit::Menu& file, const ZRecentFiles& recent) {
  bool existed = false;
  if (uint16_t position = file.GetItemPos(cmd::kRecentFirst); position != kit::Menu::kNotFound) {
    existed = true;
    // After a removal the next item moves into the same position, so the position advances only
    // past items that stay.
    while (position < file.GetItemCount()) {
      const uint16_t id = file.GetItemId(position);
      if (id >= cmd::kRecentFirst && id <= cmd::kRecentLast)
        file.RemoveItem(position);
      else
        ++position;
    }
  }
  const uint16_t exit = file.GetItemPos(cmd::kExit);
  if (exit == kit::Menu::kNotFound || exit == 0) return;
  // The files go in front of the item just before Exit: with Exit at position 12 they are inserted
  // at 11.
  const uint16_t at = static_cast<uint16_t>(exit - 1);
  // Each insertion at the same place pushes the earlier ones down, so going from the last file to
  // the first leaves them in the order 1, 2, 3.
  for (int n = recent.Count() - 1; n >= 0; --n) {
    const uint16_t id = static_cast<uint16_t>(cmd::kRecentFirst + n);
    file.InsertItem(id, "~" + std::to_string(n + 1) + " " + recent.ShortName(n), at);
    file.EnableItem(id, true);
    file.SetHelpText(id, "Open " + recent.Path(n));
  }
  // The removal above leaves the separator in the menu, so it is inserted only with the first
  // files; a rebuild would otherwise add one more each time.
  if (!existed && recent.Count() > 0) file.InsertSeparator(at);
}
