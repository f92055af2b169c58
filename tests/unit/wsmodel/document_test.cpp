// The document: lifetime through its devices, update holds, layout and drawing for a device,
// the counters and broadcasts, page moves, joins and the view context.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>

#include "kernel/arena/arena.h"
#include "tty/help/words.h"
#include "tests/unit/records/record_texts.h"
#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/section.h"

namespace {

// Follows a document through its output devices, its element tree, its style table and its undo
// list. A document made with new goes when its last device goes, so some tests hold only a plain
// pointer to it, while others use fixtures that hold the document and a device together. Devices
// log what they are told, and small element and stream classes count calls or collect text for
// comparison. Format makes its device the current one, and drawing and window lookups then depend
// on that device. Objects placed in applicationServices() are taken out again before they end.
class TrackedDocument : public ZDocument {
 public:
  explicit TrackedDocument(bool* gone) : gone_(gone) {}
  ~TrackedDocument() override { *gone_ = true; }

 private:
  bool* gone_;
};

// A root that counts its layouts and the math-cache clears it hears.
class CountingRoot : public TestSection {
 public:
  using TestSection::TestSection;
  void Layout(ZRect* out) override {
    ++layouts;
    TestSection::Layout(out);
  }
  // Only counts, so a test can tell whether Format dropped cached state.
  void VisitClearMathCache(ZVisitRecord*) override { ++clears; }
  int layouts = 0;
  int clears = 0;
};

// A leaf 20 wide and 12 high that paints its placeholder look at its place in the stack.
class BoxLeaf : public ZLeafElement {
 public:
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<BoxLeaf>(); }
  int GetType() const override { return ELEMENT_BUTTON; }
  void GetMarkRect(ZViewMark*) override {}
  void GetExtent(ZExtent* out) const override { *out = ZExtent{20, 12, 9}; }
  // The point given is the top left of the box, but Paint wants the baseline, 9 below it. The box
  // at y 12 therefore draws its line at 21.
  void Draw(int x, int y, const ZRect&) override {
    width_ = 20;
    height_ = 12;
    ascent_ = 9;
    Paint(GetDevice(), ZPoint{x, y + ascent_});
  }
};

// Collects the targets instead of moving, so the mark's own rectangle stays as the test set it.
class PointMark : public ZViewMark {
 public:
  void MoveToPoint(int x, int y, int) override { points.push_back({x, y}); }
  std::vector<ZPoint> points;
};

TEST(Document, LivesAsLongAsItsDevices) {
  bool gone = false;
  auto* document = new TrackedDocument(&gone);
  // Building a device with a document registers it there, which is why the count is 2 without
  // further calls.
  auto first = std::make_unique<TestDevice>(document);
  auto second = std::make_unique<TestDevice>(document);
  EXPECT_EQ(document->ViewCount(), 2);
  EXPECT_TRUE(document->HasView(first.get()));
  first.reset();  // the first of two: the document stays
  EXPECT_FALSE(gone);
  EXPECT_EQ(document->ViewCount(), 1);
  // The pointer is null after the reset, so this asks about a null device.
  EXPECT_FALSE(document->HasView(first.get()));
  second.reset();  // the last: the document goes with it
  EXPECT_TRUE(gone);

  // A device that never registered still counts down.
  gone = false;
  auto* other = new TrackedDocument(&gone);
  auto a = std::make_unique<TestDevice>(other);
  // The second registration is the one the stranger takes away, so this device must never
  // unregister: it lives in storage that is not destroyed.
  alignas(TestDevice) unsigned char storage[sizeof(TestDevice)];
  new (storage) TestDevice(other);
  TestDevice stranger(nullptr);
  // Two devices are registered, and a removal by one that is not among them still takes the later
  // registration off. The first stays, and its departure below ends the document.
  EXPECT_EQ(other->RemoveView(&stranger), 1);
  EXPECT_EQ(other->ViewCount(), 1);
  EXPECT_TRUE(other->HasView(a.get()));
  a.reset();
  EXPECT_TRUE(gone);
}

TEST(Document, AGoneDeviceIsNotCurrentAnyMore) {
  auto* document = new ZDocument;
  auto shown = std::make_unique<TestDevice>(document);
  auto printer = std::make_unique<TestDevice>(document, DEVICE_POSTSCRIPT);
  ZRect extent;
  document->Format(printer.get(), 100, &extent);
  EXPECT_EQ(document->GetCurrentDevice(), printer.get());
  // The screen device keeps the document alive, but it is not made current in the printer's place.
  // Until another Format the document has no device and cannot draw.
  printer.reset();
  EXPECT_EQ(document->GetCurrentDevice(), nullptr);
  EXPECT_EQ(document->CanDraw(), 0);
}

TEST(Document, HoldsNestAndTheLastReleaseRedrawsOnce) {
  TestDocument doc;
  doc.Show(true);
  auto made = std::make_unique<CountingRoot>("root");
  CountingRoot* root = made.get();
  root->document = &doc.document;
  doc.document.SetRoot(std::move(made));
  // An argument of 0 takes a hold and 1 releases one. Two holds need two releases: the first
  // leaves one hold and no layout, and the second brings the count to 0 and lays out once.
  doc.document.HoldUpdates(0);
  doc.document.HoldUpdates(0);
  EXPECT_EQ(doc.document.CanDraw(), 0);
  doc.document.HoldUpdates(1);
  EXPECT_EQ(root->layouts, 0);
  doc.document.HoldUpdates(1);
  EXPECT_EQ(root->layouts, 1);
  EXPECT_EQ(doc.document.CanDraw(), 1);
  doc.document.HoldUpdates(1);  // a release without a hold changes nothing
  EXPECT_EQ(doc.document.HoldCount(), 0);
  EXPECT_EQ(root->layouts, 1);
}

TEST(Document, FormatClearsCachedStateOnlyForANewDevice) {
  TestDocument doc;
  auto made = std::make_unique<CountingRoot>("root");
  CountingRoot* root = made.get();
  root->document = &doc.document;
  doc.document.SetRoot(std::move(made));
  // Two boxes of 20 by 12 are stacked, so the extent checked below is 20 wide and 24 high on
  // either device.
  root->InsertChild(std::make_unique<BoxLeaf>(), nullptr, INSERT_AFTER);
  root->InsertChild(std::make_unique<BoxLeaf>(), nullptr, INSERT_AFTER);
  ZRect extent;
  doc.device->Reformat();  // the fixture's device is current already
  EXPECT_EQ(root->clears, 0);
  EXPECT_EQ(doc.device->Extent()->height, 24);
  EXPECT_EQ(doc.device->log.back(), "layout done");
  TestDevice printer(&doc.document, DEVICE_POSTSCRIPT);
  // The printer was not current before, so this call clears the math caches once. The same call
  // again finds it current and leaves them.
  doc.document.Format(&printer, 300, &extent);
  EXPECT_EQ(root->clears, 1);
  EXPECT_EQ(doc.document.GetCurrentDevice(), &printer);
  doc.document.Format(&printer, 300, &extent);
  EXPECT_EQ(root->clears, 1);
  EXPECT_EQ(extent.width, 20);
  EXPECT_EQ(extent.height, 24);
  doc.document.Format(doc.device.get(), 600, &extent);  // back to the screen before the printer goes
}

TEST(Document, DrawRangePaintsThroughTheCurrentDeviceOnly) {
  OwnedTree tree;
  tree.Add(tree.root, std::make_unique<BoxLeaf>());
  tree.Add(tree.root, std::make_unique<BoxLeaf>());
  tree.Add(tree.root, std::make_unique<BoxLeaf>());
  ZRect extent;
  tree.doc.document.Format(tree.doc.device.get(), 600, &extent);
  // Registered with the document but not current, because Format ran for the fixture's device. A
  // request to draw on it must leave its log empty.
  TestDevice other(&tree.doc.document);
  tree.doc.document.DrawRange(&other, ZRect{0, 0, 600, 400});
  EXPECT_TRUE(other.log.empty());
  tree.doc.device->log.clear();
  // The strip covers rows 0 to 19. The boxes start at 0, 12 and 24, so the second is cut by the
  // edge but still painted.
  tree.doc.document.DrawRange(tree.doc.device.get(), ZRect{0, 0, 600, 20});  // the third is below
  EXPECT_EQ(tree.doc.device->Trace(),
            "push 000000/0 w0 s1 c0\n"
            "fill 0,0 20x12 ffffff/0 p0\n"
            "line 0,9 20,9 w0\n"
            "fill 0,12 20x12 ffffff/0 p0\n"
            "line 0,21 20,21 w0\n"
            "pop\n");
}

TEST(Document, CountElementsByType) {
  OwnedTree tree;
  ZElement* p = tree.AddParagraph(tree.root, "P", {"a", "b"});
  tree.AddParagraph(tree.root, "Q", {"c"});
  int counts[ELEMENT_TYPE_COUNT];
  // Filled with 7 so that the zeros afterwards prove the call clears the array itself, even with
  // nothing selected.
  for (int& c : counts) c = 7;
  tree.doc.document.CountElementsByType(counts, nullptr);  // no selection: nothing counted
  for (int c : counts) EXPECT_EQ(c, 0);
  tree.doc.document.CountElementsByType(counts, tree.root);
  EXPECT_EQ(counts[ELEMENT_SECTION], 1);
  EXPECT_EQ(counts[ELEMENT_PARAGRAPH], 2);
  EXPECT_EQ(counts[ELEMENT_TEXT], 3);
  // With no root given, only selected elements count. A partly selected section counts itself but
  // not the paragraph Q inside it, and of the two texts in P only the first is included.
  tree.root->SetSelectionState(SELECTION_PARTIAL);
  p->SetSelectionState(SELECTION_WHOLE);
  p->ChildAt(0)->SetSelectionState(SELECTION_WHOLE);
  tree.doc.document.CountElementsByType(counts, nullptr);
  EXPECT_EQ(counts[ELEMENT_SECTION], 1);
  EXPECT_EQ(counts[ELEMENT_PARAGRAPH], 1);
  EXPECT_EQ(counts[ELEMENT_TEXT], 1);
  EXPECT_EQ(tree.doc.document.CountSelectedLeaves(nullptr), 1);
  // Collecting empties the array without deleting what it held.
  ZOwnedArray<ZElement> array;
  // The tree still owns this paragraph, so the array must let go of it without deleting it, or it
  // would be freed twice. Reading its children afterwards shows that it is still there.
  array.Append(p);
  tree.doc.document.CollectElements(&array);
  EXPECT_EQ(array.Count(), 0);
  EXPECT_EQ(p->ChildCount(), 2);
}

TEST(Document, MoveMarkByPage) {
  TestDocument doc;
  doc.device->SetMargins(0, 0, 10, 10);  // a view 380 high
  struct Case {
    int kind;
    bool line;
    ZPoint target;
  } cases[] = {
      {MOVE_PAGE_UP, false, {33, 500 - 380}},
      {MOVE_PAGE_DOWN, false, {33, 500 + 380}},
      // Still inside the mark's line: past the line by nine tenths of the view.
      {MOVE_PAGE_UP, true, {33, 100 - 342 - 1}},
      {MOVE_PAGE_DOWN, true, {33, 100 + 1000 + 342 + 1}},
      {MOVE_LINE_START, false, {0, 500}},
      {MOVE_LINE_END, false, {FAR_COORDINATE, 500}},
      {MOVE_DOCUMENT_START, false, {0, 0}},
      {MOVE_DOCUMENT_END, false, {FAR_COORDINATE, FAR_COORDINATE}},
  };
  // Page moves go to the remembered column 33, not to the mark's x of 40. Without line data the
  // target is 500 - 380 = 120 or 500 + 380 = 880. With it, nine tenths of 380 is 342, so the
  // targets are 100 - 343 = -243 and 1100 + 343 = 1443.
  for (const Case& c : cases) {
    PointMark mark;
    mark.rect = ZRect{40, 500, 2, 12};
    mark.rectValid = 1;
    mark.column = 33;
    mark.hasLineData = c.line;
    mark.lineRect = ZRect{0, 100, 600, 1000};
    EXPECT_EQ(doc.document.MoveMarkByPage(&mark, c.kind), 1);
    ASSERT_EQ(mark.points.size(), 1u) << c.kind;
    EXPECT_EQ(mark.points[0].x, c.target.x) << c.kind;
    EXPECT_EQ(mark.points[0].y, c.target.y) << c.kind << " " << c.line;
  }
  PointMark mark;
  // Neither number is a move this method knows, so it answers 0 and leaves the mark where it was.
  EXPECT_EQ(doc.document.MoveMarkByPage(&mark, 12), 0);
  EXPECT_EQ(doc.document.MoveMarkByPage(&mark, 5), 0);
  EXPECT_TRUE(mark.points.empty());
}

TEST(Document, ViewsHearOfNamesAndChanges) {
  TestDocument doc;
  TestDevice second(&doc.document);
  doc.device->log.clear();
  doc.document.SetFileName("/tmp/a.oxw");
  EXPECT_STREQ(doc.document.GetFileName(), "/tmp/a.oxw");
  EXPECT_EQ(doc.device->log.back(), "file /tmp/a.oxw");
  EXPECT_EQ(second.log.back(), "file /tmp/a.oxw");
  // Cleared first, so that the flag seen afterwards can only come from the notification.
  doc.document.SetModified(0);
  doc.document.NotifyViewsModified(nullptr);
  EXPECT_EQ(doc.document.IsModified(), 1);
  EXPECT_EQ(doc.device->changes, 1);
  EXPECT_EQ(second.changes, 1);
}

TEST(Document, ReachesTheWindowThroughTheCurrentDevice) {
  TestDocument doc;
  EXPECT_EQ(doc.document.GetDocumentWindow(), &doc.window);
  EXPECT_EQ(doc.document.GetView(), &doc.view);
  EXPECT_EQ(doc.document.GetCaret(), &doc.caret);
  TestDevice printer(&doc.document, DEVICE_POSTSCRIPT);  // no window
  ZRect extent;
  doc.document.Format(&printer, 100, &extent);
  EXPECT_EQ(doc.document.GetDocumentWindow(), nullptr);
  EXPECT_EQ(doc.document.GetView(), nullptr);
  EXPECT_EQ(doc.document.GetCaret(), nullptr);
  // Makes the fixture's device current again before the printer, declared later, is destroyed.
  doc.document.Format(doc.device.get(), 600, &extent);
}

TEST(Document, ScanWordsHandsTextsToTheScanner) {
  OwnedTree tree;
  tree.AddParagraph(tree.root, "P", {"integral plots", "matrix"});
  Arena* arena = arena_create(ARENA_ALIGN8, "scan test");
  WordScanner* scanner = wordscanner_open(arena, 1);
  tree.doc.document.ScanWords(scanner);
  std::vector<std::string> words;
  // The words live in the arena, so they are copied into strings before it is destroyed.
  for (HelpWord* w = wordscanner_close(scanner); w != nullptr; w = w->next) words.push_back(w->word);
  // Sorted because the test is about which words are found and not the order in which the scanner
  // returns them.
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<std::string>{"integral", "matrix", "plots"}));
  arena_destroy(arena);
}

TEST(Document, FindSectionByHeadingAndJoinSelected) {
  OwnedTree tree;
  auto* intro = tree.Add(tree.root, std::make_unique<TestSection>("intro"));
  tree.AddParagraph(intro, "h", {"Introduction"});
  auto* methods = tree.Add(tree.root, std::make_unique<TestSection>("methods"));
  tree.AddParagraph(methods, "h", {"The methods used"});
  ZElement* found = nullptr;
  // The text looked for need only be part of the heading: "methods" is found inside "The methods
  // used". A failed search sets the result to null instead of leaving the earlier section in it.
  EXPECT_EQ(tree.doc.document.FindSectionByHeading("methods", &found), 1);
  EXPECT_EQ(found, methods);
  EXPECT_EQ(tree.doc.document.FindSectionByHeading("results", &found), 0);
  EXPECT_EQ(found, nullptr);

  EXPECT_EQ(tree.doc.document.JoinSelected(ELEMENT_SECTION), 0);  // no selection, no caret answer
  tree.root->SetSelectionState(SELECTION_PARTIAL);
  intro->SetSelectionState(SELECTION_WHOLE);
  methods->SetSelectionState(SELECTION_WHOLE);
  // The first selected section takes over the children of the second, which then leaves the tree,
  // so its pointer must not be used again.
  EXPECT_EQ(tree.doc.document.JoinSelected(ELEMENT_SECTION), 1);
  EXPECT_EQ(dumpTree(tree.root), "root(intro(h('Introduction') h('The methods used')))");
  EXPECT_EQ(tree.doc.document.JoinSelected(ELEMENT_EXEC_GROUP), 0);
}

TEST(ViewContext, BroadcastAndSelection) {
  OwnedTree tree;
  auto* p = static_cast<TestParagraph*>(tree.AddParagraph(tree.root, "P", {"a"}));
  ZViewContext view;
  EXPECT_EQ(view.GetMode(), 1);
  EXPECT_EQ(view.GetCaret(), nullptr);
  EXPECT_EQ(view.BroadcastPerform(tree.root, VISIT_BEFORE, CMD_EXECUTE, nullptr, nullptr), 1);
  EXPECT_EQ(tree.root->performed, std::vector<int>{CMD_EXECUTE});
  EXPECT_EQ(p->performed, std::vector<int>{CMD_EXECUTE});
  // Clearing the selection refreshes Copy and Cut.
  ZHeadlessApplication application;
  applicationServices().application = &application;
  view.SetSelection(std::make_unique<ZSelection>(tree.doc.device.get()));
  view.SetPending(1);
  view.ClearSelection();
  // The service holds a plain pointer to a local object, so it is cleared before the test ends.
  applicationServices().application = nullptr;
  EXPECT_EQ(application.toggled, (std::vector<int>{COMMAND_COPY, COMMAND_CUT}));
  EXPECT_EQ(view.Pending(), 0);
}

// The save's header and its records through a recording stream, and a write failure.
class RecordingOutput : public ZWorksheetOutput {
 public:
  // Fails once the text already collected has reached the limit; -1 turns this off. The length is
  // tested before the new text is added, and the other writers never fail.
  void PutChars(const char* text) override {
    if (failAt >= 0 && static_cast<int>(text_.size()) >= failAt) {
      streamFailure.value = STREAM_WRITE_FAILED;
      raiseFailure(&streamFailure);
    }
    text_ += text;
  }
  void PutInt(int value) override { text_ += std::to_string(value) + " "; }
  void PutQuoted(const char* text) override { text_ += std::string("\"") + text + "\" "; }
  void PutExpr(Dag) override { text_ += "\"expression\" "; }
  std::string text_;
  int failAt = -1;
};

class RecordParagraph : public TestParagraph {
 public:
  using TestParagraph::TestParagraph;
  // Called once before the children and once after them, so the two phases write the opening and
  // the closing of one record.
  void Write(ZVisitRecord* record) override {
    auto* write = static_cast<ZVisitWrite*>(record);
    write->stream->PutChars((record->status & VISIT_PHASE_MASK) == VISIT_PHASE_BEFORE ? "{PARA " : "}");
  }
};

TEST(Document, WriteWorksheetHeaderRecordsAndFailure) {
  OwnedTree tree;
  ZElement* paragraph = tree.Add(tree.root, std::make_unique<RecordParagraph>("P"));
  RecordingOutput out;
  EXPECT_EQ(tree.doc.document.WriteWorksheet(&out, nullptr, nullptr, 1), 1);
  const std::string header = "{VERSION 3 0 \"IBM INTEL LINUX\" \"3.0\" }\n{USTYLETAB ";
  // Searching backwards from position 0 can match only at the start, so this asks whether the text
  // begins with the header.
  EXPECT_EQ(out.text_.rfind(header, 0), 0u) << out.text_;
  EXPECT_TRUE(out.text_.ends_with("}\n{PARA }\n")) << out.text_;
  // The caret's MARK record follows the elements.
  RecordingOutput marked;
  // The mark is written as the path to its element and a position: the paragraph is child 0 of the
  // root, hence "0" and then 0.
  const ZMark caret(paragraph, 0);
  EXPECT_EQ(tree.doc.document.WriteWorksheet(&marked, &caret, nullptr, 1), 1);
  EXPECT_TRUE(marked.text_.ends_with("{PARA }{MARK \"0\" 0 }\n")) << marked.text_;
  RecordingOutput styles;
  // With 0 as the last argument only the header and the style table are written, and the elements
  // are left out.
  EXPECT_EQ(tree.doc.document.WriteWorksheet(&styles, nullptr, nullptr, 0), 1);
  EXPECT_EQ(styles.text_.rfind(header, 0), 0u);
  EXPECT_TRUE(styles.text_.ends_with("}\n\n")) << styles.text_;
  RecordingOutput failing;
  // The header alone is longer than ten characters, so the save breaks off long before the
  // elements.
  failing.failAt = 10;
  EXPECT_EQ(tree.doc.document.WriteWorksheet(&failing, nullptr, nullptr, 1), 0);
  // The failed write leaves the failure flag set until the command reports it, as a save would.
  EXPECT_TRUE(hasFailed());
  // Reporting clears the shared failure flag, which would otherwise stay set for the tests that
  // follow.
  reportCommandFailure("save");
  EXPECT_FALSE(hasFailed());
}

// The export's three failures, each from a file that cannot be created (a directory stands at
// its name), with and without frames; what was written before a failure stays.
TEST(Document, HtmlExportFailures) {
  char pattern[] = "/tmp/orvex-html-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path top = pattern;
  ZHeadlessSettings settings;
  applicationServices().settings = &settings;
  struct Case {
    int frames;
    const char* blocked;
    int answer;
    const char* error;
    const char* written;
  } cases[] = {
      {1, nullptr, 1, "", "sheet.html sheet1.html sheetTOC.html "},
      {0, nullptr, 1, "", "sheet.html "},
      {1, "sheet.html", 0, "Unable to create the main file", ""},
      {1, "sheetTOC.html", 0, "Unable to create a table of contents", "sheet.html "},
      {1, "sheet1.html", 0, "Unable to save the document as HTML", "sheet.html sheetTOC.html "},
      {0, "sheet.html", 0, "Unable to save the document as HTML", ""},
  };
  int run = 0;
  // The blocked cases show the order of work with frames: main file, table of contents, then the
  // document's text, each failure keeping the files made before it. Without frames the text goes
  // into sheet.html itself, so blocking that name gives the message of the last step.
  for (const Case& c : cases) {
    const std::filesystem::path directory = top / std::to_string(run++);
    std::filesystem::create_directory(directory);
    // A directory with the file's name makes the creation fail whatever the user's permissions
    // are.
    if (c.blocked != nullptr) std::filesystem::create_directory(directory / c.blocked);
    settings.SetInt("Exports", "HTML Frames", c.frames);
    TestDocument doc;
    auto root = std::make_unique<ZSection>();
    root->SetDocument(&doc.document);
    doc.document.SetRoot(std::move(root));
    std::string error;
    EXPECT_EQ(doc.document.ExportHtml((directory / "sheet.html").c_str(), &error), c.answer) << c.error;
    EXPECT_EQ(error, c.error);
    // The set sorts the names, so the result does not depend on the order in which the directory
    // lists them. The check for regular files leaves out the blocking directory.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
      if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    std::string written;
    for (const std::string& name : files) written += name + " ";
    EXPECT_EQ(written, c.written) << c.error;
  }
  applicationServices().settings = nullptr;
  std::filesystem::remove_all(top);
}

// ---- The style table on the document ----

std::string resolvedFamily(ZDocument& document, int style) {
  // Returns a copy, because undo replaces the style table and a pointer into the old one could not
  // be compared later. A style that does not resolve, or has no family, gives an empty string.
  const ZCharStyle* resolved = document.ResolveCharStyle(style, 0, NO_STYLE);
  return resolved != nullptr && resolved->family != nullptr ? resolved->family : "";
}

// A paragraph that keeps its paragraph style number and takes the replacement it is told of.
class StyledParagraph : public TestParagraph {
 public:
  using TestParagraph::TestParagraph;
  // Takes the new number only if the replacement is for paragraph styles and names the one this
  // paragraph has, since character styles are numbered separately.
  void VisitReplaceStyle(ZVisitRecord* record) override {
    auto* replace = static_cast<ZVisitReplaceStyle*>(record);
    if (replace->paragraph && style == replace->from) style = replace->to;
  }
  int style = 0;
};

// A run-time character style whose base moves from "Normal" to "2D Math" inside one command.
struct StyleChange {
  OwnedTree tree;
  ZDocument& document = tree.doc.document;
  std::int16_t style = NO_STYLE;
  std::string before, after;

  // The style starts on base 0, and the family it resolves to is kept before anything changes. The
  // tree is declared ahead of the reference to its document, so that reference is valid here.
  StyleChange() {
    auto* emphasis = new ZCharStyle(0);
    emphasis->SetName("Emphasis");
    style = document.GetStyleTable()->RegisterCharStyle(emphasis, NO_STYLE);
    before = resolvedFamily(document, style);
  }
  void Change() {
    // The table records a change only while a group is open, so the group around the call is what
    // makes it a step that can be undone.
    tree.undo()->BeginGroup("Style", nullptr, 0);
    EXPECT_TRUE(document.GetStyleTable()->SetCharStyleBase(style, 2));
    tree.undo()->EndGroup(nullptr);
    after = resolvedFamily(document, style);
  }
};

TEST(Document, StyleChangeIsOneUndoStepAndDevicesDropTheirFonts) {
  StyleChange change;
  ASSERT_GE(change.style, FIRST_RUNTIME_STYLE);
  change.Change();
  // If both bases gave the same family, the comparisons after undo and redo would pass without
  // proving anything.
  ASSERT_NE(change.before, change.after);
  ZUndoList* undo = change.tree.undo();
  ASSERT_EQ(undo->Count(), 1);
  ASSERT_EQ(undo->StepAt(0)->changes.Count(), 1);
  EXPECT_EQ(undo->StepAt(0)->ChangeAt(0)->before->Kind(), UNDO_STYLE);

  // A font the device made for the old style must not outlive the undo.
  TestDevice& device = *change.tree.doc.device;
  const ZFontKey key{change.style, 0, NO_STYLE};
  device.SelectFontByKey(key, 0);
  ASSERT_NE(device.Fonts().Find(key), nullptr);
  // Kept only to compare addresses. The undo puts another table in its place, so this pointer must
  // not be followed afterwards.
  const ZStyleTable* changed = change.document.GetStyleTable();
  undo->Undo(nullptr);
  EXPECT_EQ(resolvedFamily(change.document, change.style), change.before);
  EXPECT_EQ(device.Fonts().Find(key), nullptr);
  // The restored table is a copy that still records into the document's list.
  EXPECT_NE(change.document.GetStyleTable(), changed);
  undo->Redo(nullptr);
  EXPECT_EQ(resolvedFamily(change.document, change.style), change.after);
  undo->Undo(nullptr);
  EXPECT_EQ(resolvedFamily(change.document, change.style), change.before);

  // After an undo the next change replaces the redo step and is itself undoable.
  change.Change();
  // The undone step is dropped when the new one is recorded, so one step remains, and LastDone is
  // its index, 0.
  EXPECT_EQ(undo->Count(), 1);
  EXPECT_EQ(undo->LastDone(), 0);
  undo->Undo(nullptr);
  EXPECT_EQ(resolvedFamily(change.document, change.style), change.before);
}

TEST(Document, StyleChangesOutsideAGroupOrSuspendedRecordNothing) {
  StyleChange change;
  {
    // Limited to this block, so that the check after it on a change without a group does not pass
    // merely because recording is suspended. The group opened inside Change stays empty and leaves
    // no step.
    ZUndoSuspend suspend;
    change.Change();
  }
  EXPECT_NE(change.before, change.after);
  EXPECT_EQ(change.tree.undo()->Count(), 0);
  // Without an open group the table changes and nothing is recorded either.
  EXPECT_TRUE(change.document.GetStyleTable()->SetCharStyleBase(change.style, 0));
  EXPECT_EQ(resolvedFamily(change.document, change.style), change.before);
  EXPECT_EQ(change.tree.undo()->Count(), 0);
}

TEST(Document, StyleTableReplacesNumbersInTheTreeAndDropsFontsThroughTheDevices) {
  OwnedTree tree;
  TestDevice& device = *tree.doc.device;
  const ZFontKey mine{300, 3, NO_STYLE};
  const ZFontKey other{301, 4, NO_STYLE};
  device.SelectFontByKey(mine, 0);
  device.SelectFontByKey(other, 0);
  // Names one exact combination of styles, so only that font goes. NO_STYLE in the later call
  // stands for every paragraph style and removes the other font too.
  tree.doc.document.DropCharacterFont(ZStyleKey{300, 3, NO_STYLE});
  EXPECT_EQ(device.Fonts().Find(mine), nullptr);
  EXPECT_NE(device.Fonts().Find(other), nullptr);
  tree.doc.document.DropParagraphFonts(NO_STYLE);
  EXPECT_EQ(device.Fonts().Find(other), nullptr);
  EXPECT_FALSE(tree.doc.document.IsHelpDocument());

  // A paragraph style that goes hands every paragraph of it its base, selected or not.
  ZStyleTable* table = tree.doc.document.GetStyleTable();
  auto* heading = new ZParaStyle(3);
  heading->SetName("Chapter");
  const std::int16_t number = table->RegisterParaStyle(heading, NO_STYLE);
  ASSERT_GE(number, FIRST_RUNTIME_STYLE);
  auto* paragraph = static_cast<StyledParagraph*>(tree.Add(tree.root, std::make_unique<StyledParagraph>("P")));
  paragraph->style = number;
  // The deleted style was based on 3, so the document tells its paragraphs to change that number
  // to 3. Nothing in the tree is selected here, which shows that selection plays no part.
  EXPECT_TRUE(table->DeleteParaStyle(number));
  EXPECT_EQ(paragraph->style, 3);
}

// Writes through a record stream, as a worksheet file does.
class StreamOutput : public ZWorksheetOutput {
 public:
  // No file or caller's buffer is given; the stream collects the text itself, and the test reads
  // it back with contents_of.
  StreamOutput() { out.OpenBuffer(nullptr, 0); }
  void PutChars(const char* text) override { out.WriteChars(text); }
  void PutInt(int value) override { out.WriteInt(value); }
  void PutQuoted(const char* text) override { out.WriteQuoted(text); }
  void PutExpr(Dag expression) override { out.WriteExpr(expression); }
  ZOutStream out;
};

TEST(Document, SaveWritesTheStylesInUseAndNamedRunTimeStyles) {
  OwnedTree tree;
  ZStyleTable* table = tree.doc.document.GetStyleTable();
  auto* named = new ZCharStyle(0);
  named->SetName("Emphasis");
  const std::int16_t kept = table->RegisterCharStyle(named, NO_STYLE);
  // A second run-time style without a name, to show that it gets a number of its own and does not
  // fall together with the named one.
  const std::int16_t anonymous = table->RegisterCharStyle(new ZCharStyle(0), NO_STYLE);
  ASSERT_NE(kept, anonymous);
  ZElement* paragraph = tree.Add(tree.root, std::make_unique<RecordParagraph>("P"));

  StreamOutput full;
  const ZMark caret(paragraph, 0);
  ASSERT_EQ(tree.doc.document.WriteWorksheet(&full, &caret, nullptr, 1), 1);
  std::string text = contents_of(full.out);
  keep_record_text("document_full_save", text);
  std::erase(text, '\n');  // a quoted field may break anywhere
  EXPECT_EQ(text.rfind("{VERSION 3 0 \"IBM INTEL LINUX\" \"3.0\" }{USTYLETAB ", 0), 0u) << text;
  EXPECT_NE(text.find("\"Emphasis\""), std::string::npos);
  // Built-in styles no element uses stay out of a full save.
  EXPECT_EQ(text.find("\"2D Math\""), std::string::npos) << text;
  EXPECT_NE(text.find("{PARA }"), std::string::npos);

  StreamOutput set;
  // The style set has the opposite rule to a full save: built-in styles are written even though no
  // element uses them, and the elements are left out.
  ASSERT_EQ(tree.doc.document.WriteWorksheet(&set, nullptr, nullptr, 0), 1);
  std::string styles = contents_of(set.out);
  keep_record_text("document_style_set", styles);
  std::erase(styles, '\n');
  EXPECT_NE(styles.find("\"2D Math\""), std::string::npos);
  EXPECT_NE(styles.find("\"Emphasis\""), std::string::npos) << styles;
  EXPECT_EQ(styles.find("{PARA"), std::string::npos);
}
}  // namespace
