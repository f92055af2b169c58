// Small elements laid out in lines for the mark and selection tests: a paragraph that sets its
// leaves on the lines a test gives, character runs whose marks stand between characters, and
// plain leaves of any type.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/selection.h"

constexpr int LINE_HEIGHT = 12;
constexpr int RUN_CHAR_WIDTH = 6;

// A leaf of the given type, 20 wide.
template <int Type>
class TypedLeaf : public ZLeafElement {
 public:
  TypedLeaf() { width_ = 20; }
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<TypedLeaf>(); }
  int GetType() const override { return Type; }
};
using ButtonLeaf = TypedLeaf<ELEMENT_BUTTON>;

// Characters 6 wide; a mark at offset k stands before character k, 0 wide. Like text, it is
// partly selected when the zones cut it.
class CharRun : public ZLeafElement {
 public:
  explicit CharRun(std::string text) : text(std::move(text)) { width_ = RUN_CHAR_WIDTH * Length(); }
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<CharRun>(text); }
  int GetType() const override { return ELEMENT_TEXT; }
  int IsTextLike() const override { return 1; }
  int GetTextLength() const override { return Length(); }
  const char* GetTextChars() const override { return text.c_str(); }
  void GetMarkRect(ZViewMark* mark) override {
    ZLeafElement::GetMarkRect(mark);
    mark->rect.x += RUN_CHAR_WIDTH * std::clamp(mark->Offset(), 0, Length());
    mark->rect.width = 0;
  }
  void PlaceMarkAtX(ZViewMark* mark, int x, int, int) override {
    mark->SetOffset(std::clamp((x + RUN_CHAR_WIDTH / 2) / RUN_CHAR_WIDTH, 0, Length()));
    GetMarkRect(mark);
  }
  int SelectionStateIn(const ZSelection* selection) override {
    return selection->ZoneState(AbsoluteRect(), this) == SELECTION_WHOLE ? SELECTION_WHOLE : SELECTION_PARTIAL;
  }
  void MarkLeaving(ZMark*, int offset) override { left.push_back(offset); }
  int Length() const { return static_cast<int>(text.size()); }
  std::string text;
  std::vector<int> left;  // the offsets marks left from
};

// A paragraph whose leaves go on the lines a test gives (one entry per leaf, in child order),
// each line 12 high and as wide as its leaves. It places marks at points by line and leaf.
class LinedParagraph : public TestContainer<ELEMENT_PARAGRAPH>, public ZLineHost {
 public:
  using TestContainer::TestContainer;
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<LinedParagraph>(name); }
  void SetLines(std::vector<int> lines) {
    lineOf_ = std::move(lines);
    MarkNeedsLayout();
  }
  void AddItemToCurrentLine(int, const ZBox& box, int, int* line, int* place) override {
    auto& entries = lines_[static_cast<size_t>(current_)];
    *line = current_;
    *place = static_cast<int>(entries.size());
    entries.push_back(box.width);
  }
  ZRect ItemRect(int line, int place) const override {
    const auto& entries = lines_[static_cast<size_t>(line)];
    int x = 0;
    for (int i = 0; i < place; ++i) x += entries[static_cast<size_t>(i)];
    return ZRect{x, line * LINE_HEIGHT, entries[static_cast<size_t>(place)], LINE_HEIGHT};
  }
  // A line is named by its entry list, whose address holds while the layout stands.
  ZParaLine* LineAt(int line) const override {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return nullptr;
    return reinterpret_cast<ZParaLine*>(const_cast<std::vector<int>*>(&lines_[static_cast<size_t>(line)]));
  }
  ZRect LineRect(int line) const override {
    int width = 0;
    for (int w : lines_[static_cast<size_t>(line)]) width += w;
    return ZRect{0, line * LINE_HEIGHT, width, LINE_HEIGHT};
  }
  void Measure(ZRect* out, int) override {
    Arrange();
    width_ = 0;
    for (size_t i = 0; i < lines_.size(); ++i) width_ = std::max(width_, LineRect(static_cast<int>(i)).width);
    height_ = static_cast<int>(lines_.size()) * LINE_HEIGHT;
    *out = ZRect{0, 0, width_, height_};
    ClearFlags(LAYOUT_BOTH);
  }
  void Layout(ZRect* out) override {
    ZRect size;
    Measure(&size, 0);
    if (out != nullptr) *out = size;
  }
  void PlaceMarkAtPoint(ZViewMark* mark, int x, int y) override {
    if (lines_.empty()) return;
    const int line = std::clamp(y / LINE_HEIGHT, 0, static_cast<int>(lines_.size()) - 1);
    ZLeafElement* chosen = nullptr;
    int left = 0;
    for (int i = 0; i < ChildCount(); ++i) {
      auto* leaf = static_cast<ZLeafElement*>(ChildAt(i));
      if (leaf->Line() != line) continue;
      const ZRect entry = ItemRect(line, leaf->PlaceInLine());
      if (chosen == nullptr || entry.x <= x) {
        chosen = leaf;
        left = entry.x;
      }
    }
    mark->Set(chosen, 0);
    chosen->PlaceMarkAtX(mark, std::max(x - left, 0), 0, 0);
  }

 private:
  void Arrange() {
    int lines = 0;
    for (int line : lineOf_) lines = std::max(lines, line + 1);
    lines_.assign(static_cast<size_t>(lines), {});
    for (int i = 0; i < ChildCount() && i < static_cast<int>(lineOf_.size()); ++i) {
      current_ = lineOf_[static_cast<size_t>(i)];
      auto* leaf = static_cast<ZLeafElement*>(ChildAt(i));
      leaf->AddToLine(i, ZBox{0, 0, leaf->Width(), LINE_HEIGHT, LINE_HEIGHT});
    }
  }
  std::vector<int> lineOf_;
  std::vector<std::vector<int>> lines_;
  int current_ = 0;
};

// A shown document whose root section holds lined paragraphs of character runs.
struct LinedTree : OwnedTree {
  LinedTree() { doc.Show(true); }
  // A paragraph of runs, each run on the line given beside it.
  LinedParagraph* AddLines(ZElement* parent, std::vector<std::pair<std::string, int>> runs,
                           ZElement* reference = nullptr, int mode = INSERT_AFTER) {
    auto made = std::make_unique<LinedParagraph>("p");
    LinedParagraph* paragraph = made.get();
    std::vector<int> lines;
    for (const auto& [text, line] : runs) {
      paragraph->InsertChild(std::make_unique<CharRun>(text), nullptr, INSERT_AFTER);
      lines.push_back(line);
    }
    paragraph->SetLines(lines);
    parent->InsertChild(std::move(made), reference, mode);
    return paragraph;
  }
  CharRun* Run(LinedParagraph* paragraph, int i) { return static_cast<CharRun*>(paragraph->ChildAt(i)); }
};
