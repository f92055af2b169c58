// The help manager: the help stream's records, topics to pages and choice pages, open pages
// brought forward, Same Window, active pages, navigation and the error routines.
#include <filesystem>

#include "support.h"
#include "kernel/parse/parser.h"
#include "worksheet/app/help_manager.h"
#include "worksheet/app/kernel_messages.h"

namespace helptest {
namespace {

class HelpManagerTest : public HelpTest {};

// The bracketed form "plot [options]" and the comma form name the same topic, and the comma form
// is what the window title and the active topic show. The page is a help document without a kernel
// link.
TEST_F(HelpManagerTest, DisplayNormalisesTheTopicAndOpensABrowserTitledByIt) {
  BuildDatabase();
  Stream("display, topic=\"plot [options]\"");
  ASSERT_EQ(windows.windows.size(), 1u);
  EXPECT_EQ(windows.windows[0]->kind, "browser");
  EXPECT_EQ(windows.windows[0]->title, "plot,options");
  EXPECT_EQ(windows.ActiveTopic(), "plot,options");
  EXPECT_TRUE(windows.windows[0]->document->IsHelpDocument());
  EXPECT_EQ(windows.windows[0]->document->HasKernelLink(), 0);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(HelpManagerTest, TheEmptyTopicShowsThePageHelp) {
  BuildDatabase();
  // The page has to be in the database first, because the empty topic is looked up as "help".
  Stream("insert, helpfile=\"h1\", topic=help, text=TEXT(\"about help\")");
  Stream("display, topic=\"\"");
  EXPECT_EQ(windows.ActiveTopic(), "help");
}

// A topic that is not found but is a prefix of others gives a choice page. Matches in the case as
// typed come first, then those with the first letter's case changed.
TEST_F(HelpManagerTest, ChoicePagesOfferTopLevelTopicsUnderThePrefixInBothCases) {
  BuildDatabase();
  struct {
    const char* topic;
    std::vector<std::string> offered;
  } cases[] = {
      {"plot,o", {"plot,options"}},  // plot,options,axes lies deeper
      {"plo", {"plot", "Plot"}},     // the upper-case variant's list follows
      {"Plo", {"Plot", "plot"}},     // and the reverse
  };
  for (const auto& c : cases) {
    // Starting without windows makes the count below that of this case alone.
    windows.windows.clear();
    Stream(std::string("display, topic=\"") + c.topic + "\"");
    ASSERT_EQ(windows.windows.size(), 1u) << c.topic;
    EXPECT_EQ(windows.windows[0]->title, "Help Choice") << c.topic;
    EXPECT_EQ(ChoiceTopics(windows.windows[0]->document.get()), c.offered) << c.topic;
    EXPECT_EQ(std::string(windows.windows[0]->document->GetRoot()->ChildAt(0)->ChildAt(0)->GetTextChars()),
              "There are no matching topics.  Try one of the following:");
  }
}

// The same failure takes two routes: requests from the stream report to the worksheet's sink,
// while the direct call reports in a box and answers 0. No window opens for the stream requests.
TEST_F(HelpManagerTest, ATopicFoundNowhereIsReportedToTheRequestingWorksheet) {
  BuildDatabase();
  Stream("display, topic=\"9lives\"");
  Stream("display, topic=zzz");
  EXPECT_TRUE(windows.windows.empty());
  EXPECT_EQ(sink.errors, (std::vector<std::string>{"Could not find any help on \"9lives\"",
                                                   "Could not find any help on \"zzz\""}));
  // Interactive help reports in a box instead.
  EXPECT_EQ(MakeHelpPage("zzz", 0, 1, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(boxes.errors, (std::vector<std::string>{"Could not find any help on \"zzz\""}));
}

// The three records fail in different ways: not a help request at all, a display with nothing to
// show, and an unknown command. For the last one the report is counted but its wording is not
// checked.
TEST_F(HelpManagerTest, StreamErrorsGoToTheWorksheet) {
  Stream("3");
  Stream("display");
  Stream("frobnicate, topic=x");
  ASSERT_EQ(sink.errors.size(), 3u);
  EXPECT_EQ(sink.errors[0], "wrong number or type of arguments to help stream");
  EXPECT_EQ(sink.errors[1], "topic or text required for display");
  EXPECT_TRUE(windows.windows.empty());
}

// BuildDatabase is left out on purpose, so no path is set. This failure goes to a box and not to
// the worksheet.
TEST_F(HelpManagerTest, DisplayBeforeAnySetpathFindsNoDatabase) {
  Stream("display, topic=plot");
  EXPECT_TRUE(windows.windows.empty());
  ASSERT_EQ(boxes.errors.size(), 1u);
  EXPECT_EQ(boxes.errors[0], "During help initialization - could not open any help files");
}

TEST_F(HelpManagerTest, AnOpenPageIsBroughtForwardUnlessATargetIsGiven) {
  BuildDatabase();
  Stream("display, topic=plot");
  Stream("display, topic=sin");
  ASSERT_EQ(windows.loads, 2);
  // The page is still open in the first window, so it is made active and the load count stays at
  // 2.
  EXPECT_EQ(MakeHelpPage("plot", 0, 1, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(windows.loads, 2);
  EXPECT_EQ(windows.ActiveTopic(), "plot");
  // A target window takes a fresh copy.
  ZDocumentWindow* target = Windows::Handle(windows.windows[1].get());
  // The fifth argument is the target. The page is loaded into it although another window already
  // shows the same topic, which raises the count to 3.
  EXPECT_EQ(MakeHelpPage("plot", 0, 1, nullptr, target, nullptr), 1);
  EXPECT_EQ(windows.loads, 3);
  EXPECT_EQ(std::string(windows.windows[1]->document->GetTitle()), "plot");
}

TEST_F(HelpManagerTest, SameWindowReplacesTheActiveHelpWindowsDocumentOnly) {
  BuildDatabase();
  Stream("display, topic=plot");
  // The second argument of 1 asks for Same Window: the active window shows a help page, so its
  // document is replaced and no window is added.
  EXPECT_EQ(MakeHelpPage("sin", 1, 1, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(windows.windows.size(), 1u);
  EXPECT_EQ(std::string(windows.windows[0]->document->GetTitle()), "sin");
  // With a worksheet active, a browser opens.
  auto window = std::make_unique<Window>();
  window->document = std::make_unique<ZSessionDocument>(nullptr, nullptr);
  // The plain pointer is taken before the move below, which leaves the unique_ptr empty; the
  // window itself stays where it is. Its document is not a help page, so Same Window must not
  // replace it.
  windows.active = window.get();
  windows.windows.push_back(std::move(window));
  EXPECT_EQ(MakeHelpPage("plot", 1, 1, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(windows.windows.size(), 3u);
  EXPECT_EQ(windows.windows[2]->kind, "browser");
}

// The inserted text is a whole worksheet with a MARK record, and active=true makes the page open
// as a worksheet and not in a browser. It still counts as a help document.
TEST_F(HelpManagerTest, ActivePagesOpenAsWorksheetsTitledByTheBareTopic) {
  BuildDatabase();
  Stream("insert, helpfile=\"h1\", topic=demo, active=true, "
         "text=TEXT(`{VERSION 3 0 \"Linux\" \"3.0\"}`, `{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 4 \"demo\"}}}`, "
         "`{MARK \"0 0\" 2 }`)");
  // The streamed message is evaluated only when the assertion fails, so errors[0] is not touched
  // while the list is empty.
  ASSERT_TRUE(sink.errors.empty()) << sink.errors[0];
  EXPECT_EQ(MakeHelpPage("demo", 0, 1, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(windows.windows.size(), 1u);
  EXPECT_EQ(windows.windows[0]->kind, "worksheet");
  EXPECT_EQ(std::string(windows.windows[0]->document->GetTitle()), "demo");
  EXPECT_TRUE(windows.windows[0]->hasMark);
  EXPECT_TRUE(windows.windows[0]->document->IsHelpDocument());
}

// Text given in the record is shown directly. The empty box list proves that no database was
// looked for, since a missing one is reported there.
TEST_F(HelpManagerTest, TextPagesShowWithoutADatabase) {
  Stream("display, text=TEXT(\"a page of its own\")");
  ASSERT_EQ(windows.windows.size(), 1u);
  EXPECT_EQ(windows.windows[0]->title, "User Text");
  EXPECT_TRUE(boxes.errors.empty());
}

TEST_F(HelpManagerTest, BackAndForwardMoveThroughTheHistoryWithoutLengtheningIt) {
  BuildDatabase();
  // The third request finds plot still open, yet it is recorded again, so the history is plot,
  // sin, plot with the last one current.
  for (const char* topic : {"plot", "sin", "plot"}) MakeHelpPage(topic, 0, 1, nullptr, nullptr, nullptr);
  HelpBack();
  EXPECT_EQ(windows.ActiveTopic(), "sin");
  HelpBack();
  EXPECT_EQ(windows.ActiveTopic(), "plot");
  // If the moves were recorded as additions, going back would have made plot the newest entry and
  // this call would have nowhere to go.
  HelpForward();
  EXPECT_EQ(windows.ActiveTopic(), "sin");
  HelpForward();
  EXPECT_EQ(windows.ActiveTopic(), "plot");
  EXPECT_EQ(boxes.bells, 0);
  // The newest entry is already current, so the move is refused with a bell.
  HelpForward();
  EXPECT_EQ(boxes.bells, 1);
}

// The parent of "plot,options" is the topic without its last part. In topic order "plot,options"
// follows "plot" directly, so Next returns to the starting page, and neither move rings the bell.
TEST_F(HelpManagerTest, NextAndParentFollowTheTopicOrder) {
  BuildDatabase();
  MakeHelpPage("plot,options", 0, 1, nullptr, nullptr, nullptr);
  HelpParent(1);
  EXPECT_EQ(windows.ActiveTopic(), "plot");
  HelpNext(1);
  EXPECT_EQ(windows.ActiveTopic(), "plot,options");
  EXPECT_EQ(boxes.bells, 0);
}

TEST_F(HelpManagerTest, InsertAndDeleteChangeTheDatabasesSeen) {
  BuildDatabase();
  EXPECT_EQ(HelpTopicExists("sin"), 1);
  // The topic was found just before, so the second lookup proves that the manager sees the change
  // without being connected again.
  Stream("delete, helpfile=\"h1\", topic=sin");
  EXPECT_EQ(HelpTopicExists("sin"), 0);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(HelpManagerTest, TheDatabaseOfTheCurrentDirectoryEndsThePath) {
  BuildDatabase();
  const auto& paths = helpManager().Paths();
  // The list holds the database that was set, the one of the current directory, and a null pointer
  // that ends it.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[2], nullptr);
  EXPECT_EQ(std::string(paths[1]), (std::filesystem::current_path() / "orvex.hdb").string());
  // The path is compared after its ".." is resolved, so another spelling of a listed file is still
  // recognised.
  EXPECT_EQ(helpManager().HasPath("h1/../h1/orvex.hdb"), 1);
  EXPECT_EQ(helpManager().HasPath("elsewhere/orvex.hdb"), 0);
}

TEST_F(HelpManagerTest, TheSessionsHelpHandlerAndHelpLinesReachTheManager) {
  BuildDatabase();
  // Puts the manager's functions into the session's service table, through which documents reach
  // the help without calling the manager directly.
  connectHelpManager();
  Dag record = parse_string("INTERFACE_HELP(display, topic=zzz);", 1);
  // The stream table hands its handlers the document as a kernel client.
  ZSessionDocument::OnHelp(static_cast<ZKernelClient*>(worksheet.get()), record.op(2));
  EXPECT_EQ(sink.errors, (std::vector<std::string>{"Could not find any help on \"zzz\""}));
  worksheet->OpenHelpPage("sin", nullptr);
  EXPECT_EQ(windows.ActiveTopic(), "sin");
  // The service table outlives this test, so both entries are cleared to keep later tests from
  // reaching the manager through it.
  sessionServices().helpStream = nullptr;
  sessionServices().openHelpPage = nullptr;
}

// With no page to start from there is no next topic. At least one bell is required; the exact
// number is left open.
TEST_F(HelpManagerTest, NothingOpenAndAnEmptyHistoryRingTheBell) {
  HelpNext(1);
  EXPECT_GE(boxes.bells, 1);
}

}  // namespace
}  // namespace helptest
