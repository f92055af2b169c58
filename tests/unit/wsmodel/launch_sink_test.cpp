// The launch sink: launched output gathered in a new execution group at the end of the worksheet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/parse/printer.h"
#include "tests/support/test_device.h"
#include "tests/unit/wsmodel/ws_dag_dump.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/model/document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/headless.h"
#include "worksheet/model/launch_sink.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"

namespace {

// Storage is set up on each call, before the parser runs, so a test can build its Dags inline as
// arguments to Receive.
Dag parse(const char* text) {
  ws_test_storage();
  return ZInputParser::ParseAll(text);
}

// A shown worksheet with a real root section and its document end, for the launch sink.
struct LaunchDoc {
  ZDocument* const owned = new ZDocument;
  ZDocument& document = *owned;
  ZRecordingWindow window;
  ZRecordingViewContext view;
  ZRecordingCaret& caret = *view.Caret();
  std::unique_ptr<TestDevice> device = std::make_unique<TestDevice>(owned);
  // The order matters: the device needs its window and size before PrintableWidth is asked for,
  // and the document needs its root, one paragraph and its end before Format lays it out.
  LaunchDoc() {
    device->window = &window;
    device->SetSize(600, 400);
    window.view = &view;
    window.document = owned;
    auto root = std::make_unique<ZSection>();
    // The raw pointer is taken before the move below, which leaves root null.
    section = root.get();
    document.SetRoot(std::move(root));
    section->InsertChild(std::make_unique<ZParagraph>(0), nullptr, INSERT_AFTER);
    document.AppendDocumentEnd();
    ZRect extent;
    document.Format(device.get(), device->PrintableWidth(), &extent);
  }
  // The caret is cleared while the document's elements can still be reached, and only then is the
  // device released.
  ~LaunchDoc() {
    caret.Clear(0);
    device.reset();
  }
  ZSection* section = nullptr;
  // The last group's paragraphs as "style: first child's type".
  std::vector<std::string> LastGroup() {
    std::vector<std::string> out;
    // The last child is the document end, so the newest group sits one before it: with a
    // paragraph, a group and the end, the count is 3 and the index 1.
    ZElement* group = section->ChildAt(section->ChildCount() - 2);
    EXPECT_EQ(group->GetType(), ELEMENT_EXEC_GROUP);
    for (int i = 0; i < group->ChildCount(); ++i) {
      auto* p = static_cast<ZParagraph*>(group->ChildAt(i));
      std::string text = std::to_string(p->StyleNumber()) + ": " + std::to_string(p->FirstChild()->GetType());
      // An element without characters adds only its type, which is why math output reads "12: 9"
      // with nothing after it.
      if (const char* chars = p->FirstChild()->GetTextChars()) text += std::string(" ") + chars;
      out.push_back(text);
    }
    return out;
  }
};

TEST(LaunchSink, OneGroupBeforeTheDocumentEndWithTheCaretAfterTheLastOutput) {
  LaunchDoc doc;
  // The sink must come from new, because EndInput ends its life; the pointer must not be used or
  // deleted afterwards.
  auto* sink = new ZLaunchOutputSink(&doc.document);
  sink->BeginResult();
  // The leading 3 does not reach the text, and the "Warning, " prefix comes from the sink, unlike
  // errors, which bring their own.
  sink->Receive(parse("3, `careful`;"), OUTPUT_WARNING);
  // Two results of x+1 go in under different kinds, but the group is expected to hold just one
  // math paragraph.
  sink->Receive(parse("x+1;"), 10);
  sink->Receive(parse("x+1;"), OUTPUT_MATH);
  sink->EndInput();  // the sink is gone
  EXPECT_EQ(doc.section->LastChild()->GetType(), ELEMENT_DOCUMENT_END);
  EXPECT_EQ(doc.LastGroup(), (std::vector<std::string>{"7: 5 Warning, careful", "12: 9"}));
  ZElement* group = doc.section->ChildAt(doc.section->ChildCount() - 2);
  EXPECT_EQ(doc.caret.Element(), group->LastChild()->FirstChild());
  EXPECT_EQ(doc.caret.Offset(), -1);
}

TEST(LaunchSink, NoOutputStillGivesAGroup) {
  LaunchDoc doc;
  auto* sink = new ZLaunchOutputSink(&doc.document);
  sink->BeginResult();
  sink->EndInput();
  EXPECT_EQ(doc.LastGroup(), (std::vector<std::string>{"8: 5 Error: no output"}));
}

TEST(LaunchSink, TextKindsBecomeParagraphsOfTheirStyles) {
  LaunchDoc doc;
  auto* sink = new ZLaunchOutputSink(&doc.document);
  sink->BeginResult();
  sink->Receive(parse("\"plain\";"), OUTPUT_TEXT);
  // Messages come as names, printed without quotes; an error's position is not shown.
  sink->Receive(parse("`Error, `, `bad`;"), OUTPUT_ERROR);
  sink->Receive(parse("4, `Error, missing operand`;"), OUTPUT_ERROR);
  sink->Receive(parse("`note`;"), OUTPUT_DIAGNOSTIC);
  // Kind 11 leaves no paragraph: five results are received and four paragraphs are expected.
  sink->Receive(parse("x;"), 11);
  sink->EndInput();
  EXPECT_EQ(doc.LastGroup(), (std::vector<std::string>{"6: 5 plain", "8: 5 Error, bad", "8: 5 Error, missing operand", "9: 5 note"}));
}

}  // namespace
