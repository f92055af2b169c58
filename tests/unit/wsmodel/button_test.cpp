// Buttons: the size their label gives them, the bevel drawn raised and pressed, press, move and
// release scripts through the headless window with the bell, and the BTN record.
#include <gtest/gtest.h>

#include <string>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "worksheet/model/button.h"

namespace {

// The test device with a label font of the test's height (ascent three quarters of it).
class TallFontDevice : public TestDevice {
 public:
  using TestDevice::TestDevice;
  // The height is returned unscaled by the device's zoom, so the size cases can vary label height
  // and zoom separately. The ascent is an integer division: a height of 15 gives 45 / 4 = 11.
  void MeasureStringFull(ZExtent* out, const char* characters, int count) override {
    *out = ZExtent{StringWidth(characters, count), height, height * 3 / 4};
  }
  int height = TEST_FONT_HEIGHT;
};

// The device is declared after the document because it is built from the document's address, and
// so it is also destroyed first.
struct ButtonDoc {
  ParagraphDoc doc;
  TallFontDevice device{&doc.document};
  ZButton* button;
  explicit ButtonDoc(const char* label = "OK", int height = TEST_FONT_HEIGHT) {
    device.height = height;
    device.window = &doc.tree.doc.window;
    device.SetSize(600, 400);
    ZParagraph* p = doc.Add(0, {});
    button = static_cast<ZButton*>(p->InsertChild(std::make_unique<ZButton>(label, 5), nullptr, INSERT_AFTER));
    ZRect extent;
    doc.document.Format(&device, device.PrintableWidth(), &extent);
    // Drops what formatting logged, so that a test's trace starts with its own calls.
    device.log.clear();
  }
  ZBox Measure() {
    ZBox box;
    // Both start at -1, so the checks for 0 show that MeasureInLine really wrote them.
    int flows = -1, breaks = -1;
    button->MeasureInLine(&box, &flows, &breaks);
    EXPECT_EQ(flows, 0);
    EXPECT_EQ(breaks, 0);
    return box;
  }
  ZRecordingWindow& Window() { return doc.tree.doc.window; }
  int Bells() const { return doc.boxes.bells; }
};

// The expected sizes add a border of bevel, inset and hit margin on each side of the label, plus
// the label margin left and right. For a height of 40 the border is 5 + 1 + 2 = 8, giving a width
// of 12 + 2 * (8 + 3) = 34, a height of 40 + 16 = 56 and an ascent of 30 + 8 = 38. The bevel
// follows the label's height, while the hit margin follows the zoom.
TEST(Button, SizeFromTheLabel) {
  const struct {
    int labelHeight, zoomN, zoomD;
    int bevel, hitMargin, width, height, ascent;
  } cases[] = {
      // "OK" is 12 wide at zoom 1, its margin half an "x": 3.
      {12, 1, 1, 2, 2, 12 + 2 * (5 + 3), 12 + 10, 9 + 5},
      {20, 1, 1, 2, 2, 12 + 2 * (5 + 3), 20 + 10, 15 + 5},
      {40, 1, 1, 5, 2, 12 + 2 * (8 + 3), 40 + 16, 30 + 8},
      {15, 1, 1, 2, 2, 12 + 2 * (5 + 3), 15 + 10, 11 + 5},
      {20, 2, 1, 2, 4, 24 + 2 * (7 + 6), 20 + 14, 15 + 7},  // the label 24 wide, margin 6
      {20, 1, 3, 2, 1, 4 + 2 * (4 + 1), 20 + 8, 15 + 4},    // hit margin at least 1
  };
  for (const auto& c : cases) {
    ButtonDoc b("OK", c.labelHeight);
    // The constructor has already formatted the button at the device's initial zoom, so the
    // measuring that follows must replace those sizes.
    b.device.SetZoom(c.zoomN, c.zoomD);
    const ZBox box = b.Measure();
    const std::string what = std::to_string(c.labelHeight) + " at " + std::to_string(c.zoomN) + "/" + std::to_string(c.zoomD);
    EXPECT_EQ(b.button->Face().bevelWidth, c.bevel) << what;
    EXPECT_EQ(b.button->Face().inset, 1) << what;
    EXPECT_EQ(b.button->Face().hitMargin, c.hitMargin) << what;
    EXPECT_EQ(box.width, c.width) << what;
    EXPECT_EQ(box.height, c.height) << what;
    EXPECT_EQ(box.ascent, c.ascent) << what;
    EXPECT_EQ(b.button->Width(), c.width) << what;
    EXPECT_EQ(b.button->Face().size.height, c.height) << what;
  }
}

TEST(Button, FaceDrawnRaisedThenPressed) {
  ButtonDoc b;
  b.Measure();  // 28 x 22, bevel 2, inset 1, hit margin 2, label margin 3
  // With the origin at 10,20 and an inset of 1, the bevel's outer edge runs from 11,21 to 36,40,
  // since 10 + 28 - 2 = 36 and 20 + 22 - 2 = 40. The text starts at 10 + 5 + 3 = 18 across and 20
  // + 5 = 25 down.
  b.button->Draw(10, 20, ZRect{});
  const std::string trace = b.device.Trace();
  EXPECT_EQ(trace.rfind("font 5,0,-1\n", 0), 0u) << trace;  // the label's font first
  EXPECT_EQ(trace.substr(trace.find("fill")),
            "fill 10,20 28x22 k1 p1\n"
            "polygon 6: 11,21 36,21 35,22 12,22 12,39 11,40 k3\n"
            "polygon 6: 36,40 11,40 12,39 35,39 35,22 36,21 k2\n"
            "text 18,25 \"OK\" blank\n")
      << trace;
}

// The origin is where the element lies in the document, and x and y count from the document's own
// origin: 114 with an origin of 100 is 14 within the button.
ZMouseEvent at(int x, int y, int originX = 0, int originY = 0) {
  ZMouseEvent event;
  event.x = x;
  event.y = y;
  event.originX = originX;
  event.originY = originY;
  event.onCapturingElement = 1;
  return event;
}

// The colour kinds of the two bevels in each repaint: "32" raised, "23" pressed.
std::string repaints(TestDevice& device) {
  // A repaint draws two polygons, the upper-left one first, and the last character of each logged
  // line is its colour kind. A space closes each pair, so a press and a release read "23 32 ".
  std::string kinds;
  int polygons = 0;
  for (const std::string& line : device.log) {
    if (line.rfind("polygon ", 0) != 0) continue;
    kinds += line.back();
    if (++polygons % 2 == 0) kinds += ' ';
  }
  return kinds;
}

// The bell needs both the press and the release strictly inside the hit margin. A press that
// misses neither captures the mouse nor repaints, yet the release still returns 1.
TEST(Button, PressMoveReleaseScripts) {
  const struct {
    const char* what;
    ZMouseEvent press, release;
    int pressed, bells;
    const char* repainted;  // upper-left kinds, one per repaint
  } cases[] = {
      {"click inside", at(14, 11), at(14, 11), 1, 1, "23 32 "},
      {"press inside, release outside", at(14, 11), at(60, 11), 1, 0, "23 32 "},
      {"release on the margin's line", at(14, 11), at(26, 11), 1, 0, "23 32 "},
      {"press on the margin's line", at(2, 11), at(14, 11), 0, 0, ""},
      {"press just inside the margin", at(3, 3), at(24, 18), 1, 1, "23 32 "},
      {"press at the far margin", at(14, 20), at(14, 11), 0, 0, ""},
      {"elsewhere in the document", at(114, 111, 100, 100), at(114, 111, 100, 100), 1, 1, "23 32 "},
  };
  for (const auto& c : cases) {
    ButtonDoc b;
    b.Measure();  // 28 x 22 with a hit margin of 2: inside is 3..25 by 3..19
    // The handlers take a pointer to a mutable event, so the const case is copied.
    ZMouseEvent press = c.press;
    EXPECT_EQ(b.button->MouseButtonDown(&press), c.pressed) << c.what;
    EXPECT_EQ(b.Window().captured, c.pressed ? b.button : nullptr) << c.what;
    // This move is far outside the button but adds no repaint: the face stays pressed until the
    // release, whose own position decides about the bell.
    ZMouseEvent move = at(200, 200);
    EXPECT_EQ(b.button->MouseMove(&move), 0) << c.what;
    ZMouseEvent release = c.release;
    EXPECT_EQ(b.button->MouseButtonUp(&release), 1) << c.what;
    EXPECT_EQ(b.Window().captured, nullptr) << c.what;
    EXPECT_EQ(b.Bells(), c.bells) << c.what;
    EXPECT_EQ(repaints(b.device), c.repainted) << c.what;
    EXPECT_EQ(b.button->Face().pressed, 0) << c.what;
  }
}

TEST(Button, FrameMenuAndCopy) {
  ButtonDoc b("Press me");
  ZViewMark mark;
  mark.rect = ZRect{1, 2, 30, 20};
  b.button->DrawCaret(&mark);
  EXPECT_EQ(b.device.Trace(), "selection 1,2 30x20 h0\n");
  b.button->UpdateContextBar();
  EXPECT_EQ(b.Window().standardMenus, 1);
  b.Measure();
  auto copy = b.button->Clone();
  auto* same = static_cast<ZButton*>(copy.get());
  EXPECT_EQ(same->Label(), "Press me");
  EXPECT_EQ(same->CharStyle(), 5);
  EXPECT_EQ(same->LabelMargin(), 3);
  EXPECT_EQ(same->Face().size.width, 0);  // the face starts anew
}

// Gives null when the record yields no element. The reader is a shared instance, so style maps set
// before the call take effect here.
std::unique_ptr<ZElement> read(const std::string& text) {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  std::unique_ptr<ZElement> out;
  ZWorksheetReader::Instance().ReadElement(in, &out, nullptr, 1);
  return out;
}

// A quote inside the label is written with a backslash before it and must come back as a plain
// quote.
TEST(Button, RecordAndItsStyleNumber) {
  ButtonDoc b("Say \"hi\"");
  EXPECT_EQ(recordsOf(b.button, VISIT_BEFORE), "{BTN 5 \"Say \\\"hi\\\"\" }");
  auto back = read(recordsOf(b.button, VISIT_BEFORE));
  auto* button = dynamic_cast<ZButton*>(back.get());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Label(), "Say \"hi\"");
  EXPECT_EQ(button->CharStyle(), 5);

  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  const struct {
    int entry, style;
  } cases[] = {{-1, 300}, {0, 300}, {260, 260}};
  // An entry of -1 means that the case sets no mapping. Both that and a mapping to 0 keep the
  // record's number 300, while 260 replaces it.
  for (const auto& c : cases) {
    reader.ClearState();
    if (c.entry >= 0) reader.maps.character[300] = static_cast<std::int16_t>(c.entry);
    auto made = read("{BTN 300 \"Go\" }");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(static_cast<ZButton*>(made.get())->CharStyle(), c.style) << c.entry;
  }
  // Keeps the last case's mapping of 300 to 260 out of later reads through the shared reader.
  reader.ClearState();
  // A record without its label loses its element, not what follows.
  ZInStream in;
  const std::string text = "{BTN 7 }{BTN 8 \"x\" }";
  in.OpenBuffer(text.data(), text.size());
  std::unique_ptr<ZElement> first, second;
  // The first read must consume its record through the closing brace although it makes no element,
  // or the second would not start at "{BTN 8".
  reader.ReadElement(in, &first, nullptr, 1);
  reader.ReadElement(in, &second, nullptr, 1);
  EXPECT_EQ(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(static_cast<ZButton*>(second.get())->Label(), "x");
  // The failure state lasts beyond this test's objects, so it is cleared for whatever runs next.
  clearFailed();
}

}  // namespace
