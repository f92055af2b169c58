// The button element: its size from the label, its face drawn as a bevel button, the bell on a
// completed click, and its BTN record.
#include "worksheet/model/button.h"

#include <algorithm>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/output_device.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/worksheet_reader.h"

namespace {
// Sizes and draws a labelled button in a line, tracks presses on it, and writes and reads its
// record. MeasureInLine has to run before drawing or clicking, since it works out the label margin
// and the face's widths and size that the other methods use. The face handles the press and
// repaints through the button's own Draw, so face and label are redrawn together.
constexpr int BUTTON_INSET = 1;
constexpr int MINIMUM_HIT_MARGIN = 1;
constexpr int HIT_MARGIN_UNITS = 2;  // before the zoom
}  // namespace

// An empty clip is enough, because the button's Draw ignores it.
void ZButtonFace::Repaint(const ZPoint& origin) { owner_->Draw(origin.x, origin.y, ZRect{}); }

ZButton::ZButton(const char* label, int charStyle)
    : face_(this), label_(label != nullptr ? label : ""), charStyle_(static_cast<std::int16_t>(charStyle)) {}

// The face is bound to the new button; a copied face would keep pointing at the other button and
// repaint that one.
ZButton::ZButton(const ZButton& other)
    : ZLeafElement(), face_(this), label_(other.label_), charStyle_(other.charStyle_), labelMargin_(other.labelMargin_) {}

std::unique_ptr<ZElement> ZButton::Clone() const { return std::make_unique<ZButton>(*this); }

void ZButton::SelectLabelFont(ZOutputDevice* device) {
  const auto* paragraph = dynamic_cast<const ZParagraph*>(GetParent());
  device->SelectFont(charStyle_, paragraph != nullptr ? paragraph->StyleNumber() : NO_STYLE, NO_STYLE, 0);
}

int ZButton::MeasureInLine(ZBox* box, int* flows, int* hasNewline) {
  *box = ZBox{};
  *flows = IsFlowElement();
  *hasNewline = 0;
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return 0;
  SelectLabelFont(device);
  ZExtent label;
  device->MeasureStringFull(&label, label_.c_str(), static_cast<int>(label_.size()));
  // Half the width of an x in the label's font, so the font must be selected first.
  labelMargin_ = device->StringWidth("x", 1) / 2;
  const ZRatio zoom = device->GetZoom();
  face_.bevelWidth = ZBevelButton::BevelWidthFor(label.height);
  face_.inset = BUTTON_INSET;
  // A zoom of 3/2 gives 3; a zoom of 1/4 gives 0, which is raised to 1.
  face_.hitMargin =
      std::max(MINIMUM_HIT_MARGIN, zoom.denominator != 0 ? HIT_MARGIN_UNITS * zoom.numerator / zoom.denominator : 0);
  const int b = face_.bevelWidth + face_.inset + face_.hitMargin;
  // A label 40 wide and 16 high has a bevel of 2; with inset 1, hit margin 2 and label margin 4, b
  // is 5 and the box 58 by 26.
  box->width = label.width + 2 * (b + labelMargin_);
  box->height = label.height + 2 * b;
  box->ascent = label.ascent + b;
  width_ = box->width;
  height_ = box->height;
  ascent_ = box->ascent;
  face_.size = ZExtent{width_, height_, ascent_};
  return 0;
}

void ZButton::Draw(int x, int y, const ZRect&) {
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  SelectLabelFont(device);
  face_.Draw(device, ZPoint{x, y});
  // The same sum as b in MeasureInLine; if the two differed, the label would sit off centre.
  const int border = face_.inset + face_.hitMargin + face_.bevelWidth;
  device->DrawText(ZPoint{x + border + labelMargin_, y + border}, label_.c_str(), -1, 1);
}

void ZButton::DrawCaret(ZViewMark* mark) {
  if (GetDocumentWindow() == nullptr) return;
  ZBevelButton::DrawSelectionFrame(GetDevice(), mark->rect);
}

void ZButton::UpdateContextBar() {
  if (ZDocumentWindow* window = GetDocumentWindow()) window->ShowStandardMenu();
}

int ZButton::MouseButtonDown(ZMouseEvent* event) { return face_.MouseButtonDown(event, GetDocumentWindow(), this); }

int ZButton::MouseButtonUp(ZMouseEvent* event) {
  // Rings only if the press began on the face and ended there.
  if (face_.MouseButtonUp(event, GetDocumentWindow(), this)) ringBell();
  return 1;
}

// ---- The BTN record ----

void ZButton::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  auto* write = static_cast<ZVisitWrite*>(record);
  WriteRecordStart(record);
  write->stream->PutInt(charStyle_);
  write->stream->PutQuoted(label_.c_str());
  WriteRecordEnd(record);
}

int readButtonRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZButton> button;
  const bool read = runInErrorFrame([&] {
    int style = NO_STYLE;
    ZString label;
    in.ReadInt(style);
    // Styles from FIRST_RUNTIME_STYLE up are translated by the reader; lower numbers are kept as
    // read.
    if (style >= FIRST_RUNTIME_STYLE) style = ZWorksheetReader::Instance().TranslateCharStyle(style);
    in.ReadQuoted(label);
    button = std::make_unique<ZButton>(label.Chars(), style);
  });
  if (!read) button.reset();
  // Also skips what is left of a record that failed, which then gives a null element.
  in.SkipRecord();
  *out = std::move(button);
  return 1;
}
