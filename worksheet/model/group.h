// The three small classes of the execution-group model: ZGroup, the bracketed container that
// execution groups derive from; ZOutputParagraph, the paragraph that numbers the math output it
// holds; ZDocumentEnd, the empty last child of the root where the caret stands after the last
// group and where typing starts a new one.
#pragma once

#include <memory>

#include "worksheet/model/composite.h"
#include "worksheet/model/paragraph.h"

// The group's indent and the bracket's geometry, in points.
constexpr int GROUP_INDENT_POINTS = 10;
constexpr int GROUP_BRACKET_INSET_POINTS = 5;  // the arms end this far before the indent
constexpr int GROUP_BRACKET_EDGE_POINTS = 2;   // the spine and the top arm
constexpr int GROUP_BRACKET_BOTTOM_POINTS = 3;
constexpr int GROUP_MARK_WIDTH = 2;
constexpr int GROUP_MARK_DEFAULT_HEIGHT = 10;

// Output labels: the character style and the label's offset from the paragraph's corner.
constexpr int OUTPUT_LABEL_CHAR_STYLE = 29;
constexpr int OUTPUT_LABEL_OFFSET = 5;
constexpr int NO_LABEL = -1;

// The document end's context bar and mark width.
constexpr int DOCUMENT_END_CONTEXT_BAR = 8;
constexpr int DOCUMENT_END_MARK_WIDTH = 2;

class ZGroup : public ZContainer {
 public:
  int GetType() const override { return ELEMENT_GROUP; }

  void ComputeIndent() override;
  void Measure(ZRect* out, int width) override;
  void Draw(int x, int y, const ZRect& clip) override;
  void DrawCaret(ZViewMark* mark) override;
  void GetMarkRect(ZViewMark* mark) override;
  void PlaceMarkAtPoint(ZViewMark* mark, int x, int y) override;
  void ChildResized(ZElement* child, int x, int y, int width, int height) override;

  // The bracket's four points for the group at (x, y); false without a device.
  bool BracketPoints(int x, int y, ZPoint points[4]);

 protected:
  ZGroup() = default;
};

// What a math output region offers the paragraph that numbers it.
class ZLabelledOutput {
 public:
  virtual ~ZLabelledOutput() = default;
  // NO_LABEL: the region shows no label.
  virtual void SetLabel(int label) = 0;
};

class ZOutputParagraph : public ZParagraph {
 public:
  explicit ZOutputParagraph(int style);
  // A copy of the paragraph with its label and math output cleared.
  ZOutputParagraph(const ZOutputParagraph& other);

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_OUTPUT_PARAGRAPH; }
  int IsEmpty() const override { return math_ == nullptr ? 1 : 0; }
  // Holds what a paragraph holds: leaves.
  int CanContain(const ZElement* child, int* wrap) const override;

  // Always appends; a math output child takes the paragraph's label, drawn first when needed.
  ZElement* InsertChild(std::unique_ptr<ZElement> child, ZElement* reference, int mode) override;
  void Draw(int x, int y, const ZRect& clip) override;
  // Written as a PARA record: the file knows output paragraphs only as paragraphs.
  void WriteRecordStart(ZVisitRecord* record) override;

  // Removes every child; the label number stays for the next result.
  void Clear();

  int LabelNumber() const { return label_; }
  ZElement* MathOutput() const { return mathElement_; }

 private:
  int label_ = NO_LABEL;
  ZLabelledOutput* math_ = nullptr;  // not owned: one of the children
  ZElement* mathElement_ = nullptr;
};

class ZDocumentEnd : public ZCompositeElement {
 public:
  ZDocumentEnd();
  ZDocumentEnd(const ZDocumentEnd& other);

  std::unique_ptr<ZElement> Clone() const override;
  int GetType() const override { return ELEMENT_DOCUMENT_END; }
  void Write(ZVisitRecord*) override {}
  void Draw(int, int, const ZRect&) override {}
  void Measure(ZRect* out, int width) override;
  void GetMarkRect(ZViewMark* mark) override;
  void PlaceMarkAtPoint(ZViewMark* mark, int x, int y) override;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override;
  ZParaLine* GetLineAt(ZViewMark*) override { return &line_; }
  ZElement* ElementAtPoint(int, int, ZPoint*) override { return this; }
  void UpdateContextBar() override;
  int Perform(int code, void* a, void* b) override;

 private:
  // A new group before the end element.
  ZElement* InsertNewGroup();
  // The caret at the start of the group's input region; a 2-D input region is activated.
  void PutCaretInto(ZElement* group);
  int InsertSection(int section);

  // The end element's line: it holds no item, so every query of it answers "no line".
  ZParaLine line_{nullptr};
};
