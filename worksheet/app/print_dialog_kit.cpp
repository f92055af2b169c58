// The print dialog's table and its binding to the controller.
#include "worksheet/app/print_dialog_kit.h"

#include "kit/msgbox.h"

namespace {

using kit::ControlKind;
using kit::ControlSpec;
namespace style = kit::style;

// Ids count separately within a kind, so a control is known by kind and id together: radio button
// 1 is "Printer" while edit 1 is the command field. style::kGroup stands on the first radio button
// of the three sets: destination (1 and 2), paper (3 to 6) and orientation (7 and 8). Renumbering
// a row here needs the same change in CONTROL_REFS.
constexpr ControlSpec PRINT_CONTROLS[] = {
    {ControlKind::kGroupBox, 1, {8, 8, 384, 96}, "Print to"},
    {ControlKind::kRadioButton, 1, {16, 28, 100, 22}, "~Printer", style::kGroup},
    {ControlKind::kRadioButton, 2, {16, 62, 100, 22}, "~File"},
    {ControlKind::kFixedText, 1, {120, 28, 80, 22}, "Co~mmand:"},
    {ControlKind::kEdit, 1, {200, 26, 184, 26}},
    {ControlKind::kFixedText, 2, {120, 62, 80, 22}, "File ~name:"},
    {ControlKind::kEdit, 2, {200, 60, 184, 26}},
    {ControlKind::kGroupBox, 2, {8, 112, 384, 112}, "Paper"},
    {ControlKind::kRadioButton, 3, {16, 132, 90, 22}, "~Letter", style::kGroup},
    {ControlKind::kRadioButton, 4, {16, 156, 90, 22}, "Le~gal"},
    {ControlKind::kRadioButton, 5, {16, 180, 90, 22}, "~A4"},
    {ControlKind::kRadioButton, 6, {120, 132, 90, 22}, "C~ustom"},
    {ControlKind::kFixedText, 3, {120, 158, 60, 22}, "~Width:"},
    {ControlKind::kEdit, 3, {180, 156, 60, 26}},
    {ControlKind::kFixedText, 4, {250, 158, 60, 22}, "~Height:"},
    {ControlKind::kEdit, 4, {310, 156, 60, 26}},
    {ControlKind::kFixedText, 5, {8, 236, 60, 22}, "Left:"},
    {ControlKind::kEdit, 5, {70, 234, 56, 26}},
    {ControlKind::kFixedText, 6, {136, 236, 60, 22}, "Right:"},
    {ControlKind::kEdit, 6, {198, 234, 56, 26}},
    {ControlKind::kFixedText, 7, {8, 270, 60, 22}, "Top:"},
    {ControlKind::kEdit, 7, {70, 268, 56, 26}},
    {ControlKind::kFixedText, 8, {136, 270, 60, 22}, "Bottom:"},
    {ControlKind::kEdit, 8, {198, 268, 56, 26}},
    {ControlKind::kRadioButton, 7, {270, 236, 110, 22}, "P~ortrait", style::kGroup},
    {ControlKind::kRadioButton, 8, {270, 262, 110, 22}, "Lan~dscape"},
    {ControlKind::kCheckBox, 1, {8, 304, 150, 22}, "Page n~umbers"},
    {ControlKind::kCheckBox, 2, {170, 304, 100, 22}, "~Colour"},
    {ControlKind::kOkButton, 1, {200, 340, 90, 30}, "OK", style::kDefault},
    {ControlKind::kCancelButton, 1, {300, 340, 90, 30}, "Cancel"},
};

constexpr kit::DialogSpec PRINT_DIALOG{PRINT_DIALOG_ID, "Print", {400, 380}, PRINT_CONTROLS};

// The kind and id of each control of the controller, in ZPrintControl order.
struct ControlRef {
  ControlKind kind;
  int id;
};
// The enum value is the index, so the order must follow ZPrintControl exactly. PRINT_CUSTOM_WIDTH
// is 8, and entry 8 is edit 3, the field beside "Width:" in the table above. A control added to
// the enum but not here would still compile, with a zeroed entry at the end.
constexpr ControlRef CONTROL_REFS[PRINT_CONTROL_COUNT] = {
    {ControlKind::kRadioButton, 1}, {ControlKind::kRadioButton, 2}, {ControlKind::kEdit, 1},
    {ControlKind::kEdit, 2},        {ControlKind::kRadioButton, 3}, {ControlKind::kRadioButton, 4},
    {ControlKind::kRadioButton, 5}, {ControlKind::kRadioButton, 6}, {ControlKind::kEdit, 3},
    {ControlKind::kEdit, 4},        {ControlKind::kEdit, 5},        {ControlKind::kEdit, 6},
    {ControlKind::kEdit, 7},        {ControlKind::kEdit, 8},        {ControlKind::kRadioButton, 7},
    {ControlKind::kRadioButton, 8}, {ControlKind::kCheckBox, 1},    {ControlKind::kCheckBox, 2},
};

}  // namespace

const kit::DialogSpec& printDialogSpec() { return PRINT_DIALOG; }

// Answers null while no dialog is up, since dialog_ is set only during Run, and for a value
// outside the enum's range, which must be caught before it indexes CONTROL_REFS. The surface
// methods that use it treat null as nothing to do.
kit::Control* ZKitPrintDialog::ControlOf(ZPrintControl control) const {
  if (dialog_ == nullptr || control < 0 || control >= PRINT_CONTROL_COUNT) return nullptr;
  return dialog_->Find(CONTROL_REFS[control].kind, CONTROL_REFS[control].id);
}

void ZKitPrintDialog::SetText(ZPrintControl control, const std::string& text) {
  if (kit::Control* c = ControlOf(control)) c->SetText(text);
}

std::string ZKitPrintDialog::GetText(ZPrintControl control) const {
  const kit::Control* c = ControlOf(control);
  return c != nullptr ? c->GetText() : std::string();
}

// Radio buttons and check boxes are separate kit types, so the control's real type picks the call.
// A null or other control fails both casts and is left alone.
void ZKitPrintDialog::SetChecked(ZPrintControl control, bool checked) {
  kit::Control* c = ControlOf(control);
  if (auto* radio = dynamic_cast<kit::RadioButton*>(c)) radio->Check(checked);
  else if (auto* box = dynamic_cast<kit::CheckBox*>(c)) box->Check(checked);
}

bool ZKitPrintDialog::IsChecked(ZPrintControl control) const {
  kit::Control* c = ControlOf(control);
  if (auto* radio = dynamic_cast<kit::RadioButton*>(c)) return radio->IsChecked();
  if (auto* box = dynamic_cast<kit::CheckBox*>(c)) return box->IsChecked();
  return false;
}

void ZKitPrintDialog::Enable(ZPrintControl control, bool enabled) {
  if (kit::Control* c = ControlOf(control)) c->Enable(enabled);
}

void ZKitPrintDialog::Focus(ZPrintControl control) {
  if (kit::Control* c = ControlOf(control)) c->GrabFocus();
}

void ZKitPrintDialog::ShowError(const char* text) { kit::ShowErrorBox(dialog_.get(), text); }

// The answer given here is the one that Run compares with the result of Execute.
void ZKitPrintDialog::EndOk() {
  if (dialog_ != nullptr) dialog_->End(kit::answer::kOk);
}

// Needs dialog_ to exist already, because the lookups here use it without a check.
void ZKitPrintDialog::Connect() {
  auto radio = [this](ZPrintControl control) -> kit::RadioButton& {
    return dialog_->Get<kit::RadioButton>(CONTROL_REFS[control].kind, CONTROL_REFS[control].id);
  };
  radio(PRINT_TO_FILE).SetClickHandler([this] { controller_.ChooseToFile(); });
  radio(PRINT_TO_PRINTER).SetClickHandler([this] { controller_.ChooseToPrinter(); });
  const ZPrintControl papers[] = {PRINT_PAPER_LETTER, PRINT_PAPER_LEGAL, PRINT_PAPER_A4, PRINT_PAPER_CUSTOM};
  // The position in papers is the kind the controller receives, so A4 arrives as 2. The handlers
  // capture kind by value because they run after the loop has ended.
  for (int kind = 0; kind < 4; ++kind) radio(papers[kind]).SetClickHandler([this, kind] { controller_.ChoosePaper(kind); });
  dialog_->Get<kit::PushButton>(ControlKind::kOkButton, 1).SetClickHandler([this] { controller_.Ok(); });
}

// The settings are written only after OK; any other answer leaves them as they were.
bool ZKitPrintDialog::Run(ZPrintSettings* settings) {
  dialog_ = std::make_unique<kit::Dialog>(parent_, PRINT_DIALOG, true);
  Connect();
  // Must come after the dialog is created: the setters silently skip a missing control, and the
  // fields would stay unfilled.
  controller_.SetSettings(*settings);
  const bool ok = dialog_->Execute() == kit::answer::kOk;
  // The values are read out of the controls, so this has to happen before the dialog is destroyed.
  if (ok) controller_.GetSettings(settings);
  dialog_.reset();
  return ok;
}
