// Marks: a place in a document (ZMark), the screen side of a place (ZViewMark), the caret as the
// model reaches it, the caret-movement codes and the MARK record that saves where the caret was.
#pragma once

#include "worksheet/model/services.h"

class ZInStream;
class ZOutStream;
class ZParaLine;

// Caret-movement codes, handed to ZViewMark::Move, to the document and to the elements' MoveMark.
constexpr int MOVE_CHAR_LEFT = 0;
constexpr int MOVE_WORD_LEFT = 1;
constexpr int MOVE_CHAR_RIGHT = 2;
constexpr int MOVE_WORD_RIGHT = 3;
constexpr int MOVE_LINE_UP = 4;
constexpr int MOVE_LINE_DOWN = 5;
constexpr int MOVE_PAGE_UP = 6;
constexpr int MOVE_PAGE_DOWN = 7;
constexpr int MOVE_LINE_START = 8;
constexpr int MOVE_LINE_END = 9;
constexpr int MOVE_DOCUMENT_START = 10;
constexpr int MOVE_DOCUMENT_END = 11;
constexpr int MOVE_TO_PARENT = 12;
constexpr int MOVE_NOTHING = 13;
constexpr int MOVE_NEXT_INPUT = 14;
constexpr int MOVE_PREVIOUS_INPUT = 15;
constexpr int MOVE_ENTER_FROM_RIGHT = 18;  // a container hands the mark to the child on the left
constexpr int MOVE_ENTER_FROM_LEFT = 19;   // ... to the child on the right
constexpr int MOVE_DELETE_LEFT = 20;       // one character left, while deleting backwards
// A point as far right (or down) as possible: it lands at the end of the line it hits.
constexpr int FAR_COORDINATE = 1 << 30;

// Offsets a mark takes on a leaf and on a 2-D math region.
constexpr int MARK_BEFORE_LEAF = 0;
constexpr int MARK_AFTER_LEAF = 2;
constexpr int MARK_MATH_END = -1;

// A place: an element and an offset in the element's own terms (characters in text, before or
// after a leaf, a child index on a composite). Neither the document nor the element is owned;
// the element it leaves is told with MarkLeaving.
class ZMark {
 public:
  explicit ZMark(ZDocument* document = nullptr) : document_(document) {}
  ZMark(ZElement* element, int offset);  // the document is the element's
  ZMark(const ZMark&) = default;
  ZMark& operator=(const ZMark&) = default;
  virtual ~ZMark();  // Clear(1) first

  // notify: the element the mark stood on hears MarkLeaving. Leaves an empty mark.
  virtual void Clear(int notify);
  // The old element hears MarkLeaving with the old offset; then the place is stored. A mark
  // made without a document takes the element's.
  virtual void Set(ZElement* element, int offset);
  virtual ZElement* GetElement() { return element_; }
  virtual void ReservedMarkHook() {}
  // Puts the mark at the end of the element: into its last descendant unless it is a collapsed
  // section; text at its length, math at its end, any other element before its next sibling.
  // The flag is passed on and plays no part.
  virtual void SetToEnd(ZElement* element, int flag);
  virtual void MoveToEnd(int flag) { SetToEnd(element_, flag); }
  // A tree position of the mark's place into the handle; 0 with an empty handle for an empty mark.
  virtual int MakePosition(ZPositionHandle* handle, int keepPath);
  // Back to a place a position holds; an empty or stale position leaves the mark.
  virtual void SetFromPosition(const ZPositionHandle& handle);

  // The MARK record: {MARK "path" offset } with the child index at every level below the root.
  void Write(ZOutStream& stream) const;
  // Reads a MARK record into the mark: 1 when it was one and its path fits the document; else
  // the mark is unchanged and 0 (a path that does not fit leaves the failure flag set).
  int Read(ZInStream& stream);

  ZDocument* Document() const { return document_; }
  ZElement* Element() const { return element_; }  // without carrying out a pending move
  int Offset() const { return offset_; }
  void SetOffset(int offset) { offset_ = offset; }

 protected:
  ZDocument* document_ = nullptr;
  ZElement* element_ = nullptr;
  int offset_ = 0;
};

// A mark on the screen: its rectangle, the paragraph line it lies in, a pending move to a point
// (after a re-layout) and the column that vertical moves aim at. Elements fill the rectangle
// and the line fields in GetMarkRect.
class ZViewMark : public ZMark {
 public:
  explicit ZViewMark(ZDocument* document = nullptr) : ZMark(document) {}
  ZViewMark(const ZViewMark&) = default;
  ZViewMark& operator=(const ZViewMark&) = default;

  void Clear(int notify) override;
  void Set(ZElement* element, int offset) override;
  ZElement* GetElement() override;  // carries out a pending move first
  // Places the mark at the document point through the root's PlaceMarkAtPoint.
  virtual void MoveToPoint(int x, int y, int rememberColumn);

  void Update();  // a stale rectangle is computed again, after a pending move
  const ZRect& GetRect();
  ZElement* GetSettledElement() const { return movePending ? nullptr : element_; }
  // Forgets the place but keeps a point on it: after a re-layout the mark finds it again there.
  void Relocate();
  ZParaLine* GetLine();  // the element's GetLineAt; null when the mark lies in no line
  // The rectangle of the line the mark lies in, in document coordinates; 0 when it has none.
  int GetLineRect(ZRect* out);
  // Same element and same rectangle, both brought up to date first.
  int Equals(ZViewMark& other);
  // A caret-movement code: the document first, then the element and its containers.
  int Move(int code);

  int hasLineData = 0;  // the line fields below were filled by the element
  int rectValid = 0;
  int movePending = 0;
  ZPoint pendingPoint;
  ZRect rect;           // document coordinates; width 0 for a caret between characters
  int lineIndex = -1;   // the paragraph line that holds the mark
  int placeInLine = -1;
  ZParaLine* line = nullptr;
  ZRect lineRect;       // that line's rectangle in document coordinates
  int column = 0;       // the x that vertical moves aim at
};

// The caret of a document window as the model reaches it.
class ZCaret : public ZViewMark {
 public:
  using ZViewMark::ZViewMark;
  // Its positions are flagged as made by the caret.
  int MakePosition(ZPositionHandle* handle, int keepPath) override;
  // Offers an event to the elements the caret stands in, innermost first; their answer.
  virtual int ForEachElement(int) { return 0; }
  // 1 or 3 hides the caret one level more, 0 or 4 shows it one level; the levels nest.
  virtual void SetVisibility(int) {}
  // Clears the busy flag (set while an element tracks the mouse) and updates the caret's window.
  virtual void Refresh() { busy = 0; }
  int busy = 0;
};
