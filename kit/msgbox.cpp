// Message boxes: a dialog of one text and its buttons, sized to the text.
#include "kit/msgbox.h"

#include <algorithm>
#include <vector>

#include "kit/trace.h"

namespace kit {

namespace {

// Builds, sizes and runs a modal dialog holding one text and a row of buttons. The three public
// functions differ only in the kind, buttons and title they pass to RunBox, which does all the
// work. It creates the controls with placeholder rectangles, because the layout depends on the
// measured text, then sets the text, measures it, places everything, traces the box and waits for
// the answer.
constexpr int kMargin = 16;
constexpr Size kButton{84, 30};
constexpr int kButtonGap = 12;
constexpr int kMinWidth = 260;

// The OK and Cancel buttons use the number 1 too; controls are looked up by kind and id together,
// so these don't clash.
constexpr int kTextId = 1;

// The trace word goes to TraceBox; the title is the heading used when the caller gives none.
struct BoxKind {
  const char* trace;
  const char* title;
};
constexpr BoxKind kError{"error", "Error"};
constexpr BoxKind kInfo{"info", "Information"};
constexpr BoxKind kQuery{"query", "Question"};

int RunBox(Window* owner, const BoxKind& kind, const std::string& text, BoxButtons buttons,
           const std::string& title) {
  std::vector<ControlSpec> controls;
  controls.push_back({ControlKind::kFixedText, kTextId, {kMargin, kMargin, 1, 1}, ""});
  switch (buttons) {
    case BoxButtons::kOk:
      controls.push_back({ControlKind::kOkButton, 1, {0, 0, 1, 1}, "OK", style::kDefault});
      break;
    case BoxButtons::kYesNo:
    case BoxButtons::kYesNoCancel:
      controls.push_back({ControlKind::kPushButton, answer::kYes, {0, 0, 1, 1}, "~Yes",
                          style::kDefault | style::kEnds});
      controls.push_back({ControlKind::kPushButton, answer::kNo, {0, 0, 1, 1}, "~No",
                          style::kEnds});
      if (buttons == BoxButtons::kYesNoCancel)
        controls.push_back({ControlKind::kCancelButton, 1, {0, 0, 1, 1}, "Cancel"});
      break;
  }
  // A named string keeps the pointer from c_str() valid while the dialog is built from the spec.
  std::string heading = title.empty() ? kind.title : title;
  DialogSpec spec{0, heading.c_str(), {kMinWidth, 100}, controls};
  Dialog box(owner, spec, true);
  // Escape answers No where there is no Cancel, and closes a box with OK alone.
  if (buttons == BoxButtons::kYesNo)
    box.Get<PushButton>(ControlKind::kPushButton, answer::kNo).SetCancel(true);
  else if (buttons == BoxButtons::kOk)
    box.Get<PushButton>(ControlKind::kOkButton, 1).SetCancel(true);

  // Sized to the text, the buttons centred below it.
  auto& label = box.Get<FixedText>(ControlKind::kFixedText, kTextId);
  label.SetText(text);
  // Must follow SetText, since the label was created with an empty text.
  Size need = label.GetTextSize();
  // The label is one of the controls, so it is taken off the count.
  int count = int(controls.size()) - 1;
  int row = count * kButton.width + (count - 1) * kButtonGap;
  // Three buttons make a row of 3 * 84 + 2 * 12 = 276, so a short text gives a width of 308 and
  // the row starts at x = 16. OK alone gives the minimum of 260 and starts at 88.
  int width = std::max({kMinWidth, need.width + 2 * kMargin, row + 2 * kMargin});
  // A text 20 pixels high gives 16 + 20 + 16 + 30 + 16 = 98, which puts the buttons' top at 52. At
  // least one pixel is kept for the label even if the text measures none.
  int height = kMargin + std::max(need.height, 1) + kMargin + kButton.height + kMargin;
  box.SetPosSizePixel({0, 0}, {width, height});
  label.SetPosSizePixel({kMargin, kMargin}, {width - 2 * kMargin, std::max(need.height, 1)});
  int x = (width - row) / 2;
  for (const auto& control : box.GetControls()) {
    if (control.get() == &label) continue;
    control->SetPosSizePixel({x, height - kMargin - kButton.height}, kButton);
    x += kButton.width + kButtonGap;
  }
  TraceBox(kind.trace, text);
  return box.Execute();
}

}  // namespace

void ShowErrorBox(Window* owner, const std::string& text) {
  // The answer is dropped, as a box with OK alone has nothing to tell its caller.
  RunBox(owner, kError, text, BoxButtons::kOk, {});
}

void ShowInfoBox(Window* owner, const std::string& text) {
  RunBox(owner, kInfo, text, BoxButtons::kOk, {});
}

int AskQueryBox(Window* owner, const std::string& text, BoxButtons buttons,
                const std::string& title) {
  return RunBox(owner, kQuery, text, buttons, title);
}

}  // namespace kit
