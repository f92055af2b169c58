// The screen device without a display: the 16-bit clamp, colours and contrast, the font pool's
// sharing and purging, the text copy and the Symbol table.
#include <gtest/gtest.h>

#include <string>

#include "worksheet/files/screen_device.h"
#include "worksheet/files/styles.h"
#include "worksheet/files/symbol_encoding.h"
#include "worksheet/model/document.h"

namespace {

TEST(ScreenDevice, PointsAndRectanglesClampTo16Bits) {
  ZScreenFontPool pool;
  ZScreenDevice device(nullptr, &pool);
  device.SetMargins(10, 0, 5, 0);
  device.SetOrigin(100, 50);
  struct Case {
    int x, y, wantX, wantY;
  } cases[] = {
      {7, 9, 7 + 10 - 100, 9 + 5 - 50},
      {100000, 0, 32767, -45},
      {-100000, 2000000000, -32768, 32767},
      {32857, -32723, 32767, -32768},  // just past each end once converted
  };
  for (const Case& c : cases) {
    const kit::Point p = device.MapPoint(c.x, c.y);
    EXPECT_EQ(p.x, c.wantX) << c.x;
    EXPECT_EQ(p.y, c.wantY) << c.y;
  }
  EXPECT_EQ(device.MapRect(ZRect{100, 50, 20, 10}), (kit::Rectangle{10, 5, 20, 10}));
  // A far corner stops at 32767; a zero width or height stays empty.
  EXPECT_EQ(device.MapRect(ZRect{90, 45, 40000, 3}), (kit::Rectangle{0, 0, 32768, 3}));
  EXPECT_TRUE(device.MapRect(ZRect{100, 50, 0, 10}).IsEmpty());
  EXPECT_TRUE(device.MapRect(ZRect{100, 50, 10, 0}).IsEmpty());
  EXPECT_EQ(device.GetDeviceKind(), DEVICE_SCREEN);
}

TEST(ScreenDevice, ColourKindsAndContrast) {
  EXPECT_EQ(ZScreenDevice::ColourOf(0x336699, COLOUR_VALUE), (kit::Color{0x99, 0x66, 0x33}));  // red lowest
  EXPECT_EQ(ZScreenDevice::ColourOf(0, 1), SCREEN_MEDIUM_GREY);
  EXPECT_EQ(ZScreenDevice::ColourOf(0, 2), SCREEN_DARK_GREY);
  EXPECT_EQ(ZScreenDevice::ColourOf(0, 3), SCREEN_LIGHT_GREY);
  EXPECT_EQ(ZScreenDevice::ColourOf(0xFFFFFF, COLOUR_TEXT), kit::kBlack);
  struct Case {
    kit::Color colour, background, want;
  } cases[] = {
      {kit::kWhite, kit::kWhite, kit::kBlack},                 // white on white draws black
      {kit::kBlack, kit::kBlack, kit::kWhite},                 // black on black draws white
      {{0, 255, 255}, {0, 255, 255}, kit::kWhite},             // no red: white
      {{200, 10, 10}, {200, 10, 10}, kit::kBlack},
      {{255, 255, 254}, kit::kWhite, {255, 255, 254}},         // not the background: as it is
  };
  for (const Case& c : cases) EXPECT_EQ(ZScreenDevice::Contrasting(c.colour, c.background), c.want);
}

ZScreenFontSpec spec(int pixels, const char* family = "Times") {
  ZScreenFontSpec s;
  s.family = family;
  s.pixels = pixels;
  return s;
}

TEST(ScreenFontPool, SharesByAppearanceAndKey) {
  ZScreenFontPool pool;
  ZScreenFont* a = pool.Acquire(spec(12), true, 3);
  EXPECT_EQ(pool.Acquire(spec(12), true, 3), a);
  EXPECT_EQ(a->references, 2);
  ZScreenFont* other = pool.Acquire(spec(12), true, 2);  // another pool key: another font
  EXPECT_NE(other, a);
  ZScreenFontSpec bold = spec(12);
  bold.bold = true;
  EXPECT_NE(pool.Acquire(bold, true, 3), a);
  EXPECT_EQ(pool.Count(), 3);
  // Few fonts pooled: an idle font stays for the next acquisition.
  pool.Release(a, 3);
  pool.Release(a, 3);
  EXPECT_EQ(a->references, 0);
  EXPECT_TRUE(pool.Holds(a));
  EXPECT_EQ(pool.Acquire(spec(12), true, 3), a);
}

TEST(ScreenFontPool, PurgesIdleFontsPastThirtyFour) {
  ZScreenFontPool pool;
  std::vector<ZScreenFont*> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(pool.Acquire(spec(10 + i), true, 3));
  for (ZScreenFont* f : idle) pool.Release(f, 3);
  EXPECT_EQ(pool.Count(), 20);  // kept while at most 20 are pooled
  std::vector<ZScreenFont*> held;
  for (int i = 0; i < 14; ++i) held.push_back(pool.Acquire(spec(40 + i), true, 3));
  EXPECT_EQ(pool.Count(), 34);
  EXPECT_TRUE(pool.Holds(idle.front()));
  held.push_back(pool.Acquire(spec(60), true, 3));  // the 35th: the idle ones go
  EXPECT_EQ(pool.Count(), 15);
  EXPECT_FALSE(pool.Holds(idle.front()));
  for (ZScreenFont* f : held) EXPECT_TRUE(pool.Holds(f));
  // Beyond 20 pooled fonts a release frees the font at once.
  for (int i = 0; i < 10; ++i) held.push_back(pool.Acquire(spec(70 + i), true, 3));
  ZScreenFont* last = held.back();
  pool.Release(last, 3);
  EXPECT_FALSE(pool.Holds(last));
  EXPECT_EQ(pool.Count(), 24);
}

TEST(ScreenFontPool, DeviceCachesHoldAndReleaseFonts) {
  ZScreenFontPool pool;
  auto* document = new ZDocument;
  {
    ZScreenDevice first(document, &pool);
    ZScreenDevice second(document, &pool);
    first.SelectFont(0, 0, -1, 0);
    second.SelectFont(0, 0, -1, 0);
    auto* font = static_cast<ZScreenFont*>(first.GetCurrentFont());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(second.GetCurrentFont(), font);  // one font for both devices
    EXPECT_EQ(font->references, 2);
    first.SelectFont(0, 0, -1, 0);  // from the cache: no further reference
    EXPECT_EQ(font->references, 2);
    second.FlushFonts(-1);
    EXPECT_EQ(font->references, 1);
  }  // the last device ends the document
  EXPECT_EQ(pool.Count(), 1);
}

TEST(ScreenFontSpec, SizeFollowsUnitsZoomAndScaleAndSymbolIsUpright) {
  ZScreenFontPool pool;
  ZScreenDevice device(nullptr, &pool);
  ZCharStyle style;
  style.FillDefaults();
  style.size = 12;
  style.italic = STYLE_ON;
  EXPECT_EQ(ZScreenFontSpec::FromStyle(style, device).pixels, 12);
  EXPECT_TRUE(ZScreenFontSpec::FromStyle(style, device).italic);
  device.SetZoom(3, 2);
  device.SetScale(2, 3);
  device.SetUnitsPerPoint(5, 4);  // 12 * 5 / 4 = 15, * 3 * 2 = 90, / (2 * 3) = 15
  EXPECT_EQ(ZScreenFontSpec::FromStyle(style, device).pixels, 15);
  style.charset = CHARSET_SYMBOL;
  const ZScreenFontSpec symbol = ZScreenFontSpec::FromStyle(style, device);
  EXPECT_EQ(symbol.family, "Symbol");
  EXPECT_FALSE(symbol.italic);
}

TEST(ScreenText, LongRunsAreCopiedToTheHeap) {
  const std::string line = std::string(199, 'a') + "\t";
  const ZTextCopy<SCREEN_TEXT_INLINE> copy(line.c_str(), 200, true);
  EXPECT_TRUE(copy.OnHeap());
  EXPECT_EQ(copy.View(), std::string(199, 'a') + " ");  // controls blanked
  const ZTextCopy<SCREEN_TEXT_INLINE> inPlace(line.c_str(), SCREEN_TEXT_INLINE, false);
  EXPECT_FALSE(inPlace.OnHeap());
  const ZTextCopy<SCREEN_TEXT_INLINE> kept("a\nb", 3, false);
  EXPECT_EQ(kept.View(), "a\nb");
}

TEST(SymbolEncoding, CodesToUnicode) {
  struct Case {
    unsigned char code;
    char32_t want;
  } cases[] = {
      {' ', U' '},     {'a', U'\u03B1'}, {'p', U'\u03C0'}, {'W', U'\u03A9'}, {'D', U'\u0394'},
      {'"', U'\u2200'}, {'$', U'\u2203'}, {'-', U'\u2212'}, {0xA5, U'\u221E'}, {0xB4, U'\u00D7'},
      {0xBF, U'\u21B5'}, {0xD6, U'\u221A'}, {0xE5, U'\u2211'}, {0xF2, U'\u222B'}, {0xA0, U'\u20AC'},
      {0xFE, U'\uF8FE'}, {0x1F, 0},        {0x7F, 0},        {0x9F, 0},        {0xF0, 0},
      {0xFF, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(symbolToUnicode(c.code), c.want) << int(c.code);
}

}  // namespace
