// Element paths and the selection: paths recorded and resolved across deletions, the three
// zones and the states they give the tree, the command refreshes and the test-mode outlines.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/line_fixture.h"
#include "worksheet/model/element_path.h"

namespace {

TEST(ElementPath, RecordResolveAndCompare) {
  OwnedTree tree;
  ZElement* section = tree.Add(tree.root, std::make_unique<TestSection>("s"));
  std::vector<ZElement*> children;
  for (const char* name : {"c0", "c1", "c2", "c3"}) children.push_back(tree.AddParagraph(section, name, {name}));
  ZElementPath path(children[2]);
  EXPECT_EQ(path.Indexes(), (std::vector<int>{2, 0}));
  EXPECT_EQ(path.Resolve(), children[2]);
  EXPECT_EQ(path.Refers(children[2]), 1);
  // The first child goes: the same path now names what was child 3.
  section->DeleteChild(children[0]);
  EXPECT_EQ(path.Resolve(), children[3]);
  section->DeleteChild(children[3]);
  EXPECT_EQ(path.Resolve(), nullptr);
  // Recording another element replaces every index.
  ZElementPath deep(children[1]->ChildAt(0));
  deep.Set(children[1]);  // was three levels deep, now two
  EXPECT_EQ(deep.Indexes().size(), 2u);
  EXPECT_EQ(deep.Resolve(), children[1]);
  ZElement* deepest = tree.root;
  for (int i = 0; i < 5; ++i) deepest = tree.Add(deepest, std::make_unique<TestSection>("n"));
  ZElementPath five(deepest);
  EXPECT_EQ(five.Indexes().size(), 5u);
  five.Set(children[1]);
  EXPECT_EQ(five.Indexes(), (std::vector<int>{0, 0}));

  const ZElementPath none(nullptr);
  const ZElementPath alsoNone(nullptr);
  const ZElementPath root(tree.doc.document.GetRoot());
  EXPECT_EQ(none.Equals(alsoNone), 1);
  EXPECT_EQ(none.Equals(root), 0);
  EXPECT_EQ(root.Equals(none), 0);
  EXPECT_EQ(none.Resolve(), nullptr);
  EXPECT_EQ(root.Resolve(), tree.doc.document.GetRoot());  // the empty path names the root
  ZElementPath copy(nullptr);
  copy = path;
  EXPECT_EQ(copy.Equals(path), 1);
  EXPECT_EQ(copy.Equals(root), 0);
}

// Above: a paragraph of one line. The selected paragraph: "aaaa" "bbbb" on line one, "cccc" on
// line two, "dddd" "eeee" on line three, 12 from the top. Below: one more line.
struct SelectionTree : LinedTree {
  LinedParagraph* above = AddLines(root, {{"zzzz", 0}});
  LinedParagraph* lines = AddLines(root, {{"aaaa", 0}, {"bbbb", 0}, {"cccc", 1}, {"dddd", 2}, {"eeee", 2}});
  LinedParagraph* below = AddLines(root, {{"yyyy", 0}});
  ZSelection selection{doc.device.get()};
  ZViewMark caret{&doc.document};
  ZHeadlessApplication application;
  SelectionTree() { applicationServices().application = &application; }
  ~SelectionTree() {
    applicationServices().application = nullptr;
    caret.Clear(0);
    selection.Clear();
  }
  CharRun* At(int i) { return Run(lines, i); }
  void Select(int fromRun, int fromOffset, int toRun, int toOffset) {
    caret.Set(At(fromRun), fromOffset);
    selection.Set(&caret);
    caret.Set(At(toRun), toOffset);
    selection.Extend(&caret);
  }
};

std::string text(const ZRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

TEST(Selection, Zones) {
  const std::string wide = std::to_string(FAR_COORDINATE);
  struct Case {
    const char* what;
    int fromRun, fromOffset, toRun, toOffset;
    const char *top, *middle, *bottom;
    bool currentIsUpper;
  } cases[] = {
      {"line one to line three", 0, 2, 4, 2, "12,12 36x12", "0,24 WIDEx12", "0,36 36x12", false},
      {"backwards", 4, 2, 0, 2, "12,12 36x12", "0,24 WIDEx12", "0,36 36x12", true},
      {"inside one run", 2, 1, 2, 3, "6,24 0x0", "6,24 12x12", "6,36 0x0", false},
      {"across runs of one line, backwards", 1, 2, 0, 1, "6,12 0x0", "6,12 30x12", "6,24 0x0", true},
  };
  for (const Case& c : cases) {
    SelectionTree tree;
    tree.Select(c.fromRun, c.fromOffset, c.toRun, c.toOffset);
    auto expand = [&](std::string zone) {
      const size_t at = zone.find("WIDE");
      return at == std::string::npos ? zone : zone.replace(at, 4, wide);
    };
    EXPECT_EQ(text(tree.selection.TopZone()), c.top) << c.what;
    EXPECT_EQ(text(tree.selection.MiddleZone()), expand(c.middle)) << c.what;
    EXPECT_EQ(text(tree.selection.BottomZone()), c.bottom) << c.what;
    EXPECT_EQ(tree.selection.UpperEnd() == &tree.selection.Current(), c.currentIsUpper) << c.what;
    EXPECT_EQ(tree.selection.IsExtended(), 1) << c.what;
  }
}

TEST(Selection, StatesOfTheTree) {
  SelectionTree tree;
  tree.Select(0, 2, 4, 2);
  ZRect bounds;
  tree.above->GetBounds(&bounds);
  EXPECT_EQ(tree.selection.ZoneState(bounds, tree.above), SELECTION_ZONE_ABOVE);
  tree.below->GetBounds(&bounds);
  EXPECT_EQ(tree.selection.ZoneState(bounds, tree.below), SELECTION_ZONE_BELOW);
  struct Case {
    const char* what;
    ZElement* element;
    int state;
  } cases[] = {
      {"the root", tree.root, SELECTION_PARTIAL},
      {"the paragraph above", tree.above, SELECTION_NONE},
      {"its run", tree.Run(tree.above, 0), SELECTION_NONE},
      {"the paragraph", tree.lines, SELECTION_PARTIAL},
      {"the run holding the anchor", tree.At(0), SELECTION_PARTIAL},
      {"the rest of line one", tree.At(1), SELECTION_WHOLE},
      {"line two", tree.At(2), SELECTION_WHOLE},
      {"line three before the caret", tree.At(3), SELECTION_WHOLE},
      {"the run holding the caret", tree.At(4), SELECTION_PARTIAL},
      {"the paragraph below", tree.below, SELECTION_NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(c.element->SelectionState(), c.state) << c.what;
  // Collapsing clears every state.
  tree.selection.Set(&tree.caret);
  for (const Case& c : cases) EXPECT_EQ(c.element->SelectionState(), SELECTION_NONE) << c.what;
  EXPECT_EQ(tree.selection.IsExtended(), 0);
}

TEST(Selection, CommandRefreshesAndUnmovedCaret) {
  SelectionTree tree;
  tree.caret.Set(tree.At(0), 1);
  tree.selection.Set(&tree.caret);
  EXPECT_EQ(tree.application.toggled, (std::vector<int>{COMMAND_COPY, COMMAND_CUT}));
  EXPECT_EQ(tree.selection.Anchor().Element(), tree.At(0));
  EXPECT_EQ(tree.selection.Current().Offset(), 1);
  // An extension to where the current end already is changes nothing.
  tree.application.toggled.clear();
  tree.selection.Extend(&tree.caret);
  EXPECT_TRUE(tree.application.toggled.empty());
  EXPECT_EQ(tree.selection.IsExtended(), 0);
  EXPECT_EQ(tree.root->SelectionState(), SELECTION_NONE);
  // The same run at another offset is a move, though its rectangle was not yet brought up to date.
  tree.caret.Set(tree.At(0), 3);
  tree.selection.Extend(&tree.caret);
  EXPECT_EQ(tree.application.toggled, (std::vector<int>{COMMAND_COPY, COMMAND_CUT}));
  EXPECT_EQ(tree.selection.IsExtended(), 1);
  // Clearing forgets both ends, telling their elements, and leaves the states.
  tree.application.toggled.clear();
  tree.At(0)->left.clear();
  tree.selection.Clear();
  EXPECT_EQ(tree.application.toggled, (std::vector<int>{COMMAND_COPY, COMMAND_CUT}));
  EXPECT_EQ(tree.selection.Anchor().Element(), nullptr);
  EXPECT_EQ(tree.selection.Current().Element(), nullptr);
  EXPECT_EQ(tree.At(0)->left, (std::vector<int>{1, 3}));
  EXPECT_EQ(tree.root->SelectionState(), SELECTION_PARTIAL);
}

TEST(Selection, IsInZonesIncludesEdgesAndNoEmptyZone) {
  ZSelection selection(nullptr);
  selection.SetZones(ZRect{10, 0, 0, 12}, ZRect{0, 12, 100, 12}, ZRect{5, 24, 20, 0});
  struct Case {
    ZPoint point;
    int in;
  } cases[] = {{{0, 12}, 1}, {{100, 24}, 1}, {{101, 20}, 0}, {{10, 5}, 0}, {{6, 24}, 1}, {{6, 25}, 0}};
  for (const Case& c : cases) EXPECT_EQ(selection.IsInZones(c.point), c.in) << c.point.x << "," << c.point.y;
}

TEST(Selection, TestModeOutlinesTheZones) {
  ZHeadlessSettings settings;
  settings.SetInt("Debug", "Test Mode", 1);
  applicationServices().settings = &settings;
  SelectionTree tree;
  auto& log = tree.doc.device->log;
  tree.caret.Set(tree.At(0), 2);
  tree.selection.Set(&tree.caret);
  EXPECT_TRUE(log.empty());  // nothing to outline yet
  tree.caret.Set(tree.At(4), 2);
  tree.selection.Extend(&tree.caret);
  const std::vector<std::string> first = {
      "xor w1 5: 12,12 48,12 48,24 12,24 12,12",
      "xor w1 5: 0,24 600,24 600,36 0,36 0,24",  // no wider than the device's printable width
      "xor w1 5: 0,36 36,36 36,48 0,48 0,36",
  };
  EXPECT_EQ(log, first);
  log.clear();
  tree.caret.Set(tree.At(2), 1);
  tree.selection.Extend(&tree.caret);
  std::vector<std::string> second = first;  // the old outlines again, which takes them off
  second.push_back("xor w1 5: 12,12 48,12 48,24 12,24 12,12");
  second.push_back("xor w1 5: 0,24 6,24 6,36 0,36 0,24");  // no middle zone between two lines
  EXPECT_EQ(log, second);
  log.clear();
  tree.selection.Clear();
  EXPECT_EQ(log, (std::vector<std::string>{second[3], second[4]}));
  log.clear();
  tree.caret.Set(tree.At(1), 0);
  tree.selection.Set(&tree.caret);
  EXPECT_TRUE(log.empty());  // cleared already
  applicationServices().settings = nullptr;
  // Without the setting nothing is outlined.
  tree.caret.Set(tree.At(3), 2);
  tree.selection.Extend(&tree.caret);
  EXPECT_TRUE(log.empty());
}

}  // namespace
