// Groups, output paragraphs and the document end.
#include "worksheet/model/group.h"

#include <cstdint>
#include <string>

#include "worksheet/files/output_device.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/section.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/view_context.h"
#include "worksheet/model/worksheet_reader.h"

// ---- ZGroup ----

void ZGroup::ComputeIndent() {
  ZOutputDevice* device = GetDevice();
  // Without a device indent_ becomes 0. The range test in PlaceMarkAtPoint then matches no x, so
  // each point goes on to the container.
  indent_ = device != nullptr ? device->PointsToUnits(GROUP_INDENT_POINTS) : 0;
}

void ZGroup::Measure(ZRect* out, int width) {
  // The indent is refreshed before the base class measures, so that indent_ is already current
  // when ZContainer::Measure runs. It is recomputed only while LAYOUT_SELF is set.
  if (HasFlags(LAYOUT_SELF)) ComputeIndent();
  ZContainer::Measure(out, width);
}

// Draw and DrawCaret both take their points from here, so the plain bracket and the caret bracket
// coincide. With one unit per point, a group at (0, 0) that is 50 high gives an arm of 0 + 10 - 5
// = 5, an edge of 2 and a bottom of 50 - 3 = 47. The points are then (5, 2), (2, 2), (2, 47) and
// (5, 47): top arm, spine, bottom arm. The result depends on height_, so points taken before a
// resize no longer match.
bool ZGroup::BracketPoints(int x, int y, ZPoint points[4]) {
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return false;
  const int arm = x + device->PointsToUnits(GROUP_INDENT_POINTS) - device->PointsToUnits(GROUP_BRACKET_INSET_POINTS);
  const int edge = device->PointsToUnits(GROUP_BRACKET_EDGE_POINTS);
  const int bottom = y + height_ - device->PointsToUnits(GROUP_BRACKET_BOTTOM_POINTS);
  points[0] = ZPoint{arm, y + edge};
  points[1] = ZPoint{x + edge, y + edge};
  points[2] = ZPoint{x + edge, bottom};
  points[3] = ZPoint{arm, bottom};
  return true;
}

void ZGroup::Draw(int x, int y, const ZRect& clip) {
  // The children are drawn first and the bracket goes over them.
  ZContainer::Draw(x, y, clip);
  ZOutputDevice* device = GetDevice();
  ZPoint points[4];
  if (device != nullptr && device->FlagB() && clip.y < y + height_ && BracketPoints(x, y, points))
    device->DrawPolyline(points, 4);
  // Only a group that is wholly selected inside a parent that is not reports its selection again
  // after drawing. When the parent is wholly selected too, this group leaves it alone.
  if (SelectionState() == SELECTION_WHOLE && IsParentNotWhollySelected()) OnSelectionChanged(SELECTION_WHOLE);
}

// The caret of a group is its own bracket, drawn in XOR at the absolute position. Drawing the same
// points a second time takes it off again, so height_ must not change between the two without the
// caret being shown anew; ChildResized sees to that.
void ZGroup::DrawCaret(ZViewMark*) {
  if (GetDocumentWindow() == nullptr) return;
  ZOutputDevice* device = GetDevice();
  ZPoint place;
  GetAbsolutePosition(&place);
  ZPoint points[4];
  if (device != nullptr && BracketPoints(place.x, place.y, points)) device->DrawXorPolyline(3, points, 4);
}

// The mark is as high as the first line of the first child when that child is a plain paragraph
// with a line. Otherwise it starts at the group's top with the default height.
void ZGroup::GetMarkRect(ZViewMark* mark) {
  ZPoint place;
  GetAbsolutePosition(&place);
  int top = place.y;
  int height = GROUP_MARK_DEFAULT_HEIGHT;
  const ZChildRecord* first = RecordAt(0);
  if (first != nullptr && first->element->GetType() == ELEMENT_PARAGRAPH) {
    const auto* paragraph = dynamic_cast<const ZLineHost*>(first->element.get());
    if (paragraph != nullptr && paragraph->LineAt(0) != nullptr) {
      const ZRect line = paragraph->LineRect(0);
      // The line's rectangle is relative to the paragraph and the paragraph's y to the group, so
      // the three are added: a group at 100, a child at 4 and a line at 2 give 106.
      top = place.y + first->y + line.y;
      height = line.height;
    }
  }
  mark->rect = ZRect{place.x, top, GROUP_MARK_WIDTH, height};
  mark->rectValid = 1;
  mark->hasLineData = 1;
  mark->lineIndex = 0;
  mark->placeInLine = 0;
  mark->line = nullptr;
}

void ZGroup::PlaceMarkAtPoint(ZViewMark* mark, int x, int y) {
  // The strip left of the children belongs to the group itself. With an indent_ of 10, an x from 1
  // to 9 selects the group, while 0 and 10 go to the container.
  if (x >= 1 && x < indent_) {
    mark->Set(this, 0);
    GetMarkRect(mark);
    return;
  }
  ZContainer::PlaceMarkAtPoint(mark, x, y);
}

void ZGroup::ChildResized(ZElement* child, int x, int y, int width, int height) {
  // The height is saved before the base class runs, because that call may change height_ and the
  // comparison below needs the old value.
  const int oldHeight = height_;
  ZContainer::ChildResized(child, x, y, width, height);
  if (height_ == oldHeight) return;
  const int i = IndexOf(child);
  // Only the first child and the last two go further. With five children, indexes 0, 3 and 4 pass
  // and 1 and 2 return.
  if (i != 0 && i < ChildCount() - 2) return;
  ZDocumentWindow* window = GetDocumentWindow();
  ZCaret* caret = GetCaret();
  if (window == nullptr || caret == nullptr) return;
  ZElement* on = caret->GetSettledElement();
  // The bracket serves as caret only when the caret stands on a group. With the caret in a text or
  // another element there is nothing to show again.
  if (on == nullptr || dynamic_cast<ZGroup*>(on) == nullptr) return;
  // The old bracket was drawn at the old height: the window shows the caret again.
  window->ShowCaret();
}

// ---- ZOutputParagraph ----

ZOutputParagraph::ZOutputParagraph(int style) : ZParagraph(style, nullptr) {}

// Label and math pointers are left at their defaults, so the copy never points at a child owned by
// the source.
ZOutputParagraph::ZOutputParagraph(const ZOutputParagraph& other) : ZParagraph(other.StyleNumber(), other.Prompt()) {
  SetOutput(other.IsOutput());
  SetBookmark(other.Bookmark().Chars());
}

std::unique_ptr<ZElement> ZOutputParagraph::Clone() const {
  auto copy = std::make_unique<ZOutputParagraph>(*this);
  CopyChildrenTo(copy.get());
  return copy;
}

int ZOutputParagraph::CanContain(const ZElement* child, int* wrap) const {
  *wrap = 0;
  return child != nullptr && child->IsLeaf() ? 1 : 0;
}

// The reference and the mode are ignored. A math region is remembered, may cause a label number to
// be taken, is inserted, and is told its label last, once it is in the tree.
ZElement* ZOutputParagraph::InsertChild(std::unique_ptr<ZElement> child, ZElement*, int) {
  if (child == nullptr) return nullptr;
  ZLabelledOutput* math = nullptr;
  if (child->GetType() == ELEMENT_MATH_OUTPUT) {
    // Both raw pointers are taken now because child is empty after the move below.
    math = dynamic_cast<ZLabelledOutput*>(child.get());
    math_ = math;
    mathElement_ = child.get();
    // A number is taken only in a session document, and only if the paragraph has none yet. If the
    // first result took 7, Clear leaves label_ at 7 and the next region gets 7 again without using
    // up a number.
    ZDocument* document = GetDocument();
    if (document != nullptr && document->GetDocumentKind() == DOCUMENT_SESSION && label_ == NO_LABEL)
      label_ = document->TakeLabelNumber();
  }
  ZElement* inserted = ZParagraph::InsertChild(std::move(child), nullptr, INSERT_AFTER);
  if (inserted == nullptr) {
    // Ownership went with the call, so after a refused insert the pointers must not go on
    // referring to the region. A label number already taken stays in label_.
    if (math != nullptr) math_ = nullptr, mathElement_ = nullptr;
    return nullptr;
  }
  if (math != nullptr) {
    // The empty text a layout gave the paragraph while it was empty goes: the region stands alone.
    for (int i = ChildCount() - 1; i >= 0; --i) {
      // The loop runs from the end, so a deletion does not shift the indexes still to be visited.
      ZElement* other = ChildAt(i);
      if (other != inserted && other->GetType() == ELEMENT_TEXT && other->GetTextLength() == 0) DeleteChild(other);
    }
    math->SetLabel(label_);
  }
  return inserted;
}

void ZOutputParagraph::Draw(int x, int y, const ZRect& clip) {
  ZOutputDevice* device = GetDevice();
  // The label is placed by the first line, so it is skipped while the paragraph's own layout is
  // pending or when it has no line.
  if (device != nullptr && !HasFlags(LAYOUT_SELF) && LineAt(0) != nullptr) {
    const ZRect line = LineRect(0);
    const int top = y + line.y;
    // The label is drawn only if the first line overlaps the clip vertically. A line from 100 to
    // 120 is skipped for a clip starting at 120, since 120 < 120 fails.
    if (top < clip.y + clip.height && clip.y < top + line.height) {
      device->SelectFont(OUTPUT_LABEL_CHAR_STYLE, StyleNumber(), NO_STYLE, 0);
      const std::string text = label_ != NO_LABEL ? std::to_string(label_) : std::string();
      device->DrawText(ZPoint{x - OUTPUT_LABEL_OFFSET, y + line.height / 2 - OUTPUT_LABEL_OFFSET}, text.c_str(), -1, 1);
    }
  }
  ZParagraph::Draw(x, y, clip);
}

void ZOutputParagraph::WriteRecordStart(ZVisitRecord* record) {
  // The cast is unchecked: the record passed in must be a ZVisitWrite.
  ZWorksheetOutput* stream = static_cast<ZVisitWrite*>(record)->stream;
  ZString tag;
  // The tag is looked up for ELEMENT_PARAGRAPH, not for this class's own GetType. The brace opened
  // here stays open for the end of the record.
  ZWorksheetReader::Instance().TagOfType(ELEMENT_PARAGRAPH, tag);
  ZString start("{");
  start.Append(tag.Chars());
  start.Append(" ");
  stream->PutChars(start.Chars());
}

void ZOutputParagraph::Clear() {
  // The pointers go before the children do, so IsEmpty already answers 1 while the deletions run.
  // label_ is deliberately untouched.
  math_ = nullptr;
  mathElement_ = nullptr;
  // Counted first: a laid-out paragraph left empty takes an empty text again.
  const int count = ChildCount();
  for (int i = 0; i < count; ++i) {
    // The first child is fetched anew each round, since the previous one has been deleted.
    ZElement* child = FirstChild();
    if (child == nullptr) break;
    if (child->GetType() == ELEMENT_MATH_OUTPUT)
      if (auto* math = dynamic_cast<ZLabelledOutput*>(child)) math->SetLabel(NO_LABEL);
    // This comes last in the round: child must not be used after it.
    DeleteChild(child);
  }
}

// ---- ZDocumentEnd ----

ZDocumentEnd::ZDocumentEnd() = default;

// Only the size is carried over. The base class is default-constructed and line_ is a fresh line
// of the copy's own.
ZDocumentEnd::ZDocumentEnd(const ZDocumentEnd& other) {
  width_ = other.width_;
  height_ = other.height_;
}

std::unique_ptr<ZElement> ZDocumentEnd::Clone() const { return std::make_unique<ZDocumentEnd>(*this); }

void ZDocumentEnd::Measure(ZRect* out, int) {
  // The layout flags are cleared even when the caller wants no rectangle. The size is the stored
  // one and does not depend on the offered width.
  ClearFlags(LAYOUT_BOTH);
  if (out == nullptr) return;
  ZPoint place;
  GetAbsolutePosition(&place);
  *out = ZRect{place.x, place.y, width_, height_};
}

void ZDocumentEnd::GetMarkRect(ZViewMark* mark) {
  ZPoint place;
  GetAbsolutePosition(&place);
  // The height stays 0 without a device or font metrics.
  int height = 0;
  if (ZOutputDevice* device = GetDevice())
    if (const ZFontMetrics* metrics = device->GetFontMetrics()) height = metrics->height;
  mark->rect = ZRect{place.x, place.y, DOCUMENT_END_MARK_WIDTH, height};
  mark->rectValid = 1;
  mark->hasLineData = 0;
  mark->lineIndex = 0;
  mark->placeInLine = 0;
  // The mark points into this element, so it must not be used after the element is gone.
  mark->line = &line_;
}

void ZDocumentEnd::PlaceMarkAtPoint(ZViewMark* mark, int, int) {
  // The end has a single caret position, so the point is ignored and the offset is 0.
  mark->Set(this, 0);
  GetMarkRect(mark);
}

// The end has no positions to step through and hands the move to its parent, naming itself as the
// child to move from. Without a parent the answer is 0.
int ZDocumentEnd::MoveMark(ZViewMark* mark, int code, ZElement*, int) {
  ZElement* parent = GetParent();
  return parent != nullptr ? parent->MoveMark(mark, code, this, -1) : 0;
}

void ZDocumentEnd::UpdateContextBar() {
  ZDocumentWindow* window = GetDocumentWindow();
  if (window == nullptr) return;
  window->SetContextBar(DOCUMENT_END_CONTEXT_BAR, this);
  window->ShowContextBar();
}

ZElement* ZDocumentEnd::InsertNewGroup() {
  ZElement* parent = GetParent();
  if (parent == nullptr) return nullptr;
  // Inserting before this element keeps the end behind the new group. The cast gives the null
  // pointer a type, so that the constructor taking a const char* is chosen.
  return parent->InsertChild(std::make_unique<ZExecGroup>(static_cast<const char*>(nullptr)), this, INSERT_BEFORE);
}

void ZDocumentEnd::PutCaretInto(ZElement* group) {
  ZCaret* caret = GetCaret();
  // A null group is accepted, so Perform can pass on the result of InsertNewGroup before checking
  // it.
  if (caret == nullptr || group == nullptr) return;
  ZElement* input = group->FirstActiveInput();
  // A group without an active input still gets the caret, at its first leaf if it has one.
  if (input == nullptr) input = group->FirstLeaf();
  if (input != nullptr) caret->Set(input, 0);
}

int ZDocumentEnd::InsertSection(int section) {
  ZElement* parent = GetParent();
  if (parent == nullptr) return 0;
  // At depth 2, a section becomes a sibling after the parent, also at depth 2, and a subsection
  // becomes a child at depth 3 before the end. At depth 0 there is no sibling to make, so both
  // give a child of depth 1.
  const int depth = parent->Depth();
  ZElement* made = nullptr;
  if (section && depth > 0)
    made = parent->InsertSibling(std::make_unique<ZSection>(depth), INSERT_AFTER);
  else
    made = parent->InsertChild(std::make_unique<ZSection>(depth + 1), this, INSERT_BEFORE);
  if (made != nullptr)
    if (ZViewContext* view = GetView())
      if (ZElement* heading = made->FirstChild()) view->PlaceCaretAt(heading->FirstChild(), 0);
  return 0;
}

// Enter and typing both make a group here and move the caret into it. Typing then sends the
// command again through the caret, so the text lands in the new group and not in the end element.
int ZDocumentEnd::Perform(int code, void* a, void* b) {
  switch (code) {
    case CMD_ENTER:
    case CMD_TYPING_STRING:
    case CMD_TYPING_CHAR: {
      ZDocument* document = GetDocument();
      // Typing must show at once: one hold is lifted while the group is made.
      const bool lift = code == CMD_TYPING_STRING && document != nullptr && !document->CanDraw() &&
                        document->HoldCount() > 0;
      // Lifting and restoring hang on the same flag and no return lies between them, so the hold
      // count stays balanced even when no group is made.
      if (lift) document->HoldUpdates(1);
      ZElement* group = InsertNewGroup();
      PutCaretInto(group);
      if (lift) document->HoldUpdates(0);
      if (group == nullptr) return 0;
      if (code == CMD_ENTER) return 1;
      ZCaret* caret = GetCaret();
      return caret != nullptr ? caret->ForEachElement(code) : 0;
    }
    case CMD_INSERT_SUBSECTION:
    case CMD_INSERT_SECTION:
      return InsertSection(code == CMD_INSERT_SECTION);
    case CMD_IDLE: {
      ZElement* parent = GetParent();
      // Idle acts only when the end is the first child, that is, when nothing stands before it.
      if (parent == nullptr || parent->FirstChild() != this) return 0;
      ZElement* group = nullptr;
      {
        // Undo is suspended just for this block, so it is active again before the command goes on
        // to the view.
        ZUndoSuspend suspended;
        group = InsertNewGroup();
        PutCaretInto(group);
      }
      ZViewContext* view = GetView();
      if (view == nullptr) return 0;
      // The two pointer arguments carry integers here, so they go through intptr_t before being
      // narrowed to int.
      return view->Command(code, static_cast<int>(reinterpret_cast<std::intptr_t>(a)),
                           static_cast<int>(reinterpret_cast<std::intptr_t>(b)));
    }
    default:
      return 0;
  }
}
