// The help searches and dialogs: topic search with AutoSearch, full-text search with scores,
// the history dialog, and saving and removing help pages.
#include <filesystem>

#include "support.h"
#include "tty/help/helpdb.h"
#include "worksheet/app/help_dialogs.h"
#include "worksheet/app/help_search.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"

namespace helptest {
namespace {

// Drives the help dialogs as a user would, by typing, selecting and pressing buttons, then reads
// the outcome from the dialog's public fields and from the recording windows and boxes. Search and
// history dialogs are opened by flag and fetched from the manager, which returns null for one that
// did not open or has closed, so a test must fetch the pointer again after a close. The save and
// remove dialogs are plain local objects that work on the same databases. Apart from the test of a
// missing database, each test calls BuildDatabase first, because without it there is nothing to
// search.
class HelpSearchTest : public HelpTest {
 protected:
  ZTopicSearchDialog* OpenTopicDialog() {
    helpManager().OpenDialogs(HELP_DIALOG_TOPIC);
    return helpManager().TopicDialog();
  }
  // A worksheet holding one paragraph of text.
  std::unique_ptr<ZSessionDocument> Worksheet(const char* text) {
    auto document = std::make_unique<ZSessionDocument>(nullptr, nullptr);
    auto paragraph = std::make_unique<ZParagraph>();
    // The text goes in while the paragraph is still held here; the next statement moves the
    // paragraph away and leaves this pointer null.
    paragraph->InsertChild(std::make_unique<ZText>(-1, text), nullptr, 0);
    document->GetRoot()->InsertChild(std::move(paragraph), document->GetRoot()->ChildAt(0), 0);
    return document;
  }
};

TEST_F(HelpSearchTest, AutoSearchListsBothCasesInCaseInsensitiveOrder) {
  BuildDatabase();
  ZTopicSearchDialog* dialog = OpenTopicDialog();
  ASSERT_NE(dialog, nullptr);
  // SetUp turns AutoSearch on, so typing fills the list by itself and the separate search stays
  // disabled.
  EXPECT_EQ(dialog->searchEnabled, 0);
  dialog->Type("p");
  // Matching is by prefix without regard to case, so "p" finds both spellings and leaves out
  // "sin"; of two names equal but for case, "Plot" comes first.
  EXPECT_EQ(dialog->list, (std::vector<std::string>{"Plot", "plot", "plot,options", "plot,options,axes"}));
  // Type replaces the whole pattern. The comma rules out "Plot" and "plot" themselves and leaves
  // the two longer topics.
  dialog->Type("PLOT,");
  EXPECT_EQ(dialog->list, (std::vector<std::string>{"plot,options", "plot,options,axes"}));
  dialog->Type("s");
  EXPECT_EQ(dialog->list, (std::vector<std::string>{"sin"}));
  EXPECT_EQ(dialog->loadedLetter, 's');
}

TEST_F(HelpSearchTest, WithoutAutoSearchTypingWaitsForSearch) {
  BuildDatabase();
  ZTopicSearchDialog* dialog = OpenTopicDialog();
  dialog->ClickAutoSearch(0);
  EXPECT_EQ(dialog->searchEnabled, 1);
  dialog->Type("si");
  // The list stays empty until Search runs, even though "si" already matches a topic.
  EXPECT_TRUE(dialog->list.empty());
  dialog->Search();
  EXPECT_EQ(dialog->list, (std::vector<std::string>{"sin"}));
  // The pattern presets the next dialog.
  dialog->Close();
  // Set in the shared state because the dialog with the check box is closed. The next dialog then
  // lists "sin" on opening, with nothing typed.
  helpSearchState().autoSearch = 1;
  dialog = OpenTopicDialog();
  EXPECT_EQ(dialog->field, "si");
  EXPECT_EQ(dialog->list, (std::vector<std::string>{"sin"}));
}

TEST_F(HelpSearchTest, TopicDialogShowsAndClosesOnlyWhenAPageWasShown) {
  BuildDatabase();
  ZTopicSearchDialog* dialog = OpenTopicDialog();
  dialog->Type("plo");
  dialog->OK();  // several matches: the choice page, the dialog stays
  ASSERT_EQ(helpManager().TopicDialog(), dialog);
  EXPECT_EQ(windows.ActiveTopic(), "Orvex Library Help");
  // Entry 1 is "plot", after "Plot" at 0. Selecting copies it to the field, and OK then takes it
  // as an exact topic although longer names share the prefix.
  dialog->Select(1);
  EXPECT_EQ(dialog->field, "plot");
  dialog->OK();
  EXPECT_EQ(helpManager().TopicDialog(), nullptr);
  EXPECT_EQ(windows.ActiveTopic(), "plot");
}

TEST_F(HelpSearchTest, SearchDialogsDoNotOpenWithoutADatabase) {
  // The three flags go in one request, and each dialog is checked separately, so one that opened
  // would not hide behind the others.
  helpManager().OpenDialogs(HELP_DIALOG_TOPIC | HELP_DIALOG_FULL_TEXT | HELP_DIALOG_HISTORY);
  EXPECT_EQ(helpManager().TopicDialog(), nullptr);
  EXPECT_EQ(helpManager().FullTextDialog(), nullptr);
  EXPECT_EQ(helpManager().HistoryDialog(), nullptr);
}

TEST_F(HelpSearchTest, FullTextResultsShowTheirScoresUnlessShowGoodnessIsOff) {
  BuildDatabase();
  helpManager().OpenDialogs(HELP_DIALOG_FULL_TEXT);
  ZFullTextSearchDialog* dialog = helpManager().FullTextDialog();
  ASSERT_NE(dialog, nullptr);
  // Of the pages built, "sin" alone has this word in its text, so one result is expected.
  dialog->Type("trigonometric");
  dialog->Search();
  ASSERT_EQ(dialog->list.size(), 1u);
  // With a start position of 0, rfind yields 0 just when the entry begins with this prefix. The
  // score itself is not compared, so a change in the scoring does not break the test.
  EXPECT_EQ(dialog->list[0].rfind("sin   (", 0), 0u) << dialog->list[0];
  EXPECT_EQ(dialog->list[0].back(), ')');
  // The existing results are listed again without their scores; no new Search is needed.
  dialog->ClickShowGoodness(0);
  EXPECT_EQ(dialog->list, (std::vector<std::string>{"sin"}));
  // Scores are turned back on so that Apply meets an entry such as "sin   (...)" and has to reduce
  // it to the topic name.
  dialog->ClickShowGoodness(1);
  dialog->Apply();  // the first entry, cut at its first space
  EXPECT_EQ(windows.ActiveTopic(), "sin");
  dialog->Type("curve");
  dialog->Search();
  EXPECT_EQ(dialog->list.size(), 1u);
  EXPECT_EQ(dialog->list[0].rfind("plot   (", 0), 0u) << dialog->list[0];
}

TEST_F(HelpSearchTest, HistoryDialogListsNewestFirstAndNeedsAChoice) {
  BuildDatabase();
  for (const char* topic : {"plot", "sin", "plot,options"}) MakeHelpPage(topic, 0, 1, nullptr, nullptr, nullptr);
  helpManager().OpenDialogs(HELP_DIALOG_HISTORY);
  ZHelpHistoryDialog* dialog = helpManager().HistoryDialog();
  ASSERT_NE(dialog, nullptr);
  // The history may hold more than the three pages made here, so the comparison covers the first
  // three entries and the total is just given a lower bound.
  ASSERT_GE(dialog->list.size(), 3u);
  EXPECT_EQ((std::vector<std::string>(dialog->list.begin(), dialog->list.begin() + 3)),
            (std::vector<std::string>{"plot,options", "sin", "plot"}));
  const int bells = boxes.bells;
  const std::size_t entries = dialog->list.size();
  // Nothing is selected yet, so Apply rings the bell once; the count is taken relative to the
  // earlier one.
  dialog->Apply();
  EXPECT_EQ(boxes.bells, bells + 1);
  dialog->Select(1);
  dialog->Apply();
  EXPECT_EQ(windows.ActiveTopic(), "sin");
  EXPECT_EQ(dialog->list.size(), entries);  // using the history does not lengthen it
  MakeHelpPage("Plot", 0, 1, nullptr, nullptr, nullptr);
  EXPECT_EQ(dialog->list[0], "Plot");  // refilled when a topic is added
  dialog->OK();
  EXPECT_EQ(helpManager().HistoryDialog(), nullptr);
}

TEST_F(HelpSearchTest, SaveIntoANewDirectoryAsksCreatesAndIsFoundThenRemoved) {
  BuildDatabase();
  const std::string fresh = Dir() + "/new/help";
  // The path names the new directory before it exists. Until a database is created there, the
  // dialog lists the one in h1 alone and presets it.
  Stream("setpath, \"h1\", \"" + fresh + "\"");
  auto page = Worksheet("tangents and their slopes");
  ZSaveHelpPageDialog save(page.get());
  EXPECT_EQ(save.databases, (std::vector<std::string>{Dir() + "/h1/orvex.hdb"}));
  EXPECT_EQ(save.database, Dir() + "/h1/orvex.hdb");
  save.topic = "tangent";
  // A bare directory is enough: the query below shows that Save adds the file name orvex.hdb.
  save.database = fresh;
  // Refusing must leave the disk untouched, so the directory is checked before the second attempt
  // agrees to create it.
  boxes.answer = QUERY_NO;
  EXPECT_EQ(save.Save(), -1);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  boxes.answer = QUERY_YES;
  EXPECT_EQ(save.Save(), 1);
  // Both attempts ask, the refused one and the accepted one. The assertion stops the test before
  // queries[1] is read from a shorter list.
  ASSERT_EQ(boxes.queries.size(), 2u);
  EXPECT_EQ(boxes.queries[1], "The database " + fresh + "/orvex.hdb does not exist.\nDo you wish to create it?");
  EXPECT_TRUE(std::filesystem::exists(fresh + "/orvex.hdb"));
  EXPECT_TRUE(boxes.infos.empty());  // the directory is on the path

  ZTopicSearchDialog* dialog = OpenTopicDialog();
  dialog->Type("tan");
  EXPECT_EQ(dialog->list, (std::vector<std::string>{"tangent"}));
  dialog->Select(0);
  dialog->OK();
  EXPECT_EQ(windows.ActiveTopic(), "tangent");
  // The shown page is compared with the source document's own child count, not with a fixed
  // number.
  EXPECT_EQ(windows.windows.back()->document->GetRoot()->ChildCount(), page->GetRoot()->ChildCount());

  ZRemoveHelpPageDialog remove;
  // Built after the save, this dialog also lists the new database, in path order: h1 is 0 and the
  // new one is 1.
  EXPECT_EQ(remove.databases, (std::vector<std::string>{Dir() + "/h1/orvex.hdb", fresh + "/orvex.hdb"}));
  remove.topic = "tangent";
  remove.SelectDatabase(1);
  EXPECT_EQ(remove.database, fresh + "/orvex.hdb");
  EXPECT_EQ(remove.Remove(), 1);
  // The earlier OK closed the dialog, so a new one is opened to search again after the removal.
  dialog = OpenTopicDialog();
  dialog->Type("tan");
  EXPECT_TRUE(dialog->list.empty());
  EXPECT_TRUE(boxes.errors.empty()) << boxes.errors[0];
}

TEST_F(HelpSearchTest, SavingNeedsATopicAndADatabaseAndNotesPathsOutsideThePath) {
  BuildDatabase();
  auto page = Worksheet("a page");
  ZSaveHelpPageDialog save(page.get());
  // The constructor presets a database, so it is cleared to leave both fields empty. The topic is
  // checked first: the first Save reports the topic and the second, with a topic set, the
  // database.
  save.database.clear();
  EXPECT_EQ(save.Save(), -1);
  save.topic = "elsewhere";
  EXPECT_EQ(save.Save(), -1);
  EXPECT_EQ(boxes.errors, (std::vector<std::string>{"You must first supply a topic name",
                                                    "You must first supply a database name"}));
  save.database = Dir() + "/outside";
  // The boxes answer yes by default, so the database is created. A place outside the path is a
  // note and not a failure, hence the result 1.
  EXPECT_EQ(save.Save(), 1);
  ASSERT_EQ(boxes.infos.size(), 1u);
  EXPECT_EQ(boxes.infos[0], "The path \"" + Dir() + "/outside\"\nis not in the Orvex variable 'libname'.\n"
                            "You must add it there to see the new help page.");
  ZRemoveHelpPageDialog remove;
  EXPECT_EQ(remove.Remove(), -1);
  EXPECT_EQ(boxes.errors.back(), "You must first supply a topic name");
}

TEST_F(HelpSearchTest, ReadOnlyDatabasesAreNeverListed) {
  BuildDatabase();
  // The databases are closed before the attribute is written and opened again after it, so the
  // manager works from the changed file.
  helpManager().CloseDatabases();
  help_set_attributes((Dir() + "/h1/orvex.hdb").c_str(), "readonly", "", nullptr);
  helpManager().OpenDatabases();
  char buffer[8];
  // Confirms that the attribute was stored; otherwise the empty list below could not be put down
  // to it.
  ASSERT_NE(help_get_attributes((Dir() + "/h1/orvex.hdb").c_str(), "readonly", buffer, sizeof buffer, nullptr),
            nullptr);
  // No document is needed, since the list is filled on construction and Save is not called.
  ZSaveHelpPageDialog save(nullptr);
  EXPECT_TRUE(save.databases.empty());
  EXPECT_TRUE(save.database.empty());
}

}  // namespace
}  // namespace helptest
