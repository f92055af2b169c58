// The text element: measuring and breaking into runs, drawing, caret places, moves and words,
// its visitors and the TEXT record.
#include "worksheet/model/text.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/output_device.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/position.h"
#include "worksheet/model/selection.h"
#include "worksheet/model/text_classes.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

// Text in the character style of this name goes into LaTeX exports as it is.
constexpr const char* LATEX_STYLE_NAME = "LaTeX";

}  // namespace

ZText::ZText(int charStyle, const char* text, int length) : style_(static_cast<std::int16_t>(charStyle)) {
  // A length of zero or less falls back to strlen. Cloning an empty text still gives an empty one,
  // since c_str() then points straight at the terminator.
  if (text != nullptr) text_.assign(text, length > 0 ? static_cast<size_t>(length) : std::strlen(text));
}

// Only the style number and the characters are handed on. The copy has no runs and no selection
// offsets, so it has no caret place until it is laid out.
std::unique_ptr<ZElement> ZText::Clone() const { return std::make_unique<ZText>(style_, text_.c_str(), GetTextLength()); }

ZParagraph* ZText::Paragraph() const { return dynamic_cast<ZParagraph*>(GetParent()); }

// The result is null without a document, so each caller needs its own fallback. The line breaking
// code treats null as breaking at spaces.
const ZCharStyle* ZText::ResolvedStyle() {
  ZDocument* document = GetDocument();
  if (document == nullptr) return nullptr;
  ZParagraph* paragraph = Paragraph();
  return document->ResolveCharStyle(style_, paragraph != nullptr ? paragraph->StyleNumber() : NO_STYLE, NO_STYLE);
}

// CharWidth and StringWidth take no font argument and measure in the font the device holds, so
// this must run before them. The paragraph's style number goes along because the text's own style
// may leave attributes open.
void ZText::SelectFont(ZOutputDevice* device) {
  ZParagraph* paragraph = Paragraph();
  device->SelectFont(style_, paragraph != nullptr ? paragraph->StyleNumber() : NO_STYLE, NO_STYLE, 0);
}

// Takes the last run that starts at or before the offset, so an offset on a boundary belongs to
// the later run: with runs starting at 0 and 6, offset 6 gives run 1. The answer is 0 even when
// there are no runs, so callers check for that before indexing.
int ZText::RunAt(int offset) const {
  int found = 0;
  for (size_t i = 0; i < runs_.size(); ++i)
    if (runs_[i].start <= offset) found = static_cast<int>(i);
  return found;
}

int ZText::RunEnd(int run) const {
  const ZTextRun& r = runs_[static_cast<size_t>(run)];
  // A negative length follows the text as it grows or shrinks, while a run made by BreakIntoRuns
  // has a fixed end.
  return r.length < 0 ? GetTextLength() : r.start + r.length;
}

bool ZText::BlankBreak() {
  const ZCharStyle* style = ResolvedStyle();
  return style == nullptr || style->lineBreak == BREAK_AT_SPACES;
}

// ---- Flow protocol ----

int ZText::MeasureInLine(ZBox* box, int* flows, int* hasNewline) {
  *box = ZBox{};
  *flows = 1;
  *hasNewline = text_.find('\n') != std::string::npos ? 1 : 0;
  // Without a device the box stays zero, but the flow and newline answers are already set and
  // remain valid.
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return 0;
  SelectFont(device);
  ZExtent extent;
  device->MeasureString(&extent, text_.c_str(), GetTextLength());
  *box = ZBox{0, 0, extent.width, extent.height, extent.ascent};
  width_ = extent.width;
  height_ = extent.height;
  ascent_ = extent.ascent;
  return 0;
}

// Files the whole text as one item, with the run's default start of 0 and open length. Earlier
// runs are dropped first, so a new layout replaces the old one. Outside a paragraph, line and item
// stay 0.
void ZText::AddToLine(int childIndex, const ZBox& box) {
  runs_.clear();
  ZTextRun run;
  if (ZParagraph* paragraph = Paragraph()) paragraph->AddItemToCurrentLine(childIndex, box, 0, &run.line, &run.item);
  runs_.push_back(run);
  line_ = run.line;
  placeInLine_ = run.item;
}

// Breaks greedily: each pass takes what fits in the rest of the current line, files it as a run
// and opens a new line for what is left. With 10 units per character, 50 units of room and breaks
// at spaces, "ab cd ef" overflows at the second blank, which hangs, so the runs are "ab cd " and
// "ef".
void ZText::BreakIntoRuns(int childIndex) {
  ZParagraph* paragraph = Paragraph();
  ZOutputDevice* device = GetDevice();
  if (paragraph == nullptr || device == nullptr) return;
  // An empty text still gets one run, because CaretRect and GetLineAt give up when there are none.
  if (text_.empty()) {
    ZBox box;
    int flows = 0;
    int newline = 0;
    MeasureInLine(&box, &flows, &newline);
    AddToLine(childIndex, box);
    return;
  }
  runs_.clear();
  SelectFont(device);
  const ZCharStyle* style = ResolvedStyle();
  const int lineBreak = style != nullptr ? style->lineBreak : BREAK_AT_SPACES;
  // Single-byte text throughout: the platform's multibyte text support is off.
  const bool multibyte = platformMultiByteText() != 0;
  const bool blankBreak = !multibyte && lineBreak == BREAK_AT_SPACES;
  const bool noWrap = !multibyte && lineBreak == BREAK_AT_RETURNS;
  const bool postscript = device->GetDeviceKind() == DEVICE_POSTSCRIPT;
  const int length = GetTextLength();
  const char* chars = text_.c_str();
  int boxX = 0;
  bool first = true;
  int start = 0;
  // Each pass either moves start forward or, on the first pass only, leaves it in place to try a
  // fresh line. That is what makes the loop end.
  while (start < length) {
    // Asked again on every pass, since NewLine at the bottom changes the line being filled.
    const int width = paragraph->RemainingWidth();
    int sum = 0;
    int lastBreak = -1;
    int taken = 0;
    int stop = start;
    bool overflow = false;
    bool reachedEnd = false;
    for (int i = start;; ++i) {
      if (i >= length) {
        reachedEnd = true;
        stop = length;
        break;
      }
      // PostScript output measures the whole piece again for each added character, so the total is
      // the device's own width for the string. Other devices add up single widths.
      if (postscript)
        sum = device->StringWidth(chars + start, i - start + 1);
      else
        sum += device->CharWidth(chars[i]);
      // Text that breaks only at returns never overflows; it runs on until a newline or the end of
      // the text.
      if (sum > width && !noWrap) {
        overflow = true;
        stop = i;
        break;
      }
      ++taken;
      // The break lies after the blank or newline, so that character stays at the end of the
      // earlier line and the next one starts with the following character.
      if ((blankBreak && chars[i] == ' ') || chars[i] == '\n') lastBreak = i + 1;
      if (chars[i] == '\n') {
        stop = i + 1;
        break;
      }
    }
    // Blanks where the line overflowed hang past the width.
    if (overflow) {
      while (stop < length && chars[stop] == ' ') ++stop;
      // At an overflow, stop equals start + taken, so it is greater only if at least one blank was
      // skipped. The line then ends after those blanks, even for a style that doesn't break at
      // spaces.
      if (stop > start + taken) lastBreak = stop;
    }
    int end = 0;
    // The cases go by preference: the rest fits, a break was seen, the first piece moves to a new
    // line, or the word is cut. With 10 units per character and 25 of room on both lines, "abcd"
    // is first moved whole, then cut after "ab". Taking at least one character keeps the loop
    // going where not even one fits.
    if (reachedEnd && !overflow)
      end = length;
    else if (lastBreak > start)
      end = lastBreak;
    else if (first && !noWrap && !multibyte)
      end = start;  // the whole element moves to the next line
    else
      end = start + std::max(taken, 1);
    first = false;
    // When the first piece moves on whole, no run is filed and only the new line below is opened.
    if (end > start) {
      ZExtent extent;
      device->MeasureString(&extent, chars + start, end - start);
      ZBox box{boxX, 0, extent.width, extent.height, extent.ascent};
      const char last = chars[end - 1];
      // Hanging blanks must not make the item wider than the line. In the example above, "ab cd "
      // measures 60 units but its box is cut to 50.
      if (box.width > width && !noWrap && (last == ' ' || last == '\n')) box.width = width;
      ZTextRun run;
      run.start = start;
      run.length = end - start;
      // The index passed here must be the one the run gets in the push_back that follows, because
      // Draw and PlaceMarkAtX look up runs_ by run index.
      paragraph->AddItemToCurrentLine(childIndex, box, static_cast<int>(runs_.size()), &run.line, &run.item);
      runs_.push_back(run);
      // Adds the measured width, not the one cut down for hanging blanks.
      boxX += extent.width;
      if (reachedEnd && !overflow && end == length) {
        start = end;
        break;
      }
    }
    start = end;
    if (start < length) paragraph->NewLine();
  }
  // A final newline opens a line with no characters, and the empty run gives the caret a place
  // there. "ab\n" yields a run of 3 at offset 0 and a run of 0 at offset 3, and RunAt(3) picks the
  // second. The index is valid because empty text returned earlier.
  if (chars[length - 1] == '\n') {
    paragraph->NewLine();
    ZBox box;
    if (const ZFontMetrics* metrics = device->GetFontMetrics()) {
      box.height = metrics->lineSpacing;
      box.ascent = metrics->ascent;
    }
    box.x = boxX;
    ZTextRun run;
    run.start = length;
    run.length = 0;
    paragraph->AddItemToCurrentLine(childIndex, box, static_cast<int>(runs_.size()), &run.line, &run.item);
    runs_.push_back(run);
  }
  // The element's own line and place are those of its first run, as in AddToLine.
  if (!runs_.empty()) {
    line_ = runs_.front().line;
    placeInLine_ = runs_.front().item;
  }
}

void ZText::Draw(int x, int y, const ZRect&, int, int runIndex) {
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  SelectFont(device);
  int from = 0;
  int to = GetTextLength();
  // An index outside the runs draws the whole text as one piece.
  if (runIndex >= 0 && runIndex < static_cast<int>(runs_.size())) {
    from = runs_[static_cast<size_t>(runIndex)].start;
    to = RunEnd(runIndex);
  }
  device->DrawText(ZPoint{x, y}, text_.c_str() + from, to - from, 1);
  if (SelectionState() == SELECTION_NONE || !IsParentNotWhollySelected()) return;
  int selFrom = from;
  int selTo = to;
  // The selection is cut to this run. With a selection of 3 to 8, a run from 6 to 12 inverts 6 to
  // 8, while a run from 12 on ends up with its end before its start and inverts nothing.
  if (SelectionState() == SELECTION_PARTIAL) {
    selFrom = std::max(from, selectionStart_);
    selTo = std::min(to, selectionEnd_);
  }
  if (selTo <= selFrom) return;
  const int left = x + device->StringWidth(text_.c_str() + from, selFrom - from);
  const int width = device->StringWidth(text_.c_str() + selFrom, selTo - selFrom);
  device->InvertRect(ZRect{left, y, width, height_});
}

void ZText::PlaceMarkAtX(ZViewMark* mark, int x, int, int runIndex) {
  int offset = 0;
  if (runIndex >= 0 && runIndex < static_cast<int>(runs_.size())) {
    const int start = runs_[static_cast<size_t>(runIndex)].start;
    const int end = RunEnd(runIndex);
    offset = start;
    if (ZOutputDevice* device = GetDevice()) {
      SelectFont(device);
      int left = 0;
      for (int i = start; i < end; ++i) {
        const int w = device->CharWidth(text_[static_cast<size_t>(i)]);
        // Comparing with the middle of each character picks the nearer edge. With widths of 10, an
        // x of 14 gives the place after the first character and 16 the place after the second. An
        // x past the run ends at the run's end.
        if (left + w / 2 >= x) break;
        left += w;
        ++offset;
      }
    }
  }
  // The offset must be set before CaretRect, which reads it back from the mark to work out the
  // rectangle.
  mark->Set(this, charBoundary(text_.c_str(), offset));
  CaretRect(mark);
}

// ---- Caret ----

void ZText::CaretRect(ZViewMark* mark) {
  ZParagraph* paragraph = Paragraph();
  ZOutputDevice* device = GetDevice();
  // Without a layout the mark's rectangle is left untouched.
  if (paragraph == nullptr || device == nullptr || runs_.empty()) return;
  const int offset = std::clamp(mark->Offset(), 0, GetTextLength());
  const ZTextRun& run = runs_[static_cast<size_t>(RunAt(offset))];
  ZPoint origin;
  GetParent()->GetAbsolutePosition(&origin);
  paragraph->ItemOrigin(run.line, run.item, &origin);
  SelectFont(device);
  // Measured from the start of the run, not of the text: offset 8 in a run that starts at 6 lies
  // two characters to the right of the item's origin.
  const int before = device->StringWidth(text_.c_str() + run.start, offset - run.start);
  const ZFontMetrics* metrics = device->GetFontMetrics();
  mark->rect = ZRect{origin.x + before, origin.y, TEXT_CARET_WIDTH, metrics != nullptr ? metrics->lineSpacing : 0};
  paragraph->SetMarkLine(mark, run.line, run.item);
}

ZParaLine* ZText::GetLineAt(ZViewMark* mark) {
  ZParagraph* paragraph = Paragraph();
  // A text outside a paragraph or not yet laid out has no line.
  if (paragraph == nullptr || runs_.empty()) return nullptr;
  return paragraph->LineAt(runs_[static_cast<size_t>(RunAt(mark->Offset()))].line);
}

// Words are runs of letters and digits. In "one two" at offset 4, skip 0 stays at 4 because a
// blank comes before it, while skip 1 crosses the blank and goes back to 0. The unsigned cast is
// needed because isalnum is undefined for negative values.
int ZText::WordStart(int offset, int skip) const {
  const auto word = [&](int i) { return std::isalnum(static_cast<unsigned char>(text_[static_cast<size_t>(i)])) != 0; };
  if (platformMultiByteText() || offset <= 0) return std::max(offset, 0);
  if (skip)
    while (offset > 0 && !word(offset - 1)) --offset;
  while (offset > 0 && word(offset - 1)) --offset;
  return offset;
}

// The word is crossed first and the gap after it second, the reverse of WordStart. From offset 0
// in "one two", skip 0 gives 3, the end of the word, and skip 1 gives 4, the start of the next.
int ZText::WordEnd(int offset, int skip) const {
  const int length = GetTextLength();
  const auto word = [&](int i) { return std::isalnum(static_cast<unsigned char>(text_[static_cast<size_t>(i)])) != 0; };
  if (platformMultiByteText()) return std::min(nextCharPos(text_.c_str(), offset), length);
  while (offset < length && word(offset)) ++offset;
  if (skip)
    while (offset < length && !word(offset)) ++offset;
  return charBoundary(text_.c_str(), offset);
}

int ZText::MoveMark(ZViewMark* mark, int code, ZElement*, int) {
  const int length = GetTextLength();
  // A mark that stands in another element is treated as being at offset 0 here.
  int offset = mark->Element() == this ? mark->Offset() : 0;
  // A move that can't be finished inside this text goes to the parent, with this element as the
  // point to go on from. Without a parent the move fails with 0.
  auto toParagraph = [&]() {
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->MoveMark(mark, code, this, -1) : 0;
  };
  switch (code) {
    case 0:
    case 20: {
      // When the run isn't the first item on its line, code 0 leaves the text already from offset
      // 1, so that step doesn't stop at offset 0. Code 20 has no such exception and can land
      // there.
      const bool notFirstItem = !runs_.empty() && runs_[static_cast<size_t>(RunAt(offset))].item > 0;
      if (offset == 0 || (code == 0 && offset == 1 && notFirstItem)) return toParagraph();
      offset = prevCharPos(text_.c_str(), offset);
      break;
    }
    case 1:
      if (offset == 0) return toParagraph();
      offset = WordStart(offset, 1);
      break;
    case 2:
      if (offset >= length) return toParagraph();
      offset = nextCharPos(text_.c_str(), offset);
      break;
    case 3:
      if (offset >= length) return toParagraph();
      offset = WordEnd(offset, 1);
      break;
    case 18:
      offset = length;
      break;
    case 19: {
      // With a leader the place is after the first character. The clamp below brings this back to
      // 0 if the text is empty.
      ZParagraph* paragraph = Paragraph();
      offset = paragraph != nullptr && paragraph->HasLeader() ? 1 : 0;
      break;
    }
    default:
      return toParagraph();
  }
  mark->Set(this, charBoundary(text_.c_str(), std::clamp(offset, 0, length)));
  CaretRect(mark);
  return 1;
}

// Works out how much of this text the selection covers and, if that is anything, stores the range
// in selectionStart_ and selectionEnd_. In a text of 10, an upper end at 4 with the lower end
// elsewhere gives 4 to 10, and a lower end at 4 alone gives 0 to 4; both are partial.
int ZText::SelectionStateIn(const ZSelection* selection) {
  const int length = GetTextLength();
  const ZViewMark* upper = selection->UpperEnd();
  const ZViewMark* lower = selection->LowerEnd();
  const bool holdsUpper = upper != nullptr && upper->Element() == this;
  const bool holdsLower = lower != nullptr && lower->Element() == this;
  int start = 0;
  int end = length;
  if (!holdsUpper && !holdsLower) {
    // Neither end here: wholly inside or out, by the first piece's place.
    ZParagraph* paragraph = Paragraph();
    if (paragraph == nullptr || runs_.empty()) return SELECTION_NONE;
    ZRect first = paragraph->ItemRect(runs_.front().line, runs_.front().item);
    ZPoint place;
    paragraph->GetAbsolutePosition(&place);
    first.x += place.x;
    first.y += place.y;
    if (selection->ZoneState(first, this) != SELECTION_WHOLE) return SELECTION_NONE;
  } else {
    if (holdsUpper) start = std::clamp(upper->Offset(), 0, length);
    if (holdsLower) end = std::clamp(lower->Offset(), 0, length);
    // With both ends in this text, their offsets may come in either order.
    if (holdsUpper && holdsLower && start > end) std::swap(start, end);
  }
  // An empty text always ends here. The stored offsets keep their old values, so they mean nothing
  // while the state is none.
  if (start >= end) return SELECTION_NONE;
  selectionStart_ = start;
  selectionEnd_ = end;
  return start == 0 && end == length ? SELECTION_WHOLE : SELECTION_PARTIAL;
}

void ZText::OnSelectionChanged(int state) {
  ZDocumentWindow* window = GetDocumentWindow();
  ZParagraph* paragraph = Paragraph();
  ZOutputDevice* device = GetDevice();
  if (window == nullptr || paragraph == nullptr || device == nullptr) return;
  const bool whole = state == SELECTION_WHOLE;
  // Every state but whole, SELECTION_NONE included, uses the stored range, so the offsets must be
  // set before this is called.
  const int from = whole ? 0 : selectionStart_;
  const int to = whole ? GetTextLength() : selectionEnd_;
  ZPoint place;
  paragraph->GetAbsolutePosition(&place);
  SelectFont(device);
  for (int r = 0; r < static_cast<int>(runs_.size()); ++r) {
    const ZTextRun& run = runs_[static_cast<size_t>(r)];
    const int start = std::max(from, run.start);
    const int end = std::min(to, RunEnd(r));
    // Runs that the range doesn't reach are passed over, so a selection over several lines gives
    // one band for each run it touches.
    if (end <= start) continue;
    const ZRect item = paragraph->ItemRect(run.line, run.item);
    const int left = place.x + item.x + device->StringWidth(text_.c_str() + run.start, start - run.start);
    window->HighlightBand(
        ZRect{left, place.y + item.y, device->StringWidth(text_.c_str() + start, end - start), item.height});
  }
}

void ZText::PlaceCaret(ZMark* caret, int atStart) {
  // A wholly selected text takes its ends from the characters and doesn't look at the stored
  // offsets.
  if (SelectionState() == SELECTION_WHOLE)
    caret->Set(this, atStart ? 0 : GetTextLength());
  else
    caret->Set(this, atStart ? selectionStart_ : selectionEnd_);
}

int ZText::IsMarkInSelection(const ZMark* mark) const {
  if (mark->Element() != this) return 0;
  if (SelectionState() == SELECTION_WHOLE) return 1;
  // Both ends count as inside: with a selection of 3 to 8, a mark at 8 is in and one at 9 is not.
  return SelectionState() == SELECTION_PARTIAL && mark->Offset() >= selectionStart_ &&
                 mark->Offset() <= selectionEnd_
             ? 1
             : 0;
}

// Offsets outside the text are pulled in. A range that is then empty or reversed selects nothing
// and only puts the caret at start; otherwise the caret goes to the end of the range.
void ZText::SelectTextRange(int start, int end) {
  const int length = GetTextLength();
  start = std::clamp(start, 0, length);
  end = std::clamp(end, 0, length);
  ZCaret* caret = GetCaret();
  if (start < end) {
    // The offsets come before the state and the redraw, because OnSelectionChanged reads them for
    // a partial selection.
    selectionStart_ = start;
    selectionEnd_ = end;
    SetSelectionState(start == 0 && end == length ? SELECTION_WHOLE : SELECTION_PARTIAL);
    SetAncestorsState(SELECTION_PARTIAL);
    if (caret != nullptr) caret->Set(this, end);
    OnSelectionChanged(SelectionState());
  } else {
    selectionStart_ = selectionEnd_ = start;
    SetSelectionState(SELECTION_NONE);
    if (caret != nullptr) caret->Set(this, start);
  }
}

int ZText::MouseButtonDown(ZMouseEvent* event) {
  if (event->clicks == 2) {
    ZCaret* caret = GetCaret();
    // The double click selects around the caret, not the event's own point; a caret in another
    // element counts as offset 0.
    const int at = caret != nullptr && caret->Element() == this ? caret->Offset() : 0;
    // Without skipping, both searches stay put between two blanks, so the range is empty and only
    // the caret is placed.
    SelectTextRange(WordStart(at, 0), WordEnd(at, 0));
    return 1;
  }
  // Going over the stored range again inverts it a second time, which takes the highlight off. The
  // 0 returned tells the caller that the click isn't used up here.
  if (event->clicks == 3 && SelectionState() != SELECTION_NONE) OnSelectionChanged(SELECTION_NONE);
  return 0;
}

void ZText::CopyTextAtMark(ZString& out, int offset) { getWordAt(text_.c_str(), offset, 0, out); }

void ZText::NewTreePosition(ZPositionHandle* handle, int keepPath) {
  makeTreePosition<ZTextTreePosition>(handle, this, keepPath);
}

void ZText::NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath) {
  if (selectedOnly && SelectionState() == SELECTION_NONE) {
    handle->Clear();
    return;
  }
  ZTextOffsetPosition* made = makeOffsetPosition<ZTextOffsetPosition>(handle, this, keepPath);
  // Only a partial selection narrows the position; otherwise its range stays as makeOffsetPosition
  // set it.
  if (selectedOnly && SelectionState() == SELECTION_PARTIAL) {
    made->GetStart().value = selectionStart_;
    made->GetEnd().value = selectionEnd_;
  }
}

// Finds how much text from just after the caret fits the width and returns it as a range ending
// after the last possible break. With no caret here, 10 units per character, width 35 and breaks
// at spaces, "ab cd" gives 0 to 3.
int ZText::PositionAtPoint(int width, int, ZPositionHandle* handle) {
  ZOutputDevice* device = GetDevice();
  if (width <= 0 || device == nullptr) return 0;
  SelectFont(device);
  const ZCharStyle* style = ResolvedStyle();
  const int lineBreak = style != nullptr ? style->lineBreak : BREAK_AT_SPACES;
  ZCaret* caret = GetCaret();
  const int start = caret != nullptr && caret->Element() == this ? caret->Offset() + 1 : 0;
  const int length = GetTextLength();
  int sum = 0;
  int opportunity = -1;
  // The width is tested before a character is added, so the one that crosses the limit is still
  // looked at as a break.
  for (int i = start; i < length && sum <= width; ++i) {
    const char c = text_[static_cast<size_t>(i)];
    if ((lineBreak == BREAK_AT_SPACES && std::isspace(static_cast<unsigned char>(c))) ||
        (lineBreak == BREAK_AT_RETURNS && c == '\n') || lineBreak == BREAK_ANYWHERE)
      opportunity = i;
    sum += device->CharWidth(c);
  }
  ZTextOffsetPosition* made = makeOffsetPosition<ZTextOffsetPosition>(handle, this, 0);
  made->GetStart().value = std::min(start, length);
  // With no break found the range covers one character, so it is empty only at the end of the
  // text.
  made->GetEnd().value = std::min(opportunity >= 0 ? opportunity + 1 : start + 1, length);
  return 1;
}

void ZText::GetExtent(ZExtent* out) const { *out = ZExtent{width_, height_, ascent_}; }

// ---- Visitors ----

void ZText::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_NONE) return;
  auto* write = static_cast<ZVisitWrite*>(record);
  std::string chars = text_;
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_PARTIAL)
    chars = text_.substr(static_cast<size_t>(selectionStart_), static_cast<size_t>(selectionEnd_ - selectionStart_));
  WriteRecordStart(record);
  // Style, count and quoted characters are read back in this same order by readTextRecord, so the
  // two must change together.
  write->stream->PutInt(style_);
  write->stream->PutInt(static_cast<int>(chars.size()));
  write->stream->PutQuoted(chars.c_str());
  WriteRecordEnd(record);
}

void ZText::WriteText(ZVisitRecord* record) {
  ZTextWriter* writer = static_cast<ZVisitTextExport*>(record)->writer;
  writer->FlushPrefix(TEXT_PREFIX_COMMENT);
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_PARTIAL) {
    // The range is clamped to the text and passed with its length, since the selected part has no
    // terminator of its own.
    const auto from = static_cast<std::size_t>(std::clamp(selectionStart_, 0, GetTextLength()));
    const auto to = static_cast<std::size_t>(std::clamp(selectionEnd_, 0, GetTextLength()));
    if (from < to) writer->PutChars(text_.data() + from, static_cast<int>(to - from));
    return;
  }
  writer->PutString(text_.c_str());
}

void ZText::WriteLatex(ZVisitRecord* record) {
  ZLatexWriter* writer = static_cast<ZVisitLatexExport*>(record)->writer;
  ZDocument* document = GetDocument();
  ZParagraph* paragraph = Paragraph();
  const ZCharStyle* own = document != nullptr ? document->GetCharStyle(style_) : nullptr;
  auto plainAttributes = [writer] {
    // The loop relies on the attribute constants from LATEX_ITALIC to LATEX_SMALL being
    // consecutive.
    for (int type = LATEX_ITALIC; type <= LATEX_SMALL; ++type) writer->SetCharAttribute(type, 0, nullptr);
  };
  const bool named = own != nullptr && own->name != nullptr;
  // This style bypasses PutText, so the characters reach the export unchanged, with all attributes
  // switched off first.
  if (named && std::strcmp(own->name, LATEX_STYLE_NAME) == 0) {
    plainAttributes();
    writer->PutString(text_.c_str());
    return;
  }
  if (own == nullptr) {
    plainAttributes();
  } else if (named) {
    plainAttributes();
    writer->SetCharAttribute(LATEX_NAMED_STYLE, 1, own->name);
  } else if (paragraph == nullptr || !paragraph->IsSectionHeading()) {
    // The attribute type itself is the index, so LATEX_ITALIC must be 0 and the order here must
    // match the constants. An unset value leaves the current attribute alone.
    const std::int32_t tristate[] = {own->italic, own->bold, own->underline};
    for (int type = LATEX_ITALIC; type <= LATEX_UNDERLINE; ++type)
      if (tristate[type] != STYLE_UNSET) writer->SetCharAttribute(type, tristate[type] == STYLE_ON, nullptr);
    if (own->sizeKind == SIZE_POINTS && document != nullptr) {
      const int paragraphStyle = paragraph != nullptr ? paragraph->StyleNumber() : PARA_NORMAL;
      // The size is compared with what the paragraph's style gives on its own: against a plain
      // size of 12, 14 is written as large, 10 as small, and 12 adds nothing.
      if (const ZCharStyle* plain = document->ResolveCharStyle(NO_STYLE, paragraphStyle, NO_STYLE)) {
        if (own->size > plain->size) writer->SetCharAttribute(LATEX_LARGE, 1, nullptr);
        else if (own->size < plain->size) writer->SetCharAttribute(LATEX_SMALL, 1, nullptr);
      }
    }
  }
  if (paragraph != nullptr && paragraph->StyleNumber() == PARA_DIAGNOSTIC) writer->PutString(text_.c_str());
  else writer->PutText(text_.c_str());
  // Closes the named style opened above, after the characters are out. Without it the style would
  // carry on into the following text.
  if (named) writer->SetCharAttribute(LATEX_NAMED_STYLE, 0, own->name);
}

void ZText::WriteHtml(ZVisitRecord* record) {
  // Leaving early keeps an empty text from writing a style that encloses nothing.
  if (text_.empty()) return;
  ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer;
  const ZCharStyle* style = ResolvedStyle();
  writer->BeginCharStyle(style);
  writer->PutText(text_.c_str());
  writer->EndCharStyle(style);
}

void ZText::VisitMarkStylesInUse(ZVisitRecord*) {
  if (ZDocument* document = GetDocument()) document->GetStyleTable()->MarkCharStyleUsed(style_);
}

void ZText::VisitCollectText(ZVisitRecord* record) { scanText(record, text_.c_str()); }

void ZText::VisitFind(ZVisitRecord* record) {
  auto* find = static_cast<ZVisitFind*>(record);
  const std::string pattern = find->pattern != nullptr ? find->pattern : "";
  const bool here = find->startElement == this;
  size_t at = std::string::npos;
  // A forward search covers the start element from its offset and then the elements after it,
  // stopping at the first match. An empty pattern matches nothing.
  if (!pattern.empty() && !find->backward && (here || find->passed)) {
    at = text_.find(pattern, here ? static_cast<size_t>(std::max(find->startOffset, 0)) : 0);
    if (at != std::string::npos) record->status |= VISIT_STOP;
  } else if (!pattern.empty() && find->backward && (here || !find->passed)) {
    // A backward match must begin before the start offset. In "abab" with offset 2, "ab" is found
    // at 0, as the one at 2 is too late. No stop is set, so a match in a later element replaces
    // this one and the nearest before the start wins.
    const size_t limit = here ? static_cast<size_t>(std::max(find->startOffset, 0)) : text_.size() + 1;
    for (size_t pos = text_.find(pattern); pos != std::string::npos && pos < limit; pos = text_.find(pattern, pos + 1))
      at = pos;
  }
  if (at != std::string::npos) {
    find->foundElement = this;
    find->foundOffset = static_cast<int>(at);
  }
  ZFlowElement::VisitFind(record);
}

void ZText::VisitCollectCharacters(ZVisitRecord* record) {
  auto* characters = static_cast<ZVisitCharacters*>(record);
  int from = 0;
  int to = GetTextLength();
  if ((record->mode & VISIT_SELECTED) && SelectionState() == SELECTION_PARTIAL) {
    from = selectionStart_;
    to = selectionEnd_;
  }
  // The cast keeps the index between 0 and 255. Where char is signed, the byte 0xE9 would
  // otherwise index -23 instead of 233.
  for (int i = from; i < to; ++i) characters->counters[static_cast<unsigned char>(text_[static_cast<size_t>(i)])] += 1;
}

void ZText::VisitReplaceStyle(ZVisitRecord* record) {
  auto* replace = static_cast<ZVisitReplaceStyle*>(record);
  if (replace->paragraph || style_ != replace->from) return;
  // Going through Modify records the state before and after, so the change of style can be undone.
  Modify([&] { style_ = static_cast<std::int16_t>(replace->to); });
  // The new style may have other character widths, so the parent is laid out again.
  if (ZElement* parent = GetParent()) parent->Layout(nullptr);
}

void ZText::VisitTranslateStyles(ZVisitRecord*) {
  // Numbers below FIRST_RUNTIME_STYLE are kept as they are.
  if (style_ >= FIRST_RUNTIME_STYLE) style_ = ZWorksheetReader::Instance().TranslateCharStyle(style_);
}

// ---- The TEXT record ----

void skipRelease20TextTail(ZInStream& in) {
  if (in.Major() != 2 || in.Minor() != 0) return;
  int kind = 0;
  in.ReadInt(kind);
  if (kind == 2) {
    int ignored = 0;
    in.ReadInt(ignored);
    in.ReadInt(ignored);
  }
}

// Reads the record inside an error frame, so a failure part way drops the text instead of ending
// the load. The result is 1 even then, with a null element in out, so the caller has to test it.
int readTextRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  std::unique_ptr<ZText> text;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    int style = NO_STYLE;
    int length = 0;
    ZString chars;
    in.ReadInt(style);
    in.ReadInt(length);
    in.ReadQuoted(chars);
    if (in.Major() >= 2) {
      // The number is translated before the lookup, because the table is searched by the
      // translated number. A style the table doesn't have becomes NO_STYLE.
      if (style >= FIRST_RUNTIME_STYLE) style = reader.TranslateCharStyle(style);
      if (reader.styles != nullptr && style >= 0 && reader.styles->GetCharStyle(style) == nullptr) style = NO_STYLE;
    }
    // The length comes from the characters actually read; the record's own length field is read
    // only to get past it.
    text = std::make_unique<ZText>(style, chars.Chars(), chars.Length());
    skipRelease20TextTail(in);
  });
  if (!read) text.reset();
  // Runs after success and failure alike, so the stream moves past this record even if reading
  // stopped in the middle.
  in.SkipRecord();
  *out = std::move(text);
  return 1;
}
