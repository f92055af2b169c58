// 1-D input regions: templates and placeholders, active and inert input, Enter, splitting, the
// popup commands and context bar, the source update, and the MPLTEXT record, text and LaTeX forms.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/latex_writer.h"
#include "worksheet/model/input_region.h"

namespace {

std::unique_ptr<ZElement> readRecord(ZInStream& in) {
  std::unique_ptr<ZElement> element;
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 0), 1);
  return element;
}

// A paragraph of input regions given as (active, characters), in a shown document.
// The paragraph comes with its first region: an empty paragraph lays itself out with a text.
struct InputDoc : ParagraphDoc {
  ZParagraph* paragraph = nullptr;
  ZInputRegion* Region(int active, const char* chars) {
    auto region = std::make_unique<ZInputRegion>(active, chars);
    if (paragraph == nullptr) {
      auto made = std::make_unique<ZParagraph>(0);
      made->InsertChild(std::move(region), nullptr, INSERT_AFTER);
      paragraph = static_cast<ZParagraph*>(tree.Add(tree.root, std::move(made)));
      return static_cast<ZInputRegion*>(paragraph->ChildAt(0));
    }
    return static_cast<ZInputRegion*>(paragraph->InsertChild(std::move(region), nullptr, INSERT_AFTER));
  }
  std::string Selected(const ZInputRegion* r) const {
    if (r->SelectionState() == SELECTION_NONE) return "none";
    return std::to_string(r->SelectionStart()) + ".." + std::to_string(r->SelectionEnd());
  }
};

TEST(InputTemplates, PlaceholdersAndTheTargetToSelect) {
  struct Case {
    const char* pattern;
    const char* selected;  // null: no selection
    const char* text;
    int targetStart, targetLength;
  } cases[] = {
      {"int(%s, %c)", nullptr, "int(%?, %?)", 4, 2},
      {"int(%s, %c)", "x^2", "int(x^2, %?)", 9, 2},
      {"int(%s, %c)", "%?", "int(%?, %?)", 4, 2},   // a selected placeholder is not text
      {"int(%s, %c)", "%??", "int(%?, %?)", 4, 2},
      {"diff(%c, %s)", "f", "diff(%?, f)", 5, 2},    // %c before %s keeps its place
      {"sqrt(%s)", "y+1", "sqrt(y+1)", 9, 0},        // no %c: the end
      {"f(%s, %s)", "a", "f(a, %?)", 8, 0},          // only the first %s takes the text
      {"Pi", nullptr, "Pi", 2, 0},
      {"Pi", "x", "Pi", 2, 0},                       // no %s: the selection goes
      {"g(%?, %c)", nullptr, "g(%?, %?)", 2, 2},     // "%?" counts as a target too
      // The user's own "%s" is never rewritten.
      {"printf(%s, %c)", "\"%s %c\"", "printf(\"%s %c\", %?)", 16, 2},
  };
  for (const Case& c : cases) {
    const ZTemplateInsertion made = expandTemplate(c.pattern, c.selected);
    EXPECT_EQ(made.text, c.text) << c.pattern << " / " << (c.selected ? c.selected : "-");
    EXPECT_EQ(made.targetStart, c.targetStart) << c.pattern;
    EXPECT_EQ(made.targetLength, c.targetLength) << c.pattern;
  }
}

TEST(InputRegion, InsertingATemplateSelectsItsFirstPlaceholderAndUndoesAsOneStep) {
  const int op = INSERT_TEMPLATE;
  struct Case {
    const char* before;
    int selStart, selEnd, caret;  // selStart < 0: no selection
    const char* after;
    const char* selected;
  } cases[] = {
      {"", -1, -1, 0, "int(%?, %?);", "4..6"},              // an empty region gets a ";"
      {"y := x^2", 5, 8, 8, "y := int(x^2, %?)", "14..16"},  // over a selection: no ";"
      {"x^2", 0, 3, 3, "int(x^2, %?)", "9..11"},            // the whole region selected
      {"a+", -1, -1, 2, "a+int(%?, %?)", "6..8"},           // at the caret
  };
  for (const Case& c : cases) {
    InputDoc d;
    ZInputRegion* r = d.Region(1, c.before);
    d.caret.Set(r, c.caret);
    if (c.selStart >= 0) {
      r->SetSelectionRange(c.selStart, c.selEnd);
      r->SetSelectionState(c.selEnd - c.selStart == r->GetTextLength() ? SELECTION_WHOLE : SELECTION_PARTIAL);
    }
    d.ScriptUndoesToFirstTree(c.before, [&] {
      EXPECT_EQ(r->Perform(CMD_MATH_EDITOR_OPERATION, const_cast<int*>(&op), const_cast<char*>("int(%s, %c)")), 1);
      EXPECT_STREQ(r->GetText(), c.after);
      EXPECT_EQ(d.Selected(r), c.selected) << c.before;
      EXPECT_EQ(d.caret.Offset(), r->SelectionEnd());
    });
  }
  // Only the region that holds the caret takes a template, and only through 4014.
  InputDoc d;
  ZInputRegion* r = d.Region(1, "a");
  EXPECT_EQ(r->InsertTemplate("f(%s)"), 0);
  d.caret.Set(r, 1);
  const int other = 4015;
  EXPECT_EQ(r->Perform(CMD_MATH_EDITOR_OPERATION, const_cast<int*>(&other), const_cast<char*>("f(%s)")), 0);
  EXPECT_STREQ(r->GetText(), "a");
}

TEST(InputRegion, PlaceholderMotionsWalkThePlaceholdersThenStopAtTheEnds) {
  InputDoc d;
  ZInputRegion* r = d.Region(1, "f(%?, %?)+1");
  d.caret.Set(r, 0);
  struct Step {
    int code;
    int answer;
    const char* selected;
    int caret;
  } steps[] = {
      {MOVE_NEXT_INPUT, 1, "2..4", 4},      {MOVE_NEXT_INPUT, 1, "6..8", 8},
      {MOVE_NEXT_INPUT, 1, "none", 11},     // no more: an empty selection at the end
      {MOVE_NEXT_INPUT, 0, "none", 11},     // already at the end: nothing happens
      {MOVE_PREVIOUS_INPUT, 1, "6..8", 8},  {MOVE_PREVIOUS_INPUT, 1, "2..4", 4},
      {MOVE_PREVIOUS_INPUT, 1, "none", 0},  // none before: the start
      {MOVE_PREVIOUS_INPUT, 0, "none", 0},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(r->MoveMark(&d.caret, s.code, nullptr, 0), s.answer);
    EXPECT_EQ(d.Selected(r), s.selected);
    EXPECT_EQ(d.caret.Offset(), s.caret);
  }
  // A '%' at the very end is no placeholder; a region without the caret does not move it.
  ZInputRegion* other = d.Region(1, "a%");
  d.caret.Set(other, 0);
  EXPECT_EQ(other->MoveMark(&d.caret, MOVE_NEXT_INPUT, nullptr, 0), 1);
  EXPECT_EQ(d.caret.Offset(), 2);
  d.caret.Set(r, 0);
  EXPECT_EQ(other->MoveMark(&d.caret, MOVE_NEXT_INPUT, nullptr, 0), 0);
}

TEST(InputRegion, ActiveAndInertInputStylesToggleAndTheGroupsInputText) {
  InputDoc d;
  ZInputRegion* first = d.Region(1, "a:=1;");
  ZInputRegion* comment = d.Region(0, "not input");
  ZInputRegion* last = d.Region(1, "b;");
  EXPECT_EQ(first->GetCharStyle(), ACTIVE_INPUT_STYLE);
  EXPECT_EQ(comment->GetCharStyle(), INERT_INPUT_STYLE);
  ZString input;
  d.paragraph->CollectInputText(input);
  EXPECT_STREQ(input.Chars(), "a:=1;\nb;\n");
  EXPECT_EQ(d.paragraph->InputTextLength(), 9);
  // An offset past the first region's newline lands in the last one: the inert one has none.
  d.paragraph->ShowInputOffset(8);
  EXPECT_EQ(d.caret.Element(), last);
  EXPECT_EQ(d.caret.Offset(), 2);  // offset 2 is the length: the end
  d.paragraph->ShowInputOffset(2);
  EXPECT_EQ(d.caret.Element(), first);
  EXPECT_EQ(d.caret.Offset(), 2);

  const int toggle = INPUT_TOGGLE_ACTIVE;
  d.ScriptUndoesToFirstTree("toggle", [&] {
    EXPECT_EQ(first->Perform(INPUT_RUN_POPUP_COMMAND, const_cast<int*>(&toggle), nullptr), 1);
    EXPECT_EQ(first->IsActiveInput(), 0);
    EXPECT_EQ(first->GetCharStyle(), INERT_INPUT_STYLE);
    EXPECT_EQ(first->InputTextLength(), 0);
    EXPECT_EQ(first->RunPopupMenuCommand(INPUT_TOGGLE_ACTIVE), 1);
    EXPECT_EQ(first->GetCharStyle(), ACTIVE_INPUT_STYLE);
    EXPECT_EQ(first->RunPopupMenuCommand(INPUT_TOGGLE_ACTIVE), 1);
  });
  auto* back = static_cast<ZInputRegion*>(d.paragraph->ChildAt(0));
  EXPECT_EQ(back->IsActiveInput(), 1);  // the undo brought the active region back
}

// An execution group that records the argument of Enter.
class EnterGroup : public TestGroup {
 public:
  int Perform(int code, void* a, void*) override {
    performed.push_back(code);
    argument = a != nullptr ? *static_cast<int*>(a) : -1;
    return 1;
  }
  int argument = 0;
};

TEST(InputRegion, EnterExecutesTheGroupOfActiveInputOnly) {
  InputDoc d;
  auto* group = static_cast<EnterGroup*>(d.tree.Add(d.tree.root, std::make_unique<EnterGroup>()));
  auto* p = static_cast<ZParagraph*>(d.tree.Add(group, std::make_unique<ZParagraph>(0)));
  auto* active = static_cast<ZInputRegion*>(p->InsertChild(std::make_unique<ZInputRegion>(1, "1;"), nullptr, 0));
  auto* inert = static_cast<ZInputRegion*>(p->InsertChild(std::make_unique<ZInputRegion>(0, "x"), nullptr, 0));
  EXPECT_EQ(inert->Perform(CMD_ENTER, nullptr, nullptr), 0);
  EXPECT_TRUE(group->performed.empty());
  EXPECT_EQ(active->Perform(CMD_ENTER, nullptr, nullptr), 1);
  EXPECT_EQ(group->performed, std::vector<int>{CMD_ENTER});
  EXPECT_EQ(group->argument, 1);
}

TEST(InputRegion, SplittingKeepsActivityAndStyleAndTheEndsAnswerWithoutSplitting) {
  InputDoc d;
  ZInputRegion* r = d.Region(0, "abcdef");
  ZInputRegion* next = d.Region(1, "z");
  r->SetCharStyleNumber(300);
  ZMark at;
  at.Set(r, 0);
  EXPECT_EQ(r->SplitAtMark(&at), r);
  at.Set(r, 6);
  EXPECT_EQ(r->SplitAtMark(&at), next);
  EXPECT_EQ(d.paragraph->ChildCount(), 2);
  d.ScriptUndoesToFirstTree("split", [&] {
    at.Set(r, 2);
    auto* rest = dynamic_cast<ZInputRegion*>(r->SplitAtMark(&at));
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(r->GetText(), "ab");
    EXPECT_STREQ(rest->GetText(), "cdef");
    EXPECT_EQ(rest->IsActiveInput(), 0);
    EXPECT_EQ(rest->GetCharStyle(), 300);
    EXPECT_EQ(d.paragraph->IndexOf(rest), 1);
  });
  at.Clear(0);
}

TEST(InputRegion, EnterInAnInputParagraphGivesItsNewHalfAnActiveRegion) {
  InputDoc d;
  ZInputRegion* r = d.Region(1, "ab");
  d.Region(1, "cd");
  (void)r;
  d.caret.Set(d.paragraph, 0);  // in the paragraph before its first child: a new one before
  EXPECT_EQ(d.paragraph->Perform(CMD_ENTER, nullptr, nullptr), 1);
  auto* before = dynamic_cast<ZParagraph*>(d.tree.root->ChildAt(0));
  ASSERT_NE(before, nullptr);
  ASSERT_EQ(before->ChildCount(), 1);
  EXPECT_EQ(before->ChildAt(0)->GetType(), ELEMENT_INPUT_REGION);
  EXPECT_EQ(before->ChildAt(0)->IsActiveInput(), 1);
}

TEST(InputRegion, PopupMenuAndContextBarShowTheRegion) {
  InputDoc d;
  ZInputRegion* r = d.Region(1, "x+1;");
  ZRecordingBar menu;
  r->BuildPopupMenu(&menu);
  EXPECT_EQ(menu.checkedItems, (std::map<int, int>{{INPUT_TO_MATH_INPUT, 0}, {INPUT_TOGGLE_ACTIVE, 1}}));
  EXPECT_EQ(menu.enabledItems[INPUT_EXECUTE], 1);
  d.tree.doc.window.executionPermitted = 0;
  r->BuildPopupMenu(&menu);
  EXPECT_EQ(menu.enabledItems[INPUT_EXECUTE], 0);
  d.tree.doc.window.executionPermitted = 1;

  ZRecordingWindow& window = d.tree.doc.window;
  r->UpdateContextBar();
  EXPECT_EQ(window.barIndex, INPUT_CONTEXT_BAR);
  EXPECT_EQ(window.barOwner, r);
  EXPECT_EQ(window.bar.entry, "x+1;");
  EXPECT_EQ(window.bar.checkedItems, (std::map<int, int>{{INPUT_TO_MATH_INPUT, 1}, {INPUT_TOGGLE_ACTIVE, 1}}));
  EXPECT_EQ(window.bar.enabledItems[INPUT_EXECUTE], 1);
  r->UpdateContextBar();
  EXPECT_EQ(window.bar.entrySets, 1);  // the same text is not set again

  r->ApplyContextBarText("y;");
  EXPECT_STREQ(r->GetText(), "y;");
  r->RunPopupMenuCommand(INPUT_TOGGLE_ACTIVE);
  auto* inert = static_cast<ZInputRegion*>(d.paragraph->ChildAt(0));
  inert->UpdateContextBar();
  EXPECT_EQ(window.bar.checkedItems[INPUT_TOGGLE_ACTIVE], 0);
  EXPECT_EQ(window.bar.enabledItems[INPUT_EXECUTE], 0);
  EXPECT_EQ(inert->GetPopupMenuId(), INPUT_POPUP_MENU);
}

TEST(InputRegion, TheSourceUpdateRewritesReleaseFourInputAndKeepsWhatAFailureLeft) {
  ws_test_storage();
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"x := rgf_seq(a);", "x := ratseq(a);"},
      {"a := \"+1;", "a := %+1;"},
      {"f := proc(x:integer) x end;", "f := proc(x::integer) x end;"},
      {" x := 1; ! y", " x := 1; ! y"},  // the engine fails: the text stays as it was left
      {std::string(5000, ' ') + "rgf_seq(b);", std::string(5000, ' ') + "ratseq(b);"},  // a large buffer
  };
  for (const Case& c : cases) {
    const std::string& before = c.before;
    InputDoc d;
    ZInputRegion* r = d.Region(1, before.c_str());
    const int undoSteps = d.tree.undo()->CanUndo();
    ZVisitRecord record;
    r->VisitUpdateSource(&record);
    EXPECT_EQ(r->GetText(), c.after) << before.substr(0, 20);
    EXPECT_EQ(d.tree.undo()->CanUndo(), undoSteps);  // no undo record
    ws_reset_names();
  }
}

TEST(InputRegion, RepairReplacesInputThatDoesNotParseOrRingsTheBell) {
  ws_test_storage();
  struct Case {
    const char* before;
    const char* after;
    int bells;
  } cases[] = {
      {"sin(x", "sin(x)", 0},
      {"2x+3y;", "2*x+3*y;", 0},
      {"x+1;", "x+1;", 1},   // parses already: nothing to repair
      {"1 2 3", "1 2 3", 1},  // no repair parses
  };
  for (const Case& c : cases) {
    InputDoc d;
    ZInputRegion* r = d.Region(1, c.before);
    d.caret.Set(r, r->GetTextLength());
    const int bells = d.boxes.bells;
    if (c.bells == 0) {
      d.ScriptUndoesToFirstTree(c.before, [&] {
        EXPECT_EQ(r->RunPopupMenuCommand(INPUT_REPAIR), 1);
        EXPECT_STREQ(r->GetText(), c.after);
        EXPECT_EQ(d.tree.doc.window.bar.entry, c.after);  // the context bar follows
      });
    } else {
      EXPECT_EQ(r->RunPopupMenuCommand(INPUT_REPAIR), 1);
      EXPECT_STREQ(r->GetText(), c.after);
    }
    EXPECT_EQ(d.boxes.bells - bells, c.bells) << c.before;
  }
}

TEST(InputRegionRecords, WrittenAndReadBack) {
  struct Case {
    int active;
    int style;
    const char* chars;
    const char* record;
  } cases[] = {
      {1, 0, "x := 1;", "{MPLTEXT 1 0 7 \"x := 1;\" }"},
      {0, 21, "a \"q\" {b}\nc", "{MPLTEXT 0 21 11 \"a \\\"q\\\" \\{b\\}\\nc\" }"},
      {1, 0, "", "{MPLTEXT 1 0 0 \"\" }"},
  };
  for (const Case& c : cases) {
    InputDoc d;
    ZInputRegion* r = d.Region(c.active, c.chars);
    r->SetCharStyleNumber(c.style);
    const std::string written = recordsOf(r);
    EXPECT_EQ(written, c.record);
    ZInStream in;
    in.OpenBuffer(written.data(), written.size());
    std::unique_ptr<ZElement> read = readRecord(in);
    auto* back = dynamic_cast<ZInputRegion*>(read.get());
    ASSERT_NE(back, nullptr) << c.record;
    EXPECT_EQ(back->IsActiveInput(), c.active);
    EXPECT_EQ(back->GetCharStyle(), c.style);
    EXPECT_STREQ(back->GetText(), c.chars);
    EXPECT_EQ(recordsOf(back), written);
  }
  // Only the selected characters when a write of the selection meets a partly selected region.
  InputDoc d;
  ZInputRegion* r = d.Region(1, "abcdef");
  r->SetSelectionRange(1, 4);
  r->SetSelectionState(SELECTION_PARTIAL);
  EXPECT_EQ(recordsOf(r, VISIT_BEFORE | VISIT_AFTER | VISIT_SELECTED), "{MPLTEXT 1 0 3 \"bcd\" }");
  r->SetSelectionState(SELECTION_NONE);
  EXPECT_EQ(recordsOf(r, VISIT_BEFORE | VISIT_AFTER | VISIT_SELECTED), "");
}

TEST(InputRegionRecords, StyleTranslationOldVersionsAndDamage) {
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  reader.ClearState();
  reader.maps.character[300] = 7;
  struct Case {
    const char* record;
    int major, minor;
    int style;  // -2: the record is dropped
    const char* chars;
  } cases[] = {
      {"{MPLTEXT 1 300 1 \"a\" }", 3, 0, 7, "a"},
      {"{MPLTEXT 1 301 1 \"a\" }", 3, 0, 301, "a"},      // a zero entry keeps the number
      {"{MPLTEXT 1 300 1 \"a\" }", 1, 0, 300, "a"},      // not translated before version 2
      {"{MPLTEXT 0 5 2 \"ab\" 2 7 8 }", 2, 0, 5, "ab"},  // version 2.0's trailing integers
      {"{MPLTEXT 0 5 2 \"ab\" 1 }", 2, 0, 5, "ab"},
      {"{MPLTEXT 1 x 1 \"a\" }", 3, 0, -2, nullptr},
      {"{MPLTEXT 1 0 1 }", 3, 0, -2, nullptr},
  };
  for (const Case& c : cases) {
    // The record after it, in the same version's form.
    const bool twoZero = c.major == 2 && c.minor == 0;
    const std::string text = std::string(c.record) + (twoZero ? "{TEXT -1 1 \"z\" 0 }" : "{TEXT -1 1 \"z\" }");
    ZInStream in;
    in.OpenBuffer(text.data(), text.size());
    in.SetVersion(c.major, c.minor);
    std::unique_ptr<ZElement> read = readRecord(in);
    if (c.style == -2) {
      EXPECT_EQ(read, nullptr) << c.record;
    } else {
      auto* region = dynamic_cast<ZInputRegion*>(read.get());
      ASSERT_NE(region, nullptr) << c.record;
      EXPECT_EQ(region->GetCharStyle(), c.style) << c.record;
      EXPECT_STREQ(region->GetText(), c.chars);
      EXPECT_EQ(region->SelectionState(), SELECTION_NONE);
    }
    // Reading goes on after the record.
    std::unique_ptr<ZElement> next = readRecord(in);
    ASSERT_NE(next, nullptr) << c.record;
    EXPECT_STREQ(static_cast<ZText*>(next.get())->GetText(), "z") << c.record;
  }
  reader.ClearState();
  // The damaged records set the failure flag; the caller's report clears it.
  EXPECT_TRUE(hasFailed());
  ZHeadlessMessageBoxes boxes;
  setMessageBoxes(&boxes);
  reportCommandFailure("load");
  setMessageBoxes(nullptr);
}

void collect(void* out, char c) { static_cast<std::string*>(out)->push_back(c); }

TEST(InputRegionExports, TextAndLatexForms) {
  InputDoc d;
  ZInputRegion* active = d.Region(1, "f := {a}\\b;");
  ZInputRegion* inert = d.Region(0, "50% & $x_1$");
  ZInputRegion* empty = d.Region(1, "");
  struct Case {
    ZInputRegion* region;
    const char* latex;
  } cases[] = {
      // Braces and backslashes escaped, LaTeX's other special characters as typed.
      {active, "\\orvexinline{active}{1d}{f := \\{a\\}\\\\b;}{%\n}"},
      {inert, "\\orvexinline{inert}{1d}{50% & $x_1$}{%\n}"},
      {empty, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    ZLatexWriter writer(collect, &out, 0);
    ZVisitLatexExport latex;
    latex.writer = &writer;
    c.region->WriteLatex(&latex);
    writer.Flush();
    EXPECT_EQ(out, c.latex);
  }
  std::string out;
  ZTextWriter writer(collect, &out, 0);
  ZVisitTextExport text;
  text.writer = &writer;
  active->WriteText(&text);
  active->SetSelectionRange(5, 8);
  active->SetSelectionState(SELECTION_PARTIAL);
  text.mode = VISIT_SELECTED;
  active->WriteText(&text);
  inert->WriteText(&text);  // not selected: nothing when only the selection is written
  writer.Flush();
  EXPECT_EQ(out, "f := {a}\\b;{a}");
}

}  // namespace
