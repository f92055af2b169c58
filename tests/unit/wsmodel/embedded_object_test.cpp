// Embedded objects: the handle hit test, resize drags through the headless window, pointer
// shapes and the size scaled for windows and printed pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/embedded_object.h"

namespace {

// Drives one embedded object through hit testing, resize drags, pointer shapes, frame drawing and
// size scaling, with no real window. A picture that is told its natural size sits in a paragraph
// whose child width can be set. The fixture lays both out and puts the caret on the picture, since
// a press elsewhere starts no drag. Mouse events then go straight to the object, and results are
// read from its extent, the recording window and the device's log. That log also keeps earlier
// drawing, so tests that read it clear it first.
class Picture : public ZEmbeddedObject {
 public:
  explicit Picture(ZExtent natural) : ZEmbeddedObject(EMBEDDED_HANDLE_SIZE, 10, 10), natural(natural) {}
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<Picture>(*this); }
  int GetType() const override { return ELEMENT_METAFILE; }
  // Counts its calls so that a test can tell a cached size from one computed again.
  void ComputeNaturalSize() override {
    ++computed;
    SetExtent(natural);
  }
  ZExtent natural;
  int computed = 0;
};

// A paragraph that offers its children a width of the test's choosing.
class WidthParagraph : public TestParagraph {
 public:
  using TestParagraph::TestParagraph;
  int GetChildWidth() const override { return width; }
  // Wide enough that the default 100-wide picture is not limited; the scaling test sets it per
  // case and measures again.
  int width = 600;
};

// A 100 x 50 picture in a paragraph of a shown document, laid out, with the caret on it.
struct ObjectDoc {
  OwnedTree tree;
  WidthParagraph* paragraph;
  Picture* object;
  // The measuring has to come before the tests use the object: it is what makes the picture
  // compute its size, on which handle positions and drags depend.
  explicit ObjectDoc(ZExtent natural = ZExtent{100, 50, 50}) {
    paragraph = static_cast<WidthParagraph*>(tree.Add(tree.root, std::make_unique<WidthParagraph>("p")));
    object = static_cast<Picture*>(tree.Add(paragraph, std::make_unique<Picture>(natural)));
    Measure();
    tree.doc.caret.Set(object, 0);
  }
  ZExtent Measure() {
    ZBox box;
    // Starting at -1 shows that MeasureInLine really writes the zeros expected below.
    int flows = -1, breaks = -1;
    object->MeasureInLine(&box, &flows, &breaks);
    EXPECT_EQ(flows, 0);
    EXPECT_EQ(breaks, 0);
    return ZExtent{box.width, box.height, box.ascent};
  }
  TestDevice& Device() { return *tree.doc.device; }
  ZRecordingWindow& Window() { return tree.doc.window; }
};

// An event flagged as meant for the capturing element, since a press on a handle makes the object
// capture the mouse until the release.
ZMouseEvent at(int x, int y) {
  ZMouseEvent event;
  event.x = x;
  event.y = y;
  event.onCapturingElement = 1;
  return event;
}

TEST(EmbeddedObject, HandleHitTest) {
  // A handle reaches 5 units to each side of its point, with the far edges at 100 and 50: x = 105
  // still hits the right edge and 106 misses. Middles work alike, so (45,52) is 5 from the middle
  // x = 50 and 2 from the bottom.
  ObjectDoc doc;
  const struct {
    int x, y, handle;
  } cases[] = {
      {99, 49, HANDLE_BOTTOM_RIGHT}, {104, 54, HANDLE_BOTTOM_RIGHT}, {105, 55, HANDLE_BOTTOM_RIGHT},
      {106, 49, HANDLE_NONE},        {0, 0, HANDLE_TOP_LEFT},         {-5, 5, HANDLE_TOP_LEFT},
      {99, 0, HANDLE_TOP_RIGHT},     {0, 49, HANDLE_BOTTOM_LEFT},     {50, 0, HANDLE_TOP_MIDDLE},
      {45, 52, HANDLE_BOTTOM_MIDDLE}, {0, 25, HANDLE_LEFT_MIDDLE},    {101, 30, HANDLE_RIGHT_MIDDLE},
      {50, 25, HANDLE_NONE},         {30, 20, HANDLE_NONE},           {50, 60, HANDLE_NONE},
  };
  for (const auto& c : cases) EXPECT_EQ(doc.object->HitHandle(c.x, c.y, 0, 0), c.handle) << c.x << "," << c.y;
  // The same box elsewhere: the origin counts.
  EXPECT_EQ(doc.object->HitHandle(299, 449, 200, 400), HANDLE_BOTTOM_RIGHT);

  // On a 10 x 10 object every middle line lies within 5 of the edges: corners and middles
  // meet, and so the centre and the corners are no handle.
  ObjectDoc small(ZExtent{10, 10, 10});
  EXPECT_EQ(small.object->HitHandle(5, 5, 0, 0), HANDLE_NONE);
  EXPECT_EQ(small.object->HitHandle(0, 0, 0, 0), HANDLE_NONE);
}

TEST(EmbeddedObject, DragsStopAtTheMinimum) {
  // The new size is the distance from the pointer to the opposite corner or edge, which stays put
  // at 0 or at 99 and 49. Top-left to (-20,-10) gives 99 + 20 = 119 by 49 + 10 = 59; to (95,45) it
  // leaves 4 by 4, raised to the minimum of 10. Middle handles change one dimension and ignore the
  // other coordinate. Even a drag without motion turns 100 x 50 into 99 x 49.
  const struct {
    const char* what;
    ZPoint press, move;
    int width, height;
  } cases[] = {
      {"bottom-right outwards", {99, 49}, {149, 79}, 149, 79},
      {"bottom-right past the anchor", {99, 49}, {-30, 60}, 10, 60},
      {"top-left nearly onto the anchor", {0, 0}, {95, 45}, 10, 10},
      {"top-left outwards", {0, 0}, {-20, -10}, 119, 59},
      {"right middle past the left edge", {99, 25}, {-50, 200}, 10, 49},
      {"left middle inwards", {0, 25}, {40, -100}, 59, 49},
      {"top middle up", {50, 0}, {500, -20}, 99, 69},
      {"bottom middle onto the anchor's row", {50, 49}, {50, 0}, 99, 49},
      {"no motion", {99, 49}, {99, 49}, 99, 49},
  };
  for (const auto& c : cases) {
    // A new document for each case, because a finished drag changes the natural extent the next
    // one would start from.
    ObjectDoc doc;
    ZMouseEvent press = at(c.press.x, c.press.y);
    ASSERT_EQ(doc.object->MouseButtonDown(&press), 1) << c.what;
    EXPECT_EQ(doc.Window().captured, doc.object) << c.what;
    ZMouseEvent move = at(c.move.x, c.move.y);
    EXPECT_EQ(doc.object->MouseMove(&move), 1) << c.what;
    ZMouseEvent release = at(c.move.x, c.move.y);
    EXPECT_EQ(doc.object->MouseButtonUp(&release), 1) << c.what;
    EXPECT_EQ(doc.Window().captured, nullptr) << c.what;
    const ZExtent& e = doc.object->NaturalExtent();
    EXPECT_EQ(e.width, c.width) << c.what;
    EXPECT_EQ(e.height, c.height) << c.what;
    // The ascent follows the height, so a resized picture stands wholly on the baseline.
    EXPECT_EQ(e.ascent, c.height) << c.what;
    EXPECT_EQ(doc.object->IsDragging(), 0) << c.what;
  }
}

TEST(EmbeddedObject, DragDrawsTheTrackingFrameAndRestoresTheCaret) {
  ObjectDoc doc;
  doc.Device().log.clear();
  ZMouseEvent press = at(99, 49);
  press.originX = 0;
  doc.object->MouseButtonDown(&press);
  EXPECT_EQ(doc.tree.doc.caret.busy, 1);
  ZMouseEvent move = at(120, 60);
  doc.object->MouseMove(&move);
  doc.object->MouseButtonUp(&move);
  // Drawn, erased and drawn again at the move, erased at the release: inverting frames.
  const std::vector<std::string> frames(doc.Device().log.begin(), doc.Device().log.end());
  std::vector<std::string> selections;
  // Only frame lines are compared; whatever else the device logged during the drag does not matter
  // here.
  std::copy_if(frames.begin(), frames.end(), std::back_inserter(selections),
               [](const std::string& line) { return line.rfind("selection ", 0) == 0; });
  // Each frame must appear an even number of times, or an inverted outline would stay on the
  // screen. The frame counts both end pixels, so a pointer at (120,60) draws 121 x 61 while the
  // resulting width is 120.
  EXPECT_EQ(selections, (std::vector<std::string>{"selection 0,0 100x50 h5", "selection 0,0 100x50 h5",
                                                  "selection 0,0 121x61 h5", "selection 0,0 121x61 h5"}));
  EXPECT_EQ(doc.tree.doc.caret.visibility, (std::vector<int>{1, 0}));
  EXPECT_EQ(doc.tree.doc.caret.busy, 0);
  // The paragraph lays the bigger picture out.
  EXPECT_EQ(doc.Measure().width, 120);
  // A move or release with no drag running is not the object's.
  EXPECT_EQ(doc.object->MouseMove(&move), 0);
  EXPECT_EQ(doc.object->MouseButtonUp(&move), 0);
}

// Each block breaks one condition of a drag and leaves the others met, so a refusal can only come
// from that condition.
TEST(EmbeddedObject, PressesThatStartNoDrag) {
  {
    ObjectDoc doc;  // off the handles
    ZMouseEvent press = at(50, 25);
    EXPECT_EQ(doc.object->MouseButtonDown(&press), 0);
  }
  {
    ObjectDoc doc;  // the caret elsewhere
    doc.tree.doc.caret.Set(doc.paragraph, 0);
    ZMouseEvent press = at(99, 49);
    EXPECT_EQ(doc.object->MouseButtonDown(&press), 0);
  }
  {
    ObjectDoc doc;  // no handles
    doc.object->SetHandleSize(0);
    ZMouseEvent press = at(99, 49);
    EXPECT_EQ(doc.object->MouseButtonDown(&press), 0);
  }
  {
    ObjectDoc doc;  // not shown in a document window
    // Without a window there is nothing to capture the mouse or show a pointer, so press, hover
    // and caret drawing must all do nothing.
    doc.Device().window = nullptr;
    ZMouseEvent press = at(99, 49);
    EXPECT_EQ(doc.object->MouseButtonDown(&press), 0);
    EXPECT_EQ(doc.object->MouseOver(&press), 0);
    doc.Device().log.clear();
    ZViewMark mark;
    doc.object->DrawCaret(&mark);
    EXPECT_TRUE(doc.Device().log.empty());
  }
}

TEST(EmbeddedObject, PointerShapesOnTheHandles) {
  ObjectDoc doc;
  const struct {
    int x, y, answer;
  } cases[] = {{0, 0, 1},  {99, 49, 1}, {99, 0, 1},  {0, 49, 1},
               {50, 0, 1}, {50, 49, 1}, {0, 25, 1},  {99, 25, 1}, {50, 25, 0}};
  for (const auto& c : cases) {
    ZMouseEvent over = at(c.x, c.y);
    EXPECT_EQ(doc.object->MouseOver(&over), c.answer) << c.x << "," << c.y;
  }
  // Eight shapes for nine positions: the centre answers 0 and must leave the pointer alone.
  // Opposite corners share a diagonal, hence the pairs.
  EXPECT_EQ(doc.Window().pointers,
            (std::vector<int>{POINTER_SIZE_FALLING, POINTER_SIZE_FALLING, POINTER_SIZE_RISING, POINTER_SIZE_RISING,
                              POINTER_SIZE_VERTICAL, POINTER_SIZE_VERTICAL, POINTER_SIZE_HORIZONTAL,
                              POINTER_SIZE_HORIZONTAL}));
}

TEST(EmbeddedObject, SelectionFrameHasTheHandles) {
  ObjectDoc doc;
  doc.Device().log.clear();
  ZViewMark mark;
  // The frame is drawn where the mark says, so a position other than 0,0 shows that the rectangle
  // is used.
  mark.rect = ZRect{10, 20, 100, 50};
  doc.object->DrawCaret(&mark);
  EXPECT_EQ(doc.Device().Trace(), "selection 10,20 100x50 h5\n");
}

TEST(EmbeddedObject, ScaledSizes) {
  // On a page 400 x 10 = 4000 units exceed the 2000 available, so the width becomes 1990 and the
  // height 1990 * 300 / 400 = 1492, rounded down. A narrower picture just scales, 150 x 10 = 1500.
  // In a window only zoom counts, even past the available width: 400 x 2 = 800 with 300 on offer,
  // and 401 / 2 gives 200.
  const struct {
    const char* what;
    int kind, unitsPerPoint, zoomN, zoomD, available;
    ZExtent natural;
    int width, height;
  } cases[] = {
      {"page, wider than the paragraph", DEVICE_POSTSCRIPT, 10, 1, 1, 2000, {400, 300, 300}, 1990, 1492},
      {"page, narrow enough", DEVICE_POSTSCRIPT, 10, 1, 1, 2000, {150, 100, 100}, 1500, 1000},
      {"page, zoom ignored when shrinking", DEVICE_POSTSCRIPT, 10, 2, 1, 2000, {400, 300, 300}, 1990, 1492},
      {"window keeps the zoomed size", DEVICE_WINDOW, 1, 2, 1, 300, {400, 300, 300}, 800, 600},
      {"window, zoom out", DEVICE_WINDOW, 1, 1, 2, 300, {401, 301, 301}, 200, 150},
      {"screen, parent not laid out", DEVICE_SCREEN, 1, 1, 1, 0, {400, 300, 300}, 400, 300},
  };
  for (const auto& c : cases) {
    ObjectDoc doc(c.natural);
    doc.Device().SetKind(c.kind);
    doc.Device().SetUnitsPerPoint(c.unitsPerPoint, 1);
    doc.Device().SetZoom(c.zoomN, c.zoomD);
    doc.paragraph->width = c.available;
    // Measures again after the device and paragraph have changed; the fixture's own measuring used
    // their defaults.
    const ZExtent e = doc.Measure();
    EXPECT_EQ(e.width, c.width) << c.what;
    EXPECT_EQ(e.height, c.height) << c.what;
    EXPECT_EQ(e.ascent, c.height) << c.what;
  }
}

TEST(EmbeddedObject, SizeKnownLazilyAndMinimaApply) {
  Picture loose(ZExtent{4, 3, 2});
  ZExtent scaled;
  EXPECT_EQ(loose.GetScaledSize(&scaled), 0);  // no size, no device
  EXPECT_EQ(loose.IsSizeKnown(), 0);
  loose.SetExtent(ZExtent{4, 3, 2});
  EXPECT_EQ(loose.NaturalExtent().width, 10);
  EXPECT_EQ(loose.NaturalExtent().height, 10);
  // The minimum of 10 applies to width and height, while the ascent stays as given.
  EXPECT_EQ(loose.NaturalExtent().ascent, 2);
  EXPECT_EQ(loose.GetScaledSize(&scaled), 0);  // no document, no device
  EXPECT_EQ(scaled.width, 0);

  ObjectDoc doc;
  // The one computation happened while the fixture measured the picture.
  EXPECT_EQ(doc.object->computed, 1);
  doc.Measure();
  EXPECT_EQ(doc.object->computed, 1);  // kept until SetExtent changes it
  // The copy takes the known size with it and needs no layout of its own.
  auto copy = doc.object->Clone();
  auto* picture = static_cast<Picture*>(copy.get());
  EXPECT_EQ(picture->IsSizeKnown(), 1);
  EXPECT_EQ(picture->NaturalExtent().width, 100);
  EXPECT_EQ(picture->HandleSize(), EMBEDDED_HANDLE_SIZE);
  EXPECT_EQ(picture->IsDragging(), 0);
}

}  // namespace
