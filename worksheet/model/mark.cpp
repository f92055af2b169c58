// Marks: setting and clearing with the elements told, the end of an element, positions, the
// view mark's lazy rectangle and pending moves, caret movement and the MARK record.
#include "worksheet/model/mark.h"

#include <cstring>
#include <string>

#include "worksheet/app/error_frames.h"
#include "worksheet/app/zstring.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/document.h"
#include "worksheet/model/element.h"
#include "worksheet/model/element_path.h"
#include "worksheet/model/position.h"

// ---- ZMark ----

ZMark::ZMark(ZElement* element, int offset)
    : document_(element != nullptr ? element->GetDocument() : nullptr), element_(element), offset_(offset) {}

// The element is told from here, so it must outlive a mark that still stands on it.
ZMark::~ZMark() { ZMark::Clear(1); }

// The document stays, so the emptied mark can be set or located again. With notify 0 the element
// is not touched at all, which is the form to use when it may already be gone.
void ZMark::Clear(int notify) {
  if (notify && element_ != nullptr) element_->MarkLeaving(this, offset_);
  element_ = nullptr;
  offset_ = 0;
}

void ZMark::Set(ZElement* element, int offset) {
  // The old element is told before the fields change, because it is handed the mark together with
  // the offset being left. This happens even when the new element is the same one.
  if (element_ != nullptr) element_->MarkLeaving(this, offset_);
  element_ = element;
  offset_ = offset;
  if (document_ == nullptr && element != nullptr) document_ = element->GetDocument();
}

void ZMark::SetToEnd(ZElement* element, int) {
  if (element == nullptr) return;
  // Down the last children; a loop, so that a deep tree costs no stack.
  for (;;) {
    // A collapsed section ends the descent, so the mark does not land on a child hidden inside it.
    const auto* section = dynamic_cast<const ZSectionFacts*>(element);
    if (element->ChildCount() <= 0 || (section != nullptr && section->IsCollapsed())) break;
    ZElement* last = element->LastChild();
    if (last == nullptr) break;
    element = last;
  }
  int offset = 0;
  switch (element->GetType()) {
    case ELEMENT_TEXT:
    case ELEMENT_INPUT_REGION:
    case ELEMENT_HYPERLINK:
      offset = element->GetTextLength();
      break;
    case ELEMENT_MATH_OUTPUT:
    case ELEMENT_MATH_INPUT:
      offset = MARK_MATH_END;
      break;
    default:
      // Without a next sibling the mark stays on the element itself, at offset 0.
      if (ZElement* parent = element->GetParent())
        if (ZElement* next = parent->NextChild(element)) element = next;
      break;
  }
  // Set is virtual: on a view mark this also makes the rectangle stale and drops a pending move.
  Set(element, offset);
}

int ZMark::MakePosition(ZPositionHandle* handle, int keepPath) {
  if (element_ == nullptr) {
    handle->Clear();
    return 0;
  }
  element_->NewTreePosition(handle, keepPath);
  // NewTreePosition is given no offset, so the offset is added here as the placement, from which
  // SetFromPosition takes it back.
  if (auto* place = dynamic_cast<ZTreePosition*>(handle->Get())) place->SetPlacement(offset_);
  return 1;
}

void ZMark::SetFromPosition(const ZPositionHandle& handle) {
  const auto* place = dynamic_cast<const ZTreePosition*>(handle.Get());
  // Validity is tested before the element is asked for; a stale position gives null and the mark
  // keeps its place.
  ZElement* element = place != nullptr && place->IsValid() ? place->GetElement() : nullptr;
  if (element != nullptr) Set(element, place->GetPlacement());
}

// ---- The MARK record ----

namespace {
constexpr const char* MARK_TAG = "{MARK ";
constexpr const char* MARK_WORD = "{MARK";

// The next index of a path, decimal digits up to a blank or the end; anything else is bad data.
int nextPathIndex(const char*& cursor) {
  // From "12 0 3" the first call returns 12 and leaves the cursor on the 0. Nine digits at most
  // get through, so the result is no larger than 999999999 and fits an int. Two blanks in a row
  // fail, since the second call finds no digit.
  long value = 0;
  int digits = 0;
  while (*cursor >= '0' && *cursor <= '9') {
    value = value * 10 + (*cursor++ - '0');
    if (++digits > 9) record_stream_raise(STREAM_READ_FAILED);
  }
  if (digits == 0 || (*cursor != ' ' && *cursor != '\0')) record_stream_raise(STREAM_READ_FAILED);
  if (*cursor == ' ') ++cursor;
  return static_cast<int>(value);
}
}  // namespace

void ZMark::Write(ZOutStream& stream) const {
  std::string path;
  if (element_ != nullptr) {
    const ZElementPath place(element_);
    const auto& indexes = place.Indexes();
    // The indexes are written in reverse, so that the path runs from the root down, the way Read
    // follows it. Indexes 4, 0, 2 become "2 0 4": child 2 of the root, its child 0, then that
    // one's child 4. An empty mark writes an empty path.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
      if (!path.empty()) path += ' ';
      path += std::to_string(*it);
    }
  }
  stream.WriteChars(MARK_TAG);
  stream.WriteQuoted(path.c_str());
  stream.WriteInt(offset_);
  stream.WriteChars("}");
}

int ZMark::Read(ZInStream& stream) {
  ZString word;
  stream.ReadWord(word);
  if (word.Chars() == nullptr || std::strcmp(word.Chars(), MARK_WORD) != 0) {
    // A foreign word that ends in '}' has already closed its record, and skipping would swallow
    // the next one. The length is tested first, so that an empty word is not indexed at -1.
    if (word.Length() == 0 || word.Chars()[word.Length() - 1] != '}') stream.SkipRecord();
    return 0;
  }
  ZElement* element = nullptr;
  int offset = 0;
  // A path that no longer fits the document raises the read error; the mark stays where it was.
  const bool read = runInErrorFrame([&] {
    ZString path;
    stream.ReadQuoted(path);
    stream.ReadInt(offset);
    ZElement* root = document_ != nullptr ? document_->GetRoot() : nullptr;
    if (root == nullptr) record_stream_raise(STREAM_READ_FAILED);
    const char* cursor = path.Chars() != nullptr ? path.Chars() : "";
    element = root;
    // An empty path stands for the root's first child, which is where the record of an empty mark
    // leads.
    if (*cursor == '\0') {
      element = root->ChildAt(0);
    } else {
      while (*cursor != '\0' && element != nullptr) element = element->ChildAt(nextPathIndex(cursor));
    }
    if (element == nullptr) record_stream_raise(STREAM_READ_FAILED);
  });
  // The rest of the record is skipped after a failure too, so the caller can go on with whatever
  // follows it.
  stream.SkipRecord();
  if (!read) return 0;
  // A text offset from a file is kept inside the text, which it indexes.
  if (element->IsTextLike()) {
    // With a length of 5, an offset of 9 becomes 5 and -1 becomes 0. Other elements keep theirs
    // unchanged, since -1 is a real offset there (MARK_MATH_END).
    const int length = element->GetTextLength();
    if (offset < 0) offset = 0;
    if (offset > length) offset = length;
  }
  Set(element, offset);
  return 1;
}

// ---- ZViewMark ----

void ZViewMark::Clear(int notify) {
  // The pending move, the column and the rectangle's corner are left alone; Relocate relies on the
  // pending move outliving this call.
  rectValid = 0;
  line = nullptr;
  lineIndex = -1;
  placeInLine = -1;
  rect.width = 0;
  rect.height = 0;
  hasLineData = 0;
  ZMark::Clear(notify);
}

void ZViewMark::Set(ZElement* element, int offset) {
  ZMark::Set(element, offset);
  // The rectangle is not computed here but at the next Update. An explicit place also overrides a
  // pending move, which would otherwise carry the mark off again at the next GetElement.
  rectValid = 0;
  movePending = 0;
}

ZElement* ZViewMark::GetElement() {
  // The column is not remembered, so a re-layout does not change the x that vertical moves aim at.
  if (movePending) MoveToPoint(pendingPoint.x, pendingPoint.y, 0);
  return element_;
}

void ZViewMark::MoveToPoint(int x, int y, int rememberColumn) {
  Clear(1);
  rect.x = 0;
  rect.y = 0;
  if (document_ != nullptr) document_->LocateMark(this, x, y);
  // This comes after LocateMark, because a Set made while locating marks the rectangle stale
  // again.
  rectValid = 1;
  movePending = 0;
  if (rememberColumn) column = rect.x;
}

void ZViewMark::Update() {
  // Relocate clears rectValid through Clear, so this early return does not pass over the move it
  // left pending.
  if (rectValid) return;
  if (movePending) MoveToPoint(pendingPoint.x, pendingPoint.y, 0);
  if (element_ != nullptr) element_->GetMarkRect(this);
  rectValid = 1;
}

const ZRect& ZViewMark::GetRect() {
  Update();
  return rect;
}

void ZViewMark::Relocate() {
  // The point is taken before Clear sets the height to 0. It lies at half height, inside the line
  // rather than on its edge: y 100 and height 20 give 110.
  pendingPoint = ZPoint{rect.x, rect.y + rect.height / 2};
  movePending = 1;
  Clear(1);
}

ZParaLine* ZViewMark::GetLine() {
  ZElement* element = GetElement();
  return element != nullptr ? element->GetLineAt(this) : nullptr;
}

int ZViewMark::GetLineRect(ZRect* out) {
  Update();
  if (!hasLineData) return 0;
  *out = lineRect;
  return 1;
}

int ZViewMark::Equals(ZViewMark& other) {
  const ZRect& mine = GetRect();
  const ZRect& theirs = other.GetRect();
  // The offsets are not compared: two offsets drawn at the same rectangle count as equal. GetRect
  // has carried out pending moves on both sides, so element_ can be read directly.
  return element_ == other.element_ && mine.x == theirs.x && mine.y == theirs.y &&
                 mine.width == theirs.width && mine.height == theirs.height
             ? 1
             : 0;
}

int ZViewMark::Move(int code) {
  // An answer of 0 from the document means that it did not handle the code, and the element gets
  // its turn.
  if (document_ == nullptr || document_->MoveMarkByPage(this, code) == 0) {
    ZElement* element = GetElement();
    if (element == nullptr) return 0;
    switch (code) {
      case MOVE_TO_PARENT: {
        ZElement* parent = element->GetParent();
        // The mark is not put on the root: when the parent is the root, it goes to the start of
        // the document instead.
        if (parent != nullptr && parent->GetParent() != nullptr)
          Set(parent, 0);
        else if (document_ != nullptr)
          document_->MoveMarkByPage(this, MOVE_DOCUMENT_START);
        break;
      }
      case MOVE_NOTHING:
        break;
      case MOVE_NEXT_INPUT:
      case MOVE_PREVIOUS_INPUT:
        if (element->MoveMark(this, code, nullptr, -1) == 0) {
          if (ZElement* input = element->AdjacentActiveInput(code == MOVE_PREVIOUS_INPUT ? 1 : 0))
            Set(input, 0);
          else
            ringBell();
        }
        break;
      default:
        element->MoveMark(this, code, nullptr, -1);
        break;
    }
  }
  switch (code) {
    case MOVE_CHAR_LEFT:
    case MOVE_WORD_LEFT:
    case MOVE_CHAR_RIGHT:
    case MOVE_WORD_RIGHT:
    case MOVE_LINE_START:
    case MOVE_LINE_END:
    case MOVE_DELETE_LEFT:
      // A sideways move sets a new aim for later vertical moves, also when the document carried it
      // out. Since the other codes keep the old x, going down through a short line and on to a
      // long one returns to the original column.
      column = GetRect().x;
      break;
    default:
      break;  // vertical moves keep the column
  }
  return 1;
}

// ---- ZCaret ----

int ZCaret::MakePosition(ZPositionHandle* handle, int keepPath) {
  const int made = ZViewMark::MakePosition(handle, keepPath);
  if (auto* place = dynamic_cast<ZTreePosition*>(handle->Get())) place->SetMadeByCaret(1);
  return made;
}
