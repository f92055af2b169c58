// Sections: the SECT record both ways and by file version, headings, collapse and expand,
// deleting, indent and outdent, the button's layout and drawing, and the bookmark list over
// a tree of sections.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "worksheet/model/section.h"

namespace {

// A shown document whose root is a real section, with paragraphs and sections of real text.
struct SectionDoc {
  TestDocument doc;
  ZDocument& document = doc.document;
  ZRecordingCaret& caret = doc.caret;
  ZSection* root;
  ZHeadlessMessageBoxes boxes;

  SectionDoc() {
    auto made = std::make_unique<ZSection>();
    root = made.get();
    document.SetRoot(std::move(made));
    setBellBoxes(&boxes);
    doc.Show(true);
  }
  ~SectionDoc() { setBellBoxes(nullptr); }

  ZParagraph* Para(ZElement* parent, const char* text, int style = PARA_NORMAL) {
    auto made = std::make_unique<ZParagraph>(style, nullptr);
    made->InsertChild(std::make_unique<ZText>(NO_STYLE, text), nullptr, INSERT_AFTER);
    return static_cast<ZParagraph*>(parent->InsertChild(std::move(made), nullptr, INSERT_AFTER));
  }
  // A section at the parent's end with the heading's text and paragraphs of the given texts.
  ZSection* Section(ZElement* parent, const char* heading, std::vector<const char*> paragraphs = {}) {
    auto made = std::make_unique<ZSection>(parent->Depth() + 1);
    auto* section = static_cast<ZSection*>(parent->InsertChild(std::move(made), nullptr, INSERT_AFTER));
    auto* title = static_cast<ZText*>(section->FirstChild()->FirstChild());
    title->InsertText(0, heading);
    for (const char* text : paragraphs) Para(section, text);
    return section;
  }
  std::string Records() { return recordsOf(root); }
  ZUndoList* Undo() { return document.GetUndoList(); }
  // Runs the script as one undo step, then undoes it: the tree must write its first records.
  template <class Script>
  void UndoesToFirstTree(const char* name, Script script) {
    const std::string first = Records();
    Undo()->BeginGroup(name, &caret, 0);
    script();
    Undo()->EndGroup(&caret);
    EXPECT_NE(Records(), first) << name << ": the script changed nothing";
    while (Undo()->CanUndo()) Undo()->Undo(&caret);
    EXPECT_EQ(Records(), first) << name;
  }
  // Marks the children at the indexes wholly selected, as a selection would.
  static void Select(ZElement* parent, std::vector<int> indexes) {
    for (int i : indexes) {
      parent->ChildAt(i)->SetSelectedAll(SELECTION_WHOLE);
      parent->ChildAt(i)->SetAncestorsState(SELECTION_PARTIAL);
    }
  }
  ZRecordingWindow& Window() { return doc.window; }
  // The document formatted for a narrower device.
  void Narrow(int width) {
    doc.device->SetSize(width, 400);
    document.Format(doc.device.get(), width, &doc.extent);
  }
  TestDevice& Device() { return *doc.device; }
};

// A child's place and size in its container as "x,y wxh".
std::string placeOf(const ZContainer* container, int i) {
  const ZChildRecord* r = container->RecordAt(i);
  if (r == nullptr) return "-";
  return std::to_string(r->x) + "," + std::to_string(r->y) + " " + std::to_string(r->width) + "x" +
         std::to_string(r->height);
}
std::string rectText(const ZRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// The tree as text: S or S+ (collapsed) for a section, P<style> and the text for a paragraph.
std::string outline(const ZElement* e) {
  if (const auto* s = dynamic_cast<const ZSection*>(e)) {
    std::string text = s->IsCollapsed() ? "S+(" : "S(";
    for (int i = 0; i < e->ChildCount(); ++i) text += (i ? " " : "") + outline(e->ChildAt(i));
    return text + ")";
  }
  if (const auto* p = dynamic_cast<const ZParagraph*>(e)) {
    std::string text = "P" + std::to_string(p->StyleNumber());
    for (int i = 0; i < p->ChildCount(); ++i)
      if (const char* chars = p->ChildAt(i)->GetTextChars()) text += std::string("'") + chars + "'";
    return text;
  }
  return "?" + std::to_string(e->GetType());
}

// The failure flag a damaged record left for the loader's notice; the report clears it.
void clearFailure() {
  ZHeadlessMessageBoxes boxes;
  setMessageBoxes(&boxes);
  reportCommandFailure("load");
  setMessageBoxes(nullptr);
}

std::unique_ptr<ZElement> readRecord(const std::string& text, int major = 3, int minor = 0,
                                     ZElement* context = nullptr) {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  in.SetVersion(major, minor);
  std::unique_ptr<ZElement> element;
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, context, 1), 1) << text;
  // Nothing of the record is left over.
  std::unique_ptr<ZElement> rest;
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &rest, context, 1), 0) << text;
  return element;
}

// ---- The SECT record ----

TEST(SectionRecords, WrittenAndReadBack) {
  SectionDoc d;
  d.Para(d.root, "Hello");
  ZSection* s = d.Section(d.root, "Title", {"body"});
  s->Collapse(0);
  keep_record_text("SectionRecords_written", recordsOf(d.root, VISIT_BEFORE | VISIT_AFTER, true));
  const std::string written = d.Records();
  EXPECT_EQ(written,
            "{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 5 \"Hello\" }}"
            "{SECT 1 {PARA 3 \"\" 0 \"\" {TEXT -1 5 \"Title\" }}{PARA 0 \"\" 0 \"\" {TEXT -1 4 \"body\" }}}}");
  std::unique_ptr<ZElement> back = readRecord(written);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(outline(back.get()), "S(P0'Hello' S+(P3'Title' P0'body'))");
  EXPECT_EQ(recordsOf(back.get()), written);
}

TEST(SectionRecords, CollapsedFieldByVersion) {
  struct Case {
    int major, minor;
    const char* record;
    const char* written;  // as a save writes it now
  } cases[] = {
      // Version 2.0 has no collapsed field: the first word is already a child.
      {2, 0, "{SECT {PARA 4 \"\" 0 \"\" }{PARA 0 \"\" 0 \"\" }}",
       "{SECT 0 {PARA 4 \"\" 0 \"\" }{PARA 0 \"\" 0 \"\" }}"},
      {2, 1, "{SECT 1 {PARA 4 \"\" 0 \"\" }}", "{SECT 1 {PARA 4 \"\" 0 \"\" }}"},
      {3, 0, "{SECT 0 {PARA 4 \"\" 0 \"\" }}", "{SECT 0 {PARA 4 \"\" 0 \"\" }}"},
      {4, 2, "{SECT 1 {PARA 4 \"\" 0 \"\" }}", "{SECT 1 {PARA 4 \"\" 0 \"\" }}"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZElement> read = readRecord(c.record, c.major, c.minor);
    ASSERT_NE(read, nullptr) << c.record;
    EXPECT_EQ(recordsOf(read.get()), c.written) << c.major << "." << c.minor;
  }
  // A 2.0 file read as 2.1 takes the paragraph for the field, and the record is lost.
  ZInStream in;
  const std::string text = "{SECT {PARA 0 \"\" 0 \"\" }}{TEXT -1 1 \"z\" }";
  in.OpenBuffer(text.data(), text.size());
  in.SetVersion(2, 1);
  std::unique_ptr<ZElement> element;
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 1), 1);
  EXPECT_EQ(element, nullptr);
  EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 1), 1);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->GetType(), ELEMENT_TEXT);  // reading went on behind the damaged record
  clearFailure();
}

TEST(SectionRecords, ReaderKeepsOnlySectionsParagraphsAndGroups) {
  ZSection parent;
  struct Case {
    const char* record;
    ZElement* context;
    const char* tree;  // "-" when no section results
  } cases[] = {
      // A text child is not accepted; nested sections and unknown records are fine.
      {"{SECT 0 {TEXT -1 1 \"x\" }{PARA 0 \"\" 0 \"\" }{FOO 1 }{SECT 0 {PARA 4 \"\" 0 \"\" }}}", nullptr,
       "S(P0 S(P4))"},
      // No acceptable child: the section is dropped.
      {"{SECT 0 }", nullptr, "-"},
      {"{SECT 0 {TEXT -1 1 \"x\" }}", nullptr, "-"},
      // Inside a parent, a section that does not start with a paragraph gets a level-1 heading.
      {"{SECT 0 {SECT 0 {PARA 0 \"\" 0 \"\" }}}", &parent, "S(P3'' S(P0))"},
      {"{SECT 0 {SECT 0 {PARA 0 \"\" 0 \"\" }}}", nullptr, "S(S(P0))"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZElement> read = readRecord(c.record, 3, 0, c.context);
    EXPECT_EQ(read != nullptr ? outline(read.get()) : "-", c.tree) << c.record;
  }
  clearFailure();
}

}  // namespace

// ---- Layout and drawing ----

// The test device has one unit per point and 12-unit lines with the baseline 9 below the top.
// The button is the 8-unit square, 1 bevel, 1 inset and 2 around it on every side: 16 wide; the
// indent column is five quarters of it.
TEST(SectionLayout, ButtonAlignsWithTheHeadingsFirstLine) {
  struct Case {
    int headingStyle;
    const char* heading;  // its place and size in the section
    const char* button;   // the button's rectangle in the section
    const char* body;     // the paragraph after the heading
    int shift;
  } cases[] = {
      // "Heading 1" is 24 high with its line at 8: the button's bottom lies the inset (2) below
      // the baseline (17), and nothing moves.
      {HEADING_STYLE_LEVEL_1, "20,0 30x24", "0,3 16x16", "20,24 24x12", 0},
      // A 12-high heading is shorter than the button: the button sits at the top, the section
      // grows by 16 + 2 - 12, the heading moves down by half of it and the body by all of it.
      {PARA_NORMAL, "20,3 30x12", "0,0 16x16", "20,18 24x12", 6},
  };
  for (const Case& c : cases) {
    SectionDoc d;
    d.Para(d.root, "Hello");
    ZSection* s = d.Section(d.root, "Title", {"body"});
    int style = c.headingStyle;
    s->FirstChild()->Perform(CMD_SET_PARAGRAPH_STYLE, &style, nullptr);
    EXPECT_EQ(s->IsButtonShown(), 1);
    EXPECT_EQ(s->Indent(), 20);
    EXPECT_EQ(placeOf(s, 0), c.heading) << c.headingStyle;
    EXPECT_EQ(rectText(s->ButtonRect()), c.button) << c.headingStyle;
    EXPECT_EQ(placeOf(s, 1), c.body) << c.headingStyle;
    EXPECT_EQ(s->HeadingShift(), c.shift);
    EXPECT_EQ(s->LayoutFollowsChildren(), c.shift > 0 ? 1 : 0);
    // The root has neither button nor indent, and holds the section below the first paragraph.
    EXPECT_EQ(d.root->IsButtonShown(), 0);
    EXPECT_EQ(placeOf(d.root, 1), "0,12 " + std::to_string(s->Width()) + "x" + std::to_string(s->Height()));
    // The first format of a new document lays the sections out the same way.
    d.document.Format(&d.Device(), d.Device().PrintableWidth(), &d.doc.extent);
    EXPECT_EQ(placeOf(s, 0), c.heading) << "after Format";
    EXPECT_EQ(placeOf(s, 1), c.body) << "after Format";
  }
}

TEST(SectionLayout, ZoomAndResolutionScaleTheButton) {
  SectionDoc d;
  ZSection* s = d.Section(d.root, "Title", {"body"});
  d.Device().SetZoom(2, 1);
  d.Device().SetUnitsPerPoint(10, 1);
  d.document.Format(&d.Device(), d.Device().PrintableWidth(), &d.doc.extent);
  // Square 8 x 10 x 2, bevel 1 x 10 x 2, inset 10 (not zoomed), room 2 x 10 x 2.
  EXPECT_EQ(s->ButtonRect().width, 160 + 2 * (20 + 10 + 40));
  EXPECT_EQ(s->ButtonInset(), 40);
  EXPECT_EQ(s->Indent(), 5 * 300 / 4);
}

// What a section draws: its children, the bracket beside them, the button with its sign; a
// collapsed one only its heading and a plus.
TEST(SectionLayout, DrawingTraces) {
  SectionDoc d;
  ZSection* s = d.Section(d.root, "Title", {"body"});
  ZSection* lone = d.Section(d.root, "Alone");
  auto trace = [&] {
    d.Device().log.clear();
    d.document.DrawRange(&d.Device(), ZRect{0, 0, 600, 400});
    return d.Device().Trace();
  };
  const char* button =
      "push 000000/0 w2 s1 c0\n"
      "fill 0,3 16x16 k1 p1\n"
      "polygon 6: 1,4 14,4 14,4 1,4 1,17 1,17 k3\n"
      "polygon 6: 14,17 1,17 1,17 14,17 14,4 14,4 k2\n"
      "line 5,11 11,11 w2\n";
  EXPECT_EQ(trace(),
            std::string("push 000000/0 w0 s1 c0\n"
                        "font -1,3,-1\ntext 20,8 \"Title\" blank\n"
                        "font -1,0,-1\ntext 20,24 \"body\" blank\n"
                        // The bracket: down from the button's bottom middle to 2 above the
                        // section's bottom, then right by a third of the button.
                        "polyline 3: 8,19 8,34 13,34\n") +
                button +
                "pop\n"
                // A section of its heading alone has no bracket.
                "font -1,3,-1\ntext 20,44 \"Alone\" blank\n"
                "push 000000/0 w2 s1 c0\n"
                "fill 0,39 16x16 k1 p1\n"
                "polygon 6: 1,40 14,40 14,40 1,40 1,53 1,53 k3\n"
                "polygon 6: 14,53 1,53 1,53 14,53 14,40 14,40 k2\n"
                "line 5,47 11,47 w2\n"
                "pop\n"
                "pop\n");
  s->Collapse(1);
  lone->Collapse(1);
  const std::string collapsed = trace();
  EXPECT_EQ(collapsed.find("body"), std::string::npos);
  EXPECT_EQ(collapsed.find("polyline"), std::string::npos);
  // Minus and the vertical stroke of the plus.
  EXPECT_NE(collapsed.find("line 5,11 11,11 w2\nline 8,8 8,14 w2\n"), std::string::npos) << collapsed;
  EXPECT_EQ(placeOf(d.root, 1), "0,24 50x24");  // below the first section's heading
}

// ---- Collapse and expand ----

TEST(SectionCollapse, CollapseAndExpandRestoreTheExactSize) {
  SectionDoc d;
  d.Para(d.root, "Hello");
  ZSection* outer = d.Section(d.root, "Outer", {"one"});
  ZSection* inner = d.Section(outer, "Inner", {"two", "three"});
  d.Para(outer, "after");
  d.Para(d.root, "end");
  ZParagraph* hidden = static_cast<ZParagraph*>(inner->ChildAt(1));
  const std::string before = placeOf(d.root, 1) + " | " + placeOf(outer, 2) + " | " + placeOf(outer, 3) + " | " +
                             placeOf(d.root, 2);
  const int rootHeight = d.root->Height();
  const int fullHeight = inner->Height();
  d.Window().sizeChanges.clear();
  d.Window().invalidated.clear();

  inner->Collapse(1);
  EXPECT_EQ(inner->IsCollapsed(), 1);
  EXPECT_EQ(hidden->IsHidden(), 1);
  EXPECT_EQ(inner->FirstChild()->IsHidden(), 0);
  EXPECT_EQ(inner->Height(), inner->HeadingBlockHeight());
  EXPECT_EQ(inner->FullHeight(), fullHeight);
  // Everything below moved up by what the section lost, and the window heard of it.
  const int lost = fullHeight - inner->Height();
  EXPECT_EQ(d.root->Height(), rootHeight - lost);
  ASSERT_EQ(d.Window().sizeChanges.size(), 1u);
  EXPECT_EQ(d.Window().sizeChanges[0].y, -lost);
  // The button column beside the heading is redrawn, in document coordinates.
  ZPoint at;
  inner->GetAbsolutePosition(&at);
  bool column = false;
  for (const ZRect& r : d.Window().invalidated)
    column |= r.x == at.x && r.y == at.y && r.width == inner->Indent() && r.height == inner->HeadingBlockHeight();
  EXPECT_TRUE(column);
  inner->Collapse(1);  // already collapsed: nothing changes
  EXPECT_EQ(d.Window().sizeChanges.size(), 1u);

  inner->Expand(1);
  EXPECT_EQ(inner->IsCollapsed(), 0);
  EXPECT_EQ(hidden->IsHidden(), 0);
  EXPECT_EQ(placeOf(d.root, 1) + " | " + placeOf(outer, 2) + " | " + placeOf(outer, 3) + " | " + placeOf(d.root, 2),
            before);
  EXPECT_EQ(d.root->Height(), rootHeight);
  // The window brings the whole section into view with the caret hidden meanwhile.
  ZRect whole;
  inner->GetBounds(&whole);
  ASSERT_EQ(d.Window().shownRects.size(), 1u);
  EXPECT_EQ(rectText(d.Window().shownRects[0]), rectText(whole));
  EXPECT_EQ(d.caret.visibility, (std::vector<int>{1, 0}));

  // With updates held the section is only marked; the release lays it out collapsed.
  {
    ZHoldUpdates hold(&d.document);
    inner->Collapse(1);
    EXPECT_EQ(inner->Height(), fullHeight);
  }
  EXPECT_EQ(inner->Height(), inner->HeadingBlockHeight());
  EXPECT_EQ(d.root->Height(), rootHeight - lost);
}

TEST(SectionCollapse, KeysAndCommandsOnTheSection) {
  SectionDoc d;
  ZSection* s = d.Section(d.root, "Title", {"body"});
  auto key = [&](char c) { return s->Perform(CMD_TYPING_CHAR, &c, nullptr); };
  EXPECT_EQ(key('+'), 1);
  EXPECT_EQ(s->IsCollapsed(), 0);
  EXPECT_EQ(key(' '), 1);
  EXPECT_EQ(s->IsCollapsed(), 1);
  EXPECT_EQ(key('-'), 1);
  EXPECT_EQ(s->IsCollapsed(), 1);
  EXPECT_EQ(key('x'), 0);  // other characters are the caller's
  EXPECT_EQ(key('+'), 1);
  EXPECT_EQ(s->IsCollapsed(), 0);
  EXPECT_EQ(key(' '), 1);
  EXPECT_EQ(s->IsCollapsed(), 1);
  EXPECT_EQ(s->Perform(CMD_EXPAND_SECTION, nullptr, nullptr), 1);
  EXPECT_EQ(s->IsCollapsed(), 0);
  EXPECT_EQ(s->Perform(CMD_COLLAPSE_SECTION, nullptr, nullptr), 1);
  EXPECT_EQ(s->IsCollapsed(), 1);
  // Revealing an element inside opens the sections around it.
  s->ChildAt(1)->RevealInAncestors();
  EXPECT_EQ(s->IsCollapsed(), 0);
  // The root takes no command but indent.
  char blank = ' ';
  for (int code : {CMD_ENTER, CMD_TYPING_CHAR, CMD_DELETE, CMD_DELETE_PARAGRAPH, CMD_COLLAPSE_SECTION, CMD_OUTDENT})
    EXPECT_EQ(d.root->Perform(code, &blank, nullptr), 0) << code;
}

TEST(SectionCollapse, TheButtonTogglesOnARelease) {
  SectionDoc d;
  d.Para(d.root, "Hello");
  ZSection* s = d.Section(d.root, "Title", {"body"});
  ZPoint origin;
  s->GetAbsolutePosition(&origin);
  auto event = [&](int x, int y) {
    ZMouseEvent e;
    e.originX = origin.x;
    e.originY = origin.y;
    e.x = origin.x + x;
    e.y = origin.y + y;
    return e;
  };
  // The button is 0,3 16x16 inside the section; its clickable part lies 2 inside that.
  ZMouseEvent press = event(8, 10);
  EXPECT_EQ(s->ElementAtPoint(8, 10, nullptr), s);
  EXPECT_EQ(s->MouseButtonDown(&press), 1);
  EXPECT_EQ(d.Window().captured, s);
  EXPECT_EQ(s->Button().pressed, 1);
  ZMouseEvent release = event(9, 11);
  EXPECT_EQ(s->MouseButtonUp(&release), 1);
  EXPECT_EQ(d.Window().captured, nullptr);
  EXPECT_EQ(s->IsCollapsed(), 1);
  // Pressed, moved off and released: raised again, no toggle.
  EXPECT_EQ(s->MouseButtonDown(&press), 1);
  ZMouseEvent away = event(40, 10);
  EXPECT_EQ(s->MouseButtonUp(&away), 0);
  EXPECT_EQ(s->Button().pressed, 0);
  EXPECT_EQ(s->IsCollapsed(), 1);
  // On the hit margin's line no press starts; a release without a press is not the button's.
  ZMouseEvent edge = event(2, 10);
  EXPECT_EQ(s->MouseButtonDown(&edge), 1);
  EXPECT_EQ(s->Button().pressed, 0);
  EXPECT_EQ(s->MouseButtonUp(&release), 0);
  EXPECT_EQ(s->IsCollapsed(), 1);

  // The caret placed on the button stands on the section with the button's rectangle.
  ZViewMark mark(&d.document);
  d.document.LocateMark(&mark, origin.x + 8, origin.y + 10);
  EXPECT_EQ(mark.Element(), s);
  EXPECT_EQ(mark.Offset(), 0);
  EXPECT_EQ(rectText(mark.rect), rectText(ZRect{origin.x, origin.y + 3, 16, 16}));
  // Below a collapsed heading nothing hidden is hit: the point goes to the heading.
  d.document.LocateMark(&mark, origin.x + 30, origin.y + s->FullHeight() - 2);
  EXPECT_EQ(ZElement::IsAncestorOrSelf(s->FirstChild(), mark.Element()), 1);
}

// ---- Headings, deleting and splitting ----

TEST(SectionEditing, DeletingAHeading) {
  struct Case {
    const char* name;
    std::function<void(SectionDoc&, ZSection*)> shape;  // what follows the heading
    bool select;
    const char* after;  // the root's outline once the heading is deleted
  } cases[] = {
      {"a paragraph follows: it becomes the heading",
       [](SectionDoc& d, ZSection* s) { d.Para(s, "next"); }, false, "S(S(P0'next'))"},
      {"a subsection follows: a new empty heading",
       [](SectionDoc& d, ZSection* s) { d.Section(s, "Sub"); }, false, "S(S(P3'' S(P4'Sub')))"},
      {"the only child of an unselected section: the section goes", [](SectionDoc&, ZSection*) {}, false, "S()"},
      {"the only child of a selected section: a new heading", [](SectionDoc&, ZSection*) {}, true, "S(S(P3''))"},
  };
  for (const Case& c : cases) {
    SectionDoc d;
    ZSection* s = d.Section(d.root, "Title");
    c.shape(d, s);
    if (c.select) s->SetSelectionState(SELECTION_PARTIAL);
    s->DeleteChild(s->FirstChild());
    EXPECT_EQ(outline(d.root), c.after) << c.name;
  }
  // The document end stays, and stays last.
  SectionDoc d;
  auto* end = d.root->InsertChild(std::make_unique<TestContainer<ELEMENT_DOCUMENT_END>>(), nullptr, INSERT_AFTER);
  d.Para(d.root, "a");
  d.Section(d.root, "S");
  d.root->DeleteChild(end);
  EXPECT_EQ(d.root->LastChild(), end);
  EXPECT_EQ(outline(d.root), "S(P0'a' S(P3'S') ?24)");
}

TEST(SectionEditing, BackspaceOnTheButtonDissolvesTheSection) {
  SectionDoc d;
  d.Para(d.root, "before");
  ZSection* s = d.Section(d.root, "Title", {"body"});
  d.Section(s, "Sub", {"x"});
  d.Para(d.root, "after");
  ZDeleteArgs backward;
  backward.backward = 1;
  // With the caret elsewhere nothing happens, and the delete counts as handled.
  d.caret.Set(d.root->FirstChild()->FirstChild(), 0);
  EXPECT_EQ(s->Perform(CMD_DELETE, &backward, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(P0'before' S(P3'Title' P0'body' S(P4'Sub' P0'x')) P0'after')");
  d.UndoesToFirstTree("Delete", [&] {
    d.caret.Set(s, 0);
    EXPECT_EQ(s->Perform(CMD_DELETE, &backward, nullptr), 1);
    // Nothing is lost: the children stand in the parent where the section stood.
    EXPECT_EQ(outline(d.root), "S(P0'before' P3'Title' P0'body' S(P4'Sub' P0'x') P0'after')");
    EXPECT_EQ(d.caret.Element(), d.root->ChildAt(1)->FirstChild());
  });
  // A partly selected section leaves the delete to its children; a wholly selected one goes.
  s = static_cast<ZSection*>(d.root->ChildAt(1));  // undo put back a copy
  d.Select(s, {1});
  EXPECT_EQ(s->Perform(CMD_DELETE, &backward, nullptr), 0);
  s->ClearSelection();
  d.caret.Clear(0);
  d.Select(d.root, {1});
  EXPECT_EQ(s->Perform(CMD_DELETE, &backward, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(P0'before' P0'after')");
}

TEST(SectionEditing, EnterOnTheSectionAndSplitting) {
  SectionDoc d;
  ZSection* s = d.Section(d.root, "Title", {"a", "b"});
  d.caret.Set(s, 0);
  EXPECT_EQ(s->Perform(CMD_ENTER, nullptr, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(S(P3'') S(P3'Title' P0'a' P0'b'))");
  EXPECT_EQ(d.caret.Element(), d.root->FirstChild()->FirstChild()->FirstChild());
  // Split at an index inside: the rest goes on in a new section of the same level.
  EXPECT_EQ(s->SplitAt(0), s);
  EXPECT_EQ(s->SplitAt(3), s);
  ZElement* rest = s->SplitAt(2);
  EXPECT_EQ(outline(d.root), "S(S(P3'') S(P3'Title' P0'a') S(P3'' P0'b'))");
  EXPECT_EQ(rest, d.root->ChildAt(2));
  EXPECT_EQ(d.root->SplitAt(1), d.root);  // the root is never split
}

TEST(SectionEditing, ParagraphCommandsInsertSections) {
  SectionDoc d;
  ZParagraph* top = d.Para(d.root, "top");
  ZSection* s = d.Section(d.root, "Title", {"a", "b"});
  ZRecordingViewContext& view = d.doc.view;
  // At the root both commands insert a section inside it, after the paragraph.
  EXPECT_EQ(top->Perform(CMD_INSERT_SECTION, nullptr, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(P0'top' S(P3'') S(P3'Title' P0'a' P0'b'))");
  EXPECT_EQ(view.caretElement, d.root->ChildAt(1)->FirstChild()->FirstChild());
  EXPECT_EQ(view.caretOffset, 0);
  ZElement* a = s->ChildAt(1);
  EXPECT_EQ(a->Perform(CMD_INSERT_SUBSECTION, nullptr, nullptr), 1);
  EXPECT_EQ(a->Perform(CMD_INSERT_SECTION, nullptr, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(P0'top' S(P3'') S(P3'Title' P0'a' S(P4'') P0'b') S(P3''))");
  // The section hands both to its heading.
  EXPECT_EQ(s->Perform(CMD_INSERT_SUBSECTION, nullptr, nullptr), 1);
  EXPECT_EQ(outline(s), "S(P3'Title' S(P4'') P0'a' S(P4'') P0'b')");
}

// ---- Indent and outdent ----

TEST(SectionEditing, IndentAndOutdent) {
  struct Case {
    const char* name;
    std::vector<int> selected;  // children of the section below the root
    bool outdent;
    bool argument;  // the first selected child is also the argument
    int result;
    const char* after;
  } cases[] = {
      {"indent a paragraph: it heads a new section", {1}, false, false, 1,
       "S(S(P3'T' S(P4'a') P0'b' S(P4'Sub' P0'x')))"},
      {"indent two: the second follows the first", {1, 2}, false, false, 1,
       "S(S(P3'T' S(P4'a' P0'b') S(P4'Sub' P0'x')))"},
      {"indent a section: a new one with a heading takes it", {3}, false, false, 1,
       "S(S(P3'T' P0'a' P0'b' S(P4'' S(P4'Sub' P0'x'))))"},
      {"indent the heading: the section gets a new one", {0}, false, false, 1,
       "S(S(P3'' S(P4'T') P0'a' P0'b' S(P4'Sub' P0'x')))"},
      {"indent after an open section: into it", {3}, false, true, 1,
       "S(S(P3'T' P0'a' P0'b' S(P4'' S(P4'Sub' P0'x'))))"},
      {"nothing selected", {}, false, false, 0, "S(S(P3'T' P0'a' P0'b' S(P4'Sub' P0'x')))"},
      {"outdent a paragraph: the rest goes on in a new section", {1}, true, false, 1,
       "S(S(P3'T') P0'a' S(P3'' P0'b' S(P4'Sub' P0'x')))"},
      {"outdent the heading and the next: plain again", {0, 1}, true, false, 2,
       "S(P0'T' P0'a' S(P3'' P0'b' S(P4'Sub' P0'x')))"},
      {"outdent the last two", {2, 3}, true, false, 2, "S(S(P3'T' P0'a') P0'b' S(P4'Sub' P0'x'))"},
      {"outdent nothing", {}, true, false, 0, "S(S(P3'T' P0'a' P0'b' S(P4'Sub' P0'x')))"},
  };
  for (const Case& c : cases) {
    SectionDoc d;
    ZSection* s = d.Section(d.root, "T", {"a", "b"});
    d.Section(s, "Sub", {"x"});
    const std::string first = d.Records();
    d.Select(s, c.selected);
    ZElement* argument = c.argument && !c.selected.empty() ? s->ChildAt(c.selected.front()) : nullptr;
    d.Undo()->BeginGroup(c.outdent ? "Outdent" : "Indent", &d.caret, 0);
    const int result = c.outdent ? s->Outdent(argument) : s->Indent(argument);
    d.Undo()->EndGroup(&d.caret);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(outline(d.root), c.after) << c.name;
    while (d.Undo()->CanUndo()) d.Undo()->Undo(&d.caret);
    EXPECT_EQ(d.Records(), first) << c.name << ": undone";
  }
  // Indent at the root makes a first-level section; the root takes indent as its only command.
  SectionDoc d;
  d.Para(d.root, "a");
  d.Para(d.root, "b", HEADING_STYLE_LEVEL_2);
  d.Select(d.root, {1});
  EXPECT_EQ(d.root->Perform(CMD_INDENT, nullptr, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(P0'a' S(P3'b'))");
  EXPECT_EQ(d.root->Outdent(nullptr), 0);
}

TEST(SectionEditing, IndentIntoTheOpenSectionBefore) {
  for (bool collapsed : {false, true}) {
    SectionDoc d;
    ZSection* s = d.Section(d.root, "T");
    ZSection* sub = d.Section(s, "Sub", {"x"});
    ZParagraph* c = d.Para(s, "c");
    if (collapsed) sub->Collapse(0);
    EXPECT_EQ(s->Perform(CMD_INDENT, c, nullptr), 1);
    // An open section before the child takes it; a collapsed one does not.
    EXPECT_EQ(outline(d.root), collapsed ? "S(S(P3'T' S+(P4'Sub' P0'x') S(P4'c')))" : "S(S(P3'T' S(P4'Sub' P0'x' P0'c')))");
  }
}

// ---- Bookmarks in a tree of sections ----

TEST(SectionBookmarks, CountFindAndTheLimit) {
  SectionDoc d;
  ZBookmarkList& list = *d.document.GetBookmarkList();
  ZSection* s = d.Section(d.root, "T", {"a"});
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.GetName(0), nullptr);
  EXPECT_EQ(list.Find("here"), nullptr);
  ZParagraph* first = d.Para(s, "one");
  ZParagraph* second = d.Para(d.Section(s, "Sub"), "two");
  first->SetBookmark("here");
  second->SetBookmark("here");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_STREQ(list.GetName(0), "here");
  EXPECT_STREQ(list.GetName(1), "here");
  EXPECT_EQ(list.Find("here"), second);  // the last in document order
  // A collapsed section's bookmarks are still listed.
  s->Collapse(1);
  EXPECT_EQ(list.Count(), 2);
  // 500 bookmarks, spread over sections: the first 495 are listed.
  ZSection* many = d.Section(d.root, "Many");
  for (int i = 0; i < 498; ++i) {
    ZElement* parent = i % 2 == 0 ? static_cast<ZElement*>(many) : d.root;
    d.Para(parent, "m")->SetBookmark(("b" + std::to_string(i)).c_str());
  }
  EXPECT_EQ(list.Count(), 495);
  // In document order: the two above, the 249 of the section, then the root's.
  EXPECT_STREQ(list.GetName(2), "b0");
  EXPECT_STREQ(list.GetName(251), "b1");
  EXPECT_STREQ(list.GetName(494), "b487");
  EXPECT_EQ(list.GetName(495), nullptr);
}

TEST(SectionBookmarks, DeletingAndRestoringASectionUpdatesTheList) {
  SectionDoc d;
  ZBookmarkList& list = *d.document.GetBookmarkList();
  // Read, not edited: the paragraph learns of the document only from the tree.
  std::unique_ptr<ZElement> read = readRecord(
      "{SECT 0 {PARA 3 \"\" 0 \"\" {TEXT -1 1 \"T\" }}{PARA 0 \"\" 0 \"mark\" {TEXT -1 1 \"x\" }}}", 3, 0, d.root);
  ASSERT_NE(read, nullptr);
  d.Undo()->BeginGroup("Delete", &d.caret, 0);
  ZElement* s = d.root->InsertChild(std::move(read), nullptr, INSERT_AFTER);
  d.Undo()->EndGroup(&d.caret);
  ASSERT_EQ(list.Count(), 1);
  d.Undo()->BeginGroup("Delete", &d.caret, 0);
  d.root->DeleteChild(s);
  d.Undo()->EndGroup(&d.caret);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.Find("mark"), nullptr);
  d.Undo()->Undo(&d.caret);
  ASSERT_EQ(list.Count(), 1);
  ASSERT_NE(list.Find("mark"), nullptr);
  EXPECT_EQ(list.Find("mark")->GetParent(), d.root->ChildAt(0));
}

// ---- The text export and the title ----

// The text export through the text writer, without wrapping, into a string.
std::string textExport(ZElement* root, int mode) {
  std::string out;
  ZTextWriter writer([](void* data, char c) { static_cast<std::string*>(data)->push_back(c); }, &out, 0);
  ZVisitTextExport record;
  record.mode = mode;
  record.writer = &writer;
  root->ForEach(&ZElement::WriteText, &record);
  writer.Flush();
  return out;
}

TEST(SectionText, ACollapsedSectionIsItsHeading) {
  SectionDoc d;
  d.Para(d.root, "a");
  ZSection* s = d.Section(d.root, "T", {"body"});
  d.Section(s, "Sub");
  d.Para(d.root, "z");
  const int all = VISIT_BEFORE | VISIT_AFTER;
  const int selected = all | VISIT_SELECTED;
  EXPECT_EQ(textExport(d.root, all), "# a\n# T\n# body\n# Sub\n# z\n");
  s->Collapse(0);
  EXPECT_EQ(textExport(d.root, all), "# a\n# T\n# z\n");
  // Limited to the selection: only when the section or its heading is selected.
  d.Select(s, {1});
  EXPECT_EQ(textExport(d.root, selected), "# body\n");
  d.Select(s, {0});
  EXPECT_EQ(textExport(d.root, selected), "# T\n");
  s->ClearSelection();
  d.Select(d.root, {1});
  EXPECT_EQ(textExport(d.root, selected), "# T\n");
}

TEST(SectionText, Title) {
  SectionDoc d;
  ZSection* s = d.Section(d.root, "Results ", {"body"});
  s->FirstChild()->InsertChild(std::make_unique<ZText>(5, "and more \t "), nullptr, INSERT_AFTER);
  ZString title;
  s->GetTitle(title);
  EXPECT_STREQ(title.Chars(), "Results and more");
  ZSection empty;
  empty.GetTitle(title);
  EXPECT_EQ(title.Length(), 0);
}

// The LaTeX form comes from the headings, by depth; a collapsed section's body is exported too.
TEST(SectionText, LatexHeadingsByDepth) {
  SectionDoc d;
  ZSection* s = d.Section(d.root, "T", {"body"});
  ZSection* sub = d.Section(s, "Sub");
  ZSection* deep = d.Section(sub, "Deep");
  d.Section(deep, "Deeper", {"end"});
  s->Collapse(0);
  std::string out;
  ZLatexWriter writer([](void* data, char c) { static_cast<std::string*>(data)->push_back(c); }, &out, 0);
  ZVisitLatexExport record;
  record.mode = VISIT_BEFORE | VISIT_AFTER;
  record.writer = &writer;
  d.root->ForEach(&ZElement::WriteLatex, &record);
  writer.Flush();
  EXPECT_EQ(out,
            "\\section{T}\n\nbody\n\n\\subsection{Sub}\n\n\\subsubsection{Deep}\n\n"
            "\\subsubsection{Deeper}\n\nend\n\n");
}

TEST(SectionEditing, JoinAndSplitAtTheCaret) {
  SectionDoc d;
  ZSection* s = d.Section(d.root, "T", {"a", "b"});
  ZSection* t = d.Section(d.root, "U", {"c"});
  ZParagraph* tail = d.Para(d.root, "tail");
  d.caret.Set(s->ChildAt(2)->FirstChild(), 0);
  EXPECT_EQ(s->Perform(CMD_SPLIT_SECTION, nullptr, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(S(P3'T' P0'a') S(P3'' P0'b') S(P3'U' P0'c') P0'tail')");
  EXPECT_EQ(s->Perform(CMD_JOIN_SECTIONS, nullptr, nullptr), 1);
  EXPECT_EQ(outline(d.root), "S(S(P3'T' P0'a' P3'' P0'b') S(P3'U' P0'c') P0'tail')");
  // A paragraph after the section: nothing to join.
  EXPECT_EQ(t->Perform(CMD_JOIN_SECTIONS, nullptr, nullptr), 0);
  EXPECT_NE(tail, nullptr);
  // A section whose first child is not a paragraph is given a heading for its depth.
  ZSection* bare = static_cast<ZSection*>(t->InsertChild(std::make_unique<ZSection>(), nullptr, INSERT_AFTER));
  d.Section(bare, "inside");
  bare->EnsureHeading();
  bare->EnsureHeading();
  EXPECT_EQ(outline(bare), "S(P4'' S(P5'inside'))");
}

TEST(SectionLayout, TheBracketFollowsAndTheCaretOnTheButton) {
  SectionDoc d;
  d.Para(d.root, "Hello");
  ZSection* s = d.Section(d.root, "Title", {"a", "b", "c"});
  ZPoint at;
  s->GetAbsolutePosition(&at);
  // The last paragraph grows by a line: the indent column is redrawn from 3 above it down.
  d.Window().invalidated.clear();
  auto* last = static_cast<ZText*>(s->ChildAt(3)->FirstChild());
  const int top = s->RecordAt(3)->y;
  d.Narrow(60);
  d.Window().invalidated.clear();
  last->InsertText(1, " more words");
  bool column = false;
  for (const ZRect& r : d.Window().invalidated)
    column |= r.x == at.x && r.y == at.y + top - 3 && r.width == s->Indent() && r.y + r.height == at.y + s->Height();
  EXPECT_TRUE(column);
  // The caret on the section: the button's focus frame and the bracket in XOR.
  d.caret.Set(s, 0);
  d.Device().log.clear();
  s->DrawCaret(&d.caret);
  EXPECT_EQ(d.Device().Trace(), "selection " + std::to_string(at.x) + "," + std::to_string(at.y + 3) + " 16x16 h0\n" +
                                    "xor w1 3: 8," + std::to_string(at.y + 19) + " 8," +
                                    std::to_string(at.y + s->Height() - 2) + " 13," +
                                    std::to_string(at.y + s->Height() - 2) + "\n");
}

// A root that a file gave the collapsed flag still shows its whole tree, and keeps the flag.
TEST(SectionRecords, ACollapsedRootShowsEverything) {
  SectionDoc d;
  std::unique_ptr<ZElement> read =
      readRecord("{SECT 1 {PARA 0 \"\" 0 \"\" {TEXT -1 1 \"a\" }}{PARA 0 \"\" 0 \"\" {TEXT -1 1 \"b\" }}}");
  ASSERT_NE(read, nullptr);
  auto* root = static_cast<ZSection*>(read.get());
  ZElement* second = root->ChildAt(1);
  d.document.SetRoot(std::move(read));
  EXPECT_EQ(root->IsCollapsed(), 0);
  EXPECT_EQ(second->IsHidden(), 0);
  root->Collapse(1);
  EXPECT_EQ(root->Perform(CMD_COLLAPSE_SECTION, nullptr, nullptr), 0);
  EXPECT_EQ(second->IsHidden(), 0);
  EXPECT_EQ(recordsOf(root).substr(0, 8), "{SECT 1 ");
}
