// kit_demo's dialog cases: a table-built modal dialog, a modeless dialog, the message boxes
// (the kit's own and the worksheet's, connected to the kit), and both file dialogs. Keys of the
// main window: e the dialog, n the modeless dialog, q a Yes/No question, w a Yes/No/Cancel
// question, u an information box, g the worksheet's error box, r the worksheet's question,
// o an open dialog, v a save dialog. Every answer is a line on standard output.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/dialog.h"
#include "kit/filedialog.h"
#include "kit/msgbox.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/message_boxes.h"

namespace {

using kit::ControlKind;
namespace style = kit::style;

void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

constexpr int kDemoDialog = 100;
constexpr int kModelessDialog = 101;
constexpr int kApply = 7;

constexpr kit::ControlSpec kDemoControls[] = {
    {ControlKind::kFixedText, 1, {12, 14, 80, 24}, "~Name:"},
    {ControlKind::kEdit, 1, {100, 12, 200, 28}},
    {ControlKind::kFixedText, 2, {12, 50, 140, 20}, "~Entries:"},
    {ControlKind::kListBox, 1, {12, 72, 140, 120}},
    {ControlKind::kFixedText, 3, {170, 50, 140, 20}, "~Colour:"},
    {ControlKind::kComboBox, 1, {170, 72, 160, 30}, "", style::kSorted},
    {ControlKind::kGroupBox, 1, {170, 110, 220, 90}, "Options"},
    {ControlKind::kCheckBox, 1, {180, 134, 100, 24}, "~Bold"},
    {ControlKind::kRadioButton, 1, {180, 162, 90, 24}, "~Left"},
    {ControlKind::kRadioButton, 2, {280, 162, 90, 24}, "~Right"},
    {ControlKind::kHScrollBar, 1, {12, 220, 376, 20}},
    {ControlKind::kPushButton, kApply, {12, 290, 84, 30}, "~Apply", style::kEnds},
    {ControlKind::kOkButton, 1, {210, 290, 84, 30}, "OK", style::kDefault},
    {ControlKind::kCancelButton, 1, {304, 290, 84, 30}, "Cancel"},
};

constexpr kit::ControlSpec kModelessControls[] = {
    {ControlKind::kFixedText, 1, {12, 14, 80, 24}, "~Find:"},
    {ControlKind::kEdit, 1, {100, 12, 200, 28}},
    {ControlKind::kPushButton, 1, {12, 60, 84, 30}, "~Search", style::kDefault},
    {ControlKind::kCancelButton, 1, {216, 60, 84, 30}, "Close"},
};

constexpr kit::DialogSpec kDialogs[] = {
    {kDemoDialog, "Demo Dialog", {400, 332}, kDemoControls},
    {kModelessDialog, "Find", {312, 102}, kModelessControls},
};

// The control that has the focus, printed whenever it changes while a dialog is open.
class FocusWatch {
 public:
  explicit FocusWatch(kit::Dialog& dialog) : dialog_(dialog) {
    timer_.SetTimeout(20);
    timer_.SetHandler([this] { Look(); });
    timer_.Start();
  }

 private:
  void Look() {
    kit::Control* control = dialog_.GetFocusControl();
    if (control == last_ || !control) return;
    last_ = control;
    const auto& controls = dialog_.GetControls();
    for (size_t i = 0; i < controls.size(); ++i)
      if (controls[i].get() == control) Print("focus %zu\n", i);
  }
  kit::Dialog& dialog_;
  kit::AutoTimer timer_;
  kit::Control* last_ = nullptr;
};

void RunDemoDialog(kit::Window& owner) {
  kit::Dialog dialog(&owner, *kit::FindDialogSpec(kDialogs, kDemoDialog), true);
  auto& edit = dialog.Get<kit::Edit>(ControlKind::kEdit, 1);
  auto& list = dialog.Get<kit::ListBox>(ControlKind::kListBox, 1);
  auto& combo = dialog.Get<kit::ComboBox>(ControlKind::kComboBox, 1);
  auto& bar = dialog.Get<kit::ScrollBar>(ControlKind::kHScrollBar, 1);
  edit.SetMaxTextLen(12);
  edit.SetModifyHandler([&edit] { Print("modified %s\n", edit.GetText().c_str()); });
  for (const char* entry : {"alpha", "bravo", "charlie", "delta", "echo"}) list.InsertEntry(entry);
  list.SetSelectHandler([&list] {
    Print("select %d %s\n", list.GetSelectEntryPos(), list.GetSelectEntry().c_str());
  });
  list.SelectEntryPos(1);  // made by the program: no notification
  for (const char* entry : {"Red", "Green", "Blue"}) combo.InsertEntry(entry);
  combo.SetSelectHandler([&combo] { Print("combo select %s\n", combo.GetSelectEntry().c_str()); });
  bar.SetRange(0, 32767);
  bar.SetVisibleSize(3000);
  bar.SetLineSize(100);
  bar.SetPageSize(3000);
  bar.SetScrollHandler([&bar] { Print("scroll %d %d\n", bar.GetThumbPos(), bar.GetDelta()); });
  bar.SetEndScrollHandler([&bar] { Print("end scroll %d\n", bar.GetThumbPos()); });
  dialog.Get<kit::RadioButton>(ControlKind::kRadioButton, 1).Check();
  FocusWatch watch(dialog);
  Print("dialog shown\n");
  int result = dialog.Execute();
  Print("dialog %d\n", result);
  if (result != kit::answer::kOk) return;
  Print("edit %s\n", edit.GetText().c_str());
  Print("list %d\n", list.GetSelectEntryPos());
  Print("combo %s\n", combo.GetText().c_str());
  Print("check %d radio %d %d\n", dialog.Get<kit::CheckBox>(ControlKind::kCheckBox, 1).IsChecked(),
        dialog.Get<kit::RadioButton>(ControlKind::kRadioButton, 1).IsChecked(),
        dialog.Get<kit::RadioButton>(ControlKind::kRadioButton, 2).IsChecked());
  Print("scroll %d\n", bar.GetThumbPos());
}

// The modeless dialog is made once and shown again, keeping what was typed.
void ShowModeless(kit::Window& owner) {
  // Kept until the program ends, as the worksheet keeps its find dialog.
  static kit::Dialog* dialog = nullptr;
  static int made = 0;
  if (!dialog) {
    dialog = new kit::Dialog(&owner, *kit::FindDialogSpec(kDialogs, kModelessDialog), false);
    ++made;
    auto& field = dialog->Get<kit::Edit>(ControlKind::kEdit, 1);
    dialog->Get<kit::PushButton>(ControlKind::kPushButton, 1).SetClickHandler([&field] {
      Print("search %s\n", field.GetText().c_str());
    });
  }
  dialog->Get<kit::Edit>(ControlKind::kEdit, 1).GrabFocus();
  dialog->Show();
  Print("modeless %d %s\n", made, dialog->GetControlText(ControlKind::kEdit, 1).c_str());
}

void RunFileDialog(kit::Window& owner, kit::FileDialog::Mode mode) {
  kit::FileDialog dialog(&owner, mode);
  dialog.AddFilter("HTML Files", "*.html;*.htm");
  dialog.AddFilter("All Files", "*");
  if (const char* start = std::getenv("KIT_DEMO_DIRECTORY")) dialog.SetDirectory(start);
  if (mode == kit::FileDialog::Mode::kSave) {
    dialog.SetFileName("page");
    dialog.SetDefaultExtension(".html");
  }
  std::optional<std::string> path = dialog.Execute();
  if (path)
    Print("file %s\n", path->c_str());
  else
    Print("file none\n");
}

// The worksheet's boxes are the kit's while the loop runs.
void ConnectWorksheetBoxes() {
  static bool connected = false;
  if (!connected) connectKitMessageBoxes();
  connected = true;
}

}  // namespace

// A dialog case for the key; false when the key has none.
bool RunDialogCase(char key, kit::Window& owner) {
  switch (key) {
    case 'e':
      RunDemoDialog(owner);
      return true;
    case 'n':
      ShowModeless(owner);
      return true;
    case 'q':
      Print("answer %d\n", kit::AskQueryBox(&owner, "Save the worksheet?\nIt has changed.",
                                            kit::BoxButtons::kYesNo));
      return true;
    case 'w':
      Print("answer %d\n", kit::AskQueryBox(&owner, "Close the window?\nYour changes are kept.",
                                            kit::BoxButtons::kYesNoCancel));
      return true;
    case 'u':
      kit::ShowInfoBox(&owner, "The search reached the end.");
      Print("info closed\n");
      return true;
    case 'g':
      ConnectWorksheetBoxes();
      showErrorBox("Orvex Error.  This command could not be completed.", nullptr);
      Print("error closed\n");
      return true;
    case 'r':
      ConnectWorksheetBoxes();
      Print("query %d yes %d\n", askQueryBox("Update this worksheet?", QUERY_YES_NO), QUERY_YES);
      return true;
    case 'o':
      RunFileDialog(owner, kit::FileDialog::Mode::kOpen);
      return true;
    case 'v':
      RunFileDialog(owner, kit::FileDialog::Mode::kSave);
      return true;
    default:
      return false;
  }
}
