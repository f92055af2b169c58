// Bitmaps: the BMP codec, the BITMAP record with its reconciliation, and the drawing on screen
// and on paper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/bitmap.h"

namespace {

// A picture of distinct pixels: red rises along x, green along y, blue marks the corners.
ZRasterImage drawn(int width, int height) {
  ZRasterImage image(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      image.SetPixel(x, y,
                     ZRasterPixel{static_cast<std::uint8_t>(x * 7), static_cast<std::uint8_t>(y * 11),
                                  static_cast<std::uint8_t>((x == 0 || y == 0) ? 255 : 0)});
  return image;
}

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

TEST(BmpCodec, WritesTheFortyByteHeaderAndPaddedRowsBottomUp) {
  const ZRasterImage image = drawn(3, 2);
  const std::vector<std::uint8_t> bmp = bmp_encode(image);
  ASSERT_EQ(bmp.size(), 14u + 40u + 2u * 12u);  // 9 bytes a row padded to 12
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(u32(bmp, 2), bmp.size());
  EXPECT_EQ(u32(bmp, 10), 54u);
  EXPECT_EQ(u32(bmp, 14), 40u);
  EXPECT_EQ(u32(bmp, 18), 3u);
  EXPECT_EQ(u32(bmp, 22), 2u);
  EXPECT_EQ(bmp[28], 24);
  // The first row in the file is the picture's bottom row (y 1): blue, green, red.
  EXPECT_EQ(bmp[54], 255);  // x 0 is a corner column
  EXPECT_EQ(bmp[55], 11);
  EXPECT_EQ(bmp[56], 0);
  EXPECT_EQ(bmp[54 + 9], 0);  // padding
  ZRasterImage back;
  ASSERT_TRUE(bmp_decode(bmp, &back));
  EXPECT_EQ(back, image);
  EXPECT_TRUE(bmp_encode(ZRasterImage{}).empty());
}

// A BMP of the given depth and palette, rows as given (bytes after padding are added here).
std::vector<std::uint8_t> handMade(int width, int height, int bits, std::vector<std::uint32_t> palette,
                                   std::vector<std::vector<std::uint8_t>> rows, int compression = 0,
                                   std::vector<std::uint32_t> masks = {}) {
  std::vector<std::uint8_t> out;
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const std::uint32_t offset = 54 + 4 * static_cast<std::uint32_t>(palette.size() + masks.size());
  out.push_back('B');
  out.push_back('M');
  put(0, 4);
  put(0, 4);
  put(offset, 4);
  put(40, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(static_cast<std::uint32_t>(bits), 2);
  put(static_cast<std::uint32_t>(compression), 4);
  put(0, 4);
  put(0, 4);
  put(0, 4);
  put(static_cast<std::uint32_t>(palette.size()), 4);
  put(0, 4);
  for (std::uint32_t m : masks) put(m, 4);
  for (std::uint32_t c : palette) put(c, 4);  // blue, green, red, 0
  for (auto& row : rows) {
    while (row.size() % 4 != 0) row.push_back(0);
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

TEST(BmpCodec, ReadsOtherDepthsAndOrders) {
  ZRasterImage image;
  // 1 bit: two colours, bottom row first.
  ASSERT_TRUE(bmp_decode(handMade(3, 2, 1, {0x000000, 0xFF8040}, {{0b10100000}, {0b01000000}}), &image));
  EXPECT_EQ(image.Pixel(1, 0), (ZRasterPixel{0xFF, 0x80, 0x40}));  // top row from the second file row
  EXPECT_EQ(image.Pixel(0, 0), (ZRasterPixel{0, 0, 0}));
  EXPECT_EQ(image.Pixel(0, 1), (ZRasterPixel{0xFF, 0x80, 0x40}));
  EXPECT_EQ(image.Pixel(2, 1), (ZRasterPixel{0xFF, 0x80, 0x40}));
  // 4 bits and 8 bits with a short palette.
  ASSERT_TRUE(bmp_decode(handMade(2, 1, 4, {0x0000FF, 0x00FF00}, {{0x10}}), &image));
  EXPECT_EQ(image.Pixel(0, 0), (ZRasterPixel{0, 0xFF, 0}));
  EXPECT_EQ(image.Pixel(1, 0), (ZRasterPixel{0, 0, 0xFF}));
  ASSERT_TRUE(bmp_decode(handMade(1, 1, 8, {0x112233, 0x445566}, {{1}}), &image));
  EXPECT_EQ(image.Pixel(0, 0), (ZRasterPixel{0x44, 0x55, 0x66}));
  // A palette index past the palette is damage.
  EXPECT_FALSE(bmp_decode(handMade(1, 1, 8, {0x112233}, {{1}}), &image));
  // Top-down (negative height) 32 bits, and 32 bits with masks of their own.
  ASSERT_TRUE(bmp_decode(handMade(1, -2, 32, {}, {{0x30, 0x20, 0x10, 0}, {0x03, 0x02, 0x01, 0}}), &image));
  EXPECT_EQ(image.Pixel(0, 0), (ZRasterPixel{0x10, 0x20, 0x30}));
  EXPECT_EQ(image.Pixel(0, 1), (ZRasterPixel{0x01, 0x02, 0x03}));
  ASSERT_TRUE(bmp_decode(handMade(1, 1, 32, {}, {{0x00, 0xFF, 0x00, 0x00}}, 3, {0x000000FF, 0x0000FF00, 0x00FF0000}),
                         &image));
  EXPECT_EQ(image.Pixel(0, 0), (ZRasterPixel{0, 0xFF, 0}));
}

TEST(BmpCodec, RefusesWhatItCannotRead) {
  const std::vector<std::uint8_t> good = bmp_encode(drawn(4, 4));
  ZRasterImage kept = drawn(1, 1);
  auto refused = [&](std::vector<std::uint8_t> bytes, const char* what) {
    EXPECT_FALSE(bmp_decode(bytes, &kept)) << what;
    EXPECT_EQ(kept, drawn(1, 1)) << what;
  };
  refused({}, "empty");
  refused(std::vector<std::uint8_t>(good.begin(), good.end() - 1), "a pixel short");
  std::vector<std::uint8_t> b = good;
  b[0] = 'X';
  refused(b, "signature");
  b = good;
  b[30] = 1;  // run-length compression
  refused(b, "compressed");
  b = good;
  b[28] = 16;
  refused(b, "16 bits");
  b = good;
  b[21] = 0x7F;  // width near 2^31
  refused(b, "huge");
  b = good;
  b[10] = 0xF0;
  b[13] = 0x7F;  // pixels far past the end
  refused(b, "offset");
  refused(handMade(0, 1, 24, {}, {}), "no width");
}

// ---- The element ----

std::string recordOf(ZBitmap& bitmap) {
  RecordOutput output;
  ZVisitWrite record;
  record.mode = VISIT_BEFORE;
  record.stream = &output;
  bitmap.Write(&record);
  return output.Text(true);
}

struct Read {
  std::unique_ptr<ZElement> element;
  bool unsupported = false;
};
Read readRecord(const std::string& text) {
  ZInStream in;
  in.OpenBuffer(text.data(), text.size());
  Read r;
  ZWorksheetReader::Instance().ReadElement(in, &r.element, nullptr, 1);
  r.unsupported = in.Unsupported();
  return r;
}

// The record of a picture with the integers replaced.
std::string withIntegers(const std::string& record, const char* integers) {
  const std::size_t packed = record.find(" 1 \"");
  return std::string("{BITMAP ") + integers + record.substr(packed);
}

TEST(Bitmap, RecordRoundTripKeepsPixelsAndSize) {
  ZBitmap bitmap(drawn(100, 50));
  const std::string text = recordOf(bitmap);
  EXPECT_EQ(text.rfind("{BITMAP 100 50 50 1 \"", 0), 0u) << text.substr(0, 40);
  Read read = readRecord(text);
  auto* back = dynamic_cast<ZBitmap*>(read.element.get());
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(read.unsupported);
  EXPECT_EQ(back->Picture(), bitmap.Picture());
  EXPECT_EQ(back->NaturalExtent().width, 100);
  EXPECT_EQ(back->NaturalExtent().ascent, 50);
  EXPECT_EQ(recordOf(*back), text);
  // Written lines stay inside the stream's 70 columns.
  for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    if (next == std::string::npos) next = text.size();
    EXPECT_LE(next - at, 70u);
  }
}

TEST(Bitmap, StoredSizeReconciledWithThePicture) {
  ZBitmap bitmap(drawn(100, 50));
  const std::string text = recordOf(bitmap);
  const struct {
    const char* integers;
    int width, height, ascent;
    bool unsupported;
  } cases[] = {
      {"120 80 80 ", 100, 50, 50, true},   // both differ: the ascent keeps its share
      {"100 40 80 ", 100, 50, 50, true},   // a share past the height is cut to it
      {"100 100 30 ", 100, 50, 15, true},  // 50 / 100 x 30
      {"120 50 30 ", 100, 50, 30, true},   // same height: the ascent stays as read
      {"100 50 44 ", 100, 50, 44, false},
      {"100 0 7 ", 100, 50, 50, true},     // no stored height: the picture's
  };
  for (const auto& c : cases) {
    Read read = readRecord(withIntegers(text, c.integers));
    auto* back = dynamic_cast<ZBitmap*>(read.element.get());
    ASSERT_NE(back, nullptr) << c.integers;
    EXPECT_EQ(back->NaturalExtent().width, c.width) << c.integers;
    EXPECT_EQ(back->NaturalExtent().height, c.height) << c.integers;
    EXPECT_EQ(back->NaturalExtent().ascent, c.ascent) << c.integers;
    EXPECT_EQ(read.unsupported, c.unsupported) << c.integers;
  }
}

TEST(Bitmap, DamagedRecordsLoseOnlyTheirElement) {
  ZBitmap bitmap(drawn(4, 4));
  const std::string good = recordOf(bitmap);
  const std::string notBmp = "{BITMAP 4 4 4 1 \"" + std::string("K:::0:") + "\" }";
  const std::string wrongKind = withIntegers(good, "4 4 4 ").replace(good.find(" 1 \""), 4, " 2 \"");
  for (const std::string& damaged : {notBmp, wrongKind}) {
    const std::string text = damaged + "{BITMAP" + good.substr(std::strlen("{BITMAP"));
    ZInStream in;
    in.OpenBuffer(text.data(), text.size());
    std::unique_ptr<ZElement> first, second;
    clearFailed();
    EXPECT_EQ(ZWorksheetReader::Instance().ReadElement(in, &first, nullptr, 1), 1);
    EXPECT_EQ(first, nullptr);
    EXPECT_TRUE(hasFailed());
    ZWorksheetReader::Instance().ReadElement(in, &second, nullptr, 1);
    EXPECT_NE(dynamic_cast<ZBitmap*>(second.get()), nullptr) << "the next record after " << damaged.substr(0, 30);
    clearFailed();
  }
}

TEST(Bitmap, DrawnThroughTheKitOnScreenAndByPixelsOnPaper) {
  ParagraphDoc doc;
  ZParagraph* p = doc.Add(0, {});
  auto* bitmap = static_cast<ZBitmap*>(p->InsertChild(std::make_unique<ZBitmap>(drawn(30, 20)), nullptr, INSERT_AFTER));
  TestDevice& device = *doc.tree.doc.device;
  ZRect extent;
  doc.document.Format(&device, device.PrintableWidth(), &extent);
  device.log.clear();
  bitmap->Draw(5, 7, ZRect{0, 0, 600, 400});
  EXPECT_EQ(device.Trace(), "bitmap 5,7 30x20\n");
  device.SetKind(DEVICE_POSTSCRIPT);
  device.log.clear();
  bitmap->Draw(5, 7, ZRect{0, 0, 600, 400});
  EXPECT_EQ(device.Trace(), "pixels 5,7 30x20\n");
  // Its pixels as the PostScript device and the HTML export read them.
  EXPECT_EQ(bitmap->PixelWidth(), 30);
  EXPECT_EQ(bitmap->PixelColour(2, 1).red, 14);
  EXPECT_EQ(bitmap->GetPixelColour(2, 1), 0x0E0B00u);
  EXPECT_EQ(bitmap->IsStoredPicture(), 1);
}

TEST(Bitmap, NeverResizedAndFramedWithoutHandles) {
  ParagraphDoc doc;
  ZParagraph* p = doc.Add(0, {});
  auto* bitmap = static_cast<ZBitmap*>(p->InsertChild(std::make_unique<ZBitmap>(drawn(100, 50)), nullptr, INSERT_AFTER));
  TestDevice& device = *doc.tree.doc.device;
  ZRect extent;
  doc.document.Format(&device, device.PrintableWidth(), &extent);
  doc.caret.Set(bitmap, 0);
  ZMouseEvent press;
  press.x = 99;  // the bottom-right handle of an embedded object
  press.y = 49;
  EXPECT_EQ(bitmap->MouseButtonDown(&press), 0);
  EXPECT_EQ(bitmap->MouseOver(&press), 0);
  EXPECT_EQ(doc.tree.doc.window.captured, nullptr);
  EXPECT_TRUE(doc.tree.doc.window.pointers.empty());
  device.log.clear();
  ZViewMark mark;
  mark.rect = ZRect{0, 0, 100, 50};
  bitmap->DrawCaret(&mark);
  EXPECT_EQ(device.Trace(), "selection 0,0 100x50 h0\n");
  // A copy is a bitmap of the same picture and size.
  auto copy = bitmap->Clone();
  auto* same = dynamic_cast<ZBitmap*>(copy.get());
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->Picture(), bitmap->Picture());
  EXPECT_EQ(same->NaturalExtent().height, 50);
  EXPECT_EQ(same->GetType(), ELEMENT_BITMAP);
}

}  // namespace
