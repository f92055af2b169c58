// Execution groups against a scripted kernel connection: the sink sequence, output kinds and
// their paragraphs, error carets, incomplete input, replaced output with its labels and plot
// sizes, the caret after execution, the redirect file, "?" help lines, the start-up group and
// the EXCHG record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/iface/interface.h"
#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/headless.h"
#include "worksheet/model/math_input.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/plot_services.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

Dag parsed(const char* text) {
  Dag d = ZInputParser::ParseAll(text);
  EXPECT_TRUE(d) << text;
  return d;
}
// The record of a message at a position, as the kernel connection delivers it.
Dag at(int position, const char* message) {
  return new_dag3(TAG_EXPSEQ, ws_make_integer(position).ref, intern_string(message).ref);
}
// The arguments of a PLOT request.
Dag plotArgs(const char* text) { return parsed(text).op(2); }

struct Output {
  Dag dag;
  int kind;
};

// A worksheet with a kernel connection whose kernel answers every submission from a script,
// as the connection calls a group's sink: at once for blank text, else begin, the records, end.
class ScriptedSession : public ZDocument, public ZExecSession {
 public:
  int GetDocumentKind() const override { return DOCUMENT_SESSION; }
  int TakeLabelNumber() override { return labels++; }
  int IsKernelIdle() override { return idle; }
  void* GetInterfaceVariables() override { return &settings; }
  ZExecSession* GetExecSession() override { return this; }

  void SubmitInput(ZKernelOutputSink* sink, const char* text) override {
    submitted.emplace_back(text);
    sink->BeginResult();
    const std::string input(text);
    if (input.find_first_not_of(" \t\n") != std::string::npos)
      for (const Output& o : script) sink->Receive(o.dag, o.kind);
    sink->EndInput();
  }
  int IsReadLineWaiting() const override { return readLineWaiting; }
  int ReadLineTakesHelp() const override { return readLineZero; }
  void AnswerReadLine(const char* text) override {
    answer = text;
    readLineWaiting = 0;
  }
  ZExecGroup* AnsweringGroup() const override { return answering; }
  void SetAnsweringGroup(ZExecGroup* group) override { answering = group; }
  int ReplacesOutput() const override { return replace; }
  int NewGroupAfterExecution() const override { return newGroup; }
  std::FILE* RedirectFile() const override { return redirect; }
  void OpenHelpPage(const char* topic, const char* section) override {
    help.push_back(std::string(topic) + (section != nullptr ? std::string("/") + section : ""));
  }
  std::unique_ptr<ZElement> TakeStartGroup(ZElement* group) override {
    if (startGroup.get() != group) return nullptr;
    return std::move(startGroup);
  }
  Dag QueryText(const char*) override { return Dag(); }

  InterfaceSettings settings;
  std::vector<Output> script;
  std::vector<std::string> submitted;
  std::vector<std::string> help;
  std::string answer;
  ZExecGroup* answering = nullptr;
  std::unique_ptr<ZElement> startGroup;
  std::FILE* redirect = nullptr;
  int idle = 1;
  int readLineWaiting = 0;
  int readLineZero = 0;
  int replace = 1;
  int newGroup = 0;
  int labels = 1;
};

// A math output region that keeps the labels it is told.
class Math : public ZFlowElement, public ZLabelledOutput {
 public:
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<Math>(); }
  int GetType() const override { return ELEMENT_MATH_OUTPUT; }
  void BreakIntoRuns(int) override {}
  void SetLabel(int value) override { label = value; }
  int label = NO_LABEL;
};

// A group whose typeset results are math output regions.
class TypesetGroup : public ZExecGroup {
 public:
  using ZExecGroup::ZExecGroup;

 protected:
  std::unique_ptr<ZElement> MakeMathOutput(Dag) override { return std::make_unique<Math>(); }
};

struct Sheet {
  ScriptedSession* const session = new ScriptedSession;
  ZRecordingWindow window;
  ZRecordingViewContext view;
  ZRecordingCaret& caret = *view.Caret();
  std::unique_ptr<TestDevice> device = std::make_unique<TestDevice>(session);
  ZSection* root = nullptr;

  Sheet() {
    ws_test_storage();
    device->window = &window;
    device->SetSize(600, 400);
    window.view = &view;
    window.document = session;
    auto made = std::make_unique<ZSection>();
    root = made.get();
    made->SetDocument(session);
    session->SetRoot(std::move(made));
    Format();
  }
  ~Sheet() {
    caret.Clear(0);
    device.reset();
  }
  void Format() {
    ZRect extent;
    session->Format(device.get(), device->PrintableWidth(), &extent);
  }
  // A group of input lines, each a paragraph with the prompt and one active region.
  template <class Group = ZExecGroup>
  Group* AddGroup(std::vector<std::string> lines, const char* prompt = "> ") {
    auto group = std::make_unique<Group>();
    for (const std::string& line : lines) {
      auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL, prompt);
      paragraph->InsertChild(std::make_unique<ZInputRegion>(1, line.c_str()), nullptr, INSERT_AFTER);
      group->InsertChild(std::move(paragraph), nullptr, INSERT_AFTER);
    }
    auto* added = static_cast<Group*>(root->InsertChild(std::move(group), nullptr, INSERT_AFTER));
    Format();
    return added;
  }
  ZElement* Region(ZElement* group, int paragraph = 0) { return group->ChildAt(paragraph)->FirstChild(); }
};

// Character cells are centred: the tests compare them without the blanks before.
std::string withoutLeadingBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? text : text.substr(first);
}

// Each child of a group as "style[o]:contents", contents being the leaves' characters (an input
// region in brackets, a plot as its size, math output as its label).
std::string describe(const ZElement* group) {
  std::string out;
  for (int i = 0; i < group->ChildCount(); ++i) {
    const auto* paragraph = dynamic_cast<const ZParagraph*>(group->ChildAt(i));
    if (!out.empty()) out += " | ";
    if (paragraph == nullptr) {
      out += "type " + std::to_string(group->ChildAt(i)->GetType());
      continue;
    }
    out += std::to_string(paragraph->StyleNumber()) + (paragraph->IsOutput() ? "o" : "") + ":";
    for (int j = 0; j < paragraph->ChildCount(); ++j) {
      const ZElement* leaf = paragraph->ChildAt(j);
      if (leaf->GetType() == ELEMENT_INPUT_REGION)
        out += "[" + std::string(leaf->GetTextChars(), static_cast<std::size_t>(leaf->GetTextLength())) + "]";
      else if (const auto* plot = dynamic_cast<const ZFixedPlotElement*>(leaf))
        out += "plot " + std::to_string(plot->PlotWidth()) + "x" + std::to_string(plot->PlotHeight());
      else if (const auto* math = dynamic_cast<const Math*>(leaf))
        out += "math " + std::to_string(math->label);
      else if (const auto* region = dynamic_cast<const ZMathOutput*>(leaf))
        out += "math " + std::to_string(region->Label());
      else if (leaf->GetTextChars() != nullptr)
        out += withoutLeadingBlanks(std::string(leaf->GetTextChars(), static_cast<std::size_t>(leaf->GetTextLength())));
    }
  }
  return out;
}

std::string fileText(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

// ---- Execution and the caret ----

TEST(ExecGroup, OutputKindsBecomeParagraphsInOneUndoGroup) {
  Sheet sheet;
  ZExecGroup* group = sheet.AddGroup({"x+1; 'a'; w; d;"});
  sheet.session->script = {{parsed("x+1;"), OUTPUT_MATH},
                           {parsed("hello;"), OUTPUT_TEXT},
                           {new_dag3(TAG_EXPSEQ, ws_make_integer(2).ref, intern_string("careful").ref), OUTPUT_WARNING},
                           {intern_string("diagnostic"), OUTPUT_DIAGNOSTIC},
                           {parsed("x;"), OUTPUT_DONE}};
  EXPECT_EQ(group->Perform(CMD_ENTER, nullptr, nullptr), 1);
  EXPECT_EQ(sheet.session->submitted, std::vector<std::string>{"x+1; 'a'; w; d;\n"});
  // Kind 2 in character cells, the warning bare after its prefix, a kind outside the table
  // places nothing.
  EXPECT_EQ(describe(group), "0:[x+1; 'a'; w; d;] | 2o:x + 1 | 6o:hello | 7o:Warning, careful | 9o:\"diagnostic\"");
  // The cells are as wide as the device's width in 'M's: "x + 1" centred in 100.
  EXPECT_EQ(std::string(group->ChildAt(1)->FirstChild()->GetTextChars()), std::string(47, ' ') + "x + 1");
  EXPECT_EQ(group->IsPending(), 0);
  ZUndoList* undo = sheet.session->GetUndoList();
  ASSERT_EQ(undo->Count(), 1);
  ZString name;
  undo->GetUndoName(name);
  EXPECT_STREQ(name.Chars(), "result");
  // The caret went on to a new group after this one, at its empty input.
  ASSERT_EQ(sheet.root->ChildCount(), 2);
  EXPECT_EQ(sheet.caret.Element(), sheet.root->ChildAt(1)->FirstActiveInput());
  EXPECT_EQ(sheet.caret.Offset(), 0);
  EXPECT_EQ(sheet.view.calls.back(), "busy 0");
}

TEST(ExecGroup, EmptyInputIsSubmittedOnlyWhenForcedAndTheCaretMovesOn) {
  Sheet sheet;
  ZExecGroup* empty = sheet.AddGroup({""});
  ZExecGroup* next = sheet.AddGroup({"y;"});
  // An empty group has no input text at all once its region is gone.
  auto* bare = static_cast<ZExecGroup*>(sheet.root->InsertChild(std::make_unique<ZExecGroup>(), nullptr, INSERT_AFTER));
  bare->Execute(0);
  EXPECT_TRUE(sheet.session->submitted.empty());
  empty->Execute(1);
  ASSERT_EQ(sheet.session->submitted.size(), 1u);
  EXPECT_EQ(describe(empty), "0:[]");
  EXPECT_EQ(sheet.caret.Element(), sheet.Region(next));
  EXPECT_EQ(empty->IsPending(), 0);
  // Nothing changed: no undo step.
  EXPECT_EQ(sheet.session->GetUndoList()->Count(), 0);
  // A busy kernel: Enter does nothing.
  sheet.session->idle = 0;
  EXPECT_EQ(next->Perform(CMD_ENTER, nullptr, nullptr), 1);
  EXPECT_EQ(sheet.session->submitted.size(), 1u);
}

TEST(ExecGroup, AnErrorPutsTheCaretAtItsPositionInTheInput) {
  struct Case {
    int position;
    int offset;
  };
  for (const Case c : {Case{1, 1}, Case{5, 4}}) {
    Sheet sheet;
    ZExecGroup* group = sheet.AddGroup({"x := 1 y;"});
    ZExecGroup* next = sheet.AddGroup({"z;"});
    sheet.session->script = {{at(c.position, "syntax error"), OUTPUT_ERROR}};
    group->Execute(1);
    EXPECT_EQ(describe(group), "0:[x := 1 y;] | 8o:\"syntax error\"") << c.position;
    EXPECT_EQ(sheet.caret.Element(), sheet.Region(group)) << c.position;
    EXPECT_EQ(sheet.caret.Offset(), c.offset) << c.position;
    EXPECT_EQ(group->IsReady(), 1) << "ready again for the next execution";
    EXPECT_EQ(sheet.root->ChildCount(), 2) << "no new group";
    (void)next;
  }
  // A warning with a position moves nothing.
  Sheet sheet;
  ZExecGroup* group = sheet.AddGroup({"x;"});
  sheet.session->script = {{at(2, "careful"), OUTPUT_WARNING}};
  group->Execute(1);
  EXPECT_EQ(sheet.caret.Element(), sheet.root->ChildAt(1)->FirstActiveInput());
}

TEST(ExecGroup, IncompleteInputLeavesTheInputANewLineAndTheWarning) {
  Sheet sheet;
  ZExecGroup* group = sheet.AddGroup({"x := "});
  sheet.session->script = {{at(6, "premature end of input"), OUTPUT_INCOMPLETE}};
  group->Execute(1);
  EXPECT_EQ(describe(group), "0:[x := ] | 0:[] | 7o:Warning, \"premature end of input\"");
  EXPECT_EQ(sheet.caret.Element(), sheet.Region(group, 1));
  EXPECT_EQ(sheet.caret.Offset(), 0);
  EXPECT_EQ(sheet.root->ChildCount(), 1);
  // The next execution sends both lines; the new line is input, not output, and stays.
  sheet.session->script = {{parsed("7;"), OUTPUT_MATH}};
  static_cast<ZInputRegion*>(sheet.Region(group, 1))->InsertText(0, "3;");
  group->Execute(1);
  EXPECT_EQ(sheet.session->submitted.back(), "x := \n3;\n");
  EXPECT_EQ(describe(group), "0:[x := ] | 0:[3;] | 2o:7");
}

TEST(ExecGroup, ReExecutionReplacesOutputAndKeepsLabels) {
  Sheet sheet;
  sheet.session->settings.prettyprint = 2;
  auto* group = sheet.AddGroup<TypesetGroup>({"a; b; print(c);"});
  sheet.session->script = {{parsed("a;"), OUTPUT_MATH}, {parsed("b;"), OUTPUT_MATH}, {parsed("c;"), OUTPUT_TEXT}};
  group->Execute(1);
  EXPECT_EQ(describe(group), "0:[a; b; print(c);] | 11o:math 1 | 11o:math 2 | 6o:c");
  // Again with one result more: the two cleared output paragraphs take the results first.
  sheet.session->script = {{parsed("a;"), OUTPUT_MATH},
                           {parsed("b;"), OUTPUT_MATH},
                           {parsed("d;"), OUTPUT_MATH},
                           {NULL_DAG, OUTPUT_MATH}};
  group->Execute(1);
  EXPECT_EQ(describe(group), "0:[a; b; print(c);] | 11o:math 1 | 11o:math 2 | 11o:math 3");
  // Without replacing, output is added after the old.
  sheet.session->replace = 0;
  sheet.session->script = {{parsed("e;"), OUTPUT_TEXT}};
  group->Execute(1);
  EXPECT_EQ(describe(group), "0:[a; b; print(c);] | 11o:math 1 | 11o:math 2 | 11o:math 3 | 6o:e");
  // Undo takes back one execution.
  ZUndoList* undo = sheet.session->GetUndoList();
  undo->Undo(&sheet.caret);
  EXPECT_EQ(describe(sheet.root->FirstChild()), "0:[a; b; print(c);] | 11o:math 1 | 11o:math 2 | 11o:math 3");
}

TEST(ExecGroup, PlotsTakeTheSavedSizesInOrder) {
  Sheet sheet;
  std::snprintf(sheet.session->settings.plotdevice, PLOTDEVICE_BYTES, "%s", "inline");
  ZExecGroup* group = sheet.AddGroup({"plot(...); plot(...);"});
  const Dag curve = plotArgs("PLOT(CURVES([[0, 0], [1, 2]]));");
  sheet.session->script = {{curve, OUTPUT_PLOT2D}, {curve, OUTPUT_PLOT2D}};
  group->Execute(1);
  EXPECT_EQ(describe(group), "0:[plot(...); plot(...);] | 13o:plot 200x150 | 13o:plot 200x150");
  // The user resizes both; the next run's plots come back at those sizes, first to first.
  static_cast<ZFixedPlotElement*>(group->ChildAt(1)->FirstChild())->SetExtent(ZExtent{300, 100, 100});
  static_cast<ZFixedPlotElement*>(group->ChildAt(2)->FirstChild())->SetExtent(ZExtent{120, 80, 80});
  sheet.session->script = {{curve, OUTPUT_PLOT2D}, {curve, OUTPUT_PLOT2D}, {curve, OUTPUT_PLOT2D}};
  group->Execute(1);
  EXPECT_EQ(describe(group),
            "0:[plot(...); plot(...);] | 13o:plot 300x100 | 13o:plot 120x80 | 13o:plot 200x150");
  EXPECT_TRUE(group->SavedPlotSizes().empty());
  // A structure that does not convert is a plotting error.
  sheet.session->script = {{plotArgs("PLOT(SPIRALS([0, 0]));"), OUTPUT_PLOT2D}};
  group->Execute(1);
  EXPECT_EQ(describe(group), "0:[plot(...); plot(...);] | 8o:Plotting error, unknown element SPIRALS");
}

TEST(ExecGroup, TheCaretLandsOnTheNextInputUnlessTheDebuggerIsActive) {
  struct Case {
    const char* prompt;      // the interface's
    const char* nextPrompt;  // the following group's
    bool lands;
  } cases[] = {{"> ", "> ", true}, {"DBG> ", "> ", false}, {"DBG> ", "DBG> ", true}};
  for (const Case& c : cases) {
    Sheet sheet;
    std::snprintf(sheet.session->settings.prompt, PROMPT_BYTES, "%s", c.prompt);
    ZExecGroup* group = sheet.AddGroup({"x;"}, c.prompt);
    ZExecGroup* next = sheet.AddGroup({"y;"}, c.nextPrompt);
    group->Execute(1);
    if (c.lands) {
      EXPECT_EQ(sheet.caret.Element(), sheet.Region(next)) << c.prompt << c.nextPrompt;
      EXPECT_EQ(sheet.root->ChildCount(), 2);
    } else {
      // A new group right after the executed one.
      ASSERT_EQ(sheet.root->ChildCount(), 3) << c.prompt << c.nextPrompt;
      EXPECT_EQ(sheet.root->ChildAt(2), next);
      EXPECT_EQ(sheet.caret.Element(), sheet.root->ChildAt(1)->FirstActiveInput());
    }
  }
  // With a new group wanted after every execution, the next input is passed by.
  Sheet sheet;
  sheet.session->newGroup = 1;
  ZExecGroup* group = sheet.AddGroup({"x;"});
  sheet.AddGroup({"y;"});
  group->Execute(1);
  ASSERT_EQ(sheet.root->ChildCount(), 3);
  EXPECT_EQ(sheet.caret.Element(), sheet.root->ChildAt(1)->FirstActiveInput());
}

TEST(ExecGroup, WithARedirectFileOutputGoesToTheFile) {
  Sheet sheet;
  sheet.session->redirect = std::tmpfile();
  ASSERT_NE(sheet.session->redirect, nullptr);
  ZExecGroup* group = sheet.AddGroup({"x+1;"});
  sheet.session->script = {{parsed("x+1;"), OUTPUT_MATH}, {parsed("fine;"), OUTPUT_TEXT}};
  group->Execute(1);
  // echo 1 echoes into the file: the prompt and the input; then one line per output element,
  // the character cells screenwidth wide with their final line end.
  EXPECT_EQ(fileText(sheet.session->redirect), "> x+1;\n" + std::string(37, ' ') + "x + 1\n\nfine\n");
  EXPECT_EQ(describe(group), "0:[x+1;]");
  std::fclose(sheet.session->redirect);
}

TEST(ExecGroup, HelpLinesAreSentAsBlanks) {
  Sheet sheet;
  ZExecGroup* group = sheet.AddGroup({"  ?int", "x := );"});
  ZString text;
  group->GetInputText(text);
  // The blanks stand for every character of the line, its line end too.
  EXPECT_STREQ(text.Chars(), "       x := );\n");
  EXPECT_EQ(sheet.session->help, std::vector<std::string>{"int"});
  // A READLINE waiting for an ordinary answer takes the line as it is.
  sheet.session->readLineWaiting = 1;
  text.Assign("");
  group->GetInputText(text);
  EXPECT_STREQ(text.Chars(), "  ?int\nx := );\n");
  EXPECT_EQ(sheet.session->help.size(), 1u);
}

TEST(ExecGroup, EnterWhileAReadLineWaitsAnswersIt) {
  Sheet sheet;
  ZExecGroup* asking = sheet.AddGroup({"readline();"});
  ZExecGroup* answering = sheet.AddGroup({"my answer"});
  sheet.session->readLineWaiting = 1;
  EXPECT_EQ(answering->Perform(CMD_ENTER, nullptr, nullptr), 1);
  EXPECT_EQ(sheet.session->answer, "my answer\n");
  EXPECT_EQ(sheet.session->answering, answering);
  EXPECT_TRUE(sheet.session->submitted.empty());
  // Output for the asking group goes to the answering one.
  asking->BeginResult();
  asking->Receive(parsed("fine;"), OUTPUT_TEXT);
  asking->EndInput();
  EXPECT_EQ(describe(answering), "0:[my answer] | 6o:fine");
  EXPECT_EQ(describe(asking), "0:[readline();]");
  EXPECT_EQ(sheet.session->answering, nullptr);
}

TEST(ExecGroup, TypesetInputIsMadeLinearForAReadLineAndAfterFinish) {
  Sheet sheet;
  ZExecGroup* asking = sheet.AddGroup({"readline();"});
  auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL, "> ");
  paragraph->InsertChild(std::make_unique<ZMathInput>(1, "y;"), nullptr, INSERT_AFTER);
  ZElement* next = sheet.root->InsertChild(std::make_unique<ZExecGroup>(std::move(paragraph)), nullptr, INSERT_AFTER);
  sheet.Format();
  // The caret lands on the typeset input while the kernel waits for a line: it is 1-D now.
  sheet.session->readLineWaiting = 1;
  asking->Execute(1);
  ZElement* landed = sheet.Region(next);
  EXPECT_EQ(landed->GetType(), ELEMENT_INPUT_REGION);
  EXPECT_EQ(std::string(landed->GetTextChars(), landed->GetTextLength()), "y;");
  EXPECT_EQ(sheet.caret.Element(), landed);
  // A group made after Finish takes 1-D input, whatever the setting says.
  ZHeadlessSettings settings;
  ZSettingsStore* saved = applicationServices().settings;
  applicationServices().settings = &settings;
  settings.SetInt("Worksheets", "Typeset Input", 1);
  sheet.session->readLineWaiting = 0;
  sheet.session->newGroup = 1;
  static_cast<ZExecGroup*>(next)->Finish();
  EXPECT_EQ(settings.GetInt("Worksheets", "Typeset Input"), 1);
  applicationServices().settings = saved;
  ASSERT_EQ(sheet.root->ChildCount(), 3);
  EXPECT_EQ(sheet.Region(sheet.root->ChildAt(2))->GetType(), ELEMENT_INPUT_REGION);
}

TEST(ExecGroup, CheckInputParsesAnswersWhetherStatementsAreWhole) {
  Sheet sheet;
  struct Case {
    const char* input;
    int complete;
  } cases[] = {{"x := 1;", 1}, {"x := ", 0}, {"f := proc(x)", 0}, {"x := );", 1}, {"", 1}, {"a; b := ", 0}};
  for (const Case& c : cases) {
    ZExecGroup* group = sheet.AddGroup({c.input});
    EXPECT_EQ(group->CheckInputParses(), c.complete) << c.input;
  }
}

// ---- Editing commands ----

TEST(ExecGroup, EnterAndDeleteWithTheCaretOnTheGroup) {
  Sheet sheet;
  ZExecGroup* group = sheet.AddGroup({"x;"});
  sheet.caret.Set(group, 0);
  EXPECT_EQ(group->Perform(CMD_ENTER, nullptr, nullptr), 1);
  ASSERT_EQ(sheet.root->ChildCount(), 2);
  EXPECT_EQ(sheet.root->ChildAt(1), group);
  EXPECT_EQ(sheet.caret.Element(), sheet.root->ChildAt(0)->FirstActiveInput());
  // Delete on the group dissolves it: its paragraph moves into the section.
  sheet.caret.Set(group, 0);
  EXPECT_EQ(group->Perform(CMD_DELETE, nullptr, nullptr), 1);
  ASSERT_EQ(sheet.root->ChildCount(), 2);
  EXPECT_EQ(sheet.root->ChildAt(1)->GetType(), ELEMENT_PARAGRAPH);
  // Partly selected, Delete is left to the selection; wholly selected, the group goes.
  ZElement* first = sheet.root->ChildAt(0);
  first->SetSelectionState(SELECTION_PARTIAL);
  EXPECT_EQ(first->Perform(CMD_DELETE, nullptr, nullptr), 0);
  first->SetSelectionState(SELECTION_WHOLE);
  sheet.caret.Clear(0);
  EXPECT_EQ(first->Perform(CMD_DELETE, nullptr, nullptr), 1);
  ASSERT_EQ(sheet.root->ChildCount(), 1);
  EXPECT_EQ(sheet.root->ChildAt(0)->GetType(), ELEMENT_PARAGRAPH);
}

TEST(ExecGroup, SplitAtMovesTheRestIntoANewGroupAfter) {
  Sheet sheet;
  ZExecGroup* group = sheet.AddGroup({"a;", "b;", "c;"});
  EXPECT_EQ(group->SplitAt(0), group);
  ZElement* rest = group->SplitAt(1);
  ASSERT_NE(rest, group);
  EXPECT_EQ(describe(group), "0:[a;]");
  EXPECT_EQ(describe(rest), "0:[b;] | 0:[c;]");
  EXPECT_EQ(sheet.root->ChildAt(1), rest);
  EXPECT_EQ(rest->GetType(), ELEMENT_EXEC_GROUP);
}

TEST(ExecGroup, EnterInInputOutsideAGroupWrapsItsParagraphAndExecutes) {
  Sheet sheet;
  auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL, nullptr);
  paragraph->InsertChild(std::make_unique<ZInputRegion>(1, "x;"), nullptr, INSERT_AFTER);
  auto* p = static_cast<ZParagraph*>(sheet.root->InsertChild(std::move(paragraph), nullptr, INSERT_AFTER));
  sheet.session->script = {{parsed("x;"), OUTPUT_TEXT}};
  EXPECT_EQ(p->FirstChild()->Perform(CMD_ENTER, nullptr, nullptr), 1);
  ZElement* group = sheet.root->FirstChild();
  ASSERT_EQ(group->GetType(), ELEMENT_EXEC_GROUP);
  EXPECT_EQ(group->FirstChild(), p);
  EXPECT_EQ(describe(group), "0:[x;] | 6o:x");
  EXPECT_EQ(sheet.session->submitted, std::vector<std::string>{"x;\n"});
  // Groups hold output paragraphs too.
  int wrap = 0;
  ZOutputParagraph output(OUTPUT_STYLE_MATH);
  EXPECT_EQ(group->CanContain(&output, &wrap), 1);

  // The heading of a subsection leaves a new heading in its place.
  auto* section = static_cast<ZSection*>(sheet.root->InsertChild(std::make_unique<ZSection>(), nullptr, INSERT_AFTER));
  auto* heading = static_cast<ZParagraph*>(
      section->InsertChild(std::make_unique<ZParagraph>(PARA_NORMAL, nullptr), nullptr, INSERT_AFTER));
  section->InsertChild(std::make_unique<ZParagraph>(PARA_NORMAL, nullptr), nullptr, INSERT_AFTER);
  ASSERT_EQ(heading->IsSectionHeading(), 1);
  ZElement* wrapped = heading->WrapInExecGroup();
  ASSERT_NE(wrapped, nullptr);
  ASSERT_EQ(section->ChildCount(), 3);
  EXPECT_EQ(section->ChildAt(0)->GetType(), ELEMENT_PARAGRAPH);
  EXPECT_EQ(section->ChildAt(1), wrapped);
  EXPECT_EQ(wrapped->FirstChild(), heading);
}

// ---- The start-up group ----

TEST(SessionExecGroup, WithoutOutputItNeverEntersTheWorksheet) {
  Sheet sheet;
  sheet.AddGroup({"x;"});
  auto made = std::make_unique<ZSessionExecGroup>(sheet.session);
  ZSessionExecGroup* group = made.get();
  sheet.session->startGroup = std::move(made);
  EXPECT_EQ(group->GetDocument(), nullptr);
  group->BeginResult();
  group->EndInput();
  EXPECT_EQ(sheet.session->startGroup, nullptr) << "deleted itself";
  EXPECT_EQ(sheet.root->ChildCount(), 1);
  EXPECT_EQ(sheet.session->GetUndoList()->Count(), 0);
}

TEST(SessionExecGroup, ItsFirstOutputPutsItFirstInTheWorksheet) {
  Sheet sheet;
  ZExecGroup* existing = sheet.AddGroup({"x;"});
  auto made = std::make_unique<ZSessionExecGroup>(sheet.session);
  ZSessionExecGroup* group = made.get();
  sheet.session->startGroup = std::move(made);
  group->BeginResult();
  group->Receive(parsed("hello;"), OUTPUT_TEXT);
  group->EndInput();
  ASSERT_EQ(sheet.root->ChildCount(), 2);
  EXPECT_EQ(sheet.root->FirstChild(), group);
  EXPECT_EQ(describe(group), "0:[] | 6o:hello");
  EXPECT_EQ(sheet.caret.Element(), sheet.Region(existing));
  // Its insertion is no undo step; its output is.
  EXPECT_EQ(sheet.session->GetUndoList()->Count(), 1);
}

// ---- The EXCHG record ----

int readMath(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  in.SkipRecord();
  *out = std::make_unique<Math>();
  return 1;
}

int readFailing(ZInStream&, std::unique_ptr<ZElement>*, ZElement*) { record_stream_raise(STREAM_READ_FAILED); }

TEST(ExecGroupRecord, ReadAndWritten) {
  ws_test_storage();
  ZWorksheetReader::Instance().Register("XPPMATH", ELEMENT_MATH_OUTPUT, readMath);
  struct Case {
    const char* record;
    const char* group;  // "-" when no group results
  } cases[] = {
      // Input, a paragraph led by math output (output), a plain text paragraph (not output);
      // a text child of the group is dropped.
      {"{EXCHG {PARA 0 \"> \" 0 \"\" {MPLTEXT 1 0 2 \"x;\" }}{PARA 11 \"\" 1 \"\" {XPPMATH 20 \"\\\"\\\"\\\"\" }}"
       "{PARA 6 \"\" 1 \"\" {TEXT -1 1 \"t\" }}{TEXT -1 1 \"u\" }}",
       "0:[x;] | 11o:math -1 | 6o:t"},
      {"{EXCHG }", "-"},
      {"{EXCHG {TEXT -1 1 \"u\" }}", "-"},
  };
  for (const Case& c : cases) {
    ZInStream in;
    in.OpenBuffer(c.record, std::strlen(c.record));
    in.SetVersion(3, 0);
    std::unique_ptr<ZElement> read;
    EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &read, nullptr, 1), 1) << c.record;
    EXPECT_EQ(read != nullptr ? describe(read.get()) : "-", c.group) << c.record;
  }
  // Written as the plain container body, and read back the same.
  Sheet sheet;
  ZExecGroup* group = sheet.AddGroup({"x;"});
  const std::string written = recordsOf(group);
  EXPECT_EQ(written.rfind("{EXCHG {PARA ", 0), 0u) << written;
  ZInStream back;
  back.OpenBuffer(written.data(), written.size());
  back.SetVersion(3, 0);
  std::unique_ptr<ZElement> again;
  ZWorksheetReader::Instance().ReadElement(back, &again, nullptr, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(describe(again.get()), describe(group));

  // A child whose reading fails: nothing of the group is kept and the read failed.
  ZWorksheetReader::Instance().Register("FAILING", ELEMENT_ABSTRACT, readFailing);
  clearFailed();
  const char* broken = "{EXCHG {PARA 0 \"> \" 0 \"\" {MPLTEXT 1 0 2 \"x;\" }}{FAILING 1 }}{PARA 0 \"\" 0 \"\" }";
  ZInStream in;
  in.OpenBuffer(broken, std::strlen(broken));
  in.SetVersion(3, 0);
  std::unique_ptr<ZElement> read;
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &read, nullptr, 1), 1);
  EXPECT_EQ(read, nullptr);
  EXPECT_TRUE(hasFailed());
  clearFailed();
}

}  // namespace
