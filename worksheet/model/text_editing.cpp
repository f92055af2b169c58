// Editing a text element: its commands, insertion and deletion with undo and the in-place line
// update, splitting, isolating a selection for a style, style commands and merging neighbours.
#include <algorithm>
#include <cstring>

#include "worksheet/files/output_device.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/hyperlink.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/math_input.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/position.h"
#include "worksheet/model/text.h"

namespace {
// Gives the style number for a piece cut from a text. Without a document there is no style table
// to derive from, so the number itself is used, narrowed to 16 bits.
std::int16_t derivedCharStyle(ZElement* element, int style) {
  ZDocument* document = element->GetDocument();
  return document != nullptr ? document->GetStyleTable()->DeriveCharStyle(style, false)
                             : static_cast<std::int16_t>(style);
}

// Keeps the caret off an element that is about to go: it stands before the element's place in
// its paragraph instead.
void caretOffElement(ZElement* element) {
  // Call this while the element is still a child of its parent, because the new caret place is the
  // index it holds there. A caret on another element is left where it is.
  ZCaret* caret = element->GetCaret();
  ZElement* parent = element->GetParent();
  if (caret != nullptr && parent != nullptr && caret->Element() == element)
    caret->Set(parent, parent->IndexOf(element));
}
}  // namespace

// Asking has a side effect: a read-only text rings the bell. Callers therefore ask only when an
// edit is about to happen, and after the checks that would make the edit empty. A text whose style
// can't be resolved counts as editable.
bool ZText::ReadOnly() {
  const ZCharStyle* style = ResolvedStyle();
  if (style == nullptr || style->readOnly != STYLE_ON) return false;
  ringBell();
  return true;
}

// Runs one command on this text. For most commands 1 means handled, even when nothing changed, and
// 0 means not taken here; CMD_ENTER instead answers whether the text is read-only.
int ZText::Perform(int code, void* a, void* b) {
  switch (code) {
    case CMD_ENTER:
      return ReadOnly() ? 1 : 0;
    case CMD_SET_FORMAT:
      return a != nullptr ? ApplyCharStyleCommand(*static_cast<const ZStyleCommand*>(a)) : 0;
    case CMD_TYPING_STRING:
      return InsertString(static_cast<const char*>(a));
    case CMD_TYPING_CHAR: {
      if (a == nullptr) return 1;
      // The terminator lets InsertString measure the single character with strlen; a typed '\0'
      // gives length 0 and inserts nothing.
      const char one[2] = {*static_cast<const char*>(a), '\0'};
      return InsertString(one);
    }
    case CMD_DELETE: {
      auto* args = static_cast<ZDeleteArgs*>(a);
      // The mark is shifted before DeleteChar runs, since that call collapses the selection and
      // its length would be lost. With 3 to 7 selected, a mark at 10 moves to 6, while one at 5
      // would land on 1 and is held at 3.
      if (args != nullptr && args->keepMark != nullptr && SelectionState() == SELECTION_PARTIAL &&
          args->keepMark->Element() == this && args->keepMark->Offset() > selectionStart_) {
        const int moved = args->keepMark->Offset() - (selectionEnd_ - selectionStart_);
        args->keepMark->SetOffset(std::max(moved, selectionStart_));
      }
      return DeleteChar(a);
    }
    case CMD_SPLIT: {
      ZParagraph* paragraph = Paragraph();
      ZCaret* caret = GetCaret();
      if (paragraph == nullptr || caret == nullptr) return 0;
      // The element found here becomes the first one of the new paragraph. If the caret stands in
      // another element, the break goes in front of this one without cutting it.
      ZElement* second = caret->Element() == this ? SplitAtMark(caret) : this;
      // A null second means the caret was at the end of the last child, so the break goes after
      // all children and nothing moves to the new paragraph.
      const int index = second != nullptr ? paragraph->IndexOf(second) : paragraph->ChildCount();
      ZElement* made = paragraph->SplitAt(index < 0 ? paragraph->ChildCount() : index);
      caret->Set(made, 0);
      return 1;
    }
    case CMD_CONVERT:
      return ConvertSelection(a != nullptr ? *static_cast<const int*>(a) : 0);
    case CMD_SET_CHARACTER_STYLE: {
      if (a == nullptr) return 0;
      const int number = *static_cast<const int*>(a);
      if (number == style_) return 1;
      // With no selection this yields a new empty text at the caret, so the style applies to that
      // element and not to the existing characters.
      ZText* isolated = IsolateSelection();
      if (isolated == nullptr) return 1;
      // The change goes through Modify of the isolated element, which can be a different object
      // from this one.
      isolated->Modify([&] { isolated->style_ = static_cast<std::int16_t>(number); });
      if (ZParagraph* paragraph = isolated->Paragraph()) paragraph->Layout(nullptr);
      return 1;
    }
    default:
      (void)b;
      return 0;
  }
}

// Inserts at the caret if it stands in this text, otherwise at the end. If the text already has
// runs and a device exists, only the affected run is measured and updated; otherwise the whole
// paragraph is laid out. Null, empty and read-only cases return 1 with nothing changed.
int ZText::InsertString(const char* text) {
  if (text == nullptr || ReadOnly()) return 1;
  const int count = static_cast<int>(std::strlen(text));
  if (count == 0) return 1;
  ZCaret* caret = GetCaret();
  const int length = GetTextLength();
  const int offset = caret != nullptr && caret->Element() == this ? std::clamp(caret->Offset(), 0, length) : length;
  Modify([&] { text_.insert(static_cast<size_t>(offset), text, static_cast<size_t>(count)); });
  ZParagraph* paragraph = Paragraph();
  ZOutputDevice* device = GetDevice();
  if (!runs_.empty() && paragraph != nullptr && device != nullptr) {
    const int r = RunAt(offset);
    ZTextRun& run = runs_[static_cast<size_t>(r)];
    // A negative length is left as it is; RunEnd gives the end of the run in either case.
    if (run.length >= 0) run.length += count;
    // Later runs keep their characters but begin further on: starts 0, 10 and 20 become 0, 12 and
    // 22 when two characters go into the first run.
    for (size_t k = static_cast<size_t>(r) + 1; k < runs_.size(); ++k) runs_[k].start += count;
    SelectFont(device);
    ZBox box;
    // Measured after the run length is updated, so the width covers the new characters too.
    box.width = device->StringWidth(text_.c_str() + run.start, RunEnd(r) - run.start);
    if (const ZFontMetrics* metrics = device->GetFontMetrics()) {
      box.height = metrics->lineSpacing;
      box.ascent = metrics->ascent;
    }
    box.x = offset <= 1 ? 0 : device->StringWidth(text_.c_str() + run.start, offset - run.start);
    width_ += device->StringWidth(text, count);
    // The last argument reports a line feed in the inserted text, which can't be seen from the
    // box.
    paragraph->UpdateItem(this, run.line, run.item, box, std::strchr(text, '\n') != nullptr ? 1 : 0);
  } else if (paragraph != nullptr) {
    paragraph->Layout(nullptr);
  }
  if (caret != nullptr) {
    // A single character moves the caret by one step; a longer string places it by offset, so 3
    // characters inserted at 4 leave it at 7.
    if (count == 1)
      caret->Move(MOVE_CHAR_RIGHT);
    else
      caret->Set(this, offset + count);
  }
  return 1;
}

// Deletes the selection if there is one, otherwise one character before or after the caret. At the
// edge of the text the command is handed to the paragraph. Null args mean a forward delete.
int ZText::DeleteChar(void* args) {
  const int backward = args != nullptr ? static_cast<ZDeleteArgs*>(args)->backward : 0;
  if (ReadOnly()) return 1;
  ZParagraph* paragraph = Paragraph();
  ZCaret* caret = GetCaret();
  const int length = GetTextLength();
  if (SelectionState() == SELECTION_WHOLE) {
    // The element goes as a whole only if the paragraph has other children. An only child is
    // emptied instead, through the partial case below, so the paragraph keeps an element.
    if (paragraph != nullptr && paragraph->ChildCount() > 1) {
      caretOffElement(this);
      paragraph->DeleteChild(this);
      return 1;
    }
    SetSelectionState(SELECTION_PARTIAL);
    selectionStart_ = 0;
    selectionEnd_ = length;
  }
  if (SelectionState() == SELECTION_PARTIAL) {
    // The caret goes to the start of the range first, an offset that still exists once the range
    // is erased.
    if (caret != nullptr && caret->Element() == this) caret->Set(this, selectionStart_);
    if (selectionEnd_ > selectionStart_) {
      RemoveRange(selectionStart_, selectionEnd_);
      Layout(nullptr);
    }
    SetSelectionState(SELECTION_NONE);
    // Both ends meet at the start, so no stale range reaches past the shortened text.
    selectionEnd_ = selectionStart_;
    return 1;
  }
  // If the caret is elsewhere, a backward delete starts from the end of this text and a forward
  // one from its beginning.
  const int offset = caret != nullptr && caret->Element() == this ? std::clamp(caret->Offset(), 0, length)
                                                                    : (backward ? length : 0);
  // There is no character on that side. The paragraph gets the command with this element as the
  // origin, and a backward delete moves the caret left beforehand.
  if ((backward && offset == 0) || (!backward && offset >= length)) {
    if (paragraph == nullptr) return 0;
    if (backward && caret != nullptr) caret->Move(MOVE_DELETE_LEFT);
    return paragraph->Perform(CMD_DELETE, args, this);
  }
  // Deleting the only character would leave an empty element among others, so the element itself
  // is removed.
  if (length == 1 && paragraph != nullptr && paragraph->ChildCount() > 1) {
    caretOffElement(this);
    paragraph->DeleteChild(this);
    return 1;
  }
  // A backward delete at offset 5 erases the character at 4, and the caret then stands at 4; a
  // forward delete leaves the caret offset unchanged.
  const int at = backward ? offset - 1 : offset;
  // The run is looked up before the erase, while the run table still matches the text.
  const int r = runs_.empty() ? -1 : RunAt(at);
  const bool lastRun = r >= 0 && r == static_cast<int>(runs_.size()) - 1;
  Modify([&] { text_.erase(static_cast<size_t>(at), 1); });
  if (caret != nullptr && caret->Element() == this) caret->Set(this, at);
  ZOutputDevice* device = GetDevice();
  // Only the last run is updated in place: no later run exists whose start would have to move
  // back. Any other case lays out this element again.
  if (lastRun && paragraph != nullptr && device != nullptr) {
    ZTextRun& run = runs_[static_cast<size_t>(r)];
    if (run.length > 0) --run.length;
    SelectFont(device);
    ZExtent extent;
    device->MeasureString(&extent, text_.c_str() + run.start, RunEnd(r) - run.start);
    paragraph->UpdateItem(this, run.line, run.item, ZBox{0, 0, extent.width, extent.height, extent.ascent}, 0);
    if (caret != nullptr && caret->Element() == this) CaretRect(caret);
  } else {
    Layout(nullptr);
  }
  return 1;
}

// Erases from up to but not including to. Offsets aren't clamped, so callers must pass 0 <= from
// <= to <= length. Layout and the caret are left to the caller as well.
void ZText::RemoveRange(int from, int to) {
  Modify([&] { text_.erase(static_cast<size_t>(from), static_cast<size_t>(to - from)); });
}

// Cuts this text at the offset and returns the new element holding the rest: "abcdef" at 2 leaves
// "ab" here and "cdef" in the sibling after it. The rest is taken before the removal, which would
// otherwise destroy it. Callers handle the two ends themselves, so no empty piece is made.
ZText* ZText::SplitAt(int offset) {
  auto rest = std::make_unique<ZText>(derivedCharStyle(this, style_), text_.c_str() + offset,
                                      GetTextLength() - offset);
  RemoveRange(offset, GetTextLength());
  return static_cast<ZText*>(InsertSibling(std::move(rest), INSERT_AFTER));
}

// Returns the element that starts at the mark: this one at offset 0, the next sibling at the end,
// or the split-off rest in between. Null means nothing follows in the parent. A read-only text
// isn't cut and returns itself.
ZElement* ZText::SplitAtMark(ZMark* mark) {
  const int offset = mark->Offset();
  if (offset <= 0 || ReadOnly()) return this;
  if (offset >= GetTextLength()) {
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->NextChild(this) : nullptr;
  }
  return SplitAt(offset);
}

// Follows the same rules as SplitAtMark, with the offset read from the index of a tree position.
ZElement* ZText::SplitAtPosition(ZTreePosition* position) {
  const int offset = position->GetIndex().value;
  if (offset <= 0 || ReadOnly()) return this;
  if (offset >= GetTextLength()) {
    ZElement* parent = GetParent();
    return parent != nullptr ? parent->NextChild(this) : nullptr;
  }
  return SplitAt(offset);
}

// Makes the selected characters an element of their own and returns it, so a style or conversion
// can act on it alone. A fully selected text is returned unchanged. Without a selection the result
// is a new empty text at the caret.
ZText* ZText::IsolateSelection() {
  if (SelectionState() == SELECTION_WHOLE) return this;
  ZDocument* document = GetDocument();
  ZHoldUpdates hold(document);
  const int length = GetTextLength();
  if (SelectionState() == SELECTION_PARTIAL) {
    const int start = std::clamp(selectionStart_, 0, length);
    // The end is bounded below by the start, so a reversed range becomes empty rather than
    // negative.
    const int end = std::clamp(selectionEnd_, start, length);
    ZText* middle = this;
    // With "abcdefgh" and 2 to 5 selected, "cde" is inserted after this element, "fgh" after that,
    // and this one keeps "ab". If the selection starts at 0, this element is itself the middle.
    if (start > 0) {
      middle = static_cast<ZText*>(InsertSibling(
          std::make_unique<ZText>(derivedCharStyle(this, style_), text_.c_str() + start, end - start), INSERT_AFTER));
      SetSelectionState(SELECTION_NONE);
    }
    if (end < length)
      middle->InsertSibling(
          std::make_unique<ZText>(derivedCharStyle(this, style_), text_.c_str() + end, length - end), INSERT_AFTER);
    // This text is shortened last, because both new pieces are read from it by offsets into the
    // full string.
    if (start > 0)
      RemoveRange(start, length);
    else
      RemoveRange(end, length);
    if (middle == nullptr) return this;
    // The selection now belongs to the isolated element and covers it completely, so a second call
    // returns it at once.
    middle->SetSelectionState(SELECTION_WHOLE);
    middle->selectionStart_ = 0;
    middle->selectionEnd_ = middle->GetTextLength();
    return middle;
  }
  ZCaret* caret = GetCaret();
  const int offset = caret != nullptr && caret->Element() == this ? std::clamp(caret->Offset(), 0, length) : length;
  auto empty = std::make_unique<ZText>(derivedCharStyle(this, style_), nullptr);
  if (offset == 0) return static_cast<ZText*>(InsertSibling(std::move(empty), INSERT_BEFORE));
  // The rest is split off first; the empty text then goes directly after this one and so lands
  // between the halves. "abcd" at 2 becomes "ab", "" and "cd".
  if (offset < length) SplitAt(offset);
  return static_cast<ZText*>(InsertSibling(std::move(empty), INSERT_AFTER));
}

// Writes into change only the attributes the command affects, leaving the others as the caller set
// them. Returns 0 for an unknown command or a missing style or family name.
int charStyleChangeFor(const ZStyleCommand& command, const ZCharStyle& resolved, bool takesUnderline,
                       ZCharStyle* change) {
  // Anything other than STYLE_ON turns on, so an attribute that is unset in the resolved style is
  // switched on, not off.
  auto toggled = [](int value) { return value == STYLE_ON ? STYLE_OFF : STYLE_ON; };
  switch (command.id) {
    case STYLE_CMD_ITALIC:
      change->italic = toggled(resolved.italic);
      break;
    case STYLE_CMD_BOLD:
      change->bold = toggled(resolved.bold);
      break;
    case STYLE_CMD_UNDERLINE:
      // When underline isn't accepted the command still counts as handled, with an unchanged
      // style.
      if (takesUnderline) change->underline = toggled(resolved.underline);
      break;
    case STYLE_CMD_CHARACTER_STYLE:
      if (command.style == nullptr) return 0;
      change->Assign(*static_cast<const ZCharStyle*>(command.style));
      break;
    case STYLE_CMD_FAMILY:
      if (command.name == nullptr) return 0;
      change->SetFamily(command.name);
      break;
    case STYLE_CMD_SIZE:
      change->size = static_cast<std::int16_t>(command.size);
      change->sizeKind = SIZE_POINTS;
      break;
    default:
      return 0;
  }
  return 1;
}

// Works out the change from the style in force before the text is split, then applies it to the
// isolated element only. A command that changes nothing it knows returns 0 before the tree is
// touched.
int ZText::ApplyCharStyleCommand(const ZStyleCommand& command) {
  const ZCharStyle* resolved = ResolvedStyle();
  ZDocument* document = GetDocument();
  if (resolved == nullptr || document == nullptr) return 0;
  ZCharStyle change(NO_STYLE);
  if (charStyleChangeFor(command, *resolved, true, &change) == 0) return 0;
  const bool selected = SelectionState() != SELECTION_NONE;
  ZCaret* caret = GetCaret();
  if (selected && caret != nullptr) caret->Relocate();
  ZText* isolated = IsolateSelection();
  if (isolated == nullptr) return 1;
  // The caret enters the new empty text, so the characters typed next are inserted there and take
  // the new style.
  if (!selected && caret != nullptr) caret->Set(isolated, 0);
  ZParagraph* paragraph = isolated->Paragraph();
  const int paragraphStyle = paragraph != nullptr ? paragraph->StyleNumber() : NO_STYLE;
  bool changed = false;
  isolated->Modify([&] {
    changed = document->GetStyleTable()->ChangeCharStyle(isolated->style_, paragraphStyle, change, NO_STYLE);
  });
  if (changed && paragraph != nullptr) paragraph->Layout(nullptr);
  return 1;
}

namespace {
// The element a conversion makes of the selected characters; null for an id it does not know.
std::unique_ptr<ZElement> convertedElement(int id, const std::string& chars) {
  switch (id) {
    case CONVERT_TO_HYPERLINK: {
      auto link = std::make_unique<ZHyperlink>();
      link->SetText(chars.c_str());
      link->Set(LINK_NONE, "", "");
      return link;
    }
    case CONVERT_TO_MATH_INPUT:
      return std::make_unique<ZMathInput>(1, chars.c_str());
    case CONVERT_TO_INPUT:
      return std::make_unique<ZInputRegion>(1, chars.c_str(), static_cast<int>(chars.size()));
    default:
      return nullptr;
  }
}
}  // namespace

// Replaces the selected characters with another kind of element. The replacement is built before
// the selection is isolated, so an unknown id or an empty selection returns 0 with the tree
// untouched.
int ZText::ConvertSelection(int id) {
  if (SelectionState() == SELECTION_NONE || Paragraph() == nullptr) return 0;
  std::string selected = text_;
  if (SelectionState() == SELECTION_PARTIAL) {
    const int start = std::clamp(selectionStart_, 0, GetTextLength());
    const int end = std::clamp(selectionEnd_, start, GetTextLength());
    selected = text_.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
  }
  if (selected.empty()) return 0;  // only the caret: nothing is selected
  std::unique_ptr<ZElement> made = convertedElement(id, selected);
  if (made == nullptr) return 0;
  ZText* isolated = IsolateSelection();
  ZElement* paragraph = isolated != nullptr ? isolated->GetParent() : nullptr;
  if (paragraph == nullptr) return 0;
  // The plain pointer is kept because ownership passes to the paragraph in the replacement below.
  ZElement* placed = made.get();
  ZCaret* caret = GetCaret();
  // The isolated element may be this one: it is kept until the end, and nothing of this element
  // is read once it is out of the tree.
  std::unique_ptr<ZElement> replaced = paragraph->ReplaceChild(isolated, std::move(made));
  if (replaced == nullptr) return 0;
  if (caret != nullptr) caret->Set(placed, 0);
  if (id == CONVERT_TO_HYPERLINK) {
    ZDocumentWindow* window = placed->GetDocumentWindow();
    if (window != nullptr && window->EditHyperlink(placed) == 0) {
      // Cancelled: the selected characters go back in the link's place and the link goes.
      std::unique_ptr<ZElement> link = paragraph->ReplaceChild(placed, std::move(replaced));
      // The isolated text is still alive because replaced owned it during the edit; it is back in
      // the tree when the caret is set on it.
      if (caret != nullptr) caret->Set(isolated, 0);
    }
  }
  paragraph->Layout(nullptr);
  return 1;
}

namespace {
// Two anonymous styles of the run-time range with equal attributes; built-in styles merge only
// with their own number.
bool equalUnnamedStyles(ZDocument* document, int a, int b) {
  if (document == nullptr || a < FIRST_RUNTIME_STYLE || b < FIRST_RUNTIME_STYLE) return false;
  const ZCharStyle* first = document->GetCharStyle(a);
  const ZCharStyle* second = document->GetCharStyle(b);
  return first != nullptr && second != nullptr && first->name == nullptr && second->name == nullptr &&
         first->Equals(*second);
}

// The selected range of a text element, or none.
bool selectedRange(const ZText* text, int* start, int* end) {
  // On false the outputs aren't written, so callers initialise them.
  if (text->SelectionState() == SELECTION_WHOLE) {
    *start = 0;
    *end = text->GetTextLength();
    return true;
  }
  if (text->SelectionState() == SELECTION_PARTIAL) {
    *start = text->SelectionStart();
    *end = text->SelectionEnd();
    return true;
  }
  return false;
}
}  // namespace

// Joins the next and then the previous text into this one if type and style fit, and returns the
// number of merges, 0 to 2. This element survives, while a merged neighbour is deleted, so
// pointers to it must not be kept.
int ZText::MergeNeighbours() {
  ZParagraph* paragraph = Paragraph();
  if (paragraph == nullptr) return 0;
  ZDocument* document = GetDocument();
  ZCaret* caret = GetCaret();
  int merges = 0;
  // Runs after the texts are joined, since whole or partial is decided against the new length. A
  // former whole selection can thus become partial.
  auto combine = [&](bool had, int start, int end) {
    const int length = GetTextLength();
    if (!had) return;
    selectionStart_ = start;
    selectionEnd_ = end;
    SetSelectionState(start == 0 && end == length ? SELECTION_WHOLE : SELECTION_PARTIAL);
  };
  auto* next = dynamic_cast<ZText*>(paragraph->NextChild(this));
  if (next != nullptr && next->GetType() == GetType() &&
      (next->style_ == style_ || equalUnnamedStyles(document, style_, next->style_))) {
    const int joint = GetTextLength();
    int myStart = 0, myEnd = 0, theirStart = 0, theirEnd = 0;
    const bool mine = selectedRange(this, &myStart, &myEnd);
    const bool theirs = selectedRange(next, &theirStart, &theirEnd);
    Modify([&] { text_ += next->text_; });
    // Offsets of the next text move up by the old length here: with "abc" and "de", caret 1 in
    // "de" becomes 4. This comes before caretOffElement, which would otherwise put the caret on
    // the paragraph.
    if (caret != nullptr && caret->Element() == next) caret->Set(this, joint + caret->Offset());
    if (theirs)
      combine(true, mine ? myStart : joint + theirStart, joint + theirEnd);
    else
      combine(mine, myStart, myEnd);
    caretOffElement(next);
    paragraph->DeleteChild(next);
    ++merges;
  }
  auto* previous = dynamic_cast<ZText*>(paragraph->PreviousChild(this));
  if (previous != nullptr && previous->GetType() == GetType() && previous->style_ == style_) {
    const int shift = previous->GetTextLength();
    int myStart = 0, myEnd = 0, theirStart = 0, theirEnd = 0;
    const bool mine = selectedRange(this, &myStart, &myEnd);
    const bool theirs = selectedRange(previous, &theirStart, &theirEnd);
    Modify([&] { text_.insert(0, previous->text_); });
    // This test must precede the one for the previous element. In the opposite order a caret
    // coming from there would already be on this text and be shifted a second time.
    if (caret != nullptr && caret->Element() == this) caret->Set(this, caret->Offset() + shift);
    if (caret != nullptr && caret->Element() == previous) caret->Set(this, caret->Offset());
    if (theirs)
      combine(true, theirStart, mine ? shift + myEnd : theirEnd);
    else
      combine(mine, shift + myStart, shift + myEnd);
    caretOffElement(previous);
    paragraph->DeleteChild(previous);
    ++merges;
  }
  return merges;
}

// Inserts at a clamped offset without asking ReadOnly and without moving the caret, then lays out
// the whole paragraph.
void ZText::InsertText(int offset, const char* text) {
  if (text == nullptr) return;
  offset = std::clamp(offset, 0, GetTextLength());
  Modify([&] { text_.insert(static_cast<size_t>(offset), text); });
  if (ZParagraph* paragraph = Paragraph()) paragraph->Layout(nullptr);
}

void ZText::DeleteRange(ZOffsetPosition* range) {
  const int start = std::clamp(range->GetStart().value, 0, GetTextLength());
  const int end = std::clamp(range->GetEnd().value, start, GetTextLength());
  // The empty range is tested first, so it doesn't ring the bell of a read-only text.
  if (end <= start || ReadOnly()) return;
  RemoveRange(start, end);
  if (ZParagraph* paragraph = Paragraph()) paragraph->Layout(nullptr);
}

void ZText::DeleteAt(ZTreePosition* position) {
  const int offset = position->GetIndex().value;
  // The offset must name an existing character; the end position is ignored, before ReadOnly can
  // ring.
  if (offset < 0 || offset >= GetTextLength() || ReadOnly()) return;
  RemoveRange(offset, offset + 1);
  if (ZParagraph* paragraph = Paragraph()) paragraph->Layout(nullptr);
}
