// ZSection: the container that gives a worksheet its outline: a heading paragraph first, then
// paragraphs, execution groups and subsections; collapsed to its heading and expanded again with
// a bevel button beside the heading; the document's root is a section without heading or button.
#pragma once

#include <memory>

#include "worksheet/app/zstring.h"
#include "worksheet/model/bevel_button.h"
#include "worksheet/model/composite.h"

class ZInStream;
class ZSection;

// Heading paragraph styles by level: "Heading 1" to "Heading 3", then "Heading 4" for the rest.
constexpr int HEADING_STYLE_LEVEL_1 = 3;
constexpr int HEADING_STYLE_LEVEL_2 = 4;
constexpr int HEADING_STYLE_LEVEL_3 = 5;
constexpr int HEADING_STYLE_DEEPER = 20;

// The button's geometry in points, before the zoom: the inner square, the bevel, the bevel's
// inset and the room around it (the larger of the zoomed width and one point).
constexpr int SECTION_BUTTON_SQUARE_POINTS = 8;
constexpr int SECTION_BUTTON_BEVEL_POINTS = 1;
constexpr int SECTION_BUTTON_INSET_POINTS = 1;
constexpr int SECTION_BUTTON_MARGIN_POINTS = 2;
// The bracket ends this far above the section's bottom; the column is redrawn from this far
// above a later child.
constexpr int SECTION_BRACKET_END_POINTS = 2;
constexpr int SECTION_REDRAW_ABOVE_POINTS = 3;

// The section's button: its Repaint draws the button with its sign where the section shows it.
class ZSectionButton : public ZBevelButton {
 public:
  explicit ZSectionButton(ZSection* owner) : owner_(owner) {}
  void Repaint(const ZPoint& origin) override;

 private:
  ZSection* owner_;
};

class ZSection : public ZContainer, public ZSectionFacts {
 public:
  ZSection();
  // With a heading for the level.
  explicit ZSection(int level);
  ~ZSection() override;

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_SECTION; }

  // ---- What the tree asks of a section ----
  ZDocument* HeldDocument() const override { return document_; }
  // The root shows its whole tree whatever flag a file gave it (the flag is written back).
  int IsCollapsed() const override { return collapsed_ && GetParent() != nullptr ? 1 : 0; }
  // The root section holds its document.
  void SetDocument(ZDocument* document) { document_ = document; }
  void SetCollapsed(int collapsed) { collapsed_ = collapsed != 0 ? 1 : 0; }

  // ---- Headings ----
  // The paragraph style of a heading at the level; a level below 1 means the section's depth.
  int HeadingStyleForLevel(int level) const;
  static int HeadingStyleOf(int level);
  static int IsHeadingStyle(int style);
  // The heading's text, trailing white space removed; empty without children.
  void GetTitle(ZString& out) const;
  // A new heading paragraph for the level, with one empty text, before the first child.
  void AddHeading(int level);
  // When the section has a parent and its first child is not a paragraph, a heading for its depth.
  void EnsureHeading();

  // ---- Children ----
  ZElement* InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode) override;
  void DeleteChild(ZElement* child) override;
  ZElement* SplitAt(int index) override;

  // ---- Collapse and expand ----
  void Collapse(int redraw);
  void Expand(int redraw);

  // ---- Commands ----
  int Perform(int code, void* a, void* b) override;
  // Moves the selected children (or the given one) one level deeper; 1 when a target was found.
  int Indent(ZElement* child);
  using ZContainer::Indent;  // the indent column's width
  // Moves the selected run of children (or the given one) to the parent; the number moved.
  int Outdent(ZElement* child);

  // ---- Layout and drawing ----
  void ComputeIndent() override;
  void Measure(ZRect* out, int width) override;
  void ArrangeChildren() override;
  void ChildResized(ZElement* child, int x, int y, int width, int height) override;
  int LayoutFollowsChildren() const override { return shortHeading_; }
  void Draw(int x, int y, const ZRect& clip) override;
  // The button with its sign at the section's origin (x, y).
  void DrawButton(int x, int y);

  // ---- Pointer and caret ----
  ZElement* ElementAtPoint(int x, int y, ZPoint* offset) override;
  void PlaceMarkAtPoint(ZViewMark* mark, int x, int y) override;
  void GetMarkRect(ZViewMark* mark) override;
  void DrawCaret(ZViewMark* mark) override;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override;
  int MouseButtonDown(ZMouseEvent* event) override;
  int MouseButtonUp(ZMouseEvent* event) override;

  // ---- Records and exports ----
  void Write(ZVisitRecord* record) override;
  void WriteText(ZVisitRecord* record) override;
  void AssignHtmlAnchor(ZVisitRecord* record) override;
  void WriteHtml(ZVisitRecord* record) override;
  void WriteHtmlContentsEntry(ZVisitRecord* record) override;
  // The page the export assigned to the section (links into it name that page).
  const ZString& HtmlPageName() const { return pageFileName_; }

  // ---- State the layout keeps ----
  int IsButtonShown() const { return buttonShown_; }
  const ZRect& ButtonRect() const { return buttonRect_; }
  // The room the button keeps around its bevel, below the heading's baseline and at the bottom.
  int ButtonInset() const { return button_.hitMargin; }
  int FullWidth() const { return fullWidth_; }
  int FullHeight() const { return fullHeight_; }
  int HeadingShift() const { return headingShift_; }
  // The height of the heading with the button beside it.
  int HeadingBlockHeight() const;
  ZSectionButton& Button() { return button_; }

 private:
  void ButtonGeometry();
  // Places the button against the heading's first line; answers the extra height it needs.
  int AlignButton();
  int OnButton(int x, int y) const;
  int InIndentColumn(int x, int y) const;
  void InvalidateOwn(const ZRect& rect);
  void DrawBracket(int x, int y, bool xorCaret);
  ZElement* Heading() const { return ChildAt(0); }
  void Toggle();
  int DissolveIntoParent();

  ZSectionButton button_;
  int collapsed_ = 0;
  int buttonShown_ = 0;
  ZRect buttonRect_;
  int buttonHalfWidth_ = 0;
  int fullWidth_ = 0;
  int fullHeight_ = 0;
  int headingShift_ = 0;
  int shortHeading_ = 0;
  ZString pageFileName_;
  ZString anchorName_;
  ZDocument* document_ = nullptr;  // the root's document, not owned
};

// The SECT record's reader.
int readSectionRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
