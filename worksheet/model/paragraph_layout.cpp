// Paragraph lines: the layout pass with prompt, bullet, indents, margins, spacing and alignment,
// the in-place update of one line after an edit, drawing, and caret places and hits.
#include <algorithm>

#include "worksheet/files/output_device.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/selection.h"
#include "worksheet/model/text.h"
#include "worksheet/model/undo.h"

// ---- ZParaLine ----

int ZParaLine::AddItem(int childIndex, const ZBox& box, int runIndex) {
  ZLineItem item;
  item.childIndex = static_cast<std::int16_t>(childIndex);
  item.runIndex = static_cast<std::int16_t>(runIndex);
  // The item starts where the used width ended. On the first line Measure has already counted the
  // prompt there, so with a prompt of 20, items of 30 and 40 stand at 20 and 50 and usedWidth ends
  // at 90.
  item.x = usedWidth;
  item.y = 0;
  item.box = box;
  items.push_back(item);
  usedWidth += box.width;
  return ItemCount() - 1;
}

// Puts the items on a common baseline. The line's ascent is the largest item ascent, and an item
// with a smaller one moves down by the difference. Items with ascent/height 10/13 and 14/20 give
// an ascent of 14, tops at 4 and 0, and a height of 20. A non-null prompt marks the first line,
// and the bullet must then be non-null too.
void ZParaLine::ComputeMetrics(ZBox* prompt, ZBox* bullet) {
  const bool first = prompt != nullptr;
  int base = 0;
  for (const ZLineItem& item : items) base = std::max(base, item.box.ascent);
  if (first) base = std::max({base, prompt->ascent, bullet->ascent});
  // Continuation lines are never lower than the prompt.
  int bottom = paragraph->PromptBox().height;
  for (ZLineItem& item : items) {
    item.y = base - item.box.ascent;
    bottom = std::max(bottom, item.y + item.box.height);
  }
  if (first) {
    for (ZBox* box : {prompt, bullet}) {
      // A box without size would otherwise be placed on the baseline and could stretch the line's
      // height down to it.
      if (box->width == 0 && box->height == 0) continue;  // no prompt or no bullet
      box->y = base - box->ascent;
      bottom = std::max(bottom, box->y + box->height);
    }
  }
  ascent = base;
  height = bottom;
}

// Replaces x instead of adding to it, so a right-aligned or centred line loses its start indent.
// With a width of 400 and 100 used, x becomes 300 or 150. A line that fills the width keeps its x,
// as does a left-aligned one.
void ZParaLine::Align(int alignment, int width) {
  if (usedWidth >= width) return;
  if (alignment == ALIGN_RIGHT)
    x = width - usedWidth;
  else if (alignment == ALIGN_CENTRE)
    x = (width - usedWidth) / 2;
}

// Both refusals come before the first change, so after false the line is as it was and the caller
// can lay the paragraph out again.
bool ZParaLine::UpdateItem(int index, const ZBox& box, bool isLastLine, int availableWidth, int* heightChange,
                           ZBox* prompt, ZBox* bullet) {
  ZLineItem& item = items[static_cast<size_t>(index)];
  const int change = box.width - item.box.width;
  // Narrower on a line that is not the last: text from the next line might move up.
  if (change < 0 && !isLastLine) return false;
  // Measured from startX, because x already holds the alignment shift and the left margin. With
  // startX 10, 380 used and 400 available, the item may grow by 10 and no more.
  if (startX + usedWidth + change > availableWidth) return false;
  for (size_t k = static_cast<size_t>(index) + 1; k < items.size(); ++k) items[k].x += change;
  usedWidth += change;
  const bool metricsChanged = box.height != item.box.height || box.ascent != item.box.ascent;
  *heightChange = 0;
  // The width, height and ascent are copied one by one, so that item.box.x, the offset inside the
  // child, survives the edit.
  item.box.width = box.width;
  item.box.height = box.height;
  item.box.ascent = box.ascent;
  // A change of width alone leaves the baseline and height valid. Otherwise the metrics are
  // computed again from the items, which can also move the prompt and bullet on the first line.
  if (metricsChanged) {
    const int oldHeight = height;
    ComputeMetrics(prompt, bullet);
    *heightChange = height - oldHeight;
  }
  return true;
}

void ZParaLine::Paint(int originX, int originY, const ZRect& clip) {
  for (const ZLineItem& item : items) {
    const int left = originX + x + item.x;
    const int top = originY + y + item.y;
    if (left + item.box.width < clip.x) continue;
    // Items stand in order of x, so the first one beyond the clip's right edge ends the loop.
    if (left > clip.x + clip.width) break;
    auto* child = dynamic_cast<ZLeafElement*>(paragraph->ChildAt(item.childIndex));
    if (child == nullptr) continue;
    const bool overlaps = top < clip.y + clip.height && top + item.box.height > clip.y;
    // A child with a selection state is drawn even when the item lies above or below the clip.
    if (overlaps || child->SelectionState() != SELECTION_NONE)
      child->Draw(left, top, clip, item.box.x, item.runIndex);
  }
}

// ---- The line table ----

void ZParagraph::NewLine() {
  // A current line without items is used as it is. An unbreakable child that is too wide beside
  // the prompt therefore stays on the prompt's line, and no blank lines pile up.
  if (currentLine_ >= 0 && lines_[static_cast<size_t>(currentLine_)]->items.empty()) return;
  ZDocument* document = GetDocument();
  const ZParaStyle* style = GetStyle(document);
  ZOutputDevice* device = document != nullptr ? document->GetCurrentDevice() : nullptr;
  int indent = 0;
  if (style != nullptr && device != nullptr) {
    // A positive first indent moves the first line only; a negative one gives a hanging indent,
    // moving the later lines by its size. An indent of -18 leaves the first line at 0 and starts
    // the others 18 further right, before the continuation indent is added.
    const int first = device->Zoom(device->PointsToUnits(style->firstIndent));
    if (lines_.empty())
      indent = first > 0 ? first : 0;
    else
      indent = first < 0 ? -first : 0;
  }
  if (lines_.size() == lines_.capacity()) lines_.reserve(lines_.size() + 16);
  // Lines are held by pointer, so the ZParaLine addresses that SetMarkLine stores in marks survive
  // growth of the table. They end when Measure clears it.
  auto line = std::make_unique<ZParaLine>(this);
  // startX keeps this value for good, while x is worked out again from it by PlaceLine.
  line->x = line->startX = indent + continuationIndent_;
  lines_.push_back(std::move(line));
  currentLine_ = LineCount() - 1;
}

// The room left on the current line, or the whole available width before there is one. With 400
// available, x 20 and 150 used it is 230; an overfull line gives 0, not a negative width.
int ZParagraph::RemainingWidth() const {
  if (currentLine_ < 0) return availableWidth_;
  const ZParaLine& line = *lines_[static_cast<size_t>(currentLine_)];
  return std::max(availableWidth_ - line.x - line.usedWidth, 0);
}

void ZParagraph::AddItemToCurrentLine(int childIndex, const ZBox& box, int runIndex, int* line, int* item) {
  if (currentLine_ < 0) NewLine();
  *line = currentLine_;
  *item = lines_[static_cast<size_t>(currentLine_)]->AddItem(childIndex, box, runIndex);
}

ZParaLine* ZParagraph::LineAt(int line) const {
  return line >= 0 && line < LineCount() ? lines_[static_cast<size_t>(line)].get() : nullptr;
}

ZRect ZParagraph::LineRect(int line) const {
  const ZParaLine* l = LineAt(line);
  return l != nullptr ? ZRect{l->x, l->y, l->usedWidth, l->height} : ZRect{};
}

// The index and place are stored even if there is no such line; the mark then has a null line,
// hasLineData 0 and its former lineRect.
void ZParagraph::SetMarkLine(ZViewMark* mark, int line, int item) {
  mark->lineIndex = line;
  mark->placeInLine = item;
  mark->line = LineAt(line);
  mark->hasLineData = mark->line != nullptr ? 1 : 0;
  if (mark->line != nullptr) {
    ZPoint place;
    GetAbsolutePosition(&place);
    mark->lineRect = LineRect(line);
    mark->lineRect.x += place.x;
    mark->lineRect.y += place.y;
  }
}

// The answer's x and y are the item's position in the paragraph, not the offset inside the child
// that ZLineItem keeps in box.x. An index out of range gives an empty box.
ZBox ZParagraph::ItemBox(int line, int item) const {
  const ZParaLine* l = LineAt(line);
  if (l == nullptr || item < 0 || item >= l->ItemCount()) return ZBox{};
  const ZLineItem& it = l->items[static_cast<size_t>(item)];
  return ZBox{l->x + it.x, l->y + it.y, it.box.width, it.box.height, it.box.ascent};
}

ZRect ZParagraph::ItemRect(int line, int item) const {
  const ZBox box = ItemBox(line, item);
  return ZRect{box.x, box.y, box.width, box.height};
}

// Adds to the point, so the caller chooses the origin: GetMarkRect starts from the paragraph's
// absolute position. An item out of range, such as -1, adds the line's position alone, and a
// missing line leaves the point untouched.
ZParaLine* ZParagraph::ItemOrigin(int line, int item, ZPoint* point) const {
  ZParaLine* l = LineAt(line);
  if (l == nullptr) return nullptr;
  point->x += l->x;
  point->y += l->y;
  if (item >= 0 && item < l->ItemCount()) {
    point->x += l->items[static_cast<size_t>(item)].x;
    point->y += l->items[static_cast<size_t>(item)].y;
  }
  return l;
}

void ZParagraph::LineEnd(int line, int* right, int* bottom, int* baseline) const {
  const ZParaLine* l = LineAt(line);
  if (l == nullptr) {
    *right = *bottom = *baseline = 0;
    return;
  }
  *right = l->x + l->usedWidth;
  *bottom = l->y + l->height;
  *baseline = l->y + l->ascent;
}

// ---- The layout pass ----

ZDocument* ZParagraph::LayoutDocument() {
  ZDocument* document = GetDocument();
  return document != nullptr && document->GetCurrentDevice() != nullptr ? document : nullptr;
}

// A composite parent decides the width; without one the device's printable width is used, or 0
// when there is no device.
int ZParagraph::ParentWidth() {
  if (auto* parent = dynamic_cast<ZCompositeElement*>(GetParent())) return parent->GetChildWidth();
  ZDocument* document = GetDocument();
  return document != nullptr && document->GetCurrentDevice() != nullptr
             ? document->GetCurrentDevice()->PrintableWidth()
             : 0;
}

// The first child alone decides whether the paragraph counts as input.
bool ZParagraph::InputParagraph() const {
  const ZElement* first = FirstChild();
  return first != nullptr && first->IsActiveInput();
}

int ZParagraph::ListKind() {
  const ZParaStyle* style = GetStyle();
  return style != nullptr ? style->listKind : LIST_NORMAL;
}

// Lays the paragraph out only while LAYOUT_SELF is set and a device is there; otherwise it just
// reports the last size. The pass settles the width, measures bullet and prompt, flows the
// children into lines, then lets FinishLines place them. A width of -1 means the parent's width.
void ZParagraph::Measure(ZRect* out, int width) {
  ZDocument* document = LayoutDocument();
  if (HasFlags(LAYOUT_SELF) && document != nullptr) {
    ZOutputDevice* device = document->GetCurrentDevice();
    const ZParaStyle* style = GetStyle(document);
    device->SelectFont(NO_STYLE, style_, NO_STYLE, 0);
    if (const ZFontMetrics* metrics = device->GetFontMetrics()) {
      lineHeight_ = metrics->lineSpacing;
      fontAscent_ = metrics->ascent;
    }
    // Held until the pass ends, so that the insertion does not lay the tree out meanwhile.
    // Not while undo puts a removed paragraph back: its children come back in the next steps.
    std::unique_ptr<ZHoldUpdates> hold;
    if (ChildCount() == 0 && ZUndoState::Suspended == 0) {
      hold = std::make_unique<ZHoldUpdates>(document);
      InsertChild(std::make_unique<ZText>(NO_STYLE, nullptr), nullptr, INSERT_AFTER);
    }
    const bool input = InputParagraph();
    // Must come before the prompt is measured below. The fallback is used when the document has no
    // interface variables.
    if (input && prompt_.empty()) {
      const auto* iface = static_cast<const char*>(document->GetInterfaceVariables());
      SetPrompt(iface != nullptr ? iface : "> ");
    }
    if (width == -1) width = ParentWidth();
    // Three things make it 2-D output: the output flag, a single math output child and one of the
    // two output styles. Its lines are broken at a width reduced by the inset.
    const bool output2d = output_ && ChildCount() == 1 && FirstChild()->GetType() == ELEMENT_MATH_OUTPUT &&
                          (style_ == PARA_ORVEX_OUTPUT || style_ == PARA_ORVEX_OUTPUT_LEFT);
    const int inset = device->PointsToUnits(PARA_OUTPUT_INSET_POINTS);
    if (output2d) width -= inset;
    int left = 0;
    int right = 0;
    if (style->leftMarginKind == 2 || style->leftMarginKind == MARGIN_POINTS)
      left = device->Zoom(device->PointsToUnits(style->leftMargin));
    if (style->rightMarginKind == 2 || style->rightMarginKind == MARGIN_POINTS)
      right = device->PointsToUnits(style->rightMargin);
    availableWidth_ = width - left - right;
    // Margins that add up to less than zero would make the text wider than the width given. The
    // excess comes off the left margin, down to 0: with width 400, left 30 and right -50, 420 is
    // cut to 400 and left becomes 10.
    if (availableWidth_ > width) {
      left = std::max(left - (availableWidth_ - width), 0);
      availableWidth_ = width;
    }
    bulletBox_ = ZBox{};
    const int list = style->listKind;
    // An undecorated item reserves the same width as a bulleted one, so their texts line up,
    // though Draw paints nothing there.
    if (list == LIST_BULLET || list == LIST_UNDECORATED) {
      device->SelectFont(CHAR_BULLET, style_, NO_STYLE, 0);
      ZExtent extent;
      device->MeasureString(&extent, PARA_BULLET_STRING, -1);
      // The height is set to the ascent, so a bullet ends at the baseline and adds no depth to the
      // line.
      bulletBox_ = ZBox{0, 0, extent.width, extent.ascent, extent.ascent};
    } else if (list == LIST_DASH) {
      device->SelectFont(NO_STYLE, style_, NO_STYLE, 0);
      ZExtent extent;
      device->MeasureString(&extent, PARA_DASH_STRING, -1);
      bulletBox_ = ZBox{0, 0, extent.width, extent.height, extent.ascent};
    }
    // Set before the first NewLine, so the first line too starts to the right of the bullet.
    continuationIndent_ = bulletBox_.width;
    if (availableWidth_ < PARA_MIN_WIDTH) availableWidth_ = PARA_MIN_WIDTH;
    lines_.clear();
    // Must be reset with the table, or NewLine would index a line that is gone.
    currentLine_ = -1;
    NewLine();
    promptBox_ = ZBox{};
    if (input && !prompt_.empty()) {
      ZSettingsStore* settings = applicationServices().settings;
      // Without a settings store the prompt is shown. With the setting off prompt_ is kept but its
      // box stays empty, and Draw skips it.
      if (settings == nullptr || settings->GetInt("Worksheets", "Prompts") != 0) {
        device->SelectFont(CHAR_PROMPT, style_, NO_STYLE, 0);
        ZExtent extent;
        device->MeasureString(&extent, prompt_.c_str(), -1);
        promptBox_ = ZBox{0, 0, extent.width, extent.height, extent.ascent};
        // The prompt takes room as used width, not as an indent, so the first child follows it on
        // the line.
        lines_[0]->usedWidth += extent.width;
        // Added after the first line was made, so it indents the later lines only. They line up
        // under the text after the prompt, but a long prompt counts for at most a third of the
        // width: with 600 available, 30 indents by 30 and 300 by 200.
        continuationIndent_ += std::min(extent.width, availableWidth_ / 3);
      }
    } else if (!input) {
      // A paragraph that no longer starts with active input loses its prompt.
      prompt_.clear();
    }
    const bool noWrap = style->font.lineBreak == BREAK_AT_RETURNS;
    for (int i = 0; i < ChildCount(); ++i) {
      auto* child = dynamic_cast<ZLeafElement*>(ChildAt(i));
      if (child == nullptr) continue;
      ZBox box;
      int flows = 0;
      int newline = 0;
      child->MeasureInLine(&box, &flows, &newline);
      // Three ways to place a child: one that fits goes on the current line; one that flows breaks
      // itself into runs; one that can do neither starts a new line and is added there even if too
      // wide. A style that breaks only at returns skips the width test, and its unbreakable
      // children stay on the current line.
      if (!noWrap && !newline && box.width <= RemainingWidth()) {
        child->AddToLine(i, box);
      } else if (flows) {
        // The cast relies on MeasureInLine setting flows for ZFlowElement children alone.
        static_cast<ZFlowElement*>(child)->BreakIntoRuns(i);
      } else {
        if (!noWrap) NewLine();
        child->AddToLine(i, box);
      }
    }
    // The 2-D output region says how its lines stand: centred over the full width when it took
    // one line, else left-aligned with continuation lines indented unless it says otherwise.
    const ZParaStyle* aligned = style;
    int continuation = 0;
    const auto* region = output2d ? dynamic_cast<const ZMathOutput*>(FirstChild()) : nullptr;
    if (region != nullptr) {
      int asked = style_;
      int indented = 0;
      region->GetOutputStyle(&asked, &indented);
      // If the style asked for cannot be resolved, the paragraph's own style goes on deciding the
      // alignment.
      if (const ZParaStyle* answer = document->GetResolvedParaStyle(asked)) aligned = answer;
      if (indented) continuation = inset;
      // Gives back the inset once the lines are broken, so alignment works over the full width.
      // The comparison keeps out a width that was raised to PARA_MIN_WIDTH.
      if (asked == PARA_ORVEX_OUTPUT && availableWidth_ == width - left - right) availableWidth_ += inset;
    }
    int extra = 0;
    // The extra space comes from the line height of the paragraph's own font: 16 gives 8 for
    // double spacing and 4 for one and a half.
    if (style->spacing == SPACING_DOUBLE)
      extra = lineHeight_ / 2;
    else if (style->spacing == SPACING_ONE_AND_A_HALF)
      extra = lineHeight_ / 4;
    alignment_ = aligned->alignment;
    FinishLines(extra, continuation, left);
    // The bullet stands at the left margin itself, while the lines begin beyond it through startX.
    if (bulletBox_.width > 0) bulletBox_.x = left;
    // Cleared last: Draw refuses to paint while LAYOUT_SELF is set, and UpdateItem would lay
    // everything out again.
    ClearFlags(LAYOUT_BOTH);
  }
  if (out != nullptr) *out = ZRect{0, 0, width_, height_};
}

void ZParagraph::PlaceLine(ZParaLine& line, int index, int alignment) {
  line.x = line.startX;
  line.Align(alignment, availableWidth_);
  if (alignment == ALIGN_LEFT && index > 0) line.x += outputIndent_;
  line.x += leftMargin_;
}

// The width is the furthest right end of a line, so left margin and indents are included.
void ZParagraph::RecomputeWidth() {
  width_ = 0;
  for (const auto& line : lines_) width_ = std::max(width_, line->x + line->usedWidth);
}

void ZParagraph::FinishLines(int extra, int continuationIndent, int leftMargin) {
  // Drops a last line that received no items, but keeps a sole empty line, which the prompt and
  // caret still need.
  if (LineCount() > 1 && lines_.back()->items.empty()) {
    lines_.pop_back();
    currentLine_ = LineCount() - 1;
  }
  // Kept in members because UpdateItem places a single line again later, without a new pass.
  outputIndent_ = continuationIndent;
  leftMargin_ = leftMargin;
  ZDocument* document = GetDocument();
  const ZParaStyle* style = GetStyle(document);
  ZOutputDevice* device = document != nullptr ? document->GetCurrentDevice() : nullptr;
  const int before = style != nullptr && device != nullptr ? device->PointsToUnits(style->spaceBefore) : 0;
  const int after = style != nullptr && device != nullptr ? device->PointsToUnits(style->spaceAfter) : 0;
  // Half of the extra goes above the first line, half below the last and the whole between two
  // lines. With 6 before, extra 8, two lines of 16 and nothing after, the tops are 10 and 34 and
  // the height is 54.
  int top = before + extra / 2;
  for (int i = 0; i < LineCount(); ++i) {
    ZParaLine& line = *lines_[static_cast<size_t>(i)];
    if (i == 0)
      line.ComputeMetrics(&promptBox_, &bulletBox_);
    else
      line.ComputeMetrics(nullptr, nullptr);
    line.y = top;
    PlaceLine(line, i, alignment_);
    top += line.height + (i + 1 < LineCount() ? extra : 0);
  }
  height_ = top + extra / 2 + after;
  RecomputeWidth();
}

// The quick path after an edit changes one line and shifts those below it. A newline, a bad index,
// a pending layout or a refusal by the line leads to a full layout. The line's own test comes last
// in the condition because it needs a valid item.
bool ZParagraph::UpdateItem(ZElement* child, int line, int item, const ZBox& box, int newline) {
  ZParaLine* l = LineAt(line);
  int heightChange = 0;
  const bool last = line == LineCount() - 1;
  if (l == nullptr || newline || item < 0 || item >= l->ItemCount() || HasFlags(LAYOUT_SELF) ||
      !l->UpdateItem(item, box, last, availableWidth_, &heightChange, line == 0 ? &promptBox_ : nullptr,
                     line == 0 ? &bulletBox_ : nullptr)) {
    Layout(nullptr);
    return false;
  }
  (void)child;
  // The used width has changed, so a centred or right-aligned line has to move.
  PlaceLine(*l, line, alignment_);
  if (heightChange != 0) {
    // The later lines keep their breaks and only move: if this line grows by 4, each top below it
    // grows by 4.
    for (int k = line + 1; k < LineCount(); ++k) lines_[static_cast<size_t>(k)]->y += heightChange;
    height_ += heightChange;
  }
  RecomputeWidth();
  if (auto* parent = dynamic_cast<ZContainer*>(GetParent())) {
    parent->ChildResized(this, 0, l->y, width_, height_);
    // On a left-aligned line nothing before the edited item has moved, so repainting starts there.
    // Other alignments shift the whole line, so it is repainted from 0.
    const int from = alignment_ == ALIGN_LEFT ? l->x + l->items[static_cast<size_t>(item)].x + box.x : 0;
    const ZRect rest{from, l->y, PARA_UNBOUNDED_WIDTH, l->height};
    parent->InvalidateChild(this, &rest);
  }
  return true;
}

// Forces a new pass and tells the parent. When the document cannot draw, the paragraph is only
// marked for a later layout and the size in out is not written.
void ZParagraph::Layout(ZRect* out) {
  ZDocument* document = GetDocument();
  if (document == nullptr || !document->CanDraw()) {
    MarkNeedsLayout();
    return;
  }
  // Read before Measure overwrites height_; the smaller of the old and new heights is handed to
  // the parent below.
  const int oldHeight = height_;
  // Without this flag Measure would return the old size.
  SetFlags(LAYOUT_SELF);
  ZRect size;
  Measure(&size, -1);
  // The parent is not told while an ancestor still waits for its own layout, or when the paragraph
  // is hidden.
  if (NoAncestorNeedsLayout() && !IsHidden()) {
    if (auto* parent = dynamic_cast<ZContainer*>(GetParent())) {
      parent->ChildResized(this, 0, std::min(oldHeight, height_), width_, height_);
      const ZRect whole{0, 0, PARA_UNBOUNDED_WIDTH, height_};
      parent->InvalidateChild(this, &whole);
    }
  }
  if (out != nullptr) {
    out->width = width_;
    out->height = height_;
  }
}

// ---- Drawing ----

void ZParagraph::Draw(int x, int y, const ZRect& clip) {
  // The line table is out of date until the next pass.
  if (HasFlags(LAYOUT_SELF)) return;
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  for (int i = 0; i < LineCount(); ++i) {
    ZParaLine& line = *lines_[static_cast<size_t>(i)];
    if (y + line.y + line.height <= clip.y) continue;
    // Lines run from top to bottom, so the first one below the clip ends the loop.
    if (y + line.y >= clip.y + clip.height) break;
    if (i == 0) {
      if (promptBox_.width > 0 && !prompt_.empty()) {
        device->SelectFont(CHAR_PROMPT, style_, NO_STYLE, 0);
        // The prompt is drawn from line.x because it is part of the line's used width; the bullet
        // below is drawn from its own x, left of the line.
        device->DrawText(ZPoint{x + line.x + promptBox_.x, y + line.y + promptBox_.y},
                         prompt_.c_str(), -1, 1);
      }
      const int list = ListKind();
      if (list == LIST_BULLET) {
        device->SelectFont(CHAR_BULLET, style_, NO_STYLE, 0);
        // Only the first character is drawn; the spaces after it in the string just widen the
        // measured box.
        device->DrawText(ZPoint{x + bulletBox_.x, y + line.y + bulletBox_.y}, PARA_BULLET_STRING, 1, 0);
      } else if (list == LIST_DASH) {
        device->SelectFont(NO_STYLE, style_, NO_STYLE, 0);
        device->DrawText(ZPoint{x + bulletBox_.x, y + line.y + bulletBox_.y}, PARA_DASH_STRING, -1, 0);
      }
    }
    line.Paint(x, y, clip);
  }
  if (device->ShowsInvisible()) {
    device->SelectFont(NO_STYLE, style_, NO_STYLE, 0);
    const char mark[2] = {PARA_MARK_CHAR, '\0'};
    if (ChildCount() == 0 || lines_.empty()) {
      device->DrawText(ZPoint{x, y}, mark, 1, 0);
    } else {
      const ZParaLine& last = *lines_.back();
      // Lowers the mark to share the last line's baseline: with a line ascent of 20 and a font
      // ascent of 12 it starts 8 below the line's top.
      device->DrawText(ZPoint{x + last.x + last.usedWidth, y + last.y + last.ascent - fontAscent_}, mark, 1, 0);
    }
  }
  if (SelectionState() == SELECTION_WHOLE && IsParentNotWhollySelected()) OnSelectionChanged(SELECTION_WHOLE);
}

// ---- Caret and hit testing ----

void ZParagraph::GetMarkRect(ZViewMark* mark) {
  ZPoint place;
  GetAbsolutePosition(&place);
  const int count = ChildCount();
  const int index = std::clamp(mark->Offset(), 0, count);
  ZRect rect{0, 0, PARA_CARET_WIDTH, lineHeight_};
  const ZParaLine* line = nullptr;
  if (count == 0 || lines_.empty()) {
    rect.x = place.x - PARA_EMPTY_CARET_SHIFT;
    rect.y = place.y;
  } else if (index < count) {
    auto* child = dynamic_cast<ZLeafElement*>(ChildAt(index));
    const int lineIndex = child != nullptr ? child->Line() : 0;
    const int item = child != nullptr ? child->PlaceInLine() : 0;
    ZPoint origin{place.x, place.y};
    line = ItemOrigin(lineIndex, item, &origin);
    rect.x = origin.x;
    rect.y = origin.y;
    if (index == 0) {
      const int shift = promptBox_.width + bulletBox_.width;
      // Offset 0 goes left of prompt and bullet: a first child at 50 behind a prompt of 20 puts it
      // at 30. With neither, a small shift keeps it apart from the child's own left edge.
      rect.x -= shift > 0 ? shift : PARA_EMPTY_CARET_SHIFT;
      rect.y += std::min(promptBox_.y, bulletBox_.y);
    }
    SetMarkLine(mark, lineIndex, item);
  } else {
    line = lines_.back().get();
    rect.x = place.x + line->x + line->usedWidth;
    rect.y = place.y + line->y;
    // No item lies at the end of the paragraph, hence -1.
    SetMarkLine(mark, LineCount() - 1, -1);
  }
  // On a line taller than the paragraph's font the caret is lowered to stand on the baseline,
  // which replaces the y chosen above.
  if (line != nullptr && line->ascent > fontAscent_) rect.y = place.y + line->y + line->ascent - fontAscent_;
  mark->rect = rect;
}

int ZParagraph::LineIndexAtY(int y) const {
  int chosen = 0;
  for (int i = 0; i < LineCount(); ++i)
    if (lines_[static_cast<size_t>(i)]->y <= y) chosen = i;
  return chosen;
}

// Items touch, so the middle between two is their common edge, and x on the edge takes the right
// one. The answer is 0 for a line without items too, so callers test for that first.
int ZParagraph::ItemIndexAtX(const ZParaLine& line, int x) const {
  int chosen = 0;
  for (int i = 1; i < line.ItemCount(); ++i) {
    const ZLineItem& before = line.items[static_cast<size_t>(i - 1)];
    const ZLineItem& item = line.items[static_cast<size_t>(i)];
    const int middle = (line.x + before.x + before.box.width + line.x + item.x) / 2;
    if (x >= middle) chosen = i;
  }
  return chosen;
}

void ZParagraph::PlaceMarkAtPoint(ZViewMark* mark, int x, int y) {
  if (lines_.empty()) {
    mark->Set(this, 0);
    GetMarkRect(mark);
    return;
  }
  const int lineIndex = LineIndexAtY(y);
  const ZParaLine& line = *lines_[static_cast<size_t>(lineIndex)];
  const int leader = promptBox_.width + bulletBox_.width;
  // The left half of the leader puts the mark before it: with the line at 0 and a prompt of 20, x
  // below 10. With a bullet alone, line.x already contains its width.
  if (lineIndex == 0 && leader > 0 && 2 * x < line.x + promptBox_.width) {
    mark->Set(this, 0);
    GetMarkRect(mark);
    return;
  }
  if (line.items.empty()) {
    mark->Set(this, ChildCount());
    GetMarkRect(mark);
    return;
  }
  const ZLineItem& last = line.items.back();
  ZElement* lastChild = ChildAt(last.childIndex);
  auto* lastLeaf = dynamic_cast<ZLeafElement*>(lastChild);
  // A click past the end of a line whose last child cannot hold the caret puts the mark in the
  // paragraph, just after that child.
  if (x > line.x + line.usedWidth && lastLeaf != nullptr && !lastLeaf->IsFlowElement() &&
      !lastLeaf->AcceptsCaret()) {
    mark->Set(this, last.childIndex + 1);
    GetMarkRect(mark);
    return;
  }
  const ZLineItem& item = line.items[static_cast<size_t>(ItemIndexAtX(line, x))];
  auto* child = dynamic_cast<ZLeafElement*>(ChildAt(item.childIndex));
  if (child == nullptr) return;
  // The point is handed on relative to the item. A click left of the item counts as its left edge,
  // while y may lie outside it.
  child->PlaceMarkAtX(mark, std::max(x - line.x - item.x, 0), y - line.y - item.y, item.runIndex);
}

// Adds the item's position to offset, so that calls can accumulate. Where there is no item the
// paragraph itself is the answer and offset is unchanged.
ZElement* ZParagraph::ElementAtPoint(int x, int y, ZPoint* offset) {
  if (lines_.empty()) return this;
  const ZParaLine& line = *lines_[static_cast<size_t>(LineIndexAtY(y))];
  if (line.items.empty()) return this;
  const ZLineItem& item = line.items[static_cast<size_t>(ItemIndexAtX(line, x))];
  if (offset != nullptr) {
    offset->x += line.x + item.x;
    offset->y += line.y + item.y;
  }
  return ChildAt(item.childIndex);
}

// Reads the mark's offset as a child index; an offset past the last child gives the last line.
ZParaLine* ZParagraph::GetLineAt(ZViewMark* mark) {
  if (lines_.empty()) return nullptr;
  auto* child = dynamic_cast<ZLeafElement*>(ChildAt(mark->Offset()));
  if (child == nullptr) return lines_.back().get();
  return LineAt(child->Line());
}

// Codes 0, 1 and 20 go to earlier children, 2 and 3 to later ones, 4 and 5 to the line above or
// below. What finds no place here is passed to the parent. The start is a child, or the mark's own
// offset when it stands on this paragraph.
int ZParagraph::MoveMark(ZViewMark* mark, int code, ZElement* child, int index) {
  if (child != nullptr && index < 0) index = IndexOf(child);
  const bool fromHere = child == nullptr && mark->Element() == this;
  if (child == nullptr) index = fromHere ? mark->Offset() : -1;
  auto toParent = [&]() {
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->MoveMark(mark, code, this, -1) : 0;
  };
  const int count = ChildCount();
  switch (code) {
    case 0:
    case 1:
    case 20: {
      // From child i (or from the place before child i) the earlier children are asked in turn.
      const int from = index;
      if (from < 0) return toParent();
      const bool fromNoCaret = !fromHere && child != nullptr && !child->AcceptsCaret();
      for (int j = from - 1; j >= 0; --j) {
        ZElement* earlier = ChildAt(j);
        // Between two neighbours that cannot hold the caret the mark stops in the paragraph:
        // leaving child 3 towards such a child 2 gives offset 3.
        if (fromNoCaret && !earlier->AcceptsCaret()) {
          mark->Set(this, j + 1);
          return 1;
        }
        if (earlier->MoveMark(mark, 18, nullptr, 0)) {
          if (code == 20 && earlier->GetType() == ELEMENT_TEXT) earlier->MoveMark(mark, 20, nullptr, 0);
          return 1;
        }
      }
      // Leaving the first child backwards stops once before the prompt; from there the next move
      // goes to the parent.
      if (!fromHere && !prompt_.empty()) {
        mark->Set(this, 0);
        return 1;
      }
      return toParent();
    }
    case 2:
    case 3: {
      if (fromHere && index == 0 && !prompt_.empty() && count > 0) {
        mark->Set(ChildAt(0), 0);
        return 1;
      }
      // Offset i lies before child i, so from the paragraph child i itself is the next to ask,
      // while from child i it is i + 1. With no start, index is -1 and the search begins at child
      // 0.
      const int from = fromHere ? index - 1 : index;
      for (int j = from + 1; j < count; ++j)
        if (ChildAt(j)->MoveMark(mark, 19, nullptr, 0)) return 1;
      if (!fromHere && child != nullptr && !child->AcceptsCaret()) {
        mark->Set(this, count);
        return 1;
      }
      return toParent();
    }
    case 4:
    case 5: {
      int lineIndex = mark->lineIndex;
      // The mark's stored line can be out of range after a new layout; the line is then found
      // through its offset.
      if (lineIndex < 0 || lineIndex >= LineCount()) {
        ZParaLine* line = GetLineAt(mark);
        lineIndex = 0;
        for (int i = 0; i < LineCount(); ++i)
          if (lines_[static_cast<size_t>(i)].get() == line) lineIndex = i;
      }
      const int target = code == 4 ? lineIndex - 1 : lineIndex + 1;
      if (target < 0 || target >= LineCount()) return toParent();
      ZPoint place;
      GetAbsolutePosition(&place);
      // The mark's column is passed as x, so moving over lines aims at the same horizontal place.
      mark->MoveToPoint(mark->column, place.y + lines_[static_cast<size_t>(target)]->y, 0);
      return 1;
    }
    default:
      return toParent();
  }
}

int ZParagraph::SelectionStateIn(const ZSelection* selection) {
  if (IsHidden()) return SELECTION_NONE;
  if (lines_.empty()) {
    ZRect bounds;
    GetBounds(&bounds);
    return selection->ZoneState(bounds, this);
  }
  ZPoint place;
  GetAbsolutePosition(&place);
  const ZParaLine& first = *lines_.front();
  const ZParaLine& last = *lines_.back();
  const int left = place.x + first.x;
  const int top = place.y + first.y;
  // The zone runs from the start of the first line to the end of the last. If the last line ends
  // left of that start, as with 60 against 100, the width becomes 0 rather than negative.
  const int right = place.x + last.x + last.usedWidth;
  const int bottom = place.y + last.y + last.height - 1;
  return selection->ZoneState(ZRect{left, top, std::max(right - left, 0), bottom - top + 1}, this);
}

int ZParagraph::MouseButtonDown(ZMouseEvent* event) {
  // Handles only a triple click, which selects the whole paragraph; other clicks return 0 as not
  // handled.
  if (event->clicks != 3) return 0;
  ZDocumentWindow* window = GetDocumentWindow();
  ZCaret* caret = GetCaret();
  if (window == nullptr || caret == nullptr) return 1;
  ZSelection* selection = window->GetSelection();
  // The selection is set from the caret at the start and extended to it at the end, so the caret
  // must move between the two calls. It then returns to the start.
  caret->Set(this, 0);
  if (selection != nullptr) selection->Set(caret);
  caret->Set(this, ChildCount());
  if (selection != nullptr) selection->Extend(caret);
  caret->Set(this, 0);
  window->ShowCaret();
  return 1;
}
