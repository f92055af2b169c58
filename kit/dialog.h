// Dialogs of the GUI kit, built from C++ tables keyed by id: modal dialogs that run in a nested
// loop and answer how they ended, and modeless dialogs that are kept and shown again.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/controls.h"
#include "kit/window.h"

namespace kit {

// The answers of modal dialogs and message boxes; a push button that ends a dialog answers its
// own id.
namespace answer {
inline constexpr int kCancel = 0;
inline constexpr int kOk = 1;
inline constexpr int kYes = 2;
inline constexpr int kNo = 3;
}  // namespace answer

enum class ControlKind {
  kPushButton,
  kOkButton,      // ends the dialog with answer::kOk unless it has a click handler
  kCancelButton,  // ends it with answer::kCancel, as Escape does
  kRadioButton,
  kCheckBox,
  kTriStateBox,
  kFixedText,
  kGroupBox,
  kEdit,
  kListBox,
  kDropDownListBox,
  kComboBox,
  kHScrollBar,
  kVScrollBar,
};

// Control styles, as bits.
namespace style {
inline constexpr unsigned kDefault = 1;  // the default button (Return)
inline constexpr unsigned kSorted = 2;   // a list or combo box keeps its entries sorted
inline constexpr unsigned kGroup = 4;    // a radio button that starts a new group
inline constexpr unsigned kEnds = 8;     // a push button that ends the dialog with its id
inline constexpr unsigned kHidden = 16;  // not shown until the program shows it
inline constexpr unsigned kDisabled = 32;
}  // namespace style

// One control of a dialog: its kind and id (an id is unique among the controls of its kind),
// its place in the dialog, its text with "~" before the mnemonic letter, and its style bits.
struct ControlSpec {
  ControlKind kind;
  int id;
  Rectangle place;
  const char* text = "";
  unsigned styles = 0;
};

struct DialogSpec {
  int id;
  const char* title;
  Size size;
  std::span<const ControlSpec> controls;
};

// What is wrong with a dialog's table: a repeated kind and id, a "~" with no letter after it,
// a control outside the dialog; empty when nothing is.
std::string CheckDialogSpec(const DialogSpec& spec);
// The same over a table of dialogs, with their ids unique.
std::string CheckDialogTable(std::span<const DialogSpec> table);
// The dialog of the id in a table; null when there is none.
const DialogSpec* FindDialogSpec(std::span<const DialogSpec> table, int id);

class Dialog : public Window {
 public:
  // A dialog over the parent (null: the application's main window) from its table.
  Dialog(Window* parent, const DialogSpec& spec, bool modal);
  ~Dialog() override;

  bool IsModal() const { return modal_; }
  // The modal run: shows the dialog, waits in a nested loop until End and answers End's result
  // (answer::kCancel when the loop is refused).
  int Execute();
  void End(int result);
  bool IsInExecute() const { return loop_.IsRunning(); }

  // The control of a kind and id; null when the table has none.
  Control* Find(ControlKind kind, int id) const;
  // The control as its class; a missing control or a wrong class is a programming error.
  template <class T>
  T& Get(ControlKind kind, int id) const {
    T* control = dynamic_cast<T*>(Find(kind, id));
    if (!control) throw std::logic_error("the dialog has no such control");
    return *control;
  }
  void EnableControl(ControlKind kind, int id, bool enabled);
  void ShowControl(ControlKind kind, int id, bool visible);
  void SetControlText(ControlKind kind, int id, const std::string& text);
  std::string GetControlText(ControlKind kind, int id) const;
  const std::vector<std::unique_ptr<Control>>& GetControls() const { return controls_; }

  // The control that has the keyboard focus; null when none has.
  Control* GetFocusControl() const;

  // A close request: a modal dialog ends as Cancel does, a modeless one is hidden.
  bool Close() override;
  // Places the dialog over its parent before it is first shown.
  void Show(bool visible = true);
  void GetFocus() override;

 private:
  void HideAndReturnFocus();
  Window* owner_;
  bool modal_;
  bool placed_ = false;
  ModalLoop loop_;
  std::vector<std::unique_ptr<Control>> controls_;
  std::vector<ControlKind> kinds_;  // of each control
  Control* first_focus_ = nullptr;
};

}  // namespace kit
