// The output device interface: base defaults, coordinates, zoom notification, the font cache,
// and the test device's metrics and trace.
#include <gtest/gtest.h>

#include "tests/unit/wsmodel/tree_fixture.h"

namespace {

// A document that counts the zoom notifications it gets.
class ZoomCountingDocument : public ZDocument {
 public:
  // Keeps the old ratio beside the new one, so a test can see that each call continues from the
  // last.
  void ZoomChanged(int oldNum, int oldDen, int newNum, int newDen) override {
    calls.push_back({oldNum, oldDen, newNum, newDen});
  }
  std::vector<std::vector<int>> calls;
};

// Only what the base leaves abstract.
class BaseDevice : public ZOutputDevice {
 public:
  using ZOutputDevice::ZOutputDevice;
  void DrawText(const ZPoint&, const char*, int, int) override {}
};

// Adds itself to a counter owned by the test and takes itself off when destroyed, which shows
// whether the cache really freed a font. The counter has to outlive the fonts.
class CountedFont : public ZDeviceFont {
 public:
  explicit CountedFont(int* alive) : alive_(alive) { ++*alive_; }
  ~CountedFont() override { --*alive_; }
  int CharWidth(char) const override { return 1; }
  int StringWidth(const char*, int count) const override { return count; }

 private:
  int* alive_;
};

// Takes ownership of the fonts it is given, so they stay alive as long as the pool does.
class RecordingPool : public ZFontPool {
 public:
  void TakeBack(int key, std::unique_ptr<ZDeviceFont> font) override {
    keys.push_back(key);
    fonts.push_back(std::move(font));
  }
  std::vector<int> keys;
  std::vector<std::unique_ptr<ZDeviceFont>> fonts;
};

// Takes the paragraph style first because the tests mostly vary that one, although the key itself
// stores the character style first.
ZFontKey key(short para, short charStyle = 0) { return ZFontKey{charStyle, para, -1}; }

TEST(OutputDevice, BaseDefaults) {
  BaseDevice device(nullptr);
  EXPECT_EQ(device.GetDeviceKind(), DEVICE_BASE);
  // A count of -1 means the whole string up to its NUL; the base device counts one unit for each
  // character.
  EXPECT_EQ(device.StringWidth("abcd", -1), 4);
  EXPECT_EQ(device.StringWidth("abcd", 2), 2);
  EXPECT_EQ(device.CharWidth('x'), 1);
  EXPECT_EQ(device.GetCurrentFont(), nullptr);
  EXPECT_EQ(device.GetFontMetrics(), nullptr);
  EXPECT_FALSE(device.ExchangeFontColour(0, COLOUR_TEXT).has_value());
  EXPECT_EQ(device.Width(), -1);
  EXPECT_EQ(device.FlagA(), 1);
  EXPECT_EQ(device.FlagB(), 1);
}

TEST(OutputDevice, CoordinatesAndRatios) {
  BaseDevice device(nullptr);
  device.SetArea(ZRect{100, 50, 640, 480});
  device.SetMargins(10, 20, 5, 15);
  // The margins come as left, right, top, bottom: 640 - 10 - 20 is 610 and 480 - 5 - 15 is 460.
  EXPECT_EQ(device.PrintableWidth(), 610);
  EXPECT_EQ(device.PrintableHeight(), 460);
  ZPoint p{7, 9};
  device.DocToDevice(&p);
  // A document point moves by the margin and back by the area's origin: 7 becomes -83 and 9
  // becomes -36. DeviceToDoc must undo this exactly.
  EXPECT_EQ(p.x, 7 + 10 - 100);
  EXPECT_EQ(p.y, 9 + 5 - 50);
  device.DeviceToDoc(&p);
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, 9);
  const ZPoint doc = device.PointToDocument(3, 4);
  EXPECT_EQ(doc.x, 3 + 100 - 10);
  EXPECT_EQ(doc.y, 4 + 50 - 5);
  device.SetScale(3, 1);
  EXPECT_EQ(device.Scale(10), 30);
  // At scale 3, 10 units are 3.33 and give 3, while 11 are 3.67 and give 4.
  EXPECT_EQ(device.Unscale(10), 3);  // to the nearest unit
  EXPECT_EQ(device.Unscale(11), 4);
  device.SetUnitsPerPoint(10, 1);
  EXPECT_EQ(device.PointsToUnits(12), 120);
  // At ten units to the point, 125 units are 12.5 points and come out as 12.
  EXPECT_EQ(device.UnitsToPoints(125), 12);
}

TEST(OutputDevice, ZoomNotifiesOnlyOnChange) {
  // Not freed here: a document goes when its last device goes, so its calls may be read only while
  // the device lives.
  auto* document = new ZoomCountingDocument;
  auto device = std::make_unique<BaseDevice>(document);
  // The zoom starts at 1/1, so setting that same ratio is no change and sends no notification.
  device->SetZoom(1, 1);
  EXPECT_TRUE(document->calls.empty());
  device->SetZoom(3, 2);
  device->SetZoom(3, 2);
  device->SetZoom(3, 1);
  ASSERT_EQ(document->calls.size(), 2u);
  EXPECT_EQ(document->calls[0], (std::vector<int>{1, 1, 3, 2}));
  EXPECT_EQ(document->calls[1], (std::vector<int>{3, 2, 3, 1}));
  EXPECT_EQ(device->Zoom(10), 30);
}

TEST(OutputDevice, RectFrameIsAClosedPolyline) {
  auto* document = new ZDocument;
  TestDevice device(document);
  device.DrawRectFrame(ZRect{10, 20, 0, 30});  // width 0: a vertical line through five points
  device.DrawRectFrame(ZRect{1, 2, 3, 4});
  // The corners may come in any order. Both are part of the frame, so x from 4 to 8 is 5 wide and
  // y from 3 to 9 is 7 high.
  device.DrawSelectionFrameCorners(ZPoint{8, 9}, ZPoint{4, 3}, 5);
  EXPECT_EQ(device.Trace(),
            "polyline 5: 10,20 10,20 10,50 10,50 10,20\n"
            "polyline 5: 1,2 4,2 4,6 1,6 1,2\n"
            "selection 4,3 5x7 h5\n");
}

TEST(FontCache, BucketsCompareKeysAndFlushByParagraphStyle) {
  int alive = 0;
  ZFontCache cache;
  // Styles 63 and 126 share bucket 0 and have to be told apart by their keys. A plain remainder of
  // -1 would be negative and miss the table.
  EXPECT_EQ(ZFontCache::Bucket(key(63)), 0);
  EXPECT_EQ(ZFontCache::Bucket(key(126)), 0);
  EXPECT_EQ(ZFontCache::Bucket(key(-1)), 62);  // no paragraph style still lands in the table
  auto* f63 = new CountedFont(&alive);
  auto* f126 = new CountedFont(&alive);
  cache.Insert(key(63), std::unique_ptr<ZDeviceFont>(f63));
  cache.Insert(key(126), std::unique_ptr<ZDeviceFont>(f126));
  cache.Insert(key(5), std::make_unique<CountedFont>(&alive));
  cache.Insert(key(5, 2), std::make_unique<CountedFont>(&alive));
  EXPECT_EQ(cache.EntriesInBucket(0), 2);
  EXPECT_EQ(cache.Find(key(63)), f63);  // same bucket, told apart by comparison
  EXPECT_EQ(cache.Find(key(126)), f126);
  EXPECT_EQ(cache.Find(key(126, 1)), nullptr);
  EXPECT_EQ(alive, 4);

  // Two entries have paragraph style 5, with character styles 0 and 2, and both go, so four live
  // fonts become two.
  cache.Flush(5);  // only the entries of paragraph style 5
  EXPECT_EQ(alive, 2);
  EXPECT_EQ(cache.Find(key(5)), nullptr);
  EXPECT_EQ(cache.Find(key(63)), f63);
  cache.Remove(key(63));
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(cache.Find(key(126)), f126);  // the chain stays linked after a removal at its head
  cache.Insert(key(7), std::make_unique<CountedFont>(&alive));
  // Here -1 means every paragraph style, so the entries for 126 and 7 both go.
  cache.Flush(-1);
  EXPECT_EQ(alive, 0);
  for (int b = 0; b < FONT_CACHE_BUCKETS; ++b) EXPECT_EQ(cache.EntriesInBucket(b), 0);
}

TEST(FontCache, PooledFontsGoBackToThePool) {
  int alive = 0;
  RecordingPool pool;
  {
    ZFontCache cache;
    // Each font is handed back with this number, both on Remove and when the cache itself ends,
    // hence two entries of 42.
    cache.SetPool(&pool, 42);
    cache.Insert(key(1), std::make_unique<CountedFont>(&alive));
    cache.Insert(key(2), std::make_unique<CountedFont>(&alive));
    cache.Remove(key(1));
  }
  EXPECT_EQ(pool.keys, (std::vector<int>{42, 42}));
  EXPECT_EQ(alive, 2);  // the pool holds them now
}

TEST(TestDevice, MetricsKindsAndTrace) {
  auto* document = new ZDocument;
  TestDevice device(document, DEVICE_POSTSCRIPT);
  EXPECT_EQ(device.GetDeviceKind(), DEVICE_POSTSCRIPT);
  device.SetKind(DEVICE_WINDOW);
  EXPECT_EQ(device.GetDeviceKind(), DEVICE_WINDOW);
  device.SetKind(DEVICE_PLOT_WINDOW);  // not a kind the test device takes
  EXPECT_EQ(device.GetDeviceKind(), DEVICE_WINDOW);

  // A character is 6 units wide, so three give 18. At zoom 2 it is 12 wide and four give 48, while
  // the height stays the same.
  EXPECT_EQ(device.StringWidth("abc", -1), 18);
  device.SetZoom(2, 1);
  EXPECT_EQ(device.CharWidth('a'), 12);
  ZExtent extent;
  device.MeasureString(&extent, "abcd", 4);
  EXPECT_EQ(extent.width, 48);
  EXPECT_EQ(extent.height, TEST_FONT_HEIGHT);
  EXPECT_EQ(extent.ascent, TEST_FONT_ASCENT);
  EXPECT_EQ(device.GetFontMetrics()->descent, TEST_FONT_DESCENT);

  device.SelectFont(3, 63, -1, 0);
  ZDeviceFont* font = device.GetCurrentFont();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->StringWidth("ab", -1), 24);
  font->MeasureFull(&extent, "a", 1);
  EXPECT_EQ(extent.height, TEST_FONT_HEIGHT);
  device.SelectFont(3, 63, -1, 0);
  EXPECT_EQ(device.GetCurrentFont(), font);  // found in the cache
  // The document passes the flush on to its devices. The cached font is freed by it, so the
  // pointer taken above must not be used afterwards.
  document->FlushFontsInViews(63);
  EXPECT_EQ(device.Fonts().Find(ZFontKey{3, 63, -1}), nullptr);

  // Dropping what the earlier calls logged leaves only the drawing below in the trace.
  device.log.clear();
  // The count of 4 cuts "hello" to "hell".
  device.DrawText(ZPoint{1, 9}, "hello", 4, 0);
  device.DrawLine(ZPoint{0, 0}, ZPoint{5, 0}, 0);
  device.FillRect(ZRect{0, 0, 10, 12}, 0xFFFFFF, COLOUR_VALUE, 0);
  device.FillRectKind(ZRect{1, 1, 2, 2}, 3, 1);
  device.InvertRect(ZRect{2, 3, 4, 5});
  EXPECT_EQ(device.Trace(),
            "text 1,9 \"hell\"\n"
            "line 0,0 5,0 w0\n"
            "fill 0,0 10x12 ffffff/0 p0\n"
            "fill 1,1 2x2 k3 p1\n"
            "invert 2,3 4x5\n");
}

}  // namespace
