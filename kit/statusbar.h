// The status bar: a message area and fields by id; a help mode in which the message area takes
// the whole bar, and a progress mode that shows one text until it ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/window.h"

namespace kit {

// Every change of what the bar shows is traced "status: TEXT".
class StatusBar : public Window {
 public:
  explicit StatusBar(Window* parent);

  // The message area's text.
  void SetText(const std::string& text) override;
  // Fields at the right, in the order added, each as wide as given.
  void InsertItem(uint16_t id, int width);
  void RemoveItem(uint16_t id);
  void SetItemText(uint16_t id, const std::string& text);
  std::string GetItemText(uint16_t id) const;
  uint16_t GetItemCount() const { return uint16_t(fields_.size()); }

  // In help mode the fields are hidden and the message area shows help texts.
  void SetHelpMode(bool on);
  bool IsHelpMode() const { return help_mode_; }
  // Shows the text alone until EndProgressMode, which brings back what was shown before.
  void StartProgressMode(const std::string& text);
  void EndProgressMode();
  bool IsProgressMode() const { return progress_; }

  Size CalcWindowSizePixel();
  void Paint(const Rectangle& rect) override;

 private:
  struct Field {
    uint16_t id = 0;
    int width = 0;
    std::string text;
  };
  std::vector<Field> fields_;
  bool help_mode_ = false;
  bool progress_ = false;
  std::string progress_text_;
};

}  // namespace kit
