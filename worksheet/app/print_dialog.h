// ZPrintDialog: the print dialog's behaviour over the settings it edits, independent of the
// kit dialog that shows it; and the print command of a document window around it.
#pragma once

#include <string>

#include "worksheet/app/settings.h"
#include "worksheet/files/output_device.h"

class ZDocument;

// The dialog's controls, by what they are.
enum ZPrintControl {
  PRINT_TO_PRINTER,
  PRINT_TO_FILE,
  PRINT_COMMAND,
  PRINT_FILE_NAME,
  PRINT_PAPER_LETTER,
  PRINT_PAPER_LEGAL,
  PRINT_PAPER_A4,
  PRINT_PAPER_CUSTOM,
  PRINT_CUSTOM_WIDTH,
  PRINT_CUSTOM_HEIGHT,
  PRINT_MARGIN_LEFT,
  PRINT_MARGIN_RIGHT,
  PRINT_MARGIN_TOP,
  PRINT_MARGIN_BOTTOM,
  PRINT_PORTRAIT,
  PRINT_LANDSCAPE,
  PRINT_PAGE_NUMBERS,
  PRINT_COLOUR,
  PRINT_CONTROL_COUNT
};

// What the controller needs of a dialog: its controls' texts, check states, enabling and
// focus, a message box over it, and its end.
class ZPrintDialogSurface {
 public:
  virtual ~ZPrintDialogSurface() = default;
  virtual void SetText(ZPrintControl control, const std::string& text) = 0;
  virtual std::string GetText(ZPrintControl control) const = 0;
  virtual void SetChecked(ZPrintControl control, bool checked) = 0;
  virtual bool IsChecked(ZPrintControl control) const = 0;
  virtual void Enable(ZPrintControl control, bool enabled) = 0;
  virtual void Focus(ZPrintControl control) = 0;
  virtual void ShowError(const char* text) = 0;
  virtual void EndOk() = 0;
};

class ZPrintDialog {
 public:
  explicit ZPrintDialog(ZPrintDialogSurface* surface) : surface_(surface) {}

  void SetSettings(const ZPrintSettings& settings);
  // Fields that do not hold a number keep the value the settings had.
  void GetSettings(ZPrintSettings* settings) const;

  // The handlers of the controls.
  void ChooseToFile();
  void ChooseToPrinter();
  void ChoosePaper(int kind);
  // OK: refused (with its message, the focus back in the file name) when printing to a file
  // without a name; otherwise the dialog ends.
  void Ok();

 private:
  void ShowDestination(bool toFile);
  ZPrintDialogSurface* surface_;
};

// The print file a document suggests: its file name with the extension "ps", else the title
// with ".ps" for a help document, else "untitled.ps".
std::string suggestedPrintFileName(const ZDocument* document);

// Shows the dialog over the settings and answers whether it ended with OK.
class ZPrintDialogRunner {
 public:
  virtual ~ZPrintDialogRunner() = default;
  virtual bool Run(ZPrintSettings* settings) = 0;
};

// The print command of a document window: the suggested name into the settings, the dialog,
// then the print run at the window's zoom with its screen device as owner. 1 when printed.
int printDocumentCommand(ZDocument* document, ZOutputDevice* owner, ZRatio zoom, ZPrintSettings* settings,
                         ZPrintDialogRunner* dialog);
