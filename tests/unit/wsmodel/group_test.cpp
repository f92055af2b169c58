// Groups: the bracket, the caret on the group, output paragraphs and their label numbers, and
// the document end with its Enter, typing, sections and the first idle tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/group.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"

namespace {

class Group : public ZGroup {
 public:
  explicit Group(int type = ELEMENT_GROUP) : type_(type) {}
  ~Group() override { DeleteAllChildren(); }
  std::unique_ptr<ZElement> Clone() const override {
    auto copy = std::make_unique<Group>(type_);
    CopyChildrenTo(copy.get());
    return copy;
  }
  int GetType() const override { return type_; }

 private:
  int type_;
};

// A math output region that keeps the labels it was told.
class Math : public ZFlowElement, public ZLabelledOutput {
 public:
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<Math>(); }
  int GetType() const override { return ELEMENT_MATH_OUTPUT; }
  void BreakIntoRuns(int) override {}
  void SetLabel(int label) override { labels.push_back(label); }
  std::vector<int> labels;
};

// A worksheet with a kernel connection as far as labels go: its own counter from 1.
class SessionKind : public ZDocument {
 public:
  int GetDocumentKind() const override { return DOCUMENT_SESSION; }
  int TakeLabelNumber() override { return counter++; }
  int counter = 1;
};

// A document of either kind shown in a recording window, with a real root section.
struct Shown {
  ZDocument* const owned;
  ZDocument& document = *owned;
  ZRecordingWindow window;
  ZRecordingViewContext view;
  ZRecordingCaret& caret = *view.Caret();
  std::unique_ptr<TestDevice> device = std::make_unique<TestDevice>(owned);
  ZSection* root = nullptr;
  explicit Shown(ZDocument* document = new ZDocument) : owned(document) {
    device->window = &window;
    device->SetSize(600, 400);
    window.view = &view;
    window.document = owned;
    auto made = std::make_unique<ZSection>();
    root = made.get();
    document->SetRoot(std::move(made));
    Format();
  }
  ~Shown() {
    caret.Clear(0);
    device.reset();
  }
  void Format() {
    ZRect extent;
    document.Format(device.get(), device->PrintableWidth(), &extent);
  }
};

std::string types(const ZElement* e) {
  std::string text;
  for (int i = 0; i < e->ChildCount(); ++i) text += (i ? " " : "") + std::to_string(e->ChildAt(i)->GetType());
  return text;
}

}  // namespace

// ---- ZGroup ----

// Units of 3/2 per point: the indent is 15, and each length is a product then a quotient
// (5u = 7, 2u = 3, 3u = 4), so the arms end at 15 - 7 = 8.
TEST(Group, IndentAndBracketInDeviceUnits) {
  Shown shown;
  shown.device->SetUnitsPerPoint(3, 2);
  auto* group = static_cast<Group*>(shown.root->InsertChild(std::make_unique<Group>(), nullptr, INSERT_AFTER));
  for (const char* text : {"a", "b"}) {
    auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL, nullptr);
    paragraph->InsertChild(std::make_unique<ZText>(-1, text, 1), nullptr, INSERT_AFTER);
    group->InsertChild(std::move(paragraph), nullptr, INSERT_AFTER);
  }
  shown.Format();
  EXPECT_EQ(group->Indent(), 15);
  ASSERT_EQ(group->RecordAt(0)->x, 15);
  const int h = group->Height();
  ASSERT_GT(h, 0);
  shown.device->SetFlagB(0);
  shown.device->log.clear();
  group->Draw(0, 0, ZRect{0, 0, 600, 400});
  auto polylines = [&] {
    std::vector<std::string> found;
    for (const auto& line : shown.device->log)
      if (line.rfind("polyline", 0) == 0 || line.rfind("xor", 0) == 0) found.push_back(line);
    return found;
  };
  EXPECT_TRUE(polylines().empty()) << "no bracket without the device's group-bracket flag";

  shown.device->SetFlagB(1);
  shown.device->log.clear();
  const std::string bracket =
      "4: 8,13 3,13 3," + std::to_string(10 + h - 4) + " 8," + std::to_string(10 + h - 4);
  group->Draw(0, 10, ZRect{0, 0, 600, 400});
  EXPECT_EQ(polylines(), std::vector<std::string>{"polyline " + bracket});
  // A clip rectangle whose top lies at or below the group's bottom draws no bracket.
  shown.device->log.clear();
  group->Draw(0, 10, ZRect{0, 10 + h, 600, 50});
  EXPECT_TRUE(polylines().empty());

  // The caret on the group is the bracket drawn in XOR through the window's device.
  shown.device->log.clear();
  ZViewMark mark(&shown.document);
  group->DrawCaret(&mark);
  ZPoint place;
  group->GetAbsolutePosition(&place);
  ZPoint expected[4];
  ASSERT_TRUE(group->BracketPoints(place.x, place.y, expected));
  EXPECT_EQ(polylines().size(), 1u);
  EXPECT_EQ(polylines()[0].rfind("xor w3 4: " + std::to_string(expected[0].x), 0), 0u) << polylines()[0];
}

TEST(Group, ClickInTheBracketMarginPutsTheCaretOnTheGroup) {
  OwnedTree tree;
  auto* group = static_cast<Group*>(tree.Add(tree.root, std::make_unique<Group>()));
  ZElement* paragraph = tree.AddParagraph(group, "p", {"a"});
  ZRect size;
  group->Measure(&size, 300);
  const int indent = group->Indent();
  ASSERT_EQ(indent, tree.doc.device->PointsToUnits(GROUP_INDENT_POINTS));
  struct Case {
    int x;
    bool onGroup;
  };
  for (const Case c : {Case{0, false}, Case{1, true}, Case{indent - 1, true}, Case{indent, false}}) {
    ZViewMark mark(&tree.doc.document);
    group->PlaceMarkAtPoint(&mark, c.x, 3);
    EXPECT_EQ(mark.Element() == group, c.onGroup) << "x = " << c.x;
    if (c.onGroup) {
      EXPECT_EQ(mark.Offset(), 0);
      EXPECT_EQ(mark.hasLineData, 1);
      EXPECT_EQ(mark.lineIndex, 0);
      EXPECT_EQ(mark.line, nullptr);
    }
  }
  // The mark's rectangle is the first line of the first paragraph, 2 units wide at the left edge.
  ZViewMark mark(&tree.doc.document);
  group->GetMarkRect(&mark);
  ZPoint place;
  group->GetAbsolutePosition(&place);
  const ZRect line = static_cast<TestParagraph*>(paragraph)->LineRect(0);
  EXPECT_EQ(mark.rect.x, place.x);
  EXPECT_EQ(mark.rect.width, GROUP_MARK_WIDTH);
  EXPECT_EQ(mark.rect.y, place.y + group->RecordAt(0)->y + line.y);
  EXPECT_EQ(mark.rect.height, line.height);
  // Without a paragraph first: the group's top and a height of 10.
  auto* bare = static_cast<Group*>(tree.Add(tree.root, std::make_unique<Group>()));
  tree.Add(bare, std::make_unique<TestGroup>("inner"));
  bare->GetMarkRect(&mark);
  bare->GetAbsolutePosition(&place);
  EXPECT_EQ(mark.rect.y, place.y);
  EXPECT_EQ(mark.rect.height, GROUP_MARK_DEFAULT_HEIGHT);
}

// ---- ZOutputParagraph ----

TEST(OutputParagraph, LabelIsDrawnOnceAndKeptWhenReused) {
  Shown shown(new SessionKind);
  auto* group = static_cast<Group*>(shown.root->InsertChild(std::make_unique<Group>(ELEMENT_EXEC_GROUP), nullptr, INSERT_AFTER));
  auto* first = static_cast<ZOutputParagraph*>(
      group->InsertChild(std::make_unique<ZOutputParagraph>(PARA_ORVEX_OUTPUT), nullptr, INSERT_AFTER));
  EXPECT_EQ(first->LabelNumber(), NO_LABEL);
  EXPECT_TRUE(first->IsEmpty());
  // Text takes no number.
  first->InsertChild(std::make_unique<TestText>("t"), nullptr, INSERT_AFTER);
  EXPECT_EQ(first->LabelNumber(), NO_LABEL);
  EXPECT_TRUE(first->IsEmpty());

  auto math = std::make_unique<Math>();
  Math* m = math.get();
  // The reference and the mode are not used: the region is appended.
  EXPECT_EQ(first->InsertChild(std::move(math), first->FirstChild(), INSERT_BEFORE), m);
  EXPECT_EQ(first->LastChild(), m);
  EXPECT_EQ(first->LabelNumber(), 1);
  EXPECT_EQ(first->MathOutput(), m);
  EXPECT_FALSE(first->IsEmpty());
  EXPECT_EQ(m->labels, std::vector<int>{1});

  auto* second = static_cast<ZOutputParagraph*>(
      group->InsertChild(std::make_unique<ZOutputParagraph>(PARA_ORVEX_OUTPUT), nullptr, INSERT_AFTER));
  second->InsertChild(std::make_unique<Math>(), nullptr, INSERT_AFTER);
  EXPECT_EQ(second->LabelNumber(), 2);

  // Re-execution clears the paragraph and reuses it: its number stays, the counter does not move.
  first->Clear();
  // What stays is at most the empty text that layout gives an empty paragraph.
  ASSERT_LE(first->ChildCount(), 1);
  if (first->ChildCount() == 1) {
    EXPECT_EQ(first->FirstChild()->GetTextLength(), 0);
  }
  EXPECT_TRUE(first->IsEmpty());
  EXPECT_EQ(first->MathOutput(), nullptr);
  EXPECT_EQ(first->LabelNumber(), 1);
  auto again = std::make_unique<Math>();
  Math* a = again.get();
  first->InsertChild(std::move(again), nullptr, INSERT_AFTER);
  EXPECT_EQ(first->LabelNumber(), 1);
  EXPECT_EQ(a->labels, std::vector<int>{1});
  EXPECT_EQ(static_cast<SessionKind&>(shown.document).counter, 3);

  // A copy starts without number and region; in no document it draws no number.
  auto copy = first->Clone();
  auto* copied = static_cast<ZOutputParagraph*>(copy.get());
  EXPECT_EQ(copied->GetType(), ELEMENT_OUTPUT_PARAGRAPH);
  EXPECT_EQ(copied->LabelNumber(), NO_LABEL);
  EXPECT_EQ(copied->ChildCount(), first->ChildCount());
  EXPECT_EQ(copied->MathOutput(), copied->LastChild());
}

TEST(OutputParagraph, ClearTellsTheRegionItHasNoLabel) {
  Shown shown(new SessionKind);
  auto* paragraph = static_cast<ZOutputParagraph*>(
      shown.root->InsertChild(std::make_unique<ZOutputParagraph>(PARA_ORVEX_OUTPUT), nullptr, INSERT_AFTER));
  // The region stays alive past the clear: it is taken back out of the paragraph first.
  struct Watch : Math {
    std::vector<int>* seen = nullptr;
    void SetLabel(int label) override { seen->push_back(label); }
  };
  std::vector<int> seen;
  auto watch = std::make_unique<Watch>();
  watch->seen = &seen;
  paragraph->InsertChild(std::move(watch), nullptr, INSERT_AFTER);
  paragraph->Clear();
  EXPECT_EQ(seen, (std::vector<int>{1, NO_LABEL}));
  EXPECT_EQ(paragraph->LabelNumber(), 1);
}

TEST(OutputParagraph, PlainDocumentsNumberNothing) {
  Shown shown;
  auto* paragraph = static_cast<ZOutputParagraph*>(
      shown.root->InsertChild(std::make_unique<ZOutputParagraph>(PARA_ORVEX_OUTPUT), nullptr, INSERT_AFTER));
  auto math = std::make_unique<Math>();
  Math* m = math.get();
  paragraph->InsertChild(std::move(math), nullptr, INSERT_AFTER);
  EXPECT_EQ(paragraph->LabelNumber(), NO_LABEL);
  EXPECT_EQ(m->labels, std::vector<int>{NO_LABEL});
}

TEST(OutputParagraph, DrawsTheLabelBesideTheFirstLine) {
  Shown shown(new SessionKind);
  auto* paragraph = static_cast<ZOutputParagraph*>(
      shown.root->InsertChild(std::make_unique<ZOutputParagraph>(PARA_ORVEX_OUTPUT), nullptr, INSERT_AFTER));
  paragraph->InsertChild(std::make_unique<TestText>("x"), nullptr, INSERT_AFTER);
  paragraph->InsertChild(std::make_unique<Math>(), nullptr, INSERT_AFTER);
  shown.Format();
  ASSERT_GT(paragraph->LineCount(), 0);
  const ZRect line = paragraph->LineRect(0);
  shown.device->log.clear();
  paragraph->Draw(100, 50, ZRect{0, 0, 600, 400});
  const std::string label = "text " + std::to_string(95) + "," + std::to_string(50 + line.height / 2 - 5) + " \"1\" blank";
  auto& log = shown.device->log;
  const auto at = std::find(log.begin(), log.end(), label);
  ASSERT_NE(at, log.end()) << ::testing::PrintToString(log);
  ASSERT_NE(at, log.begin());
  EXPECT_EQ(std::prev(at)->rfind("font 29," + std::to_string(PARA_ORVEX_OUTPUT) + ",", 0), 0u) << *std::prev(at);
  // A clip band below the first line draws no label.
  log.clear();
  paragraph->Draw(100, 50, ZRect{0, 50 + line.y + line.height, 600, 400});
  EXPECT_EQ(std::find(log.begin(), log.end(), label), log.end());
}

TEST(OutputParagraph, WritesAParaRecord) {
  Shown shown;
  auto* paragraph = static_cast<ZOutputParagraph*>(
      shown.root->InsertChild(std::make_unique<ZOutputParagraph>(PARA_ORVEX_OUTPUT), nullptr, INSERT_AFTER));
  paragraph->SetOutput(1);
  struct Out : ZWorksheetOutput {
    void PutChars(const char* text) override { text_ += text; }
    void PutInt(int value) override { text_ += std::to_string(value) + " "; }
    void PutQuoted(const char* text) override { text_ += std::string("\"") + text + "\" "; }
    std::string text_;
  } out;
  ZVisitWrite write;
  write.stream = &out;
  write.status = VISIT_PHASE_BEFORE;
  paragraph->Write(&write);
  write.status = VISIT_PHASE_AFTER;
  paragraph->Write(&write);
  EXPECT_EQ(out.text_, "{PARA 11 \"\" 1 \"\" }");
}

// ---- ZDocumentEnd ----

TEST(DocumentEnd, FirstIdleTickMakesTheEmptyGroupOnce) {
  Shown shown;
  shown.document.AppendDocumentEnd();
  ZElement* end = shown.root->LastChild();
  ASSERT_EQ(end->GetType(), ELEMENT_DOCUMENT_END);
  ZUndoList* undo = shown.document.GetUndoList();
  undo->BeginGroup("tick", nullptr, 0);
  EXPECT_EQ(end->Perform(CMD_IDLE, nullptr, nullptr), 0);
  undo->EndGroup(nullptr);
  EXPECT_EQ(types(shown.root), "14 24");
  EXPECT_EQ(undo->Count(), 0) << "the idle group is not an undo step";
  ZElement* input = shown.root->FirstChild()->FirstActiveInput();
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(shown.caret.Element(), input);
  EXPECT_EQ(shown.caret.Offset(), 0);
  // With a group before it the end element does nothing on idle.
  EXPECT_EQ(end->Perform(CMD_IDLE, nullptr, nullptr), 0);
  EXPECT_EQ(types(shown.root), "14 24");
}

TEST(DocumentEnd, IdleAnswerComesFromTheView) {
  Shown shown;
  struct Answering : ZRecordingViewContext {
    int Command(int code, int, int) override { return code == CMD_IDLE ? 7 : 0; }
  };
  Answering view;
  shown.window.view = &view;
  shown.document.AppendDocumentEnd();
  EXPECT_EQ(shown.root->LastChild()->Perform(CMD_IDLE, nullptr, nullptr), 7);
  shown.window.view = &shown.view;
  view.Caret()->Clear(0);
}

TEST(DocumentEnd, EnterAndTypingMakeAGroupBeforeTheEnd) {
  Shown shown;
  shown.root->InsertChild(std::make_unique<ZParagraph>(PARA_NORMAL, nullptr), nullptr, INSERT_AFTER);
  shown.document.AppendDocumentEnd();
  ZElement* end = shown.root->LastChild();
  EXPECT_EQ(end->Perform(CMD_ENTER, nullptr, nullptr), 1);
  EXPECT_EQ(types(shown.root), "2 14 24");
  EXPECT_EQ(shown.caret.Element(), shown.root->ChildAt(1)->FirstActiveInput());

  // Typing: the group is made, the caret lands at the start of its input, and the event is
  // offered to the caret's chain (the recording caret answers 0). Updates held before stay held.
  shown.document.HoldUpdates(0);
  EXPECT_EQ(end->Perform(CMD_TYPING_STRING, nullptr, nullptr), 0);
  EXPECT_EQ(shown.document.HoldCount(), 1);
  shown.document.HoldUpdates(1);
  EXPECT_EQ(end->Perform(CMD_TYPING_CHAR, nullptr, nullptr), 0);
  EXPECT_EQ(types(shown.root), "2 14 14 14 24");
  EXPECT_EQ(shown.caret.Element(), shown.root->ChildAt(3)->FirstActiveInput());
  EXPECT_EQ(shown.caret.Offset(), 0);
  // Without a hold nothing is released, and no hold is left behind.
  EXPECT_EQ(shown.document.HoldCount(), 0);
}

TEST(DocumentEnd, InsertSectionAndSubsection) {
  Shown shown;
  shown.document.AppendDocumentEnd();
  ZElement* end = shown.root->LastChild();
  // At the root (depth 0) both commands make a level-1 section before the end element.
  EXPECT_EQ(end->Perform(CMD_INSERT_SECTION, nullptr, nullptr), 0);
  EXPECT_EQ(types(shown.root), "1 24");
  ZElement* heading = shown.root->FirstChild()->FirstChild();
  EXPECT_EQ(shown.view.caretElement, heading->FirstChild());
  EXPECT_EQ(static_cast<ZParagraph*>(heading)->StyleNumber(), HEADING_STYLE_LEVEL_1);
  EXPECT_EQ(end->Perform(CMD_INSERT_SUBSECTION, nullptr, nullptr), 0);
  EXPECT_EQ(types(shown.root), "1 1 24");

  // An end element inside a section of depth 1: Insert Section puts a level-1 section after that
  // section, Insert Subsection a level-2 one inside it.
  ZElement* section = shown.root->ChildAt(1);
  auto inner = std::make_unique<ZDocumentEnd>();
  ZElement* innerEnd = section->InsertChild(std::move(inner), nullptr, INSERT_AFTER);
  EXPECT_EQ(innerEnd->Perform(CMD_INSERT_SUBSECTION, nullptr, nullptr), 0);
  EXPECT_EQ(types(section), "2 1 24");
  EXPECT_EQ(static_cast<ZParagraph*>(section->ChildAt(1)->FirstChild())->StyleNumber(), HEADING_STYLE_LEVEL_2);
  EXPECT_EQ(innerEnd->Perform(CMD_INSERT_SECTION, nullptr, nullptr), 0);
  EXPECT_EQ(types(shown.root), "1 1 1 24");
  EXPECT_EQ(static_cast<ZParagraph*>(shown.root->ChildAt(2)->FirstChild())->StyleNumber(), HEADING_STYLE_LEVEL_1);
}

TEST(DocumentEnd, MarkLineAndBar) {
  Shown shown;
  shown.root->InsertChild(std::make_unique<ZParagraph>(PARA_NORMAL, nullptr), nullptr, INSERT_AFTER);
  shown.document.AppendDocumentEnd();
  shown.Format();
  auto* end = static_cast<ZDocumentEnd*>(shown.root->LastChild());
  ZViewMark mark(&shown.document);
  end->PlaceMarkAtPoint(&mark, 40, 40);
  EXPECT_EQ(mark.Element(), end);
  EXPECT_EQ(mark.Offset(), 0);
  ZPoint place;
  end->GetAbsolutePosition(&place);
  EXPECT_EQ(mark.rect.x, place.x);
  EXPECT_EQ(mark.rect.y, place.y);
  EXPECT_EQ(mark.rect.width, DOCUMENT_END_MARK_WIDTH);
  EXPECT_EQ(mark.rect.height, shown.device->GetFontMetrics()->height);
  EXPECT_EQ(mark.hasLineData, 0);
  EXPECT_EQ(mark.line, end->GetLineAt(&mark));
  EXPECT_NE(mark.line, nullptr);
  EXPECT_EQ(mark.line->ItemCount(), 0);
  EXPECT_EQ(end->ElementAtPoint(5, 5, nullptr), end);
  ZRect size;
  end->Measure(&size, 0);
  EXPECT_EQ(size.x, place.x);
  EXPECT_EQ(size.y, place.y);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height, 0);
  end->UpdateContextBar();
  EXPECT_EQ(shown.window.barIndex, DOCUMENT_END_CONTEXT_BAR);
  EXPECT_EQ(shown.window.barOwner, end);
  // The root keeps it: deleting it leaves it in place, and it writes nothing.
  shown.root->DeleteChild(end);
  EXPECT_EQ(shown.root->LastChild(), end);
  auto copy = end->Clone();
  EXPECT_EQ(copy->GetType(), ELEMENT_DOCUMENT_END);
}
