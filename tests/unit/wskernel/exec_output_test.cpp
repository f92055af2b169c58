// Execution groups against a scripted kernel: kstub replays reply DAGs that kserver does not
// easily make (plots, diagnostics, errors with a position), through the real pipes, request
// queue, stream handlers and group, and the tests read the laid-out group.
#include <memory>
#include <string>
#include <vector>

#include "support.h"
#include "tests/tools/oxwtool/shown_document.h"
#include "tests/tools/wsconnect/test_kernel_connection.h"
#include "worksheet/app/session_document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/plot_services.h"

namespace {

constexpr char SHEET_HEAD[] =
    "{VERSION 3 0 \"IBM INTEL LINUX\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 ";

// The start-up's two requests (the empty statement and the library's context call) come first.
const std::vector<std::string> STARTUP_REPLIES = {"", ""};

std::string groupRecord(const std::string& input) {
  return "{EXCHG {PARA 0 \"> \" 0 \"\" {MPLTEXT 1 0 " + std::to_string(input.size()) + " \"" + input + "\" }}}";
}

// One line a child paragraph of the group: its style, then each element: its text in quotes, a
// plot with its size, or the input region's text after "input".
std::vector<std::string> describe(ZExecGroup* group) {
  std::vector<std::string> lines;
  for (int i = 0; i < group->ChildCount(); ++i) {
    const auto* paragraph = dynamic_cast<const ZParagraph*>(group->ChildAt(i));
    if (paragraph == nullptr) {
      lines.push_back("type " + std::to_string(group->ChildAt(i)->GetType()));
      continue;
    }
    std::string line = std::to_string(paragraph->StyleNumber());
    for (int j = 0; j < paragraph->ChildCount(); ++j) {
      const ZElement* e = paragraph->ChildAt(j);
      const std::string text = e->GetTextChars() != nullptr ? std::string(e->GetTextChars(), static_cast<std::size_t>(e->GetTextLength())) : "";
      if (const auto* plot = dynamic_cast<const ZFixedPlotElement*>(e))
        line += " plot " + std::to_string(plot->PlotWidth()) + "x" + std::to_string(plot->PlotHeight());
      else if (dynamic_cast<const ZInputRegion*>(e) != nullptr)
        line += " input \"" + text + "\"";
      else
        line += " \"" + text + "\"";
    }
    lines.push_back(line);
  }
  return lines;
}

class ScriptedKernelTest : public ::testing::Test {
 protected:
  void SetUp() override { wstest::InitStorage(); }
  void TearDown() override {
    shown_.reset();
    connection_.reset();
    stub_.reset();
  }

  // A worksheet of the groups, shown with a caret, its kernel started; kstub answers the
  // group statements, in order, with the replies.
  void Start(const std::vector<std::string>& inputs, std::vector<std::string> replies) {
    std::vector<std::string> script = STARTUP_REPLIES;
    script.insert(script.end(), replies.begin(), replies.end());
    stub_ = std::make_unique<wstest::StubFiles>(dir_, script);
    connection_ = std::make_unique<TestKernelConnection>(ORVEX_TEST_KSTUB, nullptr, 0);
    std::string sheet = SHEET_HEAD;
    for (const std::string& input : inputs) sheet += groupRecord(input) + "\n";
    wstest::WriteFile(dir_.Path("in.oxw"), sheet + "}\n");
    ZLoadedWorksheet loaded;
    ASSERT_TRUE(LoadWorksheet(dir_.Path("in.oxw").c_str(), &loaded, 1));
    loaded.mark.reset();
    loaded.view.reset();
    document_ = dynamic_cast<ZSessionDocument*>(loaded.document);
    ASSERT_NE(document_, nullptr);
    shown_ = std::make_unique<OxwShownDocument>(loaded);
    shown_->Format();
    shown_->Caret().Set(shown_->document->GetRoot(), 0);
    ASSERT_TRUE(connection_->RunUntilIdle(document_, 20000)) << connection_->Error();
  }
  ZExecGroup* Group(int i) { return dynamic_cast<ZExecGroup*>(shown_->document->GetRoot()->ChildAt(i)); }
  // As the execute broadcast runs a group.
  void Run(ZExecGroup* group) {
    group->SetReady(0);
    group->Execute(0);
    ASSERT_TRUE(connection_->RunUntilIdle(document_, 20000)) << connection_->Error();
  }

  wstest::ScratchDir dir_;
  std::unique_ptr<wstest::StubFiles> stub_;
  std::unique_ptr<TestKernelConnection> connection_;
  ZSessionDocument* document_ = nullptr;
  std::unique_ptr<OxwShownDocument> shown_;
};

TEST_F(ScriptedKernelTest, EachReplyKindBecomesItsParagraph) {
  struct Case {
    const char* reply;
    std::vector<std::string> output;  // the group's paragraphs after its input
  } cases[] = {
      {"INTERFACE_DIAG(x+1)", {"9 \"x+1\""}},
      {"INTERFACE_WARN(1, `careful`)", {"7 \"Warning, careful\""}},
      {"INTERFACE_ERROR(`Error, `, `boom`)", {"8 \"Error, boom\""}},
      {"INTERFACE_PLOT(CURVES([[0,0],[1,1]]))", {"13 plot 200x150"}},
      {"INTERFACE_PLOT3D(POINTS([0,0,0],[1,1,1]))", {"13 plot 200x150"}},
      // The launcher's failure, in the error style.
      {"INTERFACE_PLOT(NOSUCHELEMENT(1))", {"8 \"Plotting error, unknown element NOSUCHELEMENT\""}},
      // Two records of one statement, in the order they came.
      {"INTERFACE_DIAG(a) | INTERFACE_WARN(1, `b`)", {"9 \"a\"", "7 \"Warning, b\""}},
  };
  std::vector<std::string> replies;
  std::vector<std::string> inputs;
  for (const Case& c : cases) {
    replies.push_back(c.reply);
    inputs.push_back("s;");
  }
  Start(inputs, replies);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ZExecGroup* group = Group(static_cast<int>(i));
    ASSERT_NE(group, nullptr) << i;
    Run(group);
    std::vector<std::string> expected = {"0 input \"s;\""};
    expected.insert(expected.end(), cases[i].output.begin(), cases[i].output.end());
    EXPECT_EQ(describe(group), expected) << cases[i].reply;
    EXPECT_EQ(group->IsPending(), 0);
  }
}

TEST_F(ScriptedKernelTest, AnErrorWithAPositionPutsTheCaretBeforeItsCharacter) {
  struct Case {
    const char* reply;
    int offset;
  } cases[] = {
      {"INTERFACE_ERROR(5, `bad`)", 4},
      {"INTERFACE_ERROR(1, `bad`)", 1},
  };
  const std::string input = "abcdefgh;";
  std::vector<std::string> replies;
  for (const Case& c : cases) replies.push_back(c.reply);
  Start({input, input}, replies);
  for (int i = 0; i < 2; ++i) {
    ZExecGroup* group = Group(i);
    shown_->Caret().Set(shown_->document->GetRoot(), 0);
    Run(group);
    // Only the message is printed; the caret is in the group's input region.
    EXPECT_EQ(describe(group), (std::vector<std::string>{"0 input \"" + input + "\"", "8 \"bad\""})) << cases[i].reply;
    ZElement* at = shown_->Caret().GetElement();
    ASSERT_NE(dynamic_cast<ZInputRegion*>(at), nullptr) << cases[i].reply;
    EXPECT_EQ(at->GetParent()->GetParent(), group);
    EXPECT_EQ(shown_->Caret().Offset(), cases[i].offset) << cases[i].reply;
  }
}

TEST_F(ScriptedKernelTest, ReExecutionGivesTheNewPlotsTheResizedPlotsSizesInOrder) {
  const std::string plot = "INTERFACE_PLOT(CURVES([[0,0],[1,1]]))";
  Start({"p; q;"}, {plot, plot, plot, plot + " | INTERFACE_DIAG(d) | " + plot});
  ZExecGroup* group = Group(0);
  Run(group);
  ASSERT_EQ(describe(group), (std::vector<std::string>{"0 input \"p; q;\"", "13 plot 200x150", "13 plot 200x150"}));
  // The user resizes both.
  const ZExtent sizes[] = {{300, 100, 100}, {120, 240, 240}};
  for (int i = 0; i < 2; ++i)
    static_cast<ZFixedPlotElement*>(group->ChildAt(1 + i)->ChildAt(0))->SetExtent(sizes[i]);
  Run(group);
  // The old output is gone; the first two new plots take the sizes, the third the default.
  EXPECT_EQ(describe(group), (std::vector<std::string>{"0 input \"p; q;\"", "13 plot 300x100", "13 plot 120x240",
                                                        "9 \"d\"", "13 plot 200x150"}));
  EXPECT_TRUE(group->SavedPlotSizes().empty());
}

}  // namespace
