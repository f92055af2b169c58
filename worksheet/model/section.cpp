// The section element: headings, children with the document end kept last, splitting,
// collapse and expand, its commands with indent and outdent, the button and bracket layout and
// drawing, hit testing, the SECT record and the text export of a collapsed section.
#include "worksheet/model/section.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/output_device.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/text.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/worksheet_reader.h"

namespace {
// The flags are set for one element at a time, so ForEach has to carry this to the whole branch;
// the visit record is not needed here.
void markSubtreeForLayout(ZElement* element, ZVisitRecord*) { ZElement::SetLayoutFlags(element, 0); }

// Indent and Outdent call this on a child just before taking it out of its old parent, so that the
// branch is laid out again at its new depth.
void markForLayoutWithSubtree(ZElement* element) {
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  element->ForEach(&markSubtreeForLayout, &record);
}

// The document's bookmark list is collected again at its next query.
void forgetBookmarks(ZElement* element) {
  // Both lookups may give null, for example while a section is still being built outside a
  // document; then there is no list to invalidate.
  if (ZDocument* document = element->GetDocument())
    if (ZBookmarkList* list = document->GetBookmarkList()) list->Invalidate();
}

// Null is accepted and answers 0, so callers can pass a missing reference or the last child of an
// empty section without a test of their own.
int isDocumentEnd(const ZElement* element) {
  return element != nullptr && element->GetType() == ELEMENT_DOCUMENT_END ? 1 : 0;
}

// Where the title's text writer puts its characters.
void appendToString(void* userData, char c) { static_cast<ZString*>(userData)->AppendChar(c); }
}  // namespace

// ---- The button ----

void ZSectionButton::Repaint(const ZPoint& origin) {
  if (owner_->IsButtonShown()) owner_->DrawButton(origin.x, origin.y);
}

// ---- Construction ----

ZSection::ZSection() : button_(this) {}

// The section has no parent while it is being constructed, so the caller passes the level of the
// place it is meant for: SplitAt and the Enter command pass their own Depth(), Indent passes
// Depth() + 1.
ZSection::ZSection(int level) : button_(this) { AddHeading(level); }

// The children go while the object is still a ZSection, so virtual calls made on the section
// during the deletion still reach this class and not just the base.
ZSection::~ZSection() { DeleteAllChildren(); }

// The copy starts from the default constructor, which adds no heading, because the heading arrives
// with the copied children. The indent, the full size and the HTML names are not copied:
// ComputeIndent, ArrangeChildren and AssignHtmlAnchor set them again.
std::unique_ptr<ZElement> ZSection::Clone() const {
  auto copy = std::make_unique<ZSection>();
  copy->collapsed_ = collapsed_;
  copy->buttonShown_ = buttonShown_;
  copy->buttonRect_ = buttonRect_;
  copy->buttonHalfWidth_ = buttonHalfWidth_;
  copy->shortHeading_ = shortHeading_;
  CopyChildrenTo(copy.get());
  return copy;
}

// ---- Headings ----

int ZSection::HeadingStyleOf(int level) {
  // Level 4 and anything deeper share one style, and a level of 0 or less is treated as 1.
  if (level <= 1) return HEADING_STYLE_LEVEL_1;
  if (level == 2) return HEADING_STYLE_LEVEL_2;
  if (level == 3) return HEADING_STYLE_LEVEL_3;
  return HEADING_STYLE_DEEPER;
}

// A level below 1 means the section's own depth: 0 in a section of depth 2 gives
// HEADING_STYLE_LEVEL_2.
int ZSection::HeadingStyleForLevel(int level) const { return HeadingStyleOf(level < 1 ? Depth() : level); }

// Indent and Outdent use this to tell heading styles, which follow the depth, from other paragraph
// styles, which they leave as they are.
int ZSection::IsHeadingStyle(int style) {
  return style == HEADING_STYLE_LEVEL_1 || style == HEADING_STYLE_LEVEL_2 || style == HEADING_STYLE_LEVEL_3 ||
                 style == HEADING_STYLE_DEEPER
             ? 1
             : 0;
}

// The title is made by running the ordinary text export over the heading, with a writer that
// collects its characters in a string. Without a heading the result is the empty string.
void ZSection::GetTitle(ZString& out) const {
  out.Clear();
  ZElement* heading = Heading();
  if (heading == nullptr) return;
  // The heading as plain text, one line with no prefix.
  ZString text;
  ZTextWriter writer(&appendToString, &text, 0);
  for (int kind = 0; kind < TEXT_PREFIX_KINDS; ++kind) writer.SetPrefix(kind, "");
  ZVisitTextExport record;
  record.mode = VISIT_BEFORE | VISIT_AFTER;
  record.writer = &writer;
  heading->ForEach(&ZElement::WriteText, &record);
  // The writer may still hold characters, so it is flushed before the length is taken.
  writer.Flush();
  // White space at the end is cut, including a line break the export may add, while leading blanks
  // stay. A heading of nothing but blanks gives an empty title. The cast is needed because isspace
  // is undefined for negative char values.
  int length = text.Length();
  const char* chars = text.Chars();
  while (length > 0 && std::isspace(static_cast<unsigned char>(chars[length - 1]))) --length;
  for (int i = 0; i < length; ++i) out.AppendChar(chars[i]);
}

// The new paragraph gets an empty text child, which is where the Enter command puts the caret. It
// goes in front of the first child, so existing children keep their order behind it.
void ZSection::AddHeading(int level) {
  auto heading = std::make_unique<ZParagraph>(HeadingStyleForLevel(level), nullptr);
  heading->InsertChild(std::make_unique<ZText>(NO_STYLE, nullptr), nullptr, INSERT_AFTER);
  InsertChild(std::move(heading), FirstChild(), INSERT_BEFORE);
}

// The root needs no heading. Elsewhere a first child that is a paragraph counts as the heading
// whatever its style, and a section that begins with something else gets an empty heading in front
// of it.
void ZSection::EnsureHeading() {
  if (GetParent() == nullptr) return;
  const ZElement* first = FirstChild();
  if (first == nullptr || first->GetType() != ELEMENT_PARAGRAPH) AddHeading(Depth());
}

// ---- Children ----

ZElement* ZSection::InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode) {
  // The document end stays last.
  if (isDocumentEnd(reference)) {
    // Whatever mode was asked for, an insertion at the document end lands in front of it.
    mode = INSERT_BEFORE;
  } else if (reference == nullptr && isDocumentEnd(LastChild())) {
    // A null reference means append. With children p, s, end, appending x gives p, s, x, end.
    reference = LastChild();
    mode = INSERT_BEFORE;
  }
  ZElement* inserted = ZContainer::InsertChild(std::move(child), reference, mode);
  // A branch put back by undo or pasted brings its paragraphs' bookmarks without telling.
  forgetBookmarks(this);
  return inserted;
}

void ZSection::DeleteChild(ZElement* child) {
  // The document end cannot be deleted by this path, and an element that is not a direct child is
  // ignored.
  if (child == nullptr || isDocumentEnd(child) || IndexOf(child) < 0) return;
  // These three are read before the base call, because that call may delete this section too;
  // afterwards the locals decide whether the object may still be touched.
  const bool onlyChild = ChildCount() == 1;
  const bool selected = SelectionState() != SELECTION_NONE;
  const bool root = GetParent() == nullptr;
  // The paragraphs that go may not know the document any more.
  forgetBookmarks(this);
  ZContainer::DeleteChild(child);
  // An unselected section that lost its only child went with it.
  if (root || (onlyChild && !selected)) return;
  // If the heading was the child that went, a following paragraph takes its role; before anything
  // else, or in an emptied section, a new empty heading is added.
  const ZElement* first = FirstChild();
  if (first == nullptr || first->GetType() != ELEMENT_PARAGRAPH) AddHeading(Depth());
}

// The children from index on move to a new section placed right after this one. With children h,
// a, b, c, SplitAt(2) leaves h, a here and gives the new section an empty heading followed by b,
// c. When nothing can be split, at either end or in the root, the section itself is returned, so
// callers can compare the result with this.
ZElement* ZSection::SplitAt(int index) {
  if (index <= 0 || index >= ChildCount() || GetParent() == nullptr) return this;
  ZElement* rest = InsertSibling(std::make_unique<ZSection>(Depth()), INSERT_AFTER);
  if (rest == nullptr) return this;
  MoveChildren(index, ChildCount() - index, rest, nullptr, INSERT_AFTER);
  return rest;
}

// ---- Collapse and expand ----

int ZSection::HeadingBlockHeight() const {
  // The block reaches to the lower of the heading's bottom and the button's bottom plus its inset.
  // A heading ending at 12 beside a button ending at 18 with inset 1 gives 19. An empty section
  // without a button gives 0.
  const ZChildRecord* heading = RecordAt(0);
  int block = heading != nullptr ? heading->y + heading->height : 0;
  if (buttonShown_) block = std::max(block, buttonRect_.y + buttonRect_.height + ButtonInset());
  return block;
}

// The rectangle is in the section's own coordinates; the parent passes it on from there. A section
// without a container parent has nobody to tell, and nothing happens.
void ZSection::InvalidateOwn(const ZRect& rect) {
  if (auto* parent = dynamic_cast<ZContainer*>(GetParent())) parent->InvalidateChild(this, &rect);
}

void ZSection::Collapse(int redraw) {
  if (collapsed_ || GetParent() == nullptr) return;  // the root has no button to open it again
  // The flag must change before ArrangeChildren runs, since that is where the flag cuts the size
  // down to the heading.
  collapsed_ = 1;
  ZDocument* document = GetDocument();
  if (document == nullptr || !document->CanDraw()) {
    // Nothing can be drawn yet, so the change of size is left to the next layout.
    MarkNeedsLayout();
    return;
  }
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  ForEach(&ZElement::VisitShowWindow, &record);
  ArrangeChildren();
  const ZChildRecord* heading = RecordAt(0);
  // This is taken after ArrangeChildren, which may have moved the heading and the button.
  const int block = HeadingBlockHeight();
  if (auto* parent = dynamic_cast<ZContainer*>(GetParent()))
    parent->ChildResized(this, heading != nullptr ? heading->x : 0, block,
                         heading != nullptr ? heading->x + heading->width : 0, block);
  // The button changes its sign from minus to plus, so the column beside the heading block has to
  // be repainted.
  if (redraw) InvalidateOwn(ZRect{0, 0, indent_, block});
}

void ZSection::Expand(int redraw) {
  if (!collapsed_) return;
  collapsed_ = 0;
  ZDocument* document = GetDocument();
  if (document == nullptr || !document->CanDraw()) {
    MarkNeedsLayout();
    return;
  }
  ZVisitRecord record;
  record.mode = VISIT_BEFORE;
  ForEach(&ZElement::VisitHideWindow, &record);
  ArrangeChildren();
  const ZChildRecord* heading = RecordAt(0);
  // ArrangeChildren has just set the full width and height from the expanded children, and these
  // go to the parent as the new size.
  const int block = HeadingBlockHeight();
  if (auto* parent = dynamic_cast<ZContainer*>(GetParent()))
    parent->ChildResized(this, heading != nullptr ? heading->x : 0, block, fullWidth_, fullHeight_);
  if (redraw) InvalidateOwn(ZRect{0, 0, indent_, block});
  if (ZDocumentWindow* window = GetDocumentWindow()) {
    ZCaret* caret = GetCaret();
    if (caret != nullptr) caret->SetVisibility(1);
    ZRect whole;
    GetBounds(&whole);
    window->ShowRect(whole, 0);
    if (caret != nullptr) caret->SetVisibility(0);
  }
}

void ZSection::Toggle() {
  if (IsCollapsed())
    Expand(1);
  else
    Collapse(1);
}

// ---- Commands ----

int ZSection::DissolveIntoParent() {
  // The children move up to the section's place in the parent and the emptied section is deleted.
  // The parent must exist; Perform has checked that before it comes here.
  ZElement* parent = GetParent();
  ZDocument* document = GetDocument();
  ZCaret* caret = GetCaret();
  // The hold is built on the document, not on the section, because it is released after the
  // section has been deleted.
  ZHoldUpdates hold(document);
  // The first child is remembered before the move, since afterwards it can no longer be reached
  // through this section.
  ZElement* first = FirstChild();
  MoveAllChildrenTo(parent, this);
  // The caret leaves the section before the section goes.
  if (caret != nullptr) {
    if (first != nullptr)
      first->PlaceCaret(caret, 1);
    else
      caret->Relocate();
  }
  // The section no longer exists after this call, so nothing but a constant may follow.
  parent->DeleteChild(this);
  return 1;
}

int ZSection::Perform(int code, void* a, void* b) {
  ZElement* parent = GetParent();
  // The root has no button and no parent to change, so indenting its children is the one command
  // it carries out itself.
  if (parent == nullptr) return code == CMD_INDENT ? Indent(static_cast<ZElement*>(a)) : 0;
  switch (code) {
    case CMD_ENTER: {
      // With the caret on the section itself and nothing selected, Enter makes an empty section of
      // the same depth in front of this one.
      ZCaret* caret = GetCaret();
      if (caret == nullptr || caret->Element() != this || SelectionState() != SELECTION_NONE) return 0;
      ZElement* made = nullptr;
      {
        ZHoldUpdates hold(GetDocument());
        made = InsertSibling(std::make_unique<ZSection>(Depth()), INSERT_BEFORE);
      }
      // The hold has ended with its block, and the caret now goes into the empty text of the new
      // heading that AddHeading made.
      if (made != nullptr && made->FirstChild() != nullptr) caret->Set(made->FirstChild()->FirstChild(), 0);
      return 1;
    }
    case CMD_INSERT_SUBSECTION:
    case CMD_INSERT_SECTION: {
      // The place for the new section is worked out by the heading, which gets the command with
      // its arguments unchanged.
      ZElement* heading = Heading();
      return heading != nullptr ? heading->Perform(code, a, b) : 0;
    }
    case CMD_TYPING_CHAR: {
      if (a == nullptr) return 0;
      const char typed = *static_cast<const char*>(a);
      // Space toggles, minus collapses and plus expands. Other characters return 0, which reports
      // them as not handled.
      if (typed == ' ')
        Toggle();
      else if (typed == '-')
        Collapse(1);
      else if (typed == '+')
        Expand(1);
      else
        return 0;
      return 1;
    }
    case CMD_DELETE:
      // Without a selection, a caret on the section dissolves it into its parent; a caret
      // elsewhere changes nothing, yet the command counts as handled. A wholly selected section is
      // deleted with its contents, and a partial selection returns 0.
      if (SelectionState() == SELECTION_NONE) {
        ZCaret* caret = GetCaret();
        if (caret != nullptr && caret->Element() == this) return DissolveIntoParent();
        return 1;
      }
      if (SelectionState() == SELECTION_WHOLE) return Perform(CMD_DELETE_PARAGRAPH, a, b);
      return 0;
    case CMD_DELETE_PARAGRAPH:
      // The caret may stand inside the section, so it is moved away before the section is deleted.
      if (ZCaret* caret = GetCaret()) caret->Relocate();
      parent->DeleteChild(this);
      return 1;
    case CMD_EXPAND_SECTION:
      Expand(1);
      return 1;
    case CMD_COLLAPSE_SECTION:
      Collapse(1);
      return 1;
    case CMD_JOIN_SECTIONS: {
      // The command joins with the following sibling, and only if that is a section too; otherwise
      // it returns 0.
      const ZElement* next = parent->NextChild(this);
      if (next == nullptr || next->GetType() != ELEMENT_SECTION) return 0;
      JoinWithSibling(INSERT_AFTER);
      return 1;
    }
    case CMD_SPLIT_SECTION: {
      ZCaret* caret = GetCaret();
      if (caret == nullptr) return 0;
      SplitAtCaret(caret);
      return 1;
    }
    case CMD_INDENT:
      return Indent(static_cast<ZElement*>(a));
    case CMD_OUTDENT:
      return Outdent(static_cast<ZElement*>(a));
    default:
      return 0;
  }
}

// Selected children, and the argument if it is a child here, move one level deeper, either into
// the expanded section just before them or into a new one. The result is 0 if there is nothing to
// move.
int ZSection::Indent(ZElement* argument) {
  ZHoldUpdates hold(GetDocument());
  std::vector<ZElement*> selected;
  for (int i = 0; i < ChildCount(); ++i) {
    ZElement* child = ChildAt(i);
    if (isDocumentEnd(child)) continue;
    if (child->SelectionState() != SELECTION_NONE || child == argument) selected.push_back(child);
  }
  if (selected.empty()) return 0;
  // Noted before anything moves, because the first child will be another one by the time the
  // heading has to be replaced.
  const bool headingMoves = selected.front() == ChildAt(0);
  ZElement* first = selected.front();
  ZSection* target = nullptr;
  if (argument != nullptr) {
    // An existing section is joined only when an element was passed as argument. A collapsed one
    // is passed over, as the moved elements would vanish into it.
    auto* before = dynamic_cast<ZSection*>(PreviousChild(first));
    if (before != nullptr && !before->IsCollapsed()) target = before;
  }
  if (target == nullptr) {
    const int level = Depth() + 1;
    std::unique_ptr<ZSection> made;
    if (auto* paragraph = dynamic_cast<ZParagraph*>(first)) {
      // The paragraph itself becomes the new section's heading, so the section is made without
      // one. A normal or heading style changes to that of the new level: a normal paragraph in a
      // section of depth 1 gets HEADING_STYLE_LEVEL_2. Other styles stay.
      made = std::make_unique<ZSection>();
      const int style = paragraph->StyleNumber();
      if (style == PARA_NORMAL || IsHeadingStyle(style)) {
        int heading = HeadingStyleOf(level);
        paragraph->Perform(CMD_SET_PARAGRAPH_STYLE, &heading, nullptr);
      }
    } else {
      // The first element cannot serve as a heading, so the section is made with an empty one.
      made = std::make_unique<ZSection>(level);
    }
    made->SetSelectionState(SelectionState());
    // The new section goes in behind the first moved element and so takes its place once that
    // element is removed.
    target = static_cast<ZSection*>(InsertChild(std::move(made), first, INSERT_AFTER));
    if (target == nullptr) return 0;
  }
  // Each element is appended in turn, which keeps the order they had here.
  for (ZElement* child : selected) {
    markForLayoutWithSubtree(child);
    std::unique_ptr<ZElement> taken = RemoveChild(child);
    if (taken != nullptr) target->InsertChild(std::move(taken), nullptr, INSERT_AFTER);
  }
  // The old heading has gone into the new section, so this one needs another. With children h, a
  // and only h selected, the result is a new empty heading, a section holding h, then a.
  if (headingMoves && GetParent() != nullptr) AddHeading(Depth());
  return 1;
}

// The run from the first to the last selected child moves up behind this section, and the number
// of elements moved is returned. Unselected children between the two go along.
int ZSection::Outdent(ZElement* argument) {
  ZElement* parent = GetParent();
  if (parent == nullptr) return 0;
  int first = -1;
  int last = -1;
  for (int i = 0; i < ChildCount(); ++i) {
    const ZElement* child = ChildAt(i);
    if (child->SelectionState() == SELECTION_NONE && child != argument) continue;
    if (first < 0) first = i;
    last = i;
  }
  if (first < 0) return 0;
  ZHoldUpdates hold(GetDocument());
  // What follows the run is split off first, into a section of its own. With children h, a, b and
  // only a selected, this keeps h, a and the new section gets an empty heading and b.
  if (last + 1 < ChildCount()) SplitAt(last + 1);
  ZSection* holder = this;
  int from = 0;  // the run's first index in the holder
  if (first > 0) {
    // A second split puts the run into a temporary holder. In the example this keeps h, the holder
    // has an empty heading and a, and in the end the parent has this section, a, and the section
    // with b.
    holder = dynamic_cast<ZSection*>(SplitAt(first));
    if (holder == nullptr || holder == this) return 0;
    from = 1;  // behind the holder's new heading
  } else if (auto* heading = dynamic_cast<ZParagraph*>(Heading())) {
    // The run includes the heading, which becomes an ordinary paragraph in the parent, so its
    // heading style is taken off.
    if (IsHeadingStyle(heading->StyleNumber())) {
      int normal = PARA_NORMAL;
      heading->Perform(CMD_SET_PARAGRAPH_STYLE, &normal, nullptr);
    }
  }
  // The elements are listed first because taking them out shifts the holder's indexes.
  std::vector<ZElement*> run;
  for (int i = from; i < holder->ChildCount(); ++i) run.push_back(holder->ChildAt(i));
  // Each element goes in behind the one before it, starting at the holder, so the run keeps its
  // order.
  ZElement* previous = holder;
  for (ZElement* element : run) {
    markForLayoutWithSubtree(element);
    std::unique_ptr<ZElement> taken = holder->RemoveChild(element);
    if (taken == nullptr) continue;
    previous = parent->InsertChild(std::move(taken), previous, INSERT_AFTER);
  }
  // Both values are taken before the holder is deleted, because the holder may be this section. In
  // that case the members must not be touched afterwards, and the order of the next condition sees
  // to that.
  const int moved = static_cast<int>(run.size());
  const bool otherHolder = holder != this;
  parent->DeleteChild(holder);
  // A section left with nothing but an empty heading is removed as well.
  if (otherHolder && ChildCount() == 1 && ChildAt(0)->IsEmpty()) parent->DeleteChild(this);
  return moved;
}

// ---- Layout ----

void ZSection::ButtonGeometry() {
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  const int point = device->PointsToUnits(1);
  const int square = device->Zoom(device->PointsToUnits(SECTION_BUTTON_SQUARE_POINTS));
  button_.bevelWidth = device->Zoom(device->PointsToUnits(SECTION_BUTTON_BEVEL_POINTS));
  button_.inset = device->PointsToUnits(SECTION_BUTTON_INSET_POINTS);
  // The margin follows the zoom but never falls below one unzoomed point.
  button_.hitMargin = std::max(device->Zoom(device->PointsToUnits(SECTION_BUTTON_MARGIN_POINTS)), point);
  // The box is the square with bevel, inset and margin on both sides. A square of 10 with bevel 1,
  // inset 1 and margin 2 gives 10 + 2 * 4 = 18.
  const int size = square + 2 * (button_.bevelWidth + button_.inset + button_.hitMargin);
  button_.size = ZExtent{size, size, size};
  buttonRect_.width = size;
  buttonRect_.height = size;
  buttonHalfWidth_ = size / 2;
}

void ZSection::ComputeIndent() {
  // The root, or a section without a device to measure with, has neither a button nor an indent
  // column.
  buttonShown_ = GetParent() != nullptr && GetDevice() != nullptr ? 1 : 0;
  if (!buttonShown_) {
    indent_ = 0;
    shortHeading_ = 0;
    return;
  }
  ButtonGeometry();
  // The column is a quarter wider than the button. Multiplying first keeps the precision: 18 gives
  // 90 / 4 = 22.
  indent_ = 5 * buttonRect_.width / 4;
}

void ZSection::Measure(ZRect* out, int width) {
  // A first layout measures: the indent column is known before the children are measured.
  if (HasFlags(LAYOUT_SELF)) ComputeIndent();
  ZContainer::Measure(out, width);
}

int ZSection::AlignButton() {
  // There must be at least one child, since the record is used without a test; ArrangeChildren
  // checks that before calling.
  const ZChildRecord* heading = RecordAt(0);
  int bottom = 0;
  int baseline = 0;
  if (const auto* paragraph = dynamic_cast<const ZParagraph*>(heading->element.get());
      paragraph != nullptr && paragraph->LineCount() > 0) {
    int right = 0;
    paragraph->LineEnd(0, &right, &bottom, &baseline);
  }
  const int inset = ButtonInset();
  buttonRect_.x = 0;
  // The first line is lower than the button, or there is no line to align with and bottom is still
  // 0. The button starts at the top, and the height the heading lacks is returned: button 18,
  // inset 1 and heading 12 give 7.
  if (bottom < buttonRect_.height) {
    buttonRect_.y = 0;
    shortHeading_ = 1;
    return std::max(buttonRect_.height + inset - heading->height, 0);
  }
  shortHeading_ = 0;
  // With a tall first line the button's bottom lies one inset below the baseline: baseline 20,
  // inset 1 and height 18 give y = 3 and a bottom of 21. No extra room is needed.
  buttonRect_.y = baseline + inset - buttonRect_.height;
  return 0;
}

void ZSection::ArrangeChildren() {
  ZContainer::ArrangeChildren();
  headingShift_ = 0;
  if (buttonShown_ && !children_.empty()) {
    const int extra = AlignButton();
    if (extra > 0) {
      // The heading moves down by half the extra room, which centres it beside the button, while
      // the other children move by the whole of it. With an extra of 7 the heading moves 3 and the
      // rest 7.
      children_[0]->y += extra / 2;
      for (size_t k = 1; k < children_.size(); ++k) children_[k]->y += extra;
      height_ += extra;
      headingShift_ = extra;
    }
  }
  // The expanded size is kept before a collapsed section is cut down to its heading block; Expand
  // reports it to the parent.
  fullWidth_ = width_;
  fullHeight_ = height_;
  if (IsCollapsed() && !children_.empty()) {
    const ZChildRecord& heading = *children_[0];
    width_ = heading.x + heading.width;
    height_ = HeadingBlockHeight();
  }
}

void ZSection::ChildResized(ZElement* child, int x, int y, int width, int height) {
  // A layout of this section is already due and will take in the child's new size.
  if (HasFlags(LAYOUT_SELF)) return;
  const int i = IndexOf(child);
  if (i < 0) return;
  ZChildRecord& record = *children_[static_cast<size_t>(i)];
  if ((buttonShown_ && i == 0 && record.height != height) || IsCollapsed()) {
    // The button's place follows the heading, and a collapsed section is its heading's size:
    // the whole section is arranged again.
    record.width = width;
    record.height = height;
    SetFlags(LAYOUT_SELF);
    Layout(nullptr);
    return;
  }
  // The base call updates the height, and comparing the two shows whether the bracket has to
  // change.
  const int oldHeight = height_;
  ZContainer::ChildResized(child, x, y, width, height);
  if (!buttonShown_ || height_ == oldHeight || GetDocumentWindow() == nullptr) return;
  // Only the heading and the last two children go on from here. With five children, a change in
  // index 1 or 2 returns.
  if (i != 0 && i < ChildCount() - 2) return;
  // The bracket follows the section's bottom.
  const ZChildRecord& moved = *children_[static_cast<size_t>(i)];
  int top = moved.y;
  if (i != 0)
    if (ZOutputDevice* device = GetDevice()) top -= device->PointsToUnits(SECTION_REDRAW_ABOVE_POINTS);
  top = std::max(top, 0);
  // The strip runs from the changed child down to the new bottom and is as wide as the indent
  // column.
  InvalidateOwn(ZRect{0, top, indent_, height_ - top});
}

// ---- Drawing ----

void ZSection::DrawBracket(int x, int y, bool xorCaret) {
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  const int end = device->PointsToUnits(SECTION_BRACKET_END_POINTS);
  // The bracket runs from under the middle of the button down almost to the section's bottom and
  // ends in a foot to the right, a third of the button wide.
  const int middle = x + buttonRect_.x + buttonHalfWidth_;
  const int bottom = y + height_ - end;
  const ZPoint points[3] = {{middle, y + buttonRect_.y + buttonRect_.height},
                            {middle, bottom},
                            {middle + buttonRect_.width / 3, bottom}};
  // Drawing in XOR mode a second time restores what was there, which lets the caret be shown and
  // removed by the same call.
  if (xorCaret)
    device->DrawXorPolyline(1, points, 3);
  else
    device->DrawPolyline(points, 3);
}

void ZSection::DrawButton(int x, int y) {
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  const int line = button_.bevelWidth;
  device->PushState(0, COLOUR_VALUE, 2 * line, LINE_SOLID, 0);
  const ZPoint at{x + buttonRect_.x, y + buttonRect_.y};
  button_.Draw(device, at);
  // This is the same sum that ButtonGeometry added around the square, so the inner box is the
  // square again: 18 - 2 * 4 = 10.
  const int border = button_.bevelWidth + button_.inset + button_.hitMargin;
  const ZRect inner{at.x + border, at.y + border, buttonRect_.width - 2 * border, buttonRect_.height - 2 * border};
  const int middleY = inner.y + inner.height / 2;
  device->DrawLine(ZPoint{inner.x + line, middleY}, ZPoint{inner.x + inner.width - line, middleY}, 2 * line);
  // The horizontal stroke alone is a minus; the vertical one makes it a plus for a collapsed
  // section.
  if (IsCollapsed()) {
    const int middleX = inner.x + inner.width / 2;
    device->DrawLine(ZPoint{middleX, inner.y + line}, ZPoint{middleX, inner.y + inner.height - line}, 2 * line);
  }
  device->PopState();
}

void ZSection::Draw(int x, int y, const ZRect& clip) {
  if (!IsCollapsed()) ZContainer::Draw(x, y, clip);
  // Two ranges overlap when each starts before the other ends, so a clip that merely touches the
  // section's edge draws nothing.
  const bool rowsMeet = clip.y < y + height_ && y < clip.y + clip.height;
  // A bracket needs something below the heading to enclose, hence at least two children.
  if (buttonShown_ && !IsCollapsed() && ChildCount() >= 2 && rowsMeet && clip.x < x + indent_ && x < clip.x + clip.width)
    DrawBracket(x, y, false);
  if (GetParent() != nullptr) {
    const int block = HeadingBlockHeight();
    const bool headingMeets = clip.y < y + block && y < clip.y + clip.height && clip.x < x + width_ &&
                              x < clip.x + clip.width;
    if (headingMeets) {
      if (IsCollapsed())
        if (const ZChildRecord* heading = RecordAt(0)) heading->element->Draw(x + heading->x, y + heading->y, clip);
      if (buttonShown_) DrawButton(x, y);
    }
  }
  // This comes after the drawing above, and a section whose parent is wholly selected skips it.
  if (SelectionState() == SELECTION_WHOLE && IsParentNotWhollySelected()) OnSelectionChanged(SELECTION_WHOLE);
}

// ---- Pointer and caret ----

int ZSection::OnButton(int x, int y) const {
  // The point is relative to the section. The right and bottom edges do not belong to the button.
  return buttonShown_ && x >= buttonRect_.x && x < buttonRect_.x + buttonRect_.width && y >= buttonRect_.y &&
                 y < buttonRect_.y + buttonRect_.height
             ? 1
             : 0;
}

// The column counts at any height, so a point left of the children belongs to the section as much
// as one on the button.
int ZSection::InIndentColumn(int x, int y) const { return buttonShown_ && (OnButton(x, y) || x < indent_) ? 1 : 0; }

ZElement* ZSection::ElementAtPoint(int x, int y, ZPoint* offset) {
  if (InIndentColumn(x, y)) return this;
  // Only the heading of a collapsed section can be hit.
  if (IsCollapsed())
    if (const ZChildRecord* heading = RecordAt(0)) y = std::clamp(y, heading->y, heading->y + std::max(heading->height - 1, 0));
  return ZContainer::ElementAtPoint(x, y, offset);
}

void ZSection::PlaceMarkAtPoint(ZViewMark* mark, int x, int y) {
  if (InIndentColumn(x, y)) {
    mark->Set(this, 0);
    GetMarkRect(mark);
    return;
  }
  // A point below the heading is pulled up to its last row: a heading at 3 with height 12 turns y
  // = 40 into 14. The max keeps the upper bound from falling below the lower one, which clamp
  // requires.
  if (IsCollapsed())
    if (const ZChildRecord* heading = RecordAt(0)) y = std::clamp(y, heading->y, heading->y + std::max(heading->height - 1, 0));
  ZContainer::PlaceMarkAtPoint(mark, x, y);
}

// A mark on the section is shown at its button, in absolute coordinates; without a button the
// container's own rule applies.
void ZSection::GetMarkRect(ZViewMark* mark) {
  if (!buttonShown_) {
    ZContainer::GetMarkRect(mark);
    return;
  }
  ZPoint place;
  GetAbsolutePosition(&place);
  mark->rect = ZRect{place.x + buttonRect_.x, place.y + buttonRect_.y, buttonRect_.width, buttonRect_.height};
}

void ZSection::DrawCaret(ZViewMark* mark) {
  if (!buttonShown_ || mark == nullptr || mark->Element() != this) return;
  ZOutputDevice* device = GetDevice();
  if (device == nullptr) return;
  // The rectangle is worked out afresh, since a layout may have moved the button after the mark
  // was set.
  GetMarkRect(mark);
  ZBevelButton::DrawSelectionFrame(device, mark->rect);
  if (!IsCollapsed() && ChildCount() >= 2) {
    ZPoint place;
    GetAbsolutePosition(&place);
    DrawBracket(place.x, place.y, true);
  }
}

int ZSection::MoveMark(ZViewMark* mark, int code, ZElement* child, int index) {
  // Rightwards and downwards from the heading of a collapsed section the hidden children are
  // passed over.
  if (IsCollapsed() && child != nullptr && IndexOf(child) == 0 &&
      (code == MOVE_CHAR_RIGHT || code == MOVE_WORD_RIGHT || code == MOVE_LINE_DOWN)) {
    // The parent continues as if the move had started at this section, so the mark leaves it
    // without entering a hidden child.
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->MoveMark(mark, code, this, -1) : 0;
  }
  return ZContainer::MoveMark(mark, code, child, index);
}

int ZSection::MouseButtonDown(ZMouseEvent* event) {
  if (OnButton(event->x - event->originX, event->y - event->originY)) {
    // The button's box lies at its place inside the section: the pointer is made relative to it.
    ZMouseEvent local = *event;
    local.x -= buttonRect_.x;
    local.y -= buttonRect_.y;
    button_.MouseButtonDown(&local, GetDocumentWindow(), this);
    return 1;
  }
  if (GetParent() == nullptr) return 0;
  return ZContainer::MouseButtonDown(event);
}

// The section toggles on release and not on press, and only if the button had taken the press and
// accepts the release too.
int ZSection::MouseButtonUp(ZMouseEvent* event) {
  if (!button_.pressed) return 0;
  ZMouseEvent local = *event;
  local.x -= buttonRect_.x;
  local.y -= buttonRect_.y;
  if (!button_.MouseButtonUp(&local, GetDocumentWindow(), this)) return 0;
  Toggle();
  return 1;
}

// ---- The SECT record and the text export ----

void ZSection::Write(ZVisitRecord* record) {
  // When only the selection is written, a section gets a record only if it is wholly selected, and
  // the root never does.
  if ((record->mode & VISIT_SELECTED) && (GetParent() == nullptr || SelectionState() != SELECTION_WHOLE)) return;
  const int phase = record->status & VISIT_PHASE_MASK;
  if (phase == VISIT_PHASE_BEFORE) {
    WriteRecordStart(record);
    // The collapsed flag comes directly after the record start, ahead of the children;
    // readSectionRecord expects it there.
    static_cast<ZVisitWrite*>(record)->stream->PutInt(collapsed_);
  } else if (phase == VISIT_PHASE_AFTER) {
    WriteRecordEnd(record);
  }
}

void ZSection::WriteText(ZVisitRecord* record) {
  if ((record->status & VISIT_PHASE_MASK) != VISIT_PHASE_BEFORE || !IsCollapsed()) return;
  ZElement* heading = Heading();
  const bool limited = (record->mode & VISIT_SELECTED) != 0;
  // In an export of the selection, a collapsed section counts if it is wholly selected or its
  // heading has some selection.
  if (limited && SelectionState() != SELECTION_WHOLE && (heading == nullptr || heading->SelectionState() == SELECTION_NONE))
    return;
  // A collapsed section is its heading in the text.
  if (heading != nullptr) heading->ForEach(&ZElement::WriteText, record);
  // The walk over the heading used the same record and may have changed its status, so it is set
  // anew. The skip flag keeps the hidden children out of the text.
  record->status = VISIT_PHASE_BEFORE | VISIT_SKIP_CHILDREN;
}

// ---- The HTML export ----

void ZSection::AssignHtmlAnchor(ZVisitRecord* record) {
  if ((record->status & VISIT_PHASE_MASK) != VISIT_PHASE_BEFORE) return;
  ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer;
  // Each section gets an anchor of its own; the page name depends on whether it starts a page.
  // Both must be set before WriteHtml and WriteHtmlContentsEntry use them.
  writer->GetBookmarkTable().MakeName(anchorName_, nullptr);
  if (GetParent() == nullptr || IsCollapsed()) {
    writer->GetTitleTable().MakeName(pageFileName_, nullptr);
    if (GetParent() == nullptr) writer->SetImageName(pageFileName_.Chars());
    return;
  }
  // An expanded section is written into the page of the nearest collapsed section around it,
  // or the root's; those were named before it.
  for (ZElement* up = GetParent(); up != nullptr; up = up->GetParent()) {
    const auto* section = dynamic_cast<const ZSection*>(up);
    if (section != nullptr && (section->IsCollapsed() || section->GetParent() == nullptr)) {
      pageFileName_.Assign(section->pageFileName_);
      return;
    }
  }
}

void ZSection::WriteHtml(ZVisitRecord* record) {
  ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer;
  const int phase = record->status & VISIT_PHASE_MASK;
  const bool ownPage = IsCollapsed() != 0;
  if (phase == VISIT_PHASE_BEFORE) {
    if (ownPage) {
      // The heading is written as a link into the page that is open now, and this must be finished
      // before the section's own page is opened.
      writer->BeginLink(htmlPathReference(pageFileName_.Chars()).c_str(), nullptr);
      if (ZElement* heading = Heading()) heading->ForEach(&ZElement::WriteHtml, record);
      writer->EndLink();
      // Walking the heading with the same record may have changed the status. It is put back
      // without the skip flag, so the children are written into the new page.
      record->status = VISIT_PHASE_BEFORE;
      if (!writer->OpenPage(pageFileName_.Chars())) {
        record->status = VISIT_PHASE_BEFORE | VISIT_STOP;
        return;
      }
      writer->WriteHead(0);
    }
    // By now the section's own page is open if it is collapsed; otherwise the anchor lands in the
    // surrounding page.
    writer->Anchor(anchorName_.Chars());
    writer->NewLine();
  } else if (phase == VISIT_PHASE_AFTER && ownPage) {
    // The children have been written, so the page opened in the first phase can be ended.
    writer->WriteTail(0);
    writer->CloseFile();
  }
}

void ZSection::WriteHtmlContentsEntry(ZVisitRecord* record) {
  ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer;
  const int phase = record->status & VISIT_PHASE_MASK;
  // Only direct children count. The test is the same in both phases, so a list that is opened is
  // also closed.
  bool hasSubsections = false;
  for (ZElement* child = FirstChild(); child != nullptr && !hasSubsections; child = NextChild(child))
    hasSubsections = child->GetType() == ELEMENT_SECTION;
  if (phase == VISIT_PHASE_AFTER) {
    if (hasSubsections) {
      writer->Put("</ul>");
      writer->NewLine();
    }
    return;
  }
  if (phase != VISIT_PHASE_BEFORE) return;
  const bool root = GetParent() == nullptr;
  ZString title;
  if (root) {
    if (ZDocument* document = GetDocument()) title.Assign(document->GetTitle());
  } else {
    GetTitle(title);
  }
  // A link without text could not be seen or clicked, so an empty title becomes a blank.
  if (title.Length() == 0) title.Assign(" ");
  if (!root) {
    writer->Put("<li>");
    writer->Put("<font size=");
    // HTML reads a signed size as relative, so deeper entries are smaller: depth 2 writes size=-2.
    writer->PutInt(-Depth());
    writer->Put(">");
  }
  // The link names the page and then the place in it, so an expanded section leads to its anchor
  // inside the surrounding page.
  std::string href = htmlPathReference(pageFileName_.Chars());
  href += '#';
  href += htmlPathReference(anchorName_.Chars());
  writer->BeginLink(href.c_str(), nullptr);
  writer->PutText(title.Chars());
  writer->EndLink();
  if (!root) writer->Put("</font>");
  writer->NewLine();
  if (hasSubsections) {
    writer->Put("<ul>");
    writer->NewLine();
  }
}

int readSectionRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context) {
  std::unique_ptr<ZSection> section;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    section = std::make_unique<ZSection>();
    // The collapsed flag came with version 2.1.
    if (in.Major() > 2 || (in.Major() == 2 && in.Minor() >= 1)) {
      // Older streams hold no flag, so nothing may be read for them, or the next element would be
      // misread. They keep the section's default state.
      int collapsed = 0;
      in.ReadInt(collapsed);
      section->SetCollapsed(collapsed);
    }
    for (;;) {
      std::unique_ptr<ZElement> child;
      // Elements are read until the reader reports that there are no more. One that was read but
      // gave no object is passed over.
      if (!reader.ReadElement(in, &child, section.get(), 0)) break;
      if (child == nullptr) continue;
      const int type = child->GetType();
      // Other kinds of element are not allowed directly in a section; they are dropped when child
      // goes out of scope.
      if (type == ELEMENT_SECTION || type == ELEMENT_PARAGRAPH || type == ELEMENT_EXEC_GROUP)
        section->InsertChild(std::move(child), nullptr, INSERT_AFTER);
    }
    if (section->ChildCount() == 0) {
      // A section without children is discarded. The return leaves only the lambda, so this still
      // counts as read, with a null result.
      section.reset();
      return;
    }
    const ZElement* first = section->FirstChild();
    // Only a section read inside a context gets the missing heading; without a context it stays as
    // read.
    if (context != nullptr && first->GetType() != ELEMENT_PARAGRAPH) section->AddHeading(1);
  });
  // After an error the half-read section is dropped and the rest of its record skipped. The
  // function still returns 1, with a null element, so the caller can go on with the next record.
  if (!read) {
    section.reset();
    in.SkipRecord();
  }
  *out = std::move(section);
  return 1;
}
