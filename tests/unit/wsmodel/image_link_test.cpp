// Linked images: area edges, press and release scripts through the headless window, the context
// menu, outlines inset by one, copies that are plain bitmaps, and the IMAGEMAP record.
#include <gtest/gtest.h>

#include "tests/unit/records/record_texts.h"
#include "tests/unit/wsmodel/link_fixture.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/image_link.h"

namespace {

std::unique_ptr<ZImageLinkArea> area(ZRect rect, int kind, const char* target) {
  auto made = std::make_unique<ZImageLinkArea>();
  made->rect = rect;
  made->Set(kind, target, "");
  return made;
}

// A 40 x 20 picture in a paragraph, with two areas side by side and a third one under the first.
struct ImageDoc : LinkDoc {
  ZImageLink* image = nullptr;
  ImageDoc() {
    ZParagraph* p = Add(0, {});
    auto made = std::make_unique<ZImageLink>(ZRasterImage(40, 20));
    made->SetExtent(ZExtent{40, 20, 20});
    made->AddArea(area({0, 0, 10, 10}, LINK_WORKSHEET, "left.oxw"));
    made->AddArea(area({10, 0, 10, 10}, LINK_HELP_TOPIC, "right"));
    made->AddArea(area({0, 0, 20, 20}, LINK_WORKSHEET, "under.oxw"));
    image = static_cast<ZImageLink*>(p->InsertChild(std::move(made), nullptr, INSERT_AFTER));
  }
  // An event at (x, y) from the element's origin, which stands at (100, 200).
  static ZMouseEvent At(int x, int y, int onElement = 1, int control = 0) {
    ZMouseEvent event;
    event.originX = 100;
    event.originY = 200;
    event.x = 100 + x;
    event.y = 200 + y;
    event.onCapturingElement = onElement;
    event.control = control;
    return event;
  }
};

TEST(ImageLink, AreaEdges) {
  ImageDoc d;
  struct Case {
    int x, y;
    int area;  // -1: none
  } cases[] = {
      {0, 0, 0},    // left and top edges belong to the area
      {9, 9, 0},
      {10, 0, 1},   // the right edge of the first is the second's left edge
      {19, 9, 1},
      {20, 5, -1},  // x + width: outside the second and the third
      {5, 10, 2},   // the bottom edge of the first lies in the third
      {19, 19, 2},
      {5, 20, -1},  // the third's bottom edge
      {-1, 5, -1},
  };
  for (const Case& c : cases) {
    const ZImageLinkArea* hit = d.image->HitArea(ImageDoc::At(c.x, c.y));
    const ZImageLinkArea* expected = c.area < 0 ? nullptr : d.image->Area(c.area);
    EXPECT_EQ(hit, expected) << c.x << "," << c.y;
  }
}

TEST(ImageLink, PressAndReleaseScripts) {
  struct Script {
    const char* name;
    ZPoint press, release;
    int onElement, control;
    int down, up;
    const char* status;
    const char* services;
  } scripts[] = {
      {"click on an area", {5, 5}, {6, 6}, 1, 0, 1, 1, "LINK: [Worksheet] left.oxw; (cleared)",
       "find 1 /work/sheets/left.oxw; open /work/sheets/left.oxw"},
      {"control-click", {5, 5}, {6, 6}, 1, 1, 1, 1, "LINK: [Worksheet] left.oxw; (cleared)",
       "find 1 /work/sheets/left.oxw"},
      {"released on another area", {5, 5}, {15, 5}, 1, 0, 1, 0, "LINK: [Worksheet] left.oxw", ""},
      {"released off the areas", {15, 5}, {30, 15}, 1, 0, 1, 0, "LINK: [Help Topic] right", ""},
      {"released over another element", {15, 5}, {15, 6}, 0, 0, 1, 1, "LINK: [Help Topic] right; (cleared)", ""},
      {"pressed off the areas", {30, 15}, {30, 15}, 1, 0, 0, 0, "", ""},
  };
  for (const Script& s : scripts) {
    ImageDoc d;
    ZRecordingWindow opened;
    d.services.opened = &opened;
    ZMouseEvent down = ImageDoc::At(s.press.x, s.press.y);
    EXPECT_EQ(d.image->MouseButtonDown(&down), s.down) << s.name;
    EXPECT_EQ(d.window.captured, s.down ? d.image : nullptr) << s.name;
    if (s.down) {
      EXPECT_EQ(d.window.captureOrigin.x, 100) << s.name;
    }
    ZMouseEvent up = ImageDoc::At(s.release.x, s.release.y, s.onElement, s.control);
    EXPECT_EQ(d.image->MouseButtonUp(&up), s.up) << s.name;
    EXPECT_EQ(d.window.captured, nullptr) << s.name;
    EXPECT_EQ(d.image->PressedArea(), nullptr) << s.name;
    EXPECT_EQ(d.Status(), s.status) << s.name;
    EXPECT_EQ(d.Log(), s.services) << s.name;
    EXPECT_EQ(d.window.loadedInPlace.size(), s.control ? 1u : 0u) << s.name;
  }
  // A help popup of an area opens beside the release point.
  ImageDoc d;
  d.image->Area(1)->Set(LINK_HELP_POPUP, "note", "");
  ZMouseEvent down = ImageDoc::At(15, 5);
  d.image->MouseButtonDown(&down);
  ZMouseEvent up = ImageDoc::At(15, 6);
  d.image->MouseButtonUp(&up);
  ASSERT_GE(d.services.log.size(), 2u);
  EXPECT_EQ(d.services.log[1], "place 135,221 500x10");
  // Over an area the pointer is a hand; elsewhere the image leaves it.
  ZMouseEvent over = ImageDoc::At(5, 5);
  EXPECT_EQ(d.image->MouseOver(&over), 1);
  ZMouseEvent off = ImageDoc::At(30, 15);
  EXPECT_EQ(d.image->MouseOver(&off), 0);
  EXPECT_EQ(d.window.pointers, std::vector<int>{POINTER_LINK});
}

TEST(ImageLink, ContextMenuAndOutlines) {
  ImageDoc d;
  ZRecordingBar menu;
  d.image->BuildPopupMenuAt(&menu, ImageDoc::At(30, 15));
  EXPECT_EQ(menu.enabledItems[LINK_COMMAND_OPEN_HERE], 0);
  EXPECT_EQ(menu.enabledItems[LINK_COMMAND_OPEN_NEW], 0);
  EXPECT_EQ(menu.checkedItems[LINK_COMMAND_SHOW_AREAS], 0);
  EXPECT_EQ(d.image->RunPopupMenuCommand(LINK_COMMAND_OPEN_HERE), 1);  // no area: nothing opens
  EXPECT_EQ(d.Log(), "");

  d.image->BuildPopupMenuAt(&menu, ImageDoc::At(15, 5));
  EXPECT_EQ(menu.enabledItems[LINK_COMMAND_OPEN_HERE], 1);
  EXPECT_EQ(d.image->RunPopupMenuCommand(LINK_COMMAND_OPEN_NEW), 1);
  EXPECT_EQ(d.Log(), "find 2 right; help right new");
  EXPECT_EQ(d.Status(), "LINK: [Help Topic] right; (cleared)");
  EXPECT_EQ(d.image->RunPopupMenuCommand(LINK_COMMAND_EDIT), 0);
  EXPECT_EQ(d.image->RunPopupMenuCommand(LINK_COMMAND_SHOW_AREAS + 1), 0);

  // Outlines: each area framed inside its rectangle by one unit.
  d.window.invalidated.clear();
  EXPECT_EQ(d.image->RunPopupMenuCommand(LINK_COMMAND_SHOW_AREAS), 1);
  EXPECT_EQ(d.image->ShowsAreas(), 1);
  EXPECT_EQ(d.window.invalidated.size(), 1u);
  d.image->BuildPopupMenu(&menu);
  EXPECT_EQ(menu.checkedItems[LINK_COMMAND_SHOW_AREAS], 1);
  TestDevice& device = *d.tree.doc.device;
  device.log.clear();
  d.image->Draw(100, 200, ZRect{0, 0, 1000, 1000});
  const std::string trace = device.Trace();
  EXPECT_NE(trace.find("polyline 5: 101,201 110,201 110,210 101,210 101,201"), std::string::npos) << trace;
  EXPECT_NE(trace.find("polyline 5: 111,201 120,201 120,210 111,210 111,201"), std::string::npos) << trace;
  EXPECT_NE(trace.find("polyline 5: 101,201 120,201 120,220 101,220 101,201"), std::string::npos) << trace;
  d.image->RunPopupMenuCommand(LINK_COMMAND_SHOW_AREAS);
  device.log.clear();
  d.image->Draw(100, 200, ZRect{0, 0, 1000, 1000});
  EXPECT_EQ(device.Trace().find("polyline"), std::string::npos);
}

TEST(ImageLink, CopyIsAPlainBitmap) {
  ImageDoc d;
  std::unique_ptr<ZElement> copy = d.image->Clone();
  EXPECT_EQ(copy->GetType(), ELEMENT_BITMAP);
  EXPECT_EQ(dynamic_cast<ZImageLink*>(copy.get()), nullptr);
  EXPECT_EQ(d.image->HandleSize(), 0);
}

// The record of the element through a record stream, as a save writes it.
std::string imageRecord(ZElement* image) {
  RecordOutput output;
  ZVisitWrite record;
  record.mode = VISIT_BEFORE;
  record.stream = &output;
  image->Write(&record);
  return output.Text(true);
}

std::unique_ptr<ZElement> readImage(const std::string& text, const char* platform = "IBM INTEL LINUX") {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  in.SetPlatform(platform);
  std::unique_ptr<ZElement> element;
  ZWorksheetReader::Instance().ReadElement(in, &element, nullptr, 1);
  // Whatever happened, the reader stands after the record.
  ZString next;
  in.ReadWord(next);
  EXPECT_STREQ(next.Chars(), "{TEXT") << text.substr(0, 60);
  return element;
}

TEST(ImageLink, RecordRoundTrip) {
  ImageDoc d;
  d.image->Area(0)->Set(LINK_WORKSHEET, "sub/a b.oxw", "eq1");
  const std::string text = imageRecord(d.image);
  const std::size_t areas = text.find("{IMAGELINK ");
  ASSERT_NE(areas, std::string::npos);
  EXPECT_EQ(text.rfind("{IMAGEMAP 40 20 20 1 \"", 0), 0u);
  std::string tail = text.substr(areas);
  std::erase(tail, '\n');
  EXPECT_EQ(tail, "{IMAGELINK 0 0 10 10 1 \"sub/a b.oxw\" \"eq1\" } {IMAGELINK 10 0 10 10 2 \"right\" \"\" } "
                  "{IMAGELINK 0 0 20 20 1 \"under.oxw\" \"\" } }");
  std::unique_ptr<ZElement> back = readImage(text + "{TEXT -1 1 \"x\" }");
  auto* image = dynamic_cast<ZImageLink*>(back.get());
  ASSERT_NE(image, nullptr);
  ASSERT_EQ(image->AreaCount(), 3);
  EXPECT_EQ(image->Area(1)->rect.x, 10);
  EXPECT_EQ(imageRecord(image), text);

  // Area targets written on another platform come in the local syntax.
  d.image->Area(0)->Set(LINK_WORKSHEET, "sub\\a b.oxw", "eq1");
  back = readImage(imageRecord(d.image) + "{TEXT -1 1 \"x\" }", "IBM INTEL NT");
  image = dynamic_cast<ZImageLink*>(back.get());
  ASSERT_NE(image, nullptr);
  EXPECT_STREQ(image->Area(0)->GetTarget().Chars(), "sub/a b.oxw");

  // A wrong sub-record, or a damaged area, loses the whole image and nothing after it.
  const std::string head = text.substr(0, areas);
  const std::string damaged[] = {
      head + "{OTHER 1 2 } }",
      head + "{IMAGELINK 0 0 x 10 1 \"a\" \"\" } }",
      head + "{IMAGELINK 0 0 10 10 1 \"a\" \"\" } stray }",
  };
  for (const std::string& bad : damaged) EXPECT_EQ(readImage(bad + "{TEXT -1 1 \"x\" }"), nullptr) << bad.substr(areas);
}

}  // namespace
