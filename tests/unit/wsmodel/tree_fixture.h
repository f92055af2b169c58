// Small element classes for the model's tests: sections, groups, paragraphs and text leaves.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_device.h"
#include "worksheet/model/composite.h"
#include "worksheet/model/document.h"
#include "worksheet/model/position.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/headless.h"
#include "worksheet/model/leaf.h"

template <int Type>
class TestContainer : public ZContainer {
 public:
  explicit TestContainer(std::string name = "") : name(std::move(name)) {}
  ~TestContainer() override { DeleteAllChildren(); }
  std::unique_ptr<ZElement> Clone() const override {
    auto copy = std::make_unique<TestContainer>(name);
    CopyChildrenTo(copy.get());
    return copy;
  }
  int GetType() const override { return Type; }
  ZElement* SplitAt(int index) override {
    if (index <= 0 || index >= ChildCount() || GetParent() == nullptr) return this;
    ZElement* rest = InsertSibling(std::make_unique<TestContainer>(name + "'"), INSERT_AFTER);
    MoveChildren(index, ChildCount() - index, rest, nullptr, INSERT_AFTER);
    return rest;
  }
  int Perform(int code, void*, void*) override {
    performed.push_back(code);
    return 0;
  }
  // A zone answer of the test's choosing; -1 asks the selection.
  int SelectionStateIn(const ZSelection* selection) override {
    return zone >= 0 ? zone : ZContainer::SelectionStateIn(selection);
  }
  int zone = -1;
  std::string name;
  std::vector<int> performed;
};
using TestGroup = TestContainer<ELEMENT_EXEC_GROUP>;

// A paragraph with one line table entry per leaf, each 10 units wide in one row.
class TestParagraph : public TestContainer<ELEMENT_PARAGRAPH>, public ZLineHost {
 public:
  using TestContainer::TestContainer;
  std::unique_ptr<ZElement> Clone() const override {
    auto copy = std::make_unique<TestParagraph>(name);
    CopyChildrenTo(copy.get());
    return copy;
  }
  ZElement* SplitAt(int index) override {
    if (index <= 0 || index >= ChildCount() || GetParent() == nullptr) return this;
    ZElement* rest = InsertSibling(std::make_unique<TestParagraph>(name + "'"), INSERT_AFTER);
    MoveChildren(index, ChildCount() - index, rest, nullptr, INSERT_AFTER);
    return rest;
  }
  void AddItemToCurrentLine(int, const ZBox&, int, int* line, int* item) override {
    *line = 0;
    *item = entries++;
  }
  ZRect ItemRect(int, int item) const override { return ZRect{item * 10, 0, 10, 12}; }
  // The one line is only compared, never read: any distinct address names it.
  ZParaLine* LineAt(int line) const override {
    return line == 0 ? reinterpret_cast<ZParaLine*>(const_cast<int*>(&entries)) : nullptr;
  }
  ZRect LineRect(int) const override { return ZRect{0, 0, entries * 10, 12}; }
  int moves = 0;
  int entries = 0;
  int MoveMark(ZViewMark* mark, int code, ZElement* child, int index) override {
    ++moves;
    lastMoveChild = child;
    lastMoveIndex = index;
    return ZContainer::MoveMark(mark, code, child, index);
  }
  ZElement* lastMoveChild = nullptr;
  int lastMoveIndex = 0;
};

class TestSection : public TestContainer<ELEMENT_SECTION>, public ZSectionFacts {
 public:
  using TestContainer::TestContainer;
  std::unique_ptr<ZElement> Clone() const override {
    auto copy = std::make_unique<TestSection>(name);
    CopyChildrenTo(copy.get());
    return copy;
  }
  ZElement* SplitAt(int index) override {
    if (index <= 0 || index >= ChildCount() || GetParent() == nullptr) return this;
    ZElement* rest = InsertSibling(std::make_unique<TestSection>(name + "'"), INSERT_AFTER);
    MoveChildren(index, ChildCount() - index, rest, nullptr, INSERT_AFTER);
    return rest;
  }
  ZDocument* HeldDocument() const override { return document; }
  int IsCollapsed() const override { return collapsed; }
  ZDocument* document = nullptr;
  int collapsed = 0;
};

// A text run: offsets count characters; a split inside moves the rest into a new run. Its edits
// record themselves for undo as a modification of the run, and it draws its text at the baseline.
class TestText : public ZFlowElement {
 public:
  explicit TestText(std::string text = "", int width = 10) : text(std::move(text)) { width_ = width; }
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<TestText>(text, width_); }
  int GetType() const override { return ELEMENT_TEXT; }
  int IsTextLike() const override { return 1; }
  int IsEmpty() const override { return text.empty() ? 1 : 0; }
  void BreakIntoRuns(int) override {}
  ZElement* SplitAtMark(ZMark* mark) override {
    const int at = mark->Offset();
    if (at <= 0) return this;
    if (at >= static_cast<int>(text.size())) return nullptr;
    auto rest = std::make_unique<TestText>(text.substr(static_cast<size_t>(at)));
    text.resize(static_cast<size_t>(at));
    return InsertSibling(std::move(rest), INSERT_AFTER);
  }
  int GetTextLength() const override { return static_cast<int>(text.size()); }
  const char* GetTextChars() const override { return text.c_str(); }
  void InsertText(int offset, const char* chars) override {
    Edit([&] { text.insert(static_cast<size_t>(offset), chars); });
  }
  void DeleteAt(ZTreePosition* at) override {
    const int b = at->GetIndex().value;
    if (b < static_cast<int>(text.size())) Edit([&] { text.erase(static_cast<size_t>(b), 1); });
  }
  void DeleteRange(ZOffsetPosition* range) override {
    const int b = range->GetStart().value;
    const int c = range->GetEnd().value;
    Edit([&] { text.erase(static_cast<size_t>(b), static_cast<size_t>(c - b)); });
  }
  void NewTreePosition(ZPositionHandle* handle, int keepPath) override {
    makeTreePosition<ZTextTreePosition>(handle, this, keepPath);
  }
  void NewOffsetPosition(ZPositionHandle* handle, int, int keepPath) override {
    makeOffsetPosition<ZTextOffsetPosition>(handle, this, keepPath);
  }
  void VisitCollectText(ZVisitRecord* record) override { scanText(record, text.c_str()); }
  void Draw(int x, int y, const ZRect&) override {
    if (ZOutputDevice* device = GetDevice()) device->DrawText(ZPoint{x, y + TEST_FONT_ASCENT}, text.c_str(), -1, 0);
  }
  template <class Change>
  void Edit(Change change) {
    ZUndoTransaction transaction(GetDocument());
    transaction.RecordBefore<ZModifyState>(this);
    change();
    transaction.RecordAfter<ZModifyState>(this);
  }
  std::string text;
};

// The tree as text: a container's name and its children in parentheses, texts quoted.
inline std::string dumpTree(const ZElement* e) {
  if (e == nullptr) return "-";
  if (auto* t = dynamic_cast<const TestText*>(e)) return "'" + t->text + "'";
  std::string name = "?";
  if (auto* p = dynamic_cast<const TestParagraph*>(e)) name = p->name;
  else if (auto* c = dynamic_cast<const TestSection*>(e)) name = c->name;
  else if (auto* g = dynamic_cast<const TestGroup*>(e)) name = g->name;
  std::string text = name + "(";
  for (int i = 0; i < e->ChildCount(); ++i) text += (i ? " " : "") + dumpTree(e->ChildAt(i));
  return text + ")";
}

// A document shown by a test device in a recording window with a view context and its caret.
// It starts out with its updates held (not shown); Show lets it draw. The device ends the
// document when the fixture goes, so roots that are not the document's must go first.
struct TestDocument {
  ZDocument* const owned = new ZDocument;
  ZDocument& document = *owned;
  ZRecordingWindow window;
  ZRecordingViewContext view;
  ZRecordingCaret& caret = *view.Caret();
  std::unique_ptr<TestDevice> device = std::make_unique<TestDevice>(owned);
  ZRect extent;
  bool held = true;
  TestDocument() {
    device->window = &window;
    device->SetSize(600, 400);
    window.view = &view;
    window.document = owned;
    document.Format(device.get(), device->PrintableWidth(), &extent);
    document.HoldUpdates(0);
  }
  // The caret leaves the tree before the tree goes with the document.
  ~TestDocument() {
    caret.Clear(0);
    device.reset();
  }
  void Show(bool on) {
    if (on == !held) return;
    held = !on;
    document.HoldUpdates(on ? 1 : 0);
  }
};

// A selection whose zone test answers from a list of rectangles by their y: rectangles wholly
// inside [top, bottom) are 1, overlapping ones 2, others above or below.
class BandSelection : public ZSelection {
 public:
  BandSelection(int top, int bottom) : ZSelection(nullptr), top_(top), bottom_(bottom) {}
  int ZoneState(const ZRect& r, const ZElement*) const override {
    if (r.y + r.height <= top_) return SELECTION_ZONE_ABOVE;
    if (r.y >= bottom_) return SELECTION_ZONE_BELOW;
    if (r.y >= top_ && r.y + r.height <= bottom_) return SELECTION_WHOLE;
    return SELECTION_PARTIAL;
  }

 private:
  int top_, bottom_;
};

// A document that owns its root section.
struct OwnedTree {
  TestDocument doc;
  TestSection* root;
  OwnedTree() {
    auto made = std::make_unique<TestSection>("root");
    root = made.get();
    root->document = &doc.document;
    doc.document.SetRoot(std::move(made));
  }
  ZUndoList* undo() { return doc.document.GetUndoList(); }
  ZElement* Add(ZElement* parent, std::unique_ptr<ZElement> child) {
    return parent->InsertChild(std::move(child), nullptr, INSERT_AFTER);
  }
  // A paragraph of texts appended to the parent.
  ZElement* AddParagraph(ZElement* parent, const std::string& name, std::vector<std::string> texts) {
    ZElement* p = Add(parent, std::make_unique<TestParagraph>(name));
    for (const auto& t : texts) Add(p, std::make_unique<TestText>(t));
    return p;
  }
};
