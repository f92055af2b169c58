// The paragraph element: children, undo-recorded structural editing, Enter and the joins of
// Backspace and Delete, its commands and style commands, its visitors and the PARA record.
#include "worksheet/model/paragraph.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/pagination.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/view_context.h"
#include "worksheet/model/worksheet_reader.h"

// Holds child elements under one paragraph style and carries out the edits on them. Insertion,
// deletion, replacement and detaching share one pattern: record undo states, change children_
// together with the child's parent pointer, then lay out again. Perform receives the commands and
// routes Enter, joins, style changes and new sections to their methods, which build on those
// operations. The writers work in a phase before and a phase after the children, and
// readParagraphRecord rebuilds a paragraph from the fields that Write puts out, in the same order.
ZParagraph::ZParagraph(int style, const char* prompt) : style_(static_cast<std::int16_t>(style)) {
  SetPrompt(prompt);
}

namespace {
void rebuildBookmarks(ZElement* paragraph) {
  if (ZDocument* document = paragraph->GetDocument())
    if (ZBookmarkList* list = document->GetBookmarkList()) list->Invalidate();
}
}  // namespace

ZParagraph::~ZParagraph() {
  if (bookmark_.Length() > 0) rebuildBookmarks(this);
  // Children go before the paragraph's own notification; they point back at it.
  children_.DeleteAll();
}

// The bookmark goes straight into the copy's field instead of through SetBookmark, so this
// assignment invalidates no bookmark list. The children come last, when the copy's own fields are
// complete.
std::unique_ptr<ZElement> ZParagraph::Clone() const {
  auto copy = std::make_unique<ZParagraph>(style_, Prompt());
  copy->output_ = output_;
  copy->bookmark_.Assign(bookmark_);
  CopyChildrenTo(copy.get());
  return copy;
}

int ZParagraph::IsEmpty() const {
  for (int i = ChildCount() - 1; i >= 0; --i)
    if (!ChildAt(i)->IsEmpty()) return 0;
  return 1;
}

// A null argument means the paragraph's own document. Outside a document the answer is null, so
// callers have to test it.
const ZParaStyle* ZParagraph::GetStyle(ZDocument* document) {
  if (document == nullptr) document = GetDocument();
  return document != nullptr ? document->GetResolvedParaStyle(style_) : nullptr;
}

void ZParagraph::SetPrompt(const char* prompt) { prompt_ = prompt != nullptr ? prompt : ""; }

void ZParagraph::SetBookmark(const char* name) {
  bookmark_.Assign(name != nullptr ? name : "");
  rebuildBookmarks(this);
}

// The first child of a section is its heading, except in the root, which has no parent itself: a
// paragraph that opens the root is an ordinary one.
int ZParagraph::IsSectionHeading() const {
  const ZElement* parent = GetParent();
  return parent != nullptr && parent->GetType() == ELEMENT_SECTION && parent->FirstChild() == this &&
                 parent->GetParent() != nullptr
             ? 1
             : 0;
}

ZElement* ZParagraph::WrapInExecGroup() {
  ZElement* parent = GetParent();
  if (parent == nullptr) return nullptr;
  ZDocument* document = GetDocument();
  ZElement* group = nullptr;
  {
    ZHoldUpdates hold(document);
    if (IsSectionHeading()) {
      // A heading about to leave gets a new paragraph in front of it, so that the section still
      // begins with a heading once this one sits inside the group. The index below is taken
      // afterwards, because this insertion shifts it by one.
      const int style = document != nullptr ? document->GetStyleTable()->DeriveParaStyle(style_, false) : style_;
      parent->InsertChild(std::make_unique<ZParagraph>(style, nullptr), this, INSERT_BEFORE);
    }
    const int index = parent->IndexOf(this);
    std::unique_ptr<ZElement> self = parent->DetachChildAt(index);
    if (self == nullptr) return nullptr;
    auto made = std::make_unique<ZExecGroup>(std::move(self));
    // After the detach, the element that followed has slid to the same index: with three children
    // and this one at 1, the former child 2 is now at 1 and the group goes before it. When nothing
    // followed, the result is null and the group is appended.
    ZElement* reference = parent->ChildAt(index);
    group = reference != nullptr ? parent->InsertChild(std::move(made), reference, INSERT_BEFORE)
                                 : parent->InsertChild(std::move(made), nullptr, INSERT_AFTER);
    Layout(nullptr);
  }
  if (ZDocumentWindow* window = GetDocumentWindow()) window->Invalidate(nullptr);
  return group;
}

int ZParagraph::HasLeader() const {
  return !prompt_.empty() || style_ == PARA_BULLET_ITEM || style_ == PARA_DASH_ITEM ? 1 : 0;
}

ZElement* ZParagraph::NextChild(const ZElement* child) const {
  const int i = IndexOf(child);
  return i < 0 ? nullptr : ChildAt(i + 1);
}

ZElement* ZParagraph::PreviousChild(const ZElement* child) const {
  const int i = IndexOf(child);
  return i <= 0 ? nullptr : ChildAt(i - 1);
}

// ---- Structure ----

ZElement* ZParagraph::InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode) {
  int wrap = 0;
  // A refused child is destroyed on return, because the unique_ptr still owns it; after a null
  // result the caller has no element left to use.
  if (child == nullptr || !CanContain(child.get(), &wrap)) return nullptr;
  ZElement* element = child.release();
  element->SetParent(this);
  // Appending is the default: it applies without a reference, whatever the mode, and with a
  // reference that is not a child. For a reference at 2, INSERT_AFTER gives index 3 and any other
  // mode gives 2.
  int index = ChildCount();
  if (reference != nullptr) {
    const int at = IndexOf(reference);
    if (at >= 0) index = at + (mode == INSERT_AFTER ? 1 : 0);
  }
  children_.InsertAt(element, index);
  ZUndoTransaction transaction(GetDocument());
  // Both states are recorded with the element already in the list. DeleteChild and DetachChildAt
  // record the mirrored pair while the child is still there.
  transaction.RecordBefore<ZInsertState>(element);
  transaction.RecordAfter<ZDeleteState>(element);
  Layout(nullptr);
  return element;
}

void ZParagraph::DeleteChild(ZElement* child) {
  const int i = IndexOf(child);
  if (i < 0) return;
  {
    ZUndoTransaction transaction(GetDocument());
    transaction.RecordBefore<ZDeleteState>(child);
    transaction.RecordAfter<ZInsertState>(child);
  }
  // The transaction has ended by now, and its states were recorded while the child still had its
  // place and its parent. From here the child is cut off step by step, and Layout runs only when
  // it is gone.
  children_.RemoveAt(i);
  child->SetParent(nullptr);
  delete child;
  Layout(nullptr);
}

std::unique_ptr<ZElement> ZParagraph::ReplaceChild(ZElement* old, std::unique_ptr<ZElement> replacement) {
  const int i = IndexOf(old);
  if (i < 0 || replacement == nullptr) return nullptr;
  ZUndoTransaction transaction(GetDocument());
  transaction.RecordBefore<ZModifyState>(old);
  ZElement* placed = replacement.release();
  placed->SetParent(this);
  // Ownership changes hands here: the list gets the new element, and the old one, cut off from its
  // parent, goes back to the caller. For that reason SetAt must leave the old object alive.
  old->SetParent(nullptr);
  children_.SetAt(placed, i);
  transaction.RecordAfter<ZModifyState>(placed);
  Layout(nullptr);
  return std::unique_ptr<ZElement>(old);
}

// Does the same as DeleteChild, except that the child survives and belongs to the caller;
// WrapInExecGroup uses this to move a paragraph into its group.
std::unique_ptr<ZElement> ZParagraph::DetachChildAt(int i) {
  ZElement* child = ChildAt(i);
  if (child == nullptr) return nullptr;
  {
    ZUndoTransaction transaction(GetDocument());
    transaction.RecordBefore<ZDeleteState>(child);
    transaction.RecordAfter<ZInsertState>(child);
  }
  children_.RemoveAt(i);
  child->SetParent(nullptr);
  Layout(nullptr);
  return std::unique_ptr<ZElement>(child);
}

namespace {
std::int16_t derivedParaStyle(ZElement* element, int style) {
  ZDocument* document = element->GetDocument();
  return document != nullptr ? document->GetStyleTable()->DeriveParaStyle(style, false)
                             : static_cast<std::int16_t>(style);
}
}  // namespace

ZElement* ZParagraph::SplitAt(int index) {
  // A split before the first child would leave nothing behind, so the paragraph itself is the
  // answer and SplitParagraph handles index 0 on its own. Without a parent there is no place for a
  // second half.
  if (index == 0 || GetParent() == nullptr) return this;
  auto made = std::make_unique<ZParagraph>(derivedParaStyle(this, style_), nullptr);
  ZParagraph* rest = made.get();
  // With five children and index 2, three children move: 2, 3 and 4. An index at or past the count
  // moves none and the new paragraph starts empty; SplitParagraph then fills it.
  if (index > 0 && index < ChildCount()) MoveChildren(index, ChildCount() - index, rest, nullptr, INSERT_AFTER);
  InsertSibling(std::move(made), INSERT_AFTER);
  Layout(nullptr);
  rest->Layout(nullptr);
  return rest;
}

int ZParagraph::SplitParagraph() {
  ZCaret* caret = GetCaret();
  ZDocument* document = GetDocument();
  if (caret == nullptr || GetParent() == nullptr) return 1;
  ZParagraph* made = nullptr;
  {
    ZHoldUpdates hold(document);
    ZElement* at = caret->Element();
    const int count = ChildCount();
    // The end is reached in two ways: behind the last character of a text that is the last child,
    // or with the caret on the paragraph itself at or past the child count. Only there does Enter
    // start a paragraph in the style's next style instead of splitting.
    const bool atEnd = (at != nullptr && at == LastChild() && at->GetType() == ELEMENT_TEXT &&
                        caret->Offset() == at->GetTextLength()) ||
                       (at == this && caret->Offset() >= count);
    if (!atEnd) {
      int index = 0;
      if (at != this && IndexOf(at) >= 0) {
        // The child is cut at the caret first, so that the paragraph can then be split on a
        // boundary between two children.
        ZElement* second = at->SplitAtMark(caret);
        index = second != nullptr ? IndexOf(second) : ChildCount();
        if (index < 0) index = ChildCount();
      } else {
        index = caret->Offset();
      }
      if (index > 0) {
        made = dynamic_cast<ZParagraph*>(SplitAt(index));
        if (made == this) made = nullptr;
      } else {
        auto before = std::make_unique<ZParagraph>(derivedParaStyle(this, style_), nullptr);
        made = before.get();
        InsertSibling(std::move(before), INSERT_BEFORE);
      }
      // The new paragraph needs a child, because the caret is set on its first child at the end of
      // this method.
      if (made != nullptr && made->ChildCount() == 0) {
        // An input paragraph's new half is input too.
        const ZElement* first = FirstChild();
        if (first != nullptr && first->GetType() == ELEMENT_INPUT_REGION && first->IsActiveInput())
          made->InsertChild(std::make_unique<ZInputRegion>(1, nullptr), nullptr, INSERT_AFTER);
        else
          made->InsertChild(std::make_unique<ZText>(NO_STYLE, nullptr), nullptr, INSERT_AFTER);
      }
    } else {
      std::int16_t next = NO_STYLE;
      if (document != nullptr)
        if (const ZParaStyle* own = document->GetParaStyle(style_)) next = own->nextStyle;
      // The style's own nextStyle wins; if it is NO_STYLE, or there is no document or style entry,
      // the derived style takes its place.
      if (next == NO_STYLE) next = derivedParaStyle(this, style_);
      auto after = std::make_unique<ZParagraph>(next, nullptr);
      after->InsertChild(std::make_unique<ZText>(NO_STYLE, nullptr), nullptr, INSERT_AFTER);
      made = after.get();
      InsertSibling(std::move(after), INSERT_AFTER);
    }
  }
  if (made != nullptr && made->FirstChild() != nullptr) caret->Set(made->FirstChild(), 0);
  return 1;
}

int ZParagraph::JoinAtStart(ZElement* child, int backward) {
  ZDocument* document = GetDocument();
  ZHoldUpdates hold(document);
  const int index = IndexOf(child);
  if (index < 0) return 0;
  if (!backward) {
    if (index + 1 < ChildCount()) {
      ZElement* following = ChildAt(index + 1);
      ZCaret* caret = GetCaret();
      ZElement* wasOn = caret != nullptr ? caret->Element() : nullptr;
      const int wasAt = caret != nullptr ? caret->Offset() : 0;
      // The forward delete has to act at the start of the next child, so the caret moves there for
      // this one command and returns afterwards to where it was.
      if (caret != nullptr) caret->Set(following, 0);
      ZDeleteArgs forward;
      const int result = following->Perform(CMD_DELETE, &forward, nullptr);
      if (caret != nullptr) caret->Set(wasOn, wasAt);
      ZVisitRecord record;
      VisitNormalize(&record);
      return result;
    }
    JoinWithSibling(INSERT_AFTER);
    ZVisitRecord record;
    VisitNormalize(&record);
    return 1;
  }
  // Backward from a child other than the first: the caret never rests there, nothing happens.
  if (index != 0) return 0;
  // A backward join puts the previous paragraph's children in front of this one's, so this
  // paragraph survives with its own style, prompt and bookmark. Two children above and one here
  // make three, with the former first child now at index 2, before VisitNormalize merges texts.
  ZElement* parent = GetParent();
  ZElement* previous = parent != nullptr ? parent->PreviousChild(this) : nullptr;
  if (previous == nullptr || previous->GetType() != ELEMENT_PARAGRAPH) return 0;
  if (previous->ChildCount() > 0)
    previous->MoveChildren(0, previous->ChildCount(), this, FirstChild(), INSERT_BEFORE);
  // The emptied paragraph goes: a join leaves one paragraph, not an empty line above it.
  parent->DeleteChild(previous);
  ZVisitRecord record;
  VisitNormalize(&record);
  Layout(nullptr);
  return 1;
}

int ZParagraph::ApplyStyleCommand(const ZStyleCommand& command) {
  ZDocument* document = GetDocument();
  const ZParaStyle* current = GetStyle(document);
  if (document == nullptr || current == nullptr) return 0;
  const bool partly = SelectionState() == SELECTION_PARTIAL;
  // The change starts out with NO_STYLE and takes only the fields that the command sets; only
  // STYLE_CMD_PARAGRAPH_STYLE fills it from a complete style.
  ZParaStyle change(NO_STYLE);
  auto toggled = [](int value) { return value == STYLE_ON ? STYLE_OFF : STYLE_ON; };
  switch (command.id) {
    case STYLE_CMD_ITALIC:
      // Font commands are declined with 0 when just a part of the paragraph is selected, because
      // the change would reach the text outside the selection too. Alignment, bullet and paragraph
      // style apply all the same.
      if (partly) return 0;
      change.font.italic = toggled(current->font.italic);
      break;
    case STYLE_CMD_BOLD:
      if (partly) return 0;
      change.font.bold = toggled(current->font.bold);
      break;
    case STYLE_CMD_UNDERLINE:
      if (partly) return 0;
      change.font.underline = toggled(current->font.underline);
      break;
    case STYLE_CMD_FAMILY:
      if (partly || command.name == nullptr) return 0;
      change.font.SetFamily(command.name);
      break;
    case STYLE_CMD_SIZE:
      if (partly) return 0;
      change.font.size = static_cast<std::int16_t>(command.size);
      change.font.sizeKind = SIZE_POINTS;
      break;
    case STYLE_CMD_PARAGRAPH_STYLE:
      if (command.style == nullptr) return 0;
      change.Assign(*static_cast<const ZParaStyle*>(command.style));
      break;
    case STYLE_CMD_ALIGN_LEFT:
      change.alignment = ALIGN_LEFT;
      break;
    case STYLE_CMD_ALIGN_RIGHT:
      change.alignment = ALIGN_RIGHT;
      break;
    case STYLE_CMD_ALIGN_CENTRE:
      change.alignment = ALIGN_CENTRE;
      break;
    case STYLE_CMD_BULLET:
      change.listKind = current->listKind == LIST_BULLET ? LIST_NORMAL : LIST_BULLET;
      break;
    default:
      return 0;
  }
  bool changed = false;
  {
    ZUndoTransaction transaction(document);
    transaction.RecordBefore<ZModifyState>(this);
    changed = document->GetStyleTable()->ChangeParaStyle(style_, change);
    transaction.RecordAfter<ZModifyState>(this);
  }
  if (changed) {
    document->ClearMathFlags(this);
    Layout(nullptr);
  }
  // The answer is 1 even when the table reported no change: the command counts as handled, and
  // only the layout is saved.
  return 1;
}

int ZParagraph::InsertSection(int subsection) {
  ZElement* branch = nullptr;
  ZElement* enclosing = GetSectionChild(&branch);
  if (enclosing == nullptr) return 0;
  ZElement* made = nullptr;
  {
    ZHoldUpdates hold(GetDocument());
    // In a section at depth 2, a new section beside it also gets depth 2 and a subsection gets
    // depth 3. The root has no parent, so there a plain section goes inside as well.
    ZElement* outer = enclosing->GetParent();
    // A section beside the enclosing one; at the root, and for a subsection, one inside it.
    if (!subsection && outer != nullptr)
      made = outer->InsertChild(std::make_unique<ZSection>(enclosing->Depth()), enclosing, INSERT_AFTER);
    else
      made = enclosing->InsertChild(std::make_unique<ZSection>(enclosing->Depth() + 1), branch, INSERT_AFTER);
  }
  ZElement* heading = made != nullptr ? made->FirstChild() : nullptr;
  if (heading != nullptr && heading->FirstChild() != nullptr)
    if (ZViewContext* view = GetView()) view->PlaceCaretAt(heading->FirstChild(), 0);
  return 1;
}

int ZParagraph::Perform(int code, void* a, void* b) {
  switch (code) {
    case CMD_ENTER:
      return SplitParagraph();
    case CMD_INSERT_SUBSECTION:
    case CMD_INSERT_SECTION:
      return InsertSection(code == CMD_INSERT_SUBSECTION);
    case CMD_SET_FORMAT:
      return a != nullptr ? ApplyStyleCommand(*static_cast<const ZStyleCommand*>(a)) : 0;
    case CMD_SET_PARAGRAPH_STYLE: {
      if (a == nullptr) return 0;
      const int number = *static_cast<const int*>(a);
      // Setting the number it already has is answered with 1 but leaves no undo record and causes
      // no layout.
      if (number != style_) {
        ZUndoTransaction transaction(GetDocument());
        transaction.RecordBefore<ZModifyState>(this);
        style_ = static_cast<std::int16_t>(number);
        transaction.RecordAfter<ZModifyState>(this);
        if (ZDocument* document = GetDocument()) document->ClearMathFlags(this);
        Layout(nullptr);
      }
      return 1;
    }
    case CMD_TYPING_STRING:
    case CMD_TYPING_CHAR: {
      ZCaret* caret = GetCaret();
      // Text is inserted only while the caret is on the paragraph itself and not in a child.
      // Otherwise the command is answered with 1 and changes nothing.
      if (a == nullptr || caret == nullptr || caret->Element() != this) return 1;
      const std::string text = code == CMD_TYPING_CHAR ? std::string(1, *static_cast<const char*>(a))
                                                      : std::string(static_cast<const char*>(a));
      // The caret's offset is a child index here, while after the insertion it counts characters:
      // typing ab leaves the caret at 2 in the new text.
      ZElement* inserted = InsertChild(std::make_unique<ZText>(NO_STYLE, text.c_str()),
                                       ChildAt(caret->Offset()), INSERT_BEFORE);
      if (inserted != nullptr) caret->Set(inserted, static_cast<int>(text.size()));
      return 1;
    }
    case CMD_DELETE:
      // A whole selection takes the paragraph away. Otherwise b must name the child at whose edge
      // to join, and without it the command is declined.
      if (SelectionState() == SELECTION_WHOLE) return Perform(CMD_DELETE_PARAGRAPH, a, b);
      if (b == nullptr) return 0;
      return JoinAtStart(static_cast<ZElement*>(b), a != nullptr ? static_cast<ZDeleteArgs*>(a)->backward : 0);
    case CMD_DELETE_PARAGRAPH: {
      ZElement* parent = GetParent();
      if (parent == nullptr) return 0;
      // The caret has to leave first, because it may stand in a child that goes with the
      // paragraph. DeleteChild destroys this object, so nothing after that call may touch a
      // member.
      if (ZCaret* caret = GetCaret()) caret->Relocate();
      parent->DeleteChild(this);
      return 1;
    }
    default:
      return 0;
  }
}

// ---- Visitors ----

void ZParagraph::Write(ZVisitRecord* record) {
  if ((record->mode & VISIT_SELECTED) && SelectionState() != SELECTION_WHOLE) return;
  auto* write = static_cast<ZVisitWrite*>(record);
  const int phase = record->status & VISIT_PHASE_MASK;
  if (phase == VISIT_PHASE_BEFORE) {
    WriteRecordStart(record);
    // Style, prompt, output and bookmark form a fixed order: readParagraphRecord reads the same
    // four fields in this sequence, so a change here needs the same change there.
    write->stream->PutInt(style_);
    write->stream->PutQuoted(prompt_.c_str());
    write->stream->PutInt(output_);
    write->stream->PutQuoted(bookmark_.Chars());
  } else if (phase == VISIT_PHASE_AFTER) {
    WriteRecordEnd(record);
  }
}

void ZParagraph::WriteText(ZVisitRecord* record) {
  auto* writer = static_cast<ZVisitTextExport*>(record)->writer;
  const int phase = record->status & VISIT_PHASE_MASK;
  if (phase == VISIT_PHASE_BEFORE) {
    if (ChildCount() == 0) return;
    if (SelectionState() == SELECTION_WHOLE) writer->SetSkipPrefixOnce(0);
    int kind = TEXT_PREFIX_OTHER;
    // The first child alone decides the prefix, so a text followed by an input region counts as a
    // comment. An output paragraph overrides the choice with TEXT_PREFIX_OTHER.
    switch (FirstChild()->GetType()) {
      case ELEMENT_TEXT:
      case ELEMENT_HYPERLINK:
        kind = TEXT_PREFIX_COMMENT;
        break;
      case ELEMENT_INPUT_REGION:
      case ELEMENT_MATH_INPUT:
        kind = TEXT_PREFIX_INPUT;
        break;
      default:
        break;
    }
    writer->SetPrefixKind(output_ ? TEXT_PREFIX_OTHER : kind);
  } else if (phase == VISIT_PHASE_AFTER) {
    // A paragraph without children still ends its line here, since only the phase before returns
    // early for it.
    if ((record->mode & VISIT_SELECTED) && SelectionState() != SELECTION_WHOLE) return;
    writer->PutChar('\n');
  }
}

void ZParagraph::WriteHtml(ZVisitRecord* record) {
  ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer;
  const int phase = record->status & VISIT_PHASE_MASK;
  if (phase == VISIT_PHASE_BEFORE) {
    ZDocument* document = GetDocument();
    writer->BeginParagraph(document != nullptr ? document->GetResolvedParaStyle(style_) : nullptr);
    // The anchor is written ahead of the prompt, so that a jump to the bookmark lands at the start
    // of the paragraph.
    if (bookmark_.Length() > 0) writer->Anchor(bookmark_.Chars());
    writer->LineBreak();
    if (!prompt_.empty()) {
      writer->Put("<tt>");
      writer->PutText(prompt_.c_str());
      writer->Put("</tt>");
      writer->NewLine();
    }
  } else if (phase == VISIT_PHASE_AFTER) {
    writer->Flush();
    writer->EndParagraph();
  }
}

void ZParagraph::WriteLatex(ZVisitRecord* record) {
  // Returning in both phases keeps BeginGroup and EndGroup paired: a childless paragraph opens no
  // group and must close none. It also lets the code below use FirstChild without a test.
  if (ChildCount() == 0) return;
  ZLatexWriter* writer = static_cast<ZVisitLatexExport*>(record)->writer;
  const int phase = record->status & VISIT_PHASE_MASK;
  if (phase == VISIT_PHASE_AFTER) {
    writer->EndGroup();
    return;
  }
  if (phase != VISIT_PHASE_BEFORE) return;
  ZDocument* document = GetDocument();
  const ZParaStyle* own = document != nullptr ? document->GetParaStyle(style_) : nullptr;
  const ZParaStyle* normal = document != nullptr ? document->GetParaStyle(PARA_NORMAL) : nullptr;
  const bool heading = IsSectionHeading() != 0;
  const char* groupName = nullptr;
  // Only ordinary text in a style of its own gives the group a name. A style with another number
  // that bears the normal style's name counts as normal.
  if (own != nullptr && own->name != nullptr && style_ != PARA_NORMAL && !output_ && !heading &&
      (normal == nullptr || normal->name == nullptr || std::strcmp(own->name, normal->name) != 0))
    groupName = own->name;
  writer->BeginGroup(groupName);
  if (heading) {
    writer->BlankLine();
    // Depth 2 is a section of the root; LaTeX has two levels below it.
    std::string command = "section";
    // Depth 3 gives subsection and depth 4 subsubsection; at depth 5 the limit of 2 keeps it at
    // subsubsection. Below 3 the loop does not run.
    for (int i = 0; i < std::min(Depth() - 2, 2); ++i) command.insert(0, "sub");
    writer->BeginCommand(command.c_str(), nullptr);
  }
  const char* environment = nullptr;
  const int first = FirstChild()->GetType();
  if (output_) {
    // The marker is written only while the item count is zero. Raising the count to 1 keeps the
    // next output paragraph from repeating it for as long as the count stands.
    if (writer->InGroup() && writer->GroupItemCount() == 0) {
      writer->StartLine("\\orvexresult\n");
      writer->SetGroupItemCount(1);
    }
    if (first == ELEMENT_MATH_OUTPUT) environment = "orvexlatex";
    else if (first != ELEMENT_INLINE_PLOT && first != ELEMENT_PLOT_2D && first != ELEMENT_PLOT_3D)
      environment = LATEX_TTY_OUTPUT;
  } else if (FirstChild()->IsActiveInput()) {
    environment = "orvexinput";
  }
  // Alignment comes last and applies only if nothing above has chosen an environment, a group name
  // or a heading. Plot output chooses no environment, so it can still be aligned here.
  if (environment == nullptr && groupName == nullptr && !heading && own != nullptr) {
    if (own->alignment == ALIGN_LEFT) environment = "flushleft";
    else if (own->alignment == ALIGN_RIGHT) environment = "flushright";
    else if (own->alignment == ALIGN_CENTRE) environment = "center";
  }
  if (environment != nullptr) writer->BeginEnvironment(environment, nullptr);
}

void ZParagraph::VisitNormalize(ZVisitRecord*) {
  ZHoldUpdates hold(GetDocument());
  const int before = ChildCount();
  for (int i = 0; i < ChildCount(); ++i) {
    auto* text = dynamic_cast<ZText*>(ChildAt(i));
    if (text == nullptr) continue;
    text->MergeNeighbours();
    // A merge can take away children before the text as well as after it, so its index is looked
    // up afresh and the loop goes on behind it.
    i = IndexOf(text);
  }
  if (ChildCount() != before) Layout(nullptr);
}

void ZParagraph::VisitBookmarks(ZVisitRecord* record) {
  if (bookmark_.Length() == 0) return;
  auto* visit = static_cast<ZVisitBookmarks*>(record);
  if (visit->bookmarkMode == BOOKMARKS_COLLECT) {
    if (visit->collector != nullptr) visit->collector->Add(bookmark_.Chars());
  } else if (visit->name != nullptr && bookmark_.Equals(visit->name)) {
    visit->found = this;
  }
}

// Lines go to the page list in order; a hidden paragraph prints nothing.
void ZParagraph::VisitPaginate(ZVisitRecord* record) {
  ZPageList* pages = static_cast<ZVisitPaginate*>(record)->pages;
  if (pages == nullptr || IsHidden()) return;
  if (const ZParaStyle* style = GetStyle(); style != nullptr && style->newPage == STYLE_ON) pages->NewPage();
  ZPoint origin;
  GetAbsolutePosition(&origin);
  for (int i = 0; i < LineCount(); ++i) {
    const ZRect line = LineRect(i);
    // A line that does not fit opens a new page and is then added without a second test, so a line
    // taller than a page still gets a place.
    if (!pages->CurrentFits(line, origin)) pages->NewPage();
    pages->AddToCurrent(line, origin);
  }
}

void ZParagraph::VisitMarkStylesInUse(ZVisitRecord*) {
  if (ZDocument* document = GetDocument()) document->GetStyleTable()->MarkParaStyleUsed(style_);
}

void ZParagraph::VisitReplaceStyle(ZVisitRecord* record) {
  auto* replace = static_cast<ZVisitReplaceStyle*>(record);
  if (!replace->paragraph || style_ != replace->from) return;
  style_ = static_cast<std::int16_t>(replace->to);
  Layout(nullptr);
}

void ZParagraph::VisitTranslateStyles(ZVisitRecord*) {
  // Numbers below FIRST_RUNTIME_STYLE stay as they are; only those from it upwards are looked up
  // in the reader.
  if (style_ >= FIRST_RUNTIME_STYLE) style_ = ZWorksheetReader::Instance().TranslateParaStyle(style_);
}

// ---- The PARA record ----

int readParagraphRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  // Declared outside the error frame so that a half-read paragraph can be dropped after an error.
  std::unique_ptr<ZParagraph> paragraph;
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const bool read = runInErrorFrame([&] {
    int style = 0;
    in.ReadInt(style);
    if (style == -1) style = PARA_NORMAL;
    if (style >= FIRST_RUNTIME_STYLE) style = reader.TranslateParaStyle(style);
    ZString prompt;
    in.ReadQuoted(prompt);
    paragraph = std::make_unique<ZParagraph>(style, prompt.Length() > 0 ? prompt.Chars() : nullptr);
    int output = 0;
    in.ReadInt(output);
    paragraph->SetOutput(output);
    ZString bookmark;
    in.ReadQuoted(bookmark);
    paragraph->SetBookmark(bookmark.Chars());
    for (;;) {
      std::unique_ptr<ZElement> child;
      // A zero from ReadElement ends the list of children. A null child with any other answer is
      // passed over, and reading goes on with the next.
      if (!reader.ReadElement(in, &child, paragraph.get(), 0)) break;
      if (child == nullptr) continue;
      const int type = child->GetType();
      if (type == ELEMENT_SECTION || type == ELEMENT_PARAGRAPH) continue;  // never inside a paragraph
      paragraph->InsertChild(std::move(child), nullptr, INSERT_AFTER);
    }
  });
  // After an error the rest of the record is skipped and the answer is still 1, with a null
  // element: the same combination that the loop above passes over.
  if (!read) {
    paragraph.reset();
    in.SkipRecord();
  }
  *out = std::move(paragraph);
  return 1;
}
