// A shown document whose root section holds real paragraphs and text elements, with the records
// the tree writes, an undo group around a script, and a paragraph style of the test's making.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/records/record_texts.h"
#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/text.h"
#include "worksheet/model/worksheet_reader.h"

// Writes a record walk through a record stream, as a save does.
class RecordOutput : public ZWorksheetOutput {
 public:
  RecordOutput() { out.OpenBuffer(nullptr, 0); }
  void PutChars(const char* text) override { out.WriteChars(text); }
  void PutInt(int value) override { out.WriteInt(value); }
  void PutQuoted(const char* text) override { out.WriteQuoted(text); }
  void PutExpr(Dag expression) override { out.WriteExpr(expression); }
  std::string Text(bool keepLines = false) {
    std::string text = contents_of(out);
    if (!keepLines) std::erase(text, '\n');  // the stream breaks long lines anywhere
    return text;
  }
  ZOutStream out;
};

inline std::string recordsOf(ZElement* root, int mode = VISIT_BEFORE | VISIT_AFTER, bool keepLines = false) {
  RecordOutput output;
  ZVisitWrite record;
  record.mode = mode;
  record.stream = &output;
  root->ForEach(&ZElement::Write, &record);
  return output.Text(keepLines);
}

struct ParagraphDoc {
  OwnedTree tree;
  ZDocument& document = tree.doc.document;
  ZRecordingCaret& caret = tree.doc.caret;
  ZHeadlessMessageBoxes boxes;

  ParagraphDoc() {
    setBellBoxes(&boxes);
    tree.doc.Show(true);
  }
  ~ParagraphDoc() { setBellBoxes(nullptr); }

  // Texts as (character style, characters).
  ZParagraph* Add(int style, std::vector<std::pair<int, std::string>> texts, const char* prompt = nullptr,
                  ZElement* parent = nullptr) {
    auto made = std::make_unique<ZParagraph>(style, prompt);
    for (auto& [charStyle, chars] : texts)
      made->InsertChild(std::make_unique<ZText>(charStyle, chars.c_str()), nullptr, INSERT_AFTER);
    return static_cast<ZParagraph*>(tree.Add(parent != nullptr ? parent : tree.root, std::move(made)));
  }
  // The document formatted for a narrower device: paragraphs lay themselves out for the width.
  void Narrow(int width) {
    tree.doc.device->SetSize(width, 400);
    ZRect extent;
    document.Format(tree.doc.device.get(), width, &extent);
  }
  ZText* Text(ZParagraph* p, int i) { return static_cast<ZText*>(p->ChildAt(i)); }
  ZStyleTable* Styles() { return document.GetStyleTable(); }
  // A run-time paragraph style based on "Normal", shaped by the test.
  template <class Shape>
  int ParaStyle(Shape shape) {
    auto* style = new ZParaStyle(0);
    shape(*style);
    return Styles()->RegisterParaStyle(style, NO_STYLE);
  }
  template <class Shape>
  int CharStyle(Shape shape) {
    auto* style = new ZCharStyle(NO_STYLE);
    shape(*style);
    return Styles()->RegisterCharStyle(style, NO_STYLE);
  }
  std::string Records() { return recordsOf(tree.root); }
  // Runs the script in one undo group, then undoes every step: the tree must write its first
  // records again.
  template <class Script>
  void ScriptUndoesToFirstTree(const char* name, Script script) {
    const std::string first = Records();
    tree.undo()->BeginGroup(name, &caret, 0);
    script();
    tree.undo()->EndGroup(&caret);
    EXPECT_NE(Records(), first) << name << ": the script changed nothing";
    while (tree.undo()->CanUndo()) tree.undo()->Undo(&caret);
    EXPECT_EQ(Records(), first) << name;
  }
};

// The runs of a text as "start+length@line" items.
inline std::string runsOf(const ZText* text) {
  std::string out;
  for (const ZTextRun& run : text->Runs())
    out += (out.empty() ? "" : " ") + std::to_string(run.start) + "+" + std::to_string(run.length) + "@" +
           std::to_string(run.line);
  return out;
}

// Lines as "x,y used/height" items.
inline std::string linesOf(const ZParagraph* p) {
  std::string out;
  for (int i = 0; i < p->LineCount(); ++i) {
    const ZParaLine* line = p->LineAt(i);
    out += (out.empty() ? "" : " ") + std::to_string(line->x) + "," + std::to_string(line->y) + " " +
           std::to_string(line->usedWidth) + "/" + std::to_string(line->height);
  }
  return out;
}

// An input region's stand-in: a text that reports itself as active input.
class ActiveText : public ZText {
 public:
  using ZText::ZText;
  int IsActiveInput() const override { return 1; }
  std::unique_ptr<ZElement> Clone() const override {
    return std::make_unique<ActiveText>(GetCharStyle(), GetText(), GetTextLength());
  }
};
