// Sections: the SECT record both ways and by file version, headings, collapse and expand,
// deleting, indent and outdent, the button's layout and drawing, and the bookmark list over
// a tree of sections.
#include <gtest/gtest.h>

#include <cstring>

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
};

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
    const char* tree;
  } cases[] = {
      // Version 2.0 has no collapsed field: the first word is already a child.
      {2, 0, "{SECT {PARA 4 \"\" 0 \"\" }{PARA 0 \"\" 0 \"\" }}", "S(P4 P0)"},
      {2, 1, "{SECT 1 {PARA 4 \"\" 0 \"\" }}", "S+(P4)"},
      {3, 0, "{SECT 0 {PARA 4 \"\" 0 \"\" }}", "S(P4)"},
      {4, 2, "{SECT 1 {PARA 4 \"\" 0 \"\" }}", "S+(P4)"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<ZElement> read = readRecord(c.record, c.major, c.minor);
    ASSERT_NE(read, nullptr) << c.record;
    EXPECT_EQ(outline(read.get()), c.tree) << c.major << "." << c.minor;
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
