// The print dialog shown as kit dialog 8009: its table, and the surface and runner over it.
#pragma once

#include <memory>

#include "kit/dialog.h"
#include "worksheet/app/print_dialog.h"

constexpr int PRINT_DIALOG_ID = 8009;

const kit::DialogSpec& printDialogSpec();

class ZKitPrintDialog : public ZPrintDialogSurface, public ZPrintDialogRunner {
 public:
  explicit ZKitPrintDialog(kit::Window* parent) : parent_(parent) {}

  // Builds the dialog over the settings, runs it, and on OK stores its values back.
  bool Run(ZPrintSettings* settings) override;

  void SetText(ZPrintControl control, const std::string& text) override;
  std::string GetText(ZPrintControl control) const override;
  void SetChecked(ZPrintControl control, bool checked) override;
  bool IsChecked(ZPrintControl control) const override;
  void Enable(ZPrintControl control, bool enabled) override;
  void Focus(ZPrintControl control) override;
  void ShowError(const char* text) override;
  void EndOk() override;

 private:
  kit::Control* ControlOf(ZPrintControl control) const;
  void Connect();

  kit::Window* parent_;
  std::unique_ptr<kit::Dialog> dialog_;
  ZPrintDialog controller_{this};
};
