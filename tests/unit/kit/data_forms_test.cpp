// The kit's byte forms without a display: a metafile's serial form and a bitmap's BMP, both
// written and read back, and refused whole when truncated or damaged; clipboard format names.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/rgb_bitmap.h"
#include "kit/bytes.h"
#include "kit/clipboard.h"
#include "kit/metafile.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The colour depends on x and y separately, so swapped channels, rows or columns show up as a
// difference: pixel (2, 1) is {80, 60, 3}. The products stay below 256 at the sizes used here.
kit::RgbBitmap Pattern(int width, int height) {
  kit::RgbBitmap bitmap({width, height}, kit::kBlack);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      bitmap.SetPixel({x, y}, {uint8_t(x * 40), uint8_t(y * 60), uint8_t(x + y)});
  return bitmap;
}

// One of every action.
kit::Metafile EveryAction() {
  // Twelve actions; the closing polyline has no points, which covers a count of zero.
  kit::Metafile m;
  m.SetPrefSize({200, 120});
  m.AddAction(kit::meta::Pen{0x102030, 3, 4});
  m.AddAction(kit::meta::Brush{0xFFC800, true});
  m.AddAction(kit::meta::Font{"Helvetica", 2400, true, false});
  // The NUL inside the text is kept only if the form stores a length and does not stop at a
  // terminator.
  m.AddAction(kit::meta::Text{{10, -76}, std::string("A\0b", 3)});
  m.AddAction(kit::meta::Line{{-5, 0}, {190, 80}});
  m.AddAction(kit::meta::PolyLine{{{1, 2}, {3, 4}, {5, 6}}});
  m.AddAction(kit::meta::Polygon{{{10, 10}, {90, 10}, {50, 70}}});
  m.AddAction(kit::meta::Rect{{100, 56, 90, 50}});
  m.AddAction(kit::meta::Ellipse{{110, 10, 80, 40}});
  m.AddAction(kit::meta::Erase{{0, 0, 200, 120}, 0xF0F0F0});
  m.AddAction(kit::meta::Image{{60, 76, 40, 40}, Pattern(3, 2)});
  m.AddAction(kit::meta::PolyLine{});
  return m;
}

TEST(MetafileForm, EveryActionRoundTrips) {
  kit::Metafile original = EveryAction();
  Bytes bytes = original.Write();
  kit::Metafile read;
  ASSERT_TRUE(kit::Metafile::Read(bytes, read));
  EXPECT_EQ(read, original);
  // Writing what was read gives the same bytes, so the form has one spelling for a given metafile.
  EXPECT_EQ(read.Write(), bytes);
  // The header is written field by field, little-endian.
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 18),
            (Bytes{'O', 'X', 'M', 'F', 1, 0, 200, 0, 0, 0, 120, 0, 0, 0, 12, 0, 0, 0}));
}

TEST(MetafileForm, EveryTruncationIsRefused) {
  Bytes bytes = EveryAction().Write();
  kit::Metafile kept = EveryAction();
  // Starts at the empty input. A cut that falls exactly between two actions is refused as well,
  // because the header still promises twelve.
  for (size_t n = 0; n < bytes.size(); ++n) {
    kit::Metafile out = kept;
    EXPECT_FALSE(kit::Metafile::Read({bytes.data(), n}, out)) << n << " bytes";
    EXPECT_EQ(out, kept) << "a refused read changed the metafile";
  }
}

// A one-action form whose action body the case writes.
Bytes OneAction(uint8_t kind, const std::function<void(kit::ByteWriter&)>& body,
                uint32_t count = 1) {
  // Byte positions the patches below rely on: magic at 0, version at 4, width at 6, height at 10,
  // action count at 14. Then come the action's kind at 18, its body length at 19 and the body
  // itself at 23.
  kit::ByteWriter out;
  out.Bytes("OXMF", 4);
  out.U16(1);
  out.I32(10);
  out.I32(10);
  out.U32(count);
  // The body is built apart because its length has to be written before it.
  kit::ByteWriter inner;
  body(inner);
  out.U8(kind);
  out.U32(uint32_t(inner.Result().size()));
  out.Bytes(inner.Result().data(), inner.Result().size());
  return std::move(out.Result());
}

TEST(MetafileForm, DamagedFormsAreRefused) {
  auto rect = [](int32_t w, int32_t h) {
    // Captures by value: w and h are gone by the time the returned writer runs. The image cases
    // also use it for the rectangle that opens their body.
    return [=](kit::ByteWriter& b) {
      b.I32(0);
      b.I32(0);
      b.I32(w);
      b.I32(h);
    };
  };
  // The first entry must stay the good one, as the loop and the header patches depend on it. A
  // line body is four 32-bit values, 16 bytes, and kind 12 is one past the image, 11. 0x1000000 is
  // the first colour value that needs a 25th bit. An image takes three bytes a pixel, so 2 by 1
  // needs 6 and "abcde" is one short. The huge text, point and image sizes have to be refused from
  // the counts, as the bytes behind them are not there.
  struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a good line, for contrast", OneAction(5, [](auto& b) { for (int k = 0; k < 4; ++k) b.I32(k); })},
      {"kind 0", OneAction(0, [](auto&) {})},
      {"an unknown kind", OneAction(12, [](auto&) {})},
      {"a line body one byte short", OneAction(5, [](auto& b) { for (int k = 0; k < 3; ++k) b.I32(k); b.U8(0); })},
      {"a line body one byte long", OneAction(5, [](auto& b) { for (int k = 0; k < 4; ++k) b.I32(k); b.U8(0); })},
      {"more actions counted than given", OneAction(8, rect(1, 1), 2)},
      {"a rectangle of negative width", OneAction(8, rect(-1, 1))},
      {"a pen style past the last", OneAction(1, [](auto& b) { b.U32(0); b.I32(5); b.I32(1); })},
      {"a negative pen width", OneAction(1, [](auto& b) { b.U32(0); b.I32(1); b.I32(-1); })},
      {"a colour past 24 bits", OneAction(2, [](auto& b) { b.U32(0x1000000); b.U8(0); })},
      {"a flag of 2", OneAction(2, [](auto& b) { b.U32(0); b.U8(2); })},
      {"a text longer than its body", OneAction(4, [](auto& b) { b.I32(0); b.I32(0); b.U32(9); b.Bytes("abc", 3); })},
      {"a text past the limit", OneAction(4, [](auto& b) { b.I32(0); b.I32(0); b.U32(0xFFFFFFFF); })},
      {"more points than bytes", OneAction(6, [](auto& b) { b.U32(0x10000000); b.I32(1); b.I32(2); })},
      {"an image of no pixels", OneAction(11, [&](auto& b) { rect(1, 1)(b); b.U32(0); b.U32(5); })},
      {"an image too large", OneAction(11, [&](auto& b) { rect(1, 1)(b); b.U32(32767); b.U32(32767); })},
      {"an image short of pixels", OneAction(11, [&](auto& b) { rect(1, 1)(b); b.U32(2); b.U32(1); b.Bytes("abcde", 5); })},
  };
  for (const auto& c : cases) {
    kit::Metafile out;
    // Recognised by address, so c has to be a reference; a copy would make the good case count as
    // a damaged one.
    bool good = &c == &cases[0];
    EXPECT_EQ(kit::Metafile::Read(c.bytes, out), good) << c.what;
  }
  // Header damage: magic, version, sizes, counts, and bytes after the last action.
  Bytes good = cases[0].bytes;
  // Overwrites in place and leaves the length alone, so a refusal comes from the changed value and
  // not from a truncation.
  auto patched = [&](size_t at, std::initializer_list<uint8_t> with) {
    Bytes b = good;
    std::copy(with.begin(), with.end(), b.begin() + long(at));
    return b;
  };
  Bytes trailing = good;
  trailing.push_back(0);
  // Byte 9 is the top byte of the width, and 0x80 there makes it negative. A count of 0 leaves the
  // one action as surplus bytes, which is refused just like the single byte added in trailing.
  for (const Bytes& bad : {patched(0, {'X'}), patched(4, {2}), patched(9, {0x80}),
                           patched(14, {0xFF, 0xFF, 0xFF, 0xFF}), patched(14, {0}), trailing}) {
    kit::Metafile out;
    EXPECT_FALSE(kit::Metafile::Read(bad, out));
  }
}

TEST(BitmapForm, WrittenAndReadBackPixelForPixel) {
  // Widths 1 to 5 cover every row padding of 24-bit rows.
  for (int width = 1; width <= 5; ++width) {
    kit::RgbBitmap original = Pattern(width, 3);
    Bytes bmp = original.WriteBmp();
    // 54 bytes of headers, then rows rounded up to a multiple of four. Width 5 has 15 bytes a row,
    // stored as 16, so the file is 54 + 48 = 102 bytes. Widths 1 to 4 pad by 1, 2, 3 and 0.
    ASSERT_EQ(bmp.size(), 54u + 3 * ((width * 3 + 3) / 4 * 4));
    kit::RgbBitmap read;
    ASSERT_TRUE(kit::RgbBitmap::ReadBmp(bmp, read)) << width;
    EXPECT_EQ(read, original) << width;
  }
  // A bitmap without pixels gives no bytes at all, not a file of headers alone.
  EXPECT_TRUE(kit::RgbBitmap().WriteBmp().empty());
}

// A BMP as other writers make it: the bits, a palette, top-down or bottom-up rows.
Bytes OtherBmp(uint16_t bits, int32_t height, const std::vector<uint32_t>& palette,
               const Bytes& rows, uint32_t compression = 0, uint32_t colours_used = 0) {
  kit::ByteWriter out;
  // Compression 3 puts three 4-byte masks between the header and the palette, and the pixel offset
  // must step over both: 62 with two palette colours, 66 with masks and no palette.
  uint32_t extra = compression == 3 ? 12 : 0;
  uint32_t offset = 54 + extra + uint32_t(palette.size()) * 4;
  // Little-endian, this gives the letters B and M.
  out.U16(0x4D42);
  out.U32(offset + uint32_t(rows.size()));
  out.U32(0);
  out.U32(offset);
  out.U32(40);
  // The width is fixed at 2, and the caller supplies rows already padded to four bytes. A negative
  // height on the next line means that the top row comes first.
  out.I32(2);
  out.I32(height);
  out.U16(1);
  out.U16(bits);
  out.U32(compression);
  out.U32(uint32_t(rows.size()));
  out.I32(0);
  out.I32(0);
  // Zero stands for the full palette of the depth. The 4-bit case leaves it at zero with 2 colours
  // instead of 16 and must be read all the same.
  out.U32(colours_used);
  out.U32(0);
  if (compression == 3) {
    out.U32(0xFF0000);
    out.U32(0xFF00);
    out.U32(0xFF);
  }
  // 0xRRGGBB written little-endian lands as blue, green, red, zero, the order a BMP palette uses.
  for (uint32_t c : palette) out.U32(c);
  out.Bytes(rows.data(), rows.size());
  return std::move(out.Result());
}

TEST(BitmapForm, OtherWritersDepthsAndOrders) {
  const kit::Color red{255, 0, 0}, blue{0, 0, 255};
  // In the palette 0 is red and 1 is blue. In the 1-bit case the first stored row is the bottom
  // one: 0x80 has bits 1, 0, so blue then red, and 0x40 has bits 0, 1, so red then blue on top.
  // The 4-bit case stores the top row first, and 0x01 is 0 then 1. The 24-bit and 32-bit rows hold
  // blue, green, red, so {255, 0, 0} is blue.
  struct {
    const char* what;
    Bytes bmp;
  } cases[] = {
      // Two rows of two pixels; the top row is red then blue, the bottom row blue then red.
      {"1 bit, bottom-up", OtherBmp(1, 2, {0xFF0000, 0x0000FF}, {0x80, 0, 0, 0, 0x40, 0, 0, 0}, 0, 2)},
      {"4 bits, top-down", OtherBmp(4, -2, {0xFF0000, 0x0000FF}, {0x01, 0, 0, 0, 0x10, 0, 0, 0})},
      {"8 bits", OtherBmp(8, 2, {0xFF0000, 0x0000FF}, {1, 0, 0, 0, 0, 1, 0, 0}, 0, 2)},
      {"24 bits", OtherBmp(24, 2, {}, {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 255, 255, 0, 0, 0, 0})},
      {"32 bits with masks", OtherBmp(32, -2, {}, {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0}, 3)},
  };
  for (const auto& c : cases) {
    kit::RgbBitmap read;
    ASSERT_TRUE(kit::RgbBitmap::ReadBmp(c.bmp, read)) << c.what;
    // Checked first, and fatally, so that the pixel reads below stay inside the bitmap. It also
    // shows that a height of -2 comes back as 2.
    ASSERT_EQ(read.GetSizePixel(), (kit::Size{2, 2})) << c.what;
    EXPECT_EQ(read.GetPixel({0, 0}), red) << c.what;
    EXPECT_EQ(read.GetPixel({1, 0}), blue) << c.what;
    EXPECT_EQ(read.GetPixel({0, 1}), blue) << c.what;
    EXPECT_EQ(read.GetPixel({1, 1}), red) << c.what;
  }
}

TEST(BitmapForm, DamagedOrUnsupportedIsRefused) {
  Bytes good = Pattern(3, 2).WriteBmp();
  kit::RgbBitmap kept = Pattern(1, 1);
  // The good file has 78 bytes, and its last row ends in three bytes of padding. Even a cut that
  // loses nothing but padding is refused, and the target keeps its old pixel.
  for (size_t n = 0; n < good.size(); ++n) {
    kit::RgbBitmap out = kept;
    EXPECT_FALSE(kit::RgbBitmap::ReadBmp({good.data(), n}, out)) << n << " bytes";
    EXPECT_EQ(out, kept);
  }
  auto patched = [&](size_t at, std::initializer_list<uint8_t> with) {
    Bytes b = good;
    std::copy(with.begin(), with.end(), b.begin() + long(at));
    return b;
  };
  // The patches hit the header fields by position: pixel offset at 10, header size at 14, width at
  // 18, height at 22, planes at 26, bits at 28, compression at 30. The most negative height has no
  // positive counterpart in 32 bits, so it cannot simply be negated into a row count. Offset 240
  // and header size 255 both point past the 78 bytes, and one bit a pixel allows two colours, not
  // three.
  struct {
    const char* what;
    Bytes bmp;
  } cases[] = {
      {"not BM", patched(0, {'B', 'A'})},
      {"width 0", patched(18, {0, 0, 0, 0})},
      {"negative width", patched(18, {0xFF, 0xFF, 0xFF, 0xFF})},
      {"the most negative height", patched(22, {0, 0, 0, 0x80})},
      {"too large", patched(18, {0xFF, 0x7F, 0, 0, 0xFF, 0x7F, 0, 0})},
      {"two planes", patched(26, {2})},
      {"16 bits", patched(28, {16})},
      {"run-length compressed", patched(30, {1})},
      {"pixels past the end", patched(10, {0xF0, 0, 0, 0})},
      {"a header longer than the file", patched(14, {0xFF, 0, 0, 0})},
      {"a palette of more colours than the bits allow",
       OtherBmp(1, 1, {0, 0, 0}, {0, 0, 0, 0}, 0, 3)},
      {"32 bits with other masks", [] {
         Bytes b = OtherBmp(32, 1, {}, Bytes(8, 0), 3);
         // Byte 54 is the low byte of the red mask, which becomes 0xFF00FF and overlaps blue. The
         // eight bytes of pixels are complete, so the mask is the one reason to refuse.
         b[54] = 0xFF;
         return b;
       }()},
  };
  for (const auto& c : cases) {
    kit::RgbBitmap out;
    EXPECT_FALSE(kit::RgbBitmap::ReadBmp(c.bmp, out)) << c.what;
  }
}

TEST(ClipboardFormats, NamesAndRegistration) {
  kit::ClipboardFormat worksheet = kit::RegisterClipboardFormat("WORVEXV5");
  EXPECT_GE(worksheet, 16u);
  // Registering a name again gives the same number, so separate callers can agree on a format by
  // its name alone.
  EXPECT_EQ(kit::RegisterClipboardFormat("WORVEXV5"), worksheet);
  EXPECT_NE(kit::RegisterClipboardFormat("OTHER"), worksheet);
  EXPECT_EQ(kit::ClipboardFormatName(worksheet), "WORVEXV5");
  // A predefined name gives its fixed constant and not a new number, and the empty name, below,
  // registers nothing.
  EXPECT_EQ(kit::RegisterClipboardFormat("STRING"), kit::clip_format::kString);
  EXPECT_EQ(kit::RegisterClipboardFormat(""), kit::clip_format::kNone);
  EXPECT_EQ(kit::ClipboardFormatName(9999), "");
  // The drag server keeps what it is given, in memory, per format; clearing empties it.
  kit::DragServer& drag = kit::DragServer::Get();
  // The server is one object shared by the process, so anything an earlier test left is dropped
  // first.
  drag.Clear();
  EXPECT_TRUE(drag.CopyString("dragged"));
  EXPECT_TRUE(drag.CopyData(worksheet, Bytes{0, 1, 255}));
  // A number that no name was registered for is refused.
  EXPECT_FALSE(drag.CopyData(9999, Bytes{1}));
  std::string text;
  Bytes data;
  EXPECT_TRUE(drag.PasteString(text));
  EXPECT_EQ(text, "dragged");
  EXPECT_TRUE(drag.PasteData(worksheet, data));
  EXPECT_EQ(data, (Bytes{0, 1, 255}));
  kit::RgbBitmap bitmap;
  // Formats are held separately: text and worksheet data are present, but no bitmap was copied, so
  // this paste fails.
  EXPECT_FALSE(drag.PasteBitmap(bitmap));
  drag.Clear();
  EXPECT_FALSE(drag.HasFormat(kit::clip_format::kString));
}

}  // namespace
