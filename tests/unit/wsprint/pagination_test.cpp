// The page list: one page at least, no blank page from a break, the room compared inclusively,
// a line taller than the page on a page of its own.
#include <gtest/gtest.h>

#include "tests/support/test_device.h"
#include "worksheet/files/pagination.h"
#include "worksheet/model/document.h"

namespace {

// A device 100 units of printable height, 80 wide.
struct PageFixture : ::testing::Test {
  PageFixture() {
    document = new ZDocument;
    device = std::make_unique<TestDevice>(document);
    device->SetSize(100, 130);
    device->SetMargins(10, 10, 20, 10);
  }
  ~PageFixture() override { device.reset(); }  // ends the document
  ZDocument* document;
  std::unique_ptr<TestDevice> device;
};

TEST_F(PageFixture, AFreshListHoldsOneEmptyPageThatABreakKeeps) {
  ZPageList pages(device.get());
  EXPECT_EQ(pages.Count(), 1);
  pages.NewPage();  // a break on the empty page: still one page
  EXPECT_EQ(pages.Count(), 1);
  const ZPage* page = pages.PageAt(0);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->pageWidth, 80);
  EXPECT_EQ(page->pageHeight, 100);
  EXPECT_EQ(page->lineCount, 0);
}

TEST_F(PageFixture, LinesFillAPageUpToExactlyItsHeight) {
  ZPageList pages(device.get());
  const ZPoint origin{5, 200};
  pages.AddToCurrent(ZRect{0, 0, 30, 40}, origin);
  EXPECT_EQ(pages.RemainingHeight(), 60);
  const ZRect exact{2, 40, 50, 60};  // ends exactly at the page bottom
  ASSERT_EQ(pages.CurrentFits(exact, origin), 1);
  pages.AddToCurrent(exact, origin);
  EXPECT_EQ(pages.Count(), 1);
  const ZRect r = pages.GetPageRect(0);
  EXPECT_EQ(r.x, 5);
  EXPECT_EQ(r.y, 200);
  EXPECT_EQ(r.width, 50);
  EXPECT_EQ(r.height, 100);
  EXPECT_EQ(pages.CurrentFits(ZRect{0, 100, 10, 1}, origin), 0);  // one unit more does not fit
}

TEST_F(PageFixture, ALineTallerThanThePageGetsAPageOfItsOwn) {
  ZPageList pages(device.get());
  const ZPoint origin{0, 0};
  const ZRect lines[] = {{0, 0, 10, 30}, {0, 30, 20, 150}, {0, 180, 10, 10}};
  for (const ZRect& line : lines) {
    if (!pages.CurrentFits(line, origin)) pages.NewPage();
    pages.AddToCurrent(line, origin);
  }
  ASSERT_EQ(pages.Count(), 3);
  EXPECT_EQ(pages.PageAt(1)->lineCount, 1);
  EXPECT_EQ(pages.GetPageRect(1).height, 150);  // it overflows its page
  EXPECT_EQ(pages.GetPageRect(2).y, 180);
  EXPECT_EQ(pages.GetPageRect(3).height, 0);  // outside the list
}

}  // namespace
