// The bookmark list: names in document order with the limit, duplicates, finding the paragraph,
// and collecting again after a bookmark changes.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/unit/wsmodel/tree_fixture.h"

namespace {

// A paragraph with a bookmark, which answers the bookmark walk as paragraphs do.
class MarkedParagraph : public TestParagraph {
 public:
  explicit MarkedParagraph(std::string bookmark) : TestParagraph("p"), bookmark(std::move(bookmark)) {}
  ~MarkedParagraph() override {
    if (!bookmark.empty()) Invalidate();
  }
  // It learns its document when it joins the tree, so that its destructor can still reach it.
  void SetParent(ZElement* parent) override {
    TestParagraph::SetParent(parent);
    if (parent != nullptr) GetDocument();
  }
  void SetBookmark(const char* name) {
    bookmark = name;
    Invalidate();
  }
  void VisitBookmarks(ZVisitRecord* record) override {
    auto* visit = static_cast<ZVisitBookmarks*>(record);
    if (bookmark.empty()) return;
    if (visit->bookmarkMode == BOOKMARKS_COLLECT)
      visit->collector->Add(bookmark.c_str());
    else if (std::strcmp(visit->name, bookmark.c_str()) == 0)
      visit->found = this;
  }
  std::string bookmark;

 private:
  void Invalidate() {
    if (ZDocument* document = GetDocument()) document->GetBookmarkList()->Invalidate();
  }
};

struct BookmarkTree : OwnedTree {
  ZBookmarkList& list = *doc.document.GetBookmarkList();
  MarkedParagraph* Mark(ZElement* parent, const char* name) {
    return static_cast<MarkedParagraph*>(Add(parent, std::make_unique<MarkedParagraph>(name)));
  }
};

TEST(BookmarkList, WithoutBookmarks) {
  BookmarkTree tree;
  tree.Mark(tree.root, "");
  EXPECT_EQ(tree.list.Count(), 0);
  EXPECT_EQ(tree.list.GetName(0), nullptr);
  EXPECT_EQ(tree.list.GetName(-1), nullptr);
  EXPECT_EQ(tree.list.GetParagraph(0), nullptr);
  EXPECT_EQ(tree.list.Find("intro"), nullptr);
}

TEST(BookmarkList, NamesInDocumentOrderAndDuplicates) {
  BookmarkTree tree;
  MarkedParagraph* first = tree.Mark(tree.root, "results");
  ZElement* section = tree.Add(tree.root, std::make_unique<TestSection>("s"));
  MarkedParagraph* nested = tree.Mark(section, "intro");
  MarkedParagraph* second = tree.Mark(tree.root, "results");
  ASSERT_EQ(tree.list.Count(), 3);
  EXPECT_STREQ(tree.list.GetName(0), "results");
  EXPECT_STREQ(tree.list.GetName(1), "intro");
  EXPECT_STREQ(tree.list.GetName(2), "results");
  EXPECT_EQ(tree.list.GetParagraph(1), nested);
  // Every paragraph with the name answers the find walk: the last one is found.
  EXPECT_EQ(tree.list.Find("results"), second);
  EXPECT_EQ(tree.list.GetParagraph(0), second);
  EXPECT_EQ(tree.list.Find("Results"), nullptr);  // exact comparison
  EXPECT_NE(first, second);
}

TEST(BookmarkList, ChangesAreCollectedAtTheNextQuery) {
  BookmarkTree tree;
  MarkedParagraph* plain = tree.Mark(tree.root, "");
  MarkedParagraph* marked = tree.Mark(tree.root, "end");
  EXPECT_EQ(tree.list.Count(), 1);
  plain->SetBookmark("start");
  EXPECT_EQ(tree.list.IsBuilt(), 0);
  EXPECT_EQ(tree.list.Count(), 2);
  EXPECT_EQ(tree.list.Find("start"), plain);
  tree.root->DeleteChild(marked);  // its bookmark goes with it
  EXPECT_EQ(tree.list.Count(), 1);
  EXPECT_EQ(tree.list.Find("end"), nullptr);
}

TEST(BookmarkList, CollectsAtMost495) {
  BookmarkTree tree;
  for (int i = 0; i < 500; ++i) tree.Mark(tree.root, ("b" + std::to_string(i)).c_str());
  EXPECT_EQ(tree.list.Count(), BOOKMARK_LIST_LIMIT);
  EXPECT_STREQ(tree.list.GetName(494), "b494");
  EXPECT_EQ(tree.list.GetName(495), nullptr);
  EXPECT_EQ(tree.list.Find("b499"), nullptr);  // not listed, so not found
  EXPECT_EQ(tree.list.Find("b3"), tree.root->ChildAt(3));
}

}  // namespace
