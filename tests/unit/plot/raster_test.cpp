// The raster device's pixels, the GIF LZW stage read back by an independent decoder, PCX runs
// and Tektronix addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "drivers/raster/pcx_driver.h"
#include "drivers/raster/raster_device.h"
#include "drivers/tek/tek_device.h"
#include "tests/unit/plot/plot_fixture.h"
#include "plot/gif_encoder.h"

namespace {

using plot_test::PlotBuilder;

// Checks the raster, GIF, PCX and Tektronix output down to single pixels and bytes. Drivers and
// encoder send their bytes through capture into the shared vector written, so a test that reads it
// must clear it first. For GIF, join_sub_blocks strips the block lengths and lzw_decode turns the
// codes back into pixels for comparison with the source. The Raster fixture draws on a small grid
// and reads the cells back.
std::vector<std::uint8_t> written;
void capture(int, int byte) { written.push_back(static_cast<std::uint8_t>(byte)); }

// Sub-blocks joined, with their lengths checked: every one but the last holds 255 bytes.
std::vector<std::uint8_t> join_sub_blocks(const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> joined;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t n = data[i];
    EXPECT_GT(n, 0u) << "an empty sub-block at " << i;
    // Another block follows only if this one ends before the data does: 300 bytes must come as 255
    // and then 45.
    if (i + 1 + n < data.size()) {
      EXPECT_EQ(n, 255u) << "a short sub-block before the last";
    }
    EXPECT_LE(i + 1 + n, data.size());
    // The end is clamped so that a block claiming too many bytes fails the check above without
    // reading past the data.
    joined.insert(joined.end(), data.begin() + static_cast<long>(i + 1),
                  data.begin() + static_cast<long>(std::min(i + 1 + n, data.size())));
    i += 1 + n;
  }
  return joined;
}

struct Decoded {
  std::vector<std::uint8_t> pixels;
  // Counts the clear codes read; ended tells a stream closed by its end code from one that ran out
  // of bits.
  int clears = 0;
  bool ended = false;
};

// A GIF LZW decoder written from the format's description, independent of the encoder.
Decoded lzw_decode(const std::vector<std::uint8_t>& bytes, int code_size) {
  Decoded out;
  const int clear = 1 << code_size, end = clear + 1;
  std::vector<std::vector<std::uint8_t>> table;
  int width = code_size + 1;
  std::size_t bit = 0;
  int previous = -1;
  auto reset = [&] {
    // The clear and end codes get empty slots, so the first added string lands at end + 1: with
    // code size 2, clear is 4, end is 5 and new strings start at 6.
    table.assign(static_cast<std::size_t>(end + 1), {});
    for (int i = 0; i < clear; ++i) table[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i)};
    width = code_size + 1;
    previous = -1;
  };
  reset();
  while (bit + static_cast<std::size_t>(width) <= bytes.size() * 8) {
    int code = 0;
    for (int k = 0; k < width; ++k, ++bit) {
      // Codes are packed lowest bit first and may straddle bytes.
      code |= ((bytes[bit / 8] >> (bit % 8)) & 1) << k;
    }
    if (code == clear) {
      ++out.clears;
      reset();
      continue;
    }
    if (code == end) {
      out.ended = true;
      break;
    }
    std::vector<std::uint8_t> entry;
    if (code < static_cast<int>(table.size())) {
      entry = table[static_cast<std::size_t>(code)];
    } else {
      // A code missing from the table can only be the one about to be added: the previous string
      // plus its own first byte. In a one-colour image of code size 2, the codes 0, 6 meet this at
      // once, and 6 yields two zero pixels.
      EXPECT_EQ(code, static_cast<int>(table.size()));
      if (previous < 0) break;
      entry = table[static_cast<std::size_t>(previous)];
      entry.push_back(entry[0]);
    }
    out.pixels.insert(out.pixels.end(), entry.begin(), entry.end());
    // The first code after a clear has no predecessor and adds nothing; a full table of 4096
    // strings stays as it is until the next clear.
    if (previous >= 0 && table.size() < 4096) {
      std::vector<std::uint8_t> added = table[static_cast<std::size_t>(previous)];
      added.push_back(entry[0]);
      table.push_back(added);
    }
    // The width grows as soon as the next unused code needs another bit. With code size 2 the
    // table starts at 6 entries and 3 bits; two additions make 8, so the next code is read with 4
    // bits.
    if (static_cast<int>(table.size()) == (1 << width) && width < 12) ++width;
    previous = code;
  }
  return out;
}

TEST(GifLzw, DecodesToTheSamePixels) {
  struct Case {
    const char* name;
    int width, height, code_size;
    std::vector<std::uint8_t> pixels;
  };
  std::vector<std::uint8_t> noise(300 * 200);
  std::uint32_t seed = 12345;
  for (auto& p : noise) {
    // The fixed seed and wrapping 32-bit arithmetic give the same noise on every run; the mask
    // keeps pixels below 16, as code size 4 requires.
    seed = seed * 1103515245u + 12345u;
    p = static_cast<std::uint8_t>((seed >> 16) & 15);
  }
  std::vector<std::uint8_t> stripes(64 * 64);
  for (std::size_t i = 0; i < stripes.size(); ++i) stripes[i] = static_cast<std::uint8_t>((i / 7) % 3);
  std::vector<Case> cases = {
      {"one pixel", 1, 1, 2, {3}},
      {"one colour", 100, 100, 2, std::vector<std::uint8_t>(10000, 0)},
      {"stripes", 64, 64, 2, stripes},
      {"noise past 4096 codes", 300, 200, 4, noise},
  };
  for (const Case& c : cases) {
    written.clear();
    gif_byte_writer = capture;
    gif_lzw_compress(c.pixels.data(), c.width, c.height, c.code_size);
    Decoded d = lzw_decode(join_sub_blocks(written), c.code_size);
    EXPECT_TRUE(d.ended) << c.name;
    EXPECT_EQ(d.pixels, c.pixels) << c.name;
    EXPECT_GE(d.clears, 1) << c.name;
    // Only the noise image, with 60000 pixels, is this large; it has to fill the table and force a
    // second clear.
    if (c.pixels.size() > 20000) {
      EXPECT_GT(d.clears, 1) << c.name << ": the table never restarted";
    }
  }
}

TEST(GifBytes, WordsLowByteFirstAndStringsWithoutTheirEnd) {
  written.clear();
  gif_byte_writer = capture;
  gif_put_word(0x1234);
  gif_put_string("GIF");
  EXPECT_EQ(written, (std::vector<std::uint8_t>{0x34, 0x12, 'G', 'I', 'F'}));
}

struct Raster : ::testing::Test {
  PlotBuilder b{2};
  PlotDevice* device = nullptr;
  RasterState* s = nullptr;

  // Has to run before any drawing or reading, since it sets both device and s; the tests choose
  // their own grid size.
  void make(int width, int height) {
    b.frame({0, 1, 0, 1, 0, 0});
    device = raster_device_create("raster-test", b.plot, capture, width, height, raster_set_colour);
    s = raster_state(device);
    s->window = {1, 0, 1, 0};  // window coordinates are pixels
    raster_allocate_grid(s, 0);
  }
  void TearDown() override {
    // A test that stopped before make has no device to destroy.
    if (device != nullptr) driver_device_destroy(device);
  }
  int at(int x, int y) const {
    // The grid stores its top row first while y counts from the bottom: in a 40 x 4 grid, (0, 1)
    // is cell 80.
    return s->grid[static_cast<std::size_t>(x) + static_cast<std::size_t>(s->height - y - 1) * static_cast<std::size_t>(s->width)];
  }
  std::string row(int y, int from, int to) const {
    std::string r;
    for (int x = from; x <= to; ++x) r += at(x, y) != 0 ? '1' : '0';
    return r;
  }
};

TEST_F(Raster, DashPatternCarriesAcrossLinesOfOneStyle) {
  make(40, 4);
  std::uint32_t style2 = 2u << 25;
  device->line(device, 0, 1, 5, 1, style2);    // 6 pixels: 110011
  device->line(device, 6, 1, 11, 1, style2);   // the pattern goes on: 001100
  EXPECT_EQ(row(1, 0, 11), "110011001100");
  device->line(device, 0, 2, 3, 2, 3u << 25);  // a new style starts its pattern afresh
  EXPECT_EQ(row(2, 0, 3), "1110");
}

TEST_F(Raster, LinesRunFromTheEndWithTheSmallerCoordinate) {
  make(16, 16);
  // Static, because a lambda passed as a plain function pointer cannot capture a local; it is
  // cleared since it outlives a single run of the test.
  static std::vector<std::pair<int, int>> order;
  order.clear();
  raster_draw_line(10, 10, 0, 12, [](RasterState*, int x, int y) { order.emplace_back(x, y); }, s);
  ASSERT_EQ(order.size(), 11u);  // both ends drawn
  // The line is longer in x, so x decides the direction: it starts at x = 0 although that end has
  // the larger y.
  EXPECT_EQ(order.front(), std::make_pair(0, 12));
  EXPECT_EQ(order.back(), std::make_pair(10, 10));
}

TEST_F(Raster, PolygonsFillRowSpansUpToTheirTopVertex) {
  make(20, 10);
  double xs[] = {2, 12, 7}, ys[] = {0, 0, 9};
  device->polygon(device, 3, xs, ys, 0xff0000);
  EXPECT_EQ(at(7, 9), 2);  // the vertex on the last row
  EXPECT_EQ(row(0, 2, 12), "11111111111");
  EXPECT_EQ(at(1, 0), 0);
  EXPECT_EQ(at(7, 4), 2);
  // The empty values are the height and the width, which lie above every valid row and column, so
  // the next polygon's first pixel always lowers them.
  EXPECT_EQ(s->lowest_row, s->height);  // spans reset for the next polygon
  EXPECT_EQ(s->span_min[4], s->width);
}

TEST_F(Raster, SymbolsAndTextsStayInsideTheGrid) {
  make(30, 16);
  // Five pixels fit a square reaching two pixels out: three along its top and three down its right
  // side, sharing one corner.
  device->point(device, 0, 0, 0x3u << 28);  // square at the corner: 5 pixels inside
  int set = 0;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 30; ++x) set += at(x, y) != 0;
  }
  EXPECT_EQ(set, 5);
  // Removes the symbol's pixels so that they cannot pass for title ink.
  raster_clear_grid(s, 0);
  b.plot->options.title = b.text("WWWWWWW");  // 140 pixels in a 30-pixel image
  raster_draw_title(s);
  bool top_row_inked = false, bottom_row_inked = false;
  for (int x = 0; x < 30; ++x) {
    top_row_inked |= at(x, 14) == 1;  // the glyphs' top row
    bottom_row_inked |= at(x, 1) == 1;
  }
  EXPECT_TRUE(bottom_row_inked);  // a 16-row image puts the title at row 0
  EXPECT_TRUE(top_row_inked);
}

TEST(Pcx, RunsPaletteAndHeaderOfTinyImages) {
  PlotBuilder b(2);
  PlotDevice* device = raster_device_create("pcx-test", b.plot, capture, 3, 1, pcx_set_colour);
  RasterState* s = raster_state(device);
  raster_allocate_grid(s, 1);
  s->grid[0] = 200;
  s->grid[1] = s->grid[2] = 70;
  written.clear();
  pcx_write_file(s);
  // 128 header bytes, three runs of two bytes, then a marker byte and 256 palette entries of three
  // bytes.
  ASSERT_EQ(written.size(), 128u + 6 + 769);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + 128, written.begin() + 134),
            (std::vector<std::uint8_t>{0xC1, 0xC8, 0xC1, 0x46, 0xC1, 0x46}));
  EXPECT_EQ(written[8], 2);    // x maximum
  EXPECT_EQ(written[10], 0);   // y maximum
  EXPECT_EQ(written[66], 3);   // bytes per line
  EXPECT_EQ(written[134], 0x0C);
  // Only the first two palette entries may hold a colour; the other 254 must be black.
  for (std::size_t i = 135 + 6; i < written.size(); ++i) EXPECT_EQ(written[i], 0) << i;
  driver_device_destroy(device);
}

TEST(Tek, AddressesOfTheCorners) {
  std::string bytes;
  tek_encode(&bytes, 0, 0);
  tek_encode(&bytes, 1023, 767);
  tek_encode(&bytes, -40, 5000);  // held to the edges
  // Each point takes four bytes, high then low five bits of y, then of x, tagged 0x20, 0x60, 0x20
  // and 0x40. For y = 767 = 23 * 32 + 31 that gives 0x37 0x7F. The third point is held to (0,
  // 767).
  EXPECT_EQ(bytes, std::string("\x20\x60\x20\x40\x37\x7F\x3F\x5F\x37\x7F\x20\x40"));
}

}  // namespace
