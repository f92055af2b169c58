// The help browser's layout, splitter, columns over the browser tree and synchronising, and the
// popups' closing rule.
#include "support.h"
#include "worksheet/app/help_browser.h"

namespace helptest {
namespace {

// The split is 300 * 0.3 = 90. Columns start 400 / 5 = 80 apart and leave a gap of 3, except the
// last, which runs to the right edge. Below them come the splitter at 90 to 95, the document at 95
// to 285 and the status line in the last 15.
TEST(HelpBrowserLayout, FiveColumnsByTheWidthRule) {
  const ZHelpBrowserLayout layout = helpBrowserLayout(400, 300, 0.3);
  ASSERT_TRUE(layout.laidOut);
  EXPECT_EQ(layout.split, 90);
  const int x[] = {0, 80, 160, 240, 320};
  const int width[] = {77, 77, 77, 77, 80};
  for (int i = 0; i < HELP_BROWSER_COLUMNS; ++i) {
    EXPECT_EQ(layout.columns[i].x, x[i]) << i;
    EXPECT_EQ(layout.columns[i].width, width[i]) << i;
    EXPECT_EQ(layout.columns[i].height, 90) << i;
  }
  EXPECT_EQ((std::vector<int>{layout.splitter.y, layout.splitter.height}), (std::vector<int>{90, 5}));
  EXPECT_EQ((std::vector<int>{layout.status.y, layout.status.height}), (std::vector<int>{285, 15}));
  EXPECT_EQ((std::vector<int>{layout.document.y, layout.document.height}), (std::vector<int>{95, 190}));
  // A height of 4 has no room for the splitter and the status line. The split is still computed, 4
  // * 0.5 = 2, but laidOut tells the caller not to use the rectangles.
  const ZHelpBrowserLayout flat = helpBrowserLayout(400, 4, 0.5);
  EXPECT_FALSE(flat.laidOut);
  EXPECT_EQ(flat.split, 2);
}

// The new share is position over height, kept within 0.05 and 0.95, so neither side can be dragged
// away completely: 50 of 200 gives 0.25. A height of 0 cannot be divided by, so the earlier share
// comes back.
TEST(HelpBrowserLayout, TheSplitterIsClampedAndShared) {
  EXPECT_DOUBLE_EQ(helpBrowserSplit(0, 200, 0.3), 0.05);
  EXPECT_DOUBLE_EQ(helpBrowserSplit(200, 200, 0.3), 0.95);
  EXPECT_DOUBLE_EQ(helpBrowserSplit(10, 200, 0.3), 0.05);
  EXPECT_DOUBLE_EQ(helpBrowserSplit(190, 200, 0.3), 0.95);
  EXPECT_DOUBLE_EQ(helpBrowserSplit(50, 200, 0.3), 0.25);
  EXPECT_DOUBLE_EQ(helpBrowserSplit(50, 0, 0.3), 0.3);
}

// Idle answers true once, for the first dismissal. Several events before the idle call count as
// one, and a dismissal after the popup has closed has no effect, so the popup is not closed twice.
TEST(HelpPopup, ClosesOnceOnTheFirstDismissingEvent) {
  ZHelpPopupState popup;
  EXPECT_FALSE(popup.Idle());
  popup.Dismiss();
  popup.Dismiss();  // a key press and the focus loss before the idle handler runs
  EXPECT_TRUE(popup.Idle());
  popup.Dismiss();
  EXPECT_FALSE(popup.Idle());
}

class HelpBrowserTest : public HelpTest {
 protected:
  void SetUp() override {
    HelpTest::SetUp();
    BuildDatabase();
    // Six levels, one more than the browser has columns, for the tests of deep paths.
    Stream("insert, helpfile=\"h1\", topic=sin, browser=\"A/B/C/D/E/F\"");
    // The embedded document window: a window of the stand-in showing the first page.
    Stream("display, topic=\"plot,options\"");
    browserHolder = std::make_unique<ZHelpBrowser>();
    // The display above must come first, since it creates the window taken here.
    browserHolder->documentWindow = Windows::Handle(windows.windows[0].get());
  }
  void TearDown() override {
    // The browser refers to a window of the base fixture, so it goes before the base is torn down.
    browserHolder.reset();
    HelpTest::TearDown();
  }
  std::unique_ptr<ZHelpBrowser> browserHolder;
  ZHelpBrowser& browser() { return *browserHolder; }
};

// An item ending in "..." is a branch: choosing it strips the dots, extends the path and fills the
// next column. An item without them is a topic and is loaded into the embedded window, with no new
// window opened.
TEST_F(HelpBrowserTest, ChoosingBranchesFillsTheNextColumnAndALeafShowsItsTopic) {
  browser().columns[0].Fill(helpManager().GetDatabase(), "");
  EXPECT_EQ(browser().columns[0].items, (std::vector<std::string>{"A...", "Graphics..."}));
  browser().SelectInColumn(0, "Graphics...");
  EXPECT_EQ(browser().columns[1].items, (std::vector<std::string>{"2-D..."}));
  EXPECT_EQ(browser().status, "Graphics");
  browser().SelectInColumn(1, "2-D...");
  EXPECT_EQ(browser().columns[2].path, "Graphics/2-D");
  EXPECT_EQ(browser().columns[2].items, (std::vector<std::string>{"plot"}));
  browser().SelectInColumn(2, "plot");
  EXPECT_EQ(browser().title, "plot");
  EXPECT_EQ(browser().status, "plot - two dimensions");
  EXPECT_EQ(std::string(windows.windows[0]->document->GetTitle()), "plot");  // the embedded page replaced
  EXPECT_EQ(windows.windows.size(), 1u);
  // A name that is not in the column clears the status line.
  browser().SelectInColumn(2, "nothing");
  EXPECT_EQ(browser().status, "");
}

// Columns count from 0, so column 4 shows the fifth level. Its branch has no column to open into,
// and the load count proves that no page was fetched.
TEST_F(HelpBrowserTest, ABranchInTheFifthColumnChangesOnlyTheStatusLine) {
  browser().Synchronise("sin");
  ASSERT_EQ(browser().columns[4].items, (std::vector<std::string>{"E..."}));
  const int loads = windows.loads;
  browser().SelectInColumn(4, "E...");
  EXPECT_EQ(browser().status, "E");
  EXPECT_EQ(windows.loads, loads);
}

// Synchronise walks the topic's path from the top, filling a column and selecting an item at each
// level. Columns past the topic itself are left empty.
TEST_F(HelpBrowserTest, SynchronisingFollowsTheTopicsBrowserPath) {
  browser().Synchronise("plot");
  EXPECT_EQ(browser().title, "plot");
  EXPECT_EQ(browser().columns[0].selected, 1);  // Graphics...
  EXPECT_EQ(browser().columns[1].selected, 0);  // 2-D...
  EXPECT_EQ(browser().columns[2].selected, 0);  // plot
  EXPECT_TRUE(browser().columns[3].items.empty());
  // Deeper than five levels: the first five show.
  browser().Synchronise("sin");
  EXPECT_EQ(browser().columns[4].path, "A/B/C/D");
  EXPECT_EQ(browser().columns[4].selected, 0);
  // A topic without a browser entry: the top level, nothing selected.
  browser().Synchronise("plot,options");
  EXPECT_EQ(browser().title, "plot,options");
  EXPECT_EQ(browser().columns[0].items.size(), 2u);
  // A selection of -1 means that no item is selected.
  EXPECT_EQ(browser().columns[0].selected, -1);
  EXPECT_TRUE(browser().columns[1].items.empty());
  // Nothing while a topic chosen in the columns is loading.
  browser().loadingFromBrowser = 1;
  browser().Synchronise("plot");
  EXPECT_EQ(browser().title, "plot,options");
}

}  // namespace
}  // namespace helptest
