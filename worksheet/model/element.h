// ZElement: the abstract root of every worksheet element, with its virtual interface, the tree
// walk ForEach, selection states, layout flags and the walks over ancestors and descendants.
#pragma once

#include <memory>

#include "worksheet/model/element_types.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/services.h"

class ZString;
class ZElement;
class ZInStream;
class ZOutputDevice;
class ZPositionHandle;
class ZTreePosition;
class ZOffsetPosition;
class ZPosition;
class ZParaLine;
struct WordScanner;

// The record every broadcast operation takes; visitors derive from it and add their own data.
struct ZVisitRecord {
  int mode = 0;    // only the low byte is read
  int status = 0;  // phase in the low byte, VISIT_SKIP_CHILDREN and VISIT_STOP set by the visitor
};
struct ZVisitPerform : ZVisitRecord {
  int code = 0;
  void* a = nullptr;
  void* b = nullptr;
};
struct ZVisitFind : ZVisitRecord {
  int backward = 0;
  const char* pattern = nullptr;
  int passed = 0;
  ZElement* startElement = nullptr;
  int startOffset = 0;
  ZElement* foundElement = nullptr;
  int foundOffset = 0;
};
struct ZVisitCountByType : ZVisitRecord {
  int* counters = nullptr;  // ELEMENT_TYPE_COUNT of them
};
struct ZVisitCounter : ZVisitRecord {
  int count = 0;
};
// Text elements hand their characters to the help word scanner with scanText.
struct ZVisitCollectText : ZVisitRecord {
  WordScanner* scanner = nullptr;
};
void scanText(ZVisitRecord* record, const char* characters);

using ZVisitMember = void (ZElement::*)(ZVisitRecord*);
using ZVisitFunction = void (*)(ZElement*, ZVisitRecord*);
// What ForEach applies: a virtual operation of the interface, or a plain function.
struct ZVisitor {
  ZVisitor(ZVisitMember m) : member(m) {}
  ZVisitor(ZVisitFunction f) : function(f) {}
  ZVisitMember member = nullptr;
  ZVisitFunction function = nullptr;
  void operator()(ZElement* element, ZVisitRecord* record) const;
};

// What a section tells the tree: the document it holds as the root, and whether it is collapsed
// (its heading, child 0, then hides the rest).
class ZSectionFacts {
 public:
  virtual ~ZSectionFacts() = default;
  virtual ZDocument* HeldDocument() const = 0;
  virtual int IsCollapsed() const = 0;
};

class ZElement {
 public:
  ZElement() = default;
  virtual ~ZElement();
  ZElement(const ZElement&) = delete;
  ZElement& operator=(const ZElement&) = delete;

  // ---- Kind ----
  virtual std::unique_ptr<ZElement> Clone() const = 0;
  virtual int GetType() const { return ELEMENT_ABSTRACT; }
  virtual int IsLeaf() const { return 0; }
  virtual int AcceptsCaret() const { return 1; }
  virtual int IsActiveInput() const { return 0; }
  virtual int IsOutput() const { return 0; }
  virtual void SetOutput(int) {}
  virtual int IsEmpty() const { return ChildCount() == 0; }
  virtual int IsMath() const { return 0; }
  virtual int AcceptsDrop(const void*) const { return 1; }
  virtual int IsTextLike() const { return 0; }
  virtual int IsPlot() const { return 0; }
  virtual void* PlotCommand() { return nullptr; }

  // ---- The tree walk and the broadcast operations ----
  void ForEach(ZVisitor operation, ZVisitRecord* record);
  virtual void Write(ZVisitRecord*) {}
  // "{", the tag of the element's type and a blank; and the closing "}". The record is a write
  // walk's (ZVisitWrite).
  virtual void WriteRecordStart(ZVisitRecord* record);
  virtual void WriteRecordEnd(ZVisitRecord* record);
  virtual void WriteText(ZVisitRecord*) {}
  virtual void WriteLatex(ZVisitRecord*) {}
  virtual void WriteHtml(ZVisitRecord*) {}
  virtual void WriteHtmlContentsEntry(ZVisitRecord*) {}
  virtual void AssignHtmlAnchor(ZVisitRecord*) {}
  virtual void VisitClearMathCache(ZVisitRecord*) {}
  virtual void VisitNormalize(ZVisitRecord*) {}
  virtual void VisitPerform(ZVisitRecord* record);
  virtual void VisitPaginate(ZVisitRecord*) {}
  virtual void VisitMarkStylesInUse(ZVisitRecord*) {}
  virtual void VisitCollectText(ZVisitRecord*) {}
  virtual void VisitBookmarks(ZVisitRecord*) {}
  virtual void NotifyModified(ZVisitRecord*);
  virtual void VisitExecute(ZVisitRecord*) {}
  virtual void VisitRemoveOutput(ZVisitRecord*) {}
  virtual void VisitCollectGroups(ZVisitRecord*) {}
  virtual void VisitFind(ZVisitRecord* record);
  virtual void VisitCountByType(ZVisitRecord* record);
  virtual void VisitCollectCharacters(ZVisitRecord*) {}
  virtual void VisitReplaceStyle(ZVisitRecord*) {}
  virtual void VisitTranslateStyles(ZVisitRecord*) {}
  virtual void VisitRedrawPlots(ZVisitRecord*) {}
  virtual void VisitCollectSelectedMath(ZVisitRecord*) {}
  virtual void VisitPlaceWindow(ZVisitRecord*) {}
  virtual void VisitForwardToWindow(ZVisitRecord*) {}
  virtual void VisitShowWindow(ZVisitRecord*) {}
  virtual void VisitHideWindow(ZVisitRecord*) {}
  virtual void VisitUpdateSource(ZVisitRecord*) {}
  virtual void VisitMathQuery(ZVisitRecord*) {}
  virtual void VisitShown(ZVisitRecord*) {}

  // ---- Navigation (an element that cannot have children answers -1 or null) ----
  virtual ZElement* GetParent() const { return nullptr; }
  virtual void SetParent(ZElement*) {}
  virtual int ChildCount() const { return -1; }
  virtual ZElement* FirstChild() const { return nullptr; }
  virtual ZElement* LastChild() const { return nullptr; }
  virtual ZElement* ChildAfterIndex(int) const { return nullptr; }
  virtual ZElement* ChildBeforeIndex(int) const { return nullptr; }
  virtual ZElement* NextChild(const ZElement*) const { return nullptr; }
  virtual ZElement* PreviousChild(const ZElement*) const { return nullptr; }
  virtual ZElement* ChildAt(int) const { return nullptr; }
  virtual int IndexOf(const ZElement*) const { return -1; }
  // The element itself, or the single descendant a container detached (the caller owns it), or
  // null when the chain of single children ends in an empty composite.
  virtual ZElement* ExtractSingleChild() { return this; }
  // Takes the child out of the tree; the caller owns it then.
  virtual std::unique_ptr<ZElement> DetachChildAt(int) { return nullptr; }

  // ---- Structure ----
  // Inserts after the reference with INSERT_AFTER, before it otherwise; no reference appends.
  // Answers the child, or null when the element takes no children (the child is then freed).
  virtual ZElement* InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode);
  virtual void DeleteChild(ZElement*) {}
  // Puts the replacement in the old child's place and hands the old child back.
  virtual std::unique_ptr<ZElement> ReplaceChild(ZElement* old, std::unique_ptr<ZElement> replacement);
  virtual void MoveChildren(int first, int count, ZElement* destination, ZElement* reference, int mode);
  virtual ZElement* SplitBefore(ZElement* child) { return SplitAt(IndexOf(child)); }
  virtual ZElement* SplitAt(int) { return this; }
  virtual ZElement* SplitAtMark(ZMark*) { return this; }
  virtual ZElement* JoinWithSibling(int) { return this; }
  // The parent's DeleteChild; without a parent the element deletes itself, so a parentless
  // element held by a unique_ptr must be released first.
  virtual void Delete();
  virtual int CanContain(const ZElement* child, int* wrap) const;
  // Reads child records until the parent's record ends; a child the parent does not accept is
  // dropped. 0 after a failure, with the rest of the record skipped.
  static int ReadChildren(ZInStream& in, ZElement* parent);
  virtual void CopyChildrenTo(ZElement* destination) const;

  // ---- Positions and drawing ----
  // A position of the element's family at its start; the default is the composite family.
  virtual void NewTreePosition(ZPositionHandle* handle, int keepPath);
  // The whole element, or with selectedOnly its selected part (an empty handle when unselected).
  virtual void NewOffsetPosition(ZPositionHandle* handle, int selectedOnly, int keepPath);
  virtual int PositionAtPoint(int, int, ZPositionHandle*) { return 0; }
  // Draws at (x, y) what meets the clip rectangle; y is the baseline for a leaf in a line.
  virtual void Draw(int, int, const ZRect&) {}
  virtual void Paint(ZOutputDevice*, const ZPoint&) {}
  virtual void DeleteRange(ZOffsetPosition*) {}
  virtual void DeleteAt(ZTreePosition*) {}
  virtual ZElement* SplitAtPosition(ZTreePosition* position);
  // What text-like elements tell positions and undo of their characters.
  virtual int GetTextLength() const { return 0; }
  virtual const char* GetTextChars() const { return nullptr; }
  virtual int GetCharStyle() const { return -1; }
  virtual void InsertText(int, const char*) {}
  // A math region's end test for a placement of its positions.
  virtual int IsMathEndPlacement(int placement) const { return placement != 0 ? 1 : 0; }

  // ---- Caret, marks and geometry ----
  virtual void PlaceCaret(ZMark* caret, int atStart);
  virtual int IsMarkInSelection(const ZMark* mark) const;
  virtual int IsMarkOutsideSelection(const ZMark* mark) const { return !IsMarkInSelection(mark); }
  virtual void GetExtent(ZExtent* out) const { *out = ZExtent{}; }
  virtual void DrawCaret(ZViewMark*) {}
  virtual int GetScrollRect(ZRect*) const { return 0; }
  // Fills the mark's rectangle, and its line fields when the element lies in a paragraph line.
  virtual void GetMarkRect(ZViewMark* mark) = 0;
  virtual int MoveMark(ZViewMark*, int /*code*/, ZElement* /*child*/, int /*index*/) { return 0; }
  virtual void MarkLeaving(ZMark*, int) {}
  // The paragraph line that holds the mark; null when it lies in none.
  virtual ZParaLine* GetLineAt(ZViewMark*) { return nullptr; }
  virtual int CaretCommand(ZCaret*, short) { return 0; }
  virtual void UpdateContextBar();
  virtual int Perform(int /*code*/, void* /*a*/, void* /*b*/) { return 0; }
  virtual void CopyTextAtMark(ZString&, int) {}
  virtual void Layout(ZRect* /*out*/) {}
  virtual void CollectInputText(ZString& text);
  virtual int InputTextLength() const;
  virtual void ShowInputOffset(int offset);
  virtual void GetChildOffset(const ZElement*, ZPoint* out) const { *out = ZPoint{}; }
  virtual ZElement* ElementAtPoint(int, int, ZPoint*) { return nullptr; }

  // ---- Popup menus ----
  virtual int GetPopupMenuId() const { return 0; }
  virtual void BuildPopupMenu(ZPopupMenu*) {}
  virtual int RunPopupMenuCommand(int) { return 0; }
  virtual ZPopupMenu* GetPopupMenu() const;
  virtual void SetPopupMenu(ZPopupMenu* menu);
  static void FreePopupMenus();

  // ---- Selection and mouse ----
  virtual int IsParentNotWhollySelected() const;
  virtual void OnSelectionChanged(int) {}
  virtual int SelectionStateIn(const ZSelection*) { return SELECTION_NONE; }
  virtual void SelectTextRange(int, int) {}
  virtual int MouseButtonDown(ZMouseEvent*) { return 0; }
  virtual int MouseButtonUp(ZMouseEvent*) { return 0; }
  virtual int MouseMove(ZMouseEvent*) { return 0; }
  virtual int MouseOver(ZMouseEvent*) { return 0; }

  // ---- Non-virtual operations ----
  ZDocument* GetDocument();
  ZDocumentWindow* GetDocumentWindow();
  ZPlotWindow* GetPlotWindow();
  ZViewContext* GetView();
  ZOutputDevice* GetDevice();
  ZCaret* GetCaret();
  int Depth() const;
  void GetAbsolutePosition(ZPoint* out) const;
  void MarkNeedsLayout();
  void SetFlags(int bits) { flags_ |= bits; }
  void ClearFlags(int bits) { flags_ &= ~bits; }
  int HasFlags(int bits) const { return (flags_ & bits) != 0; }
  int Flags() const { return flags_; }
  static void SetLayoutFlags(ZElement* element, int clear);
  int NoAncestorNeedsLayout() const;
  std::unique_ptr<ZElement> RemoveChild(ZElement* child) { return DetachChildAt(IndexOf(child)); }
  ZElement* InsertSibling(std::unique_ptr<ZElement> element, int mode);
  static int IsAncestorOrSelf(const ZElement* ancestor, const ZElement* element);
  ZElement* GetExecGroup() const;
  ZElement* GetParagraph() const;
  ZElement* GetSectionChild(ZElement** below) const;
  int IsHidden() const;
  void RevealInAncestors();
  using ZElementTest = int (*)(const ZElement*);
  ZElement* FindDescendant(int from, ZElementTest test) const;
  ZElement* FindDescendantBackward(int from, ZElementTest test) const;
  ZElement* FirstLeaf() const;
  ZElement* FirstActiveInput() const;
  ZElement* AdjacentLeaf(int backward) const;
  ZElement* AdjacentActiveInput(int backward) const;
  static int HasActiveInput(const ZElement* element);
  ZElement* NextInputAfter() const;
  ZElement* SplitAtCaret(ZMark* caret);
  void ApplySelection(const ZSelection* selection);
  void ClearSelection();
  void SetSelectedAll(int state);
  void SetAncestorsState(int state);
  void PropagateSelectionUp();
  void SendToSelection(int op, void* a, void* b);
  static void CountSelectedLeaves(ZElement* element, ZVisitRecord* record);

  int SelectionState() const { return selection_; }
  void SetSelectionState(int state) { selection_ = state; }

 private:
  ZElement* Adjacent(int backward, ZElementTest test) const;
  int selection_ = SELECTION_NONE;
  ZDocument* document_ = nullptr;
  int flags_ = LAYOUT_SELF;
};
