// The status bar's fields, modes and painting.
#include "kit/statusbar.h"

#include <algorithm>

#include "kit/limits.h"
#include "kit/trace.h"

namespace kit {

namespace {

// Keeps a message and a row of small fields and paints them in one of three states. Normally the
// message stands left of the fields; help mode hides the fields, and progress mode hides them too
// and shows its own text in place of the message. The setters store their value and ask for a
// repaint, and texts are traced only when the current state shows them. Paint works out the whole
// layout afresh from the stored state.
constexpr Color kFace{192, 192, 192};
constexpr Color kShadow{128, 128, 128};
constexpr Color kLight{255, 255, 255};
const Font kStatusFont{"Helvetica", 10, false, false};

}  // namespace

StatusBar::StatusBar(Window* parent) : Window(parent) { SetBackground(kFace); }

void StatusBar::SetText(const std::string& text) {
  if (text == GetText()) return;
  Window::SetText(text);
  // During progress the text is stored but not on view; EndProgressMode traces it when it appears.
  if (!progress_) TraceStatus(text);
  Invalidate();
}

void StatusBar::InsertItem(uint16_t id, int width) {
  // A negative width counts as zero. Ids are not checked for duplicates: SetItemText and
  // RemoveItem act on every match, GetItemText on the first.
  fields_.push_back({id, std::max(0, width), {}});
  Invalidate();
}

void StatusBar::RemoveItem(uint16_t id) {
  std::erase_if(fields_, [id](const Field& f) { return f.id == id; });
  Invalidate();
}

void StatusBar::SetItemText(uint16_t id, const std::string& text) {
  for (Field& field : fields_) {
    if (field.id != id || field.text == text) continue;
    field.text = text;
    if (!progress_ && !help_mode_) TraceStatus(text);
    Invalidate();
  }
}

std::string StatusBar::GetItemText(uint16_t id) const {
  for (const Field& field : fields_)
    if (field.id == id) return field.text;
  return {};
}

void StatusBar::SetHelpMode(bool on) {
  if (on == help_mode_) return;
  help_mode_ = on;
  Invalidate();
}

// May be called again while in progress to replace the text; one EndProgressMode still ends it.
void StatusBar::StartProgressMode(const std::string& text) {
  progress_ = true;
  progress_text_ = text;
  TraceStatus(text);
  Invalidate();
  Update();  // the text shows before the work it announces
}

void StatusBar::EndProgressMode() {
  if (!progress_) return;
  progress_ = false;
  progress_text_.clear();
  TraceStatus(GetText());
  Invalidate();
}

Size StatusBar::CalcWindowSizePixel() {
  // The font must be set first, because the text height below is measured with it.
  SetFont(kStatusFont);
  // 100 pixels are allowed for the message, and each field adds its width and one padding.
  int width = 100;
  for (const Field& field : fields_) width += field.width + kStatusBarPadding;
  return {width, GetTextHeight() + 2 * kStatusBarPadding + 2};
}

void StatusBar::Paint(const Rectangle&) {
  Size size = GetOutputSizePixel();
  Erase({0, 0, size.width, size.height}, kFace);
  SetPen({kLight, PenStyle::kSolid, 1});
  DrawLine({0, 0}, {size.width - 1, 0});
  // Without the font only the background and the light top line are painted.
  if (!SetFont(kStatusFont)) return;
  int text_top = (size.height - GetTextHeight()) / 2;
  // Dark left and top edges with light right and bottom ones make the area look pressed in.
  auto sunken = [this](const Rectangle& r) {
    SetPen({kShadow, PenStyle::kSolid, 1});
    DrawLine({r.left, r.Bottom() - 1}, {r.left, r.top});
    DrawLine({r.left, r.top}, {r.Right() - 1, r.top});
    SetPen({kLight, PenStyle::kSolid, 1});
    DrawLine({r.Right() - 1, r.top}, {r.Right() - 1, r.Bottom() - 1});
    DrawLine({r.left, r.Bottom() - 1}, {r.Right() - 1, r.Bottom() - 1});
  };
  int right = size.width - kStatusBarPadding;
  if (!progress_ && !help_mode_) {
    // Fields are laid from the right edge inwards, so the last one inserted is rightmost. In a bar
    // 400 wide with padding P, a single field of 60 starts at 340 - P and the message ends at 340
    // - 2P.
    for (auto it = fields_.rbegin(); it != fields_.rend(); ++it) {
      Rectangle r{right - it->width, 2, it->width, size.height - 4};
      sunken(r);
      SetPen({kBlack, PenStyle::kSolid, 1});
      // Cuts a long text off at its field's border; the clip is lifted again before the next frame
      // is drawn.
      SetClipRegion(Region(r));
      DrawText({r.left + 2, text_top}, it->text);
      SetClipRegion();
      right = r.left - kStatusBarPadding;
    }
  }
  // Fields wider than the bar leave no room, and the message's width then stops at zero instead of
  // going negative.
  Rectangle message{kStatusBarPadding, 2, std::max(0, right - kStatusBarPadding), size.height - 4};
  sunken(message);
  SetPen({kBlack, PenStyle::kSolid, 1});
  SetClipRegion(Region(message));
  DrawText({message.left + 3, text_top}, progress_ ? progress_text_ : GetText());
  SetClipRegion();
}

}  // namespace kit
