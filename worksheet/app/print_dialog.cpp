// The print dialog's behaviour: settings into and out of its controls, the destination and
// paper choices, the check on OK; the suggested print file and the print command.
#include "worksheet/app/print_dialog.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "worksheet/files/messages.h"
#include "worksheet/files/print_run.h"
#include "worksheet/model/document.h"

namespace {

// Carries print settings between ZPrintSettings and the dialog's controls, which are reached
// through surface_. SetSettings fills the controls, the Choose methods keep the radios and the
// fields that depend on them in step, Ok checks the file name before ending the dialog, and
// GetSettings reads the controls back. printDocumentCommand suggests a file name, runs the dialog
// through its runner and prints with the resulting settings. A paper kind is an index into this
// array, so its order fixes the meaning of the stored numbers.
constexpr ZPrintControl PAPER_RADIOS[] = {PRINT_PAPER_LETTER, PRINT_PAPER_LEGAL, PRINT_PAPER_A4, PRINT_PAPER_CUSTOM};
constexpr int PAPER_KINDS = 4;
// Must stay the index of PRINT_PAPER_CUSTOM and the last kind: GetSettings starts its search just
// below it.
constexpr int PAPER_CUSTOM_KIND = 3;

// The number a field holds, or the fallback when it holds none.
int numberIn(const std::string& text, int fallback) {
  const char* start = text.c_str();
  char* end = nullptr;
  // strtol sets errno on failure but does not clear it on success, so an older error would make a
  // good number look bad.
  errno = 0;
  const long value = std::strtol(start, &end, 10);
  while (end != nullptr && (*end == ' ' || *end == '\t')) ++end;
  // "12 " gives 12, while an empty field, "12mm" or a number outside the range of int gives the
  // fallback.
  if (end == start || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) return fallback;
  return static_cast<int>(value);
}

}  // namespace

// Both radios and both fields are set from the one flag, so exactly one destination is checked and
// only its field is enabled. The other field keeps its text.
void ZPrintDialog::ShowDestination(bool toFile) {
  surface_->SetChecked(PRINT_TO_FILE, toFile);
  surface_->SetChecked(PRINT_TO_PRINTER, !toFile);
  surface_->Enable(PRINT_FILE_NAME, toFile);
  surface_->Enable(PRINT_COMMAND, !toFile);
}

void ZPrintDialog::ChooseToFile() {
  ShowDestination(true);
  surface_->Focus(PRINT_FILE_NAME);
}

void ZPrintDialog::ChooseToPrinter() {
  ShowDestination(false);
  surface_->Focus(PRINT_COMMAND);
}

void ZPrintDialog::ChoosePaper(int kind) {
  // An unknown kind, such as -1 or 7, becomes custom, which also opens the width and height
  // fields.
  if (kind < 0 || kind >= PAPER_KINDS) kind = PAPER_CUSTOM_KIND;
  for (int i = 0; i < PAPER_KINDS; ++i) surface_->SetChecked(PAPER_RADIOS[i], i == kind);
  surface_->Enable(PRINT_CUSTOM_WIDTH, kind == PAPER_CUSTOM_KIND);
  surface_->Enable(PRINT_CUSTOM_HEIGHT, kind == PAPER_CUSTOM_KIND);
}

void ZPrintDialog::SetSettings(const ZPrintSettings& s) {
  surface_->SetText(PRINT_COMMAND, s.printCommand.Chars());
  surface_->SetText(PRINT_FILE_NAME, s.outputFile.Chars());
  ShowDestination(s.writeToFile);
  surface_->SetChecked(PRINT_PAGE_NUMBERS, s.pageNumbers);
  surface_->SetChecked(PRINT_COLOUR, !s.monochrome);
  ChoosePaper(s.paperKind);
  surface_->SetText(PRINT_CUSTOM_WIDTH, std::to_string(s.customWidth));
  surface_->SetText(PRINT_CUSTOM_HEIGHT, std::to_string(s.customHeight));
  surface_->SetText(PRINT_MARGIN_LEFT, std::to_string(s.left));
  surface_->SetText(PRINT_MARGIN_RIGHT, std::to_string(s.right));
  surface_->SetText(PRINT_MARGIN_TOP, std::to_string(s.top));
  surface_->SetText(PRINT_MARGIN_BOTTOM, std::to_string(s.bottom));
  surface_->SetChecked(PRINT_LANDSCAPE, s.landscape);
  surface_->SetChecked(PRINT_PORTRAIT, !s.landscape);
}

void ZPrintDialog::GetSettings(ZPrintSettings* s) const {
  s->outputFile.Assign(surface_->GetText(PRINT_FILE_NAME).c_str());
  s->printCommand.Assign(surface_->GetText(PRINT_COMMAND).c_str());
  s->writeToFile = surface_->IsChecked(PRINT_TO_FILE);
  s->pageNumbers = surface_->IsChecked(PRINT_PAGE_NUMBERS);
  s->monochrome = !surface_->IsChecked(PRINT_COLOUR);
  // Custom is the answer when no other radio is checked. The loop runs through kinds 2, 1, 0 and
  // the last match stays, so the lowest checked kind wins.
  s->paperKind = PAPER_CUSTOM_KIND;
  for (int i = PAPER_KINDS - 2; i >= 0; --i)
    if (surface_->IsChecked(PAPER_RADIOS[i])) s->paperKind = i;
  // The old value is the fallback, so the caller must pass filled settings; a field that does not
  // hold a number leaves its setting unchanged.
  s->customWidth = numberIn(surface_->GetText(PRINT_CUSTOM_WIDTH), s->customWidth);
  s->customHeight = numberIn(surface_->GetText(PRINT_CUSTOM_HEIGHT), s->customHeight);
  s->left = numberIn(surface_->GetText(PRINT_MARGIN_LEFT), s->left);
  s->right = numberIn(surface_->GetText(PRINT_MARGIN_RIGHT), s->right);
  s->top = numberIn(surface_->GetText(PRINT_MARGIN_TOP), s->top);
  s->bottom = numberIn(surface_->GetText(PRINT_MARGIN_BOTTOM), s->bottom);
  // Read from the portrait radio, so landscape is also the answer when neither is checked.
  s->landscape = !surface_->IsChecked(PRINT_PORTRAIT);
}

void ZPrintDialog::Ok() {
  // Without a file name the dialog stays open with the focus on the empty field. The print command
  // is not checked here.
  if (surface_->IsChecked(PRINT_TO_FILE) && surface_->GetText(PRINT_FILE_NAME).empty()) {
    surface_->ShowError(files_messages::filename_required);
    surface_->Focus(PRINT_FILE_NAME);
    return;
  }
  surface_->EndOk();
}

std::string suggestedPrintFileName(const ZDocument* document) {
  const char* fileName = document != nullptr ? document->GetFileName() : nullptr;
  if (fileName != nullptr && *fileName != '\0') {
    std::string name = fileName;
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = name.rfind('.');
    // Only a dot after the first character of the base name starts an extension: "/a/plot.ms"
    // gives "/a/plot.ps", while "/a.b/plot" and "/a/.rc" keep their names and gain ".ps".
    if (dot != std::string::npos && dot > base) name.resize(dot);
    return name + ".ps";
  }
  // A help document without a file name is named after its title; other documents without one, and
  // a null document, share the fixed untitled name.
  if (document != nullptr && document->GetDocumentKind() == DOCUMENT_HELP)
    return std::string(document->GetTitle() != nullptr ? document->GetTitle() : "") + ".ps";
  return files_messages::untitled_print_file;
}

int printDocumentCommand(ZDocument* document, ZOutputDevice* owner, ZRatio zoom, ZPrintSettings* settings,
                         ZPrintDialogRunner* dialog) {
  if (document == nullptr || settings == nullptr || dialog == nullptr) return 0;
  // The suggestion replaces an earlier output name before the dialog opens, and it stays in the
  // caller's settings even when the dialog is cancelled.
  settings->outputFile.Assign(suggestedPrintFileName(document).c_str());
  if (!dialog->Run(settings)) return 0;
  return printWorksheet(document, owner, zoom, *settings);
}
