// Dialogs built from their tables, their modal runs and the checks of the tables.
#include "kit/dialog.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <utility>

namespace kit {

namespace {

const char* KindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::kPushButton: return "push button";
    case ControlKind::kOkButton: return "OK button";
    case ControlKind::kCancelButton: return "Cancel button";
    case ControlKind::kRadioButton: return "radio button";
    case ControlKind::kCheckBox: return "check box";
    case ControlKind::kTriStateBox: return "tri-state box";
    case ControlKind::kFixedText: return "fixed text";
    case ControlKind::kGroupBox: return "group box";
    case ControlKind::kEdit: return "edit field";
    case ControlKind::kListBox: return "list box";
    case ControlKind::kDropDownListBox: return "drop-down list box";
    case ControlKind::kComboBox: return "combo box";
    case ControlKind::kHScrollBar: return "horizontal scroll bar";
    case ControlKind::kVScrollBar: return "vertical scroll bar";
  }
  // Reached only for a value that is none of the enumerators.
  return "control";
}

// Names a control in the fault messages, for example "dialog 5: edit field 3".
std::string ControlName(const DialogSpec& spec, const ControlSpec& control) {
  return "dialog " + std::to_string(spec.id) + ": " + KindName(control.kind) + " " +
         std::to_string(control.id);
}

// The three button kinds share one class; the constructor of Dialog gives them their different
// answers. A new kind needs a case here, since the constructor uses the result without testing it
// for null.
std::unique_ptr<Control> MakeControl(Window* parent, const ControlSpec& spec) {
  bool sorted = spec.styles & style::kSorted;
  switch (spec.kind) {
    case ControlKind::kPushButton:
    case ControlKind::kOkButton:
    case ControlKind::kCancelButton: return std::make_unique<PushButton>(parent);
    case ControlKind::kRadioButton: return std::make_unique<RadioButton>(parent);
    case ControlKind::kCheckBox: return std::make_unique<CheckBox>(parent, false);
    case ControlKind::kTriStateBox: return std::make_unique<CheckBox>(parent, true);
    case ControlKind::kFixedText: return std::make_unique<FixedText>(parent);
    case ControlKind::kGroupBox: return std::make_unique<GroupBox>(parent);
    case ControlKind::kEdit: return std::make_unique<Edit>(parent);
    case ControlKind::kListBox: return std::make_unique<ListBox>(parent, sorted, false);
    case ControlKind::kDropDownListBox: return std::make_unique<ListBox>(parent, sorted, true);
    case ControlKind::kComboBox: return std::make_unique<ComboBox>(parent, sorted);
    case ControlKind::kHScrollBar: return std::make_unique<ScrollBar>(parent, false);
    case ControlKind::kVScrollBar: return std::make_unique<ScrollBar>(parent, true);
  }
  return nullptr;
}

}  // namespace

// Goes through the controls in table order and returns the first fault found, so a table with
// several faults shows them one at a time.
std::string CheckDialogSpec(const DialogSpec& spec) {
  std::set<std::pair<ControlKind, int>> seen;
  for (const ControlSpec& control : spec.controls) {
    // The key is the pair of kind and id, so an edit field 1 and a list box 1 can stand in the
    // same dialog.
    if (!seen.insert({control.kind, control.id}).second)
      return ControlName(spec, control) + " appears twice";
    std::string text = control.text ? control.text : "";
    // The search goes on behind the letter just checked: in "F~iles" the mark is at 1 and the next
    // search starts at 3. A digit passes as well as a letter, but "~~" is a fault, so a text
    // cannot hold a literal tilde.
    for (size_t at = text.find('~'); at != std::string::npos; at = text.find('~', at + 2)) {
      if (at + 1 >= text.size() || !std::isalnum(static_cast<unsigned char>(text[at + 1])))
        return ControlName(spec, control) + " has \"~\" with no letter after it in \"" + text +
               "\"";
    }
    const Rectangle& r = control.place;
    if (r.IsEmpty() || r.left < 0 || r.top < 0 || r.Right() > spec.size.width ||
        r.Bottom() > spec.size.height)
      return ControlName(spec, control) + " lies outside the dialog";
  }
  return {};
}

// Stops at the first fault. The id is checked before the dialog's own controls, so a repeated
// dialog is reported as such even when its controls are faulty too.
std::string CheckDialogTable(std::span<const DialogSpec> table) {
  std::set<int> ids;
  for (const DialogSpec& spec : table) {
    if (!ids.insert(spec.id).second) return "dialog " + std::to_string(spec.id) + " appears twice";
    std::string fault = CheckDialogSpec(spec);
    if (!fault.empty()) return fault;
  }
  return {};
}

// The result points into the caller's table and is good only as long as that table is. The first
// match wins if an id is repeated.
const DialogSpec* FindDialogSpec(std::span<const DialogSpec> table, int id) {
  auto found =
      std::find_if(table.begin(), table.end(), [id](const DialogSpec& s) { return s.id == id; });
  return found == table.end() ? nullptr : &*found;
}

// ---- the dialog

Dialog::Dialog(Window* parent, const DialogSpec& spec, bool modal)
    : Window(nullptr), owner_(parent), modal_(modal) {
  // The base class is given no parent; owner_ serves only to place the dialog and to return the
  // focus. It stays null when there is no application either, so its users test it.
  if (!owner_)
    if (Application* app = Application::Current()) owner_ = app->GetAppWindow();
  SetText(spec.title ? spec.title : "");
  // The position is provisional: the first Show works out the real one.
  SetPosSizePixel({0, 0}, spec.size);
  // The dialog's own surface in the controls' colour.
  Pixel pixel = 0;
  // The background is read from the control host widget as a pixel value and turned into a colour
  // by the server, whose 16-bit channels are cut to their high bytes.
  XtVaGetValues(ControlHost(this), XmNbackground, &pixel, nullptr);
  XColor colour{};
  colour.pixel = pixel;
  XQueryColor(GetDisplay(), DefaultColormap(GetDisplay(), DefaultScreen(GetDisplay())), &colour);
  SetBackground({uint8_t(colour.red >> 8), uint8_t(colour.green >> 8), uint8_t(colour.blue >> 8)});
  // The button that leads the current radio group, null outside a run. The entries radio, radio,
  // text, radio therefore make two groups, so the table's order matters.
  RadioButton* group = nullptr;
  for (const ControlSpec& entry : spec.controls) {
    std::unique_ptr<Control> control = MakeControl(this, entry);
    control->SetId(entry.id);
    control->SetPosSizePixel({entry.place.left, entry.place.top},
                             {entry.place.width, entry.place.height});
    if (entry.text) control->SetText(entry.text);
    if (auto* radio = dynamic_cast<RadioButton*>(control.get())) {
      // A run of radio buttons is one group, unless a button starts a new one.
      if (group && !(entry.styles & style::kGroup))
        radio->JoinGroup(group);
      else
        group = radio;
    } else {
      group = nullptr;
    }
    if (auto* button = dynamic_cast<PushButton*>(control.get())) {
      // The button's answer, or -1 for a button that gets no handler here. An id used with kEnds
      // must not be negative, or the button would not end the dialog, and an id of 0 or 1 reads as
      // Cancel or OK to the caller.
      int result = entry.kind == ControlKind::kOkButton       ? answer::kOk
                   : entry.kind == ControlKind::kCancelButton ? answer::kCancel
                   : (entry.styles & style::kEnds)            ? entry.id
                                                              : -1;
      if (result >= 0)
        button->SetClickHandler([this, result] { End(result); });
      if (entry.styles & style::kDefault) button->SetDefault(true);
      if (entry.kind == ControlKind::kCancelButton) button->SetCancel(true);
    }
    if (entry.styles & style::kDisabled) control->Disable();
    if (!(entry.styles & style::kHidden)) control->Show();
    bool reachable = !(entry.styles & (style::kHidden | style::kDisabled));
    // The first control in table order that takes the focus and starts out shown and enabled.
    // GetFocus falls back on it; the pointer is not an owner.
    if (!first_focus_ && control->TakesFocus() && reachable) first_focus_ = control.get();
    // Both vectors grow together, since Find matches kinds_[i] with controls_[i].
    controls_.push_back(std::move(control));
    kinds_.push_back(entry.kind);
  }
}

// A loop still running is told to end with Cancel. The controls are then destroyed while the
// dialog's other members still exist.
Dialog::~Dialog() {
  if (loop_.IsRunning()) loop_.End(answer::kCancel);
  controls_.clear();
}

void Dialog::Show(bool visible) {
  // The placing is done only once, so a dialog that is hidden and shown again keeps the position
  // it was moved to.
  if (visible && !placed_) {
    placed_ = true;
    Size size = GetOutputSizePixel();
    Point at;
    if (owner_ && owner_->GetShellWindow()->IsVisible()) {
      Window* shell = owner_->GetShellWindow();
      Point p = shell->GetPosPixel();
      Size s = shell->GetOutputSizePixel();
      // Centres the dialog over the owner's shell: a shell at x 100 and 800 wide with a dialog 420
      // wide gives 100 + 380 / 2 = 290.
      at = {p.x + (s.width - size.width) / 2, p.y + (s.height - size.height) / 2};
    } else if (Application* app = Application::Current()) {
      Size screen = app->GetScreenSize();
      at = {(screen.width - size.width) / 2, (screen.height - size.height) / 2};
    }
    // A dialog larger than what it is centred on can get a negative position; the clamp keeps its
    // top left corner on the screen.
    SetPosSizePixel({std::max(0, at.x), std::max(0, at.y)}, size);
  }
  Window::Show(visible);
}

// Blocks in the nested loop until End is called. A second call during the run returns Cancel at
// once and leaves the first run alone.
int Dialog::Execute() {
  if (loop_.IsRunning()) return answer::kCancel;
  Show();
  // The exclusive grab keeps user input from the program's other windows during the run. It must
  // be removed after Run, before the owner is to react again.
  XtAddGrab(GetWidget(), True, False);
  int result = loop_.Run();
  XtRemoveGrab(GetWidget());
  HideAndReturnFocus();
  if (result == ModalLoop::kRefused) return answer::kCancel;
  return result;
}

// During a modal run this only ends the loop, and Execute does the hiding once Run returns.
// Otherwise there is nobody to receive the result, and the dialog is just hidden.
void Dialog::End(int result) {
  if (loop_.IsRunning())
    loop_.End(result);
  else
    HideAndReturnFocus();
}

// With no window manager nobody else gives the focus back to the window below.
void Dialog::HideAndReturnFocus() {
  // Asked before Hide, because a hidden window can no longer hold the focus.
  bool had_focus = HasFocus();
  Hide();
  Window* back = owner_ ? owner_->GetShellWindow() : nullptr;
  // The focus is returned only if the dialog had it, so it is not pulled away from another window.
  // X raises an error for a focus window that is not viewable, hence the visibility test.
  if (had_focus && back && back->IsVisible() && back->GetXWindow())
    XSetInputFocus(GetDisplay(), back->GetXWindow(), RevertToParent, CurrentTime);
}

Control* Dialog::Find(ControlKind kind, int id) const {
  for (size_t i = 0; i < controls_.size(); ++i)
    if (kinds_[i] == kind && controls_[i]->GetId() == id) return controls_[i].get();
  return nullptr;
}

// A missing control is silently passed over here and in the next two methods, whereas Get throws.
void Dialog::EnableControl(ControlKind kind, int id, bool enabled) {
  if (Control* control = Find(kind, id)) control->Enable(enabled);
}

void Dialog::ShowControl(ControlKind kind, int id, bool visible) {
  if (Control* control = Find(kind, id)) control->Show(visible);
}

void Dialog::SetControlText(ControlKind kind, int id, const std::string& text) {
  if (Control* control = Find(kind, id)) control->SetText(text);
}

// A missing control reads as empty text, so the caller cannot tell it from an empty field.
std::string Dialog::GetControlText(ControlKind kind, int id) const {
  Control* control = Find(kind, id);
  return control ? control->GetText() : std::string();
}

Control* Dialog::GetFocusControl() const {
  Widget focused = XmGetFocusWidget(GetWidget());
  Control* control = focused ? Control::FromWidget(focused) : nullptr;
  if (!control) return nullptr;
  // The control found for the widget counts only if this dialog owns it.
  for (const auto& own : controls_)
    if (own.get() == control) return control;
  return nullptr;
}

// The shell has the focus: the control asked for before the dialog was shown takes it; else,
// unless a control has it already, the first that can.
void Dialog::GetFocus() {
  Control* wanted = TakePendingFocus(GetWidget());
  if (!wanted && GetFocusControl()) return;
  if (!wanted) wanted = first_focus_;
  if (wanted) wanted->GrabFocus();
}

// Works for both sorts of dialog through End; for a modeless one the answer is dropped.
bool Dialog::Close() {
  End(answer::kCancel);
  return true;
}

}  // namespace kit
