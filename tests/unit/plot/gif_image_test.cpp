// Whole GIF89a images and animations from gif_encode: the file layout walked block by block, the
// colour table sizes, and the files read back by ImageMagick (size, frames and pixels).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "plot/gif_encoder.h"

namespace {

std::vector<std::uint8_t> written;
void capture(int, int byte) { written.push_back(static_cast<std::uint8_t>(byte)); }

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Picture filled(int width, int height, std::uint32_t colour) {
  return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), colour)};
}

std::uint32_t pixel_of(void* argument, int x, int y) { return static_cast<Picture*>(argument)->at(x, y); }

std::vector<std::uint8_t> encode(Picture& picture, unsigned flags, const GifColourList* colours = nullptr) {
  written.clear();
  gif_encode(&capture, &pixel_of, &picture, colours, picture.height, picture.width, flags);
  return written;
}

// A distinct colour for each n below 254, never black or white.
std::uint32_t colour_number(int n) {
  return static_cast<std::uint32_t>((n * 37 + 11) % 256) << 16 | static_cast<std::uint32_t>((n * 91 + 5) % 256) << 8 |
         static_cast<std::uint32_t>(n % 254 + 1);
}

int word(const std::vector<std::uint8_t>& bytes, std::size_t at) { return bytes[at] | bytes[at + 1] << 8; }

// The file's blocks in order, as "screen WxH table N", "loop", "image WxH code B" and
// "trailer"; every image data sub-block but the last of a run holds 255 bytes and none is empty.
std::string layout(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  if (bytes.size() < 13 || std::string(bytes.begin(), bytes.begin() + 6) != "GIF89a") return "not a GIF89a";
  const int table = 1 << ((bytes[10] & 7) + 1);
  out = "screen " + std::to_string(word(bytes, 6)) + "x" + std::to_string(word(bytes, 8)) + " table " +
        std::to_string(table);
  std::size_t at = 13 + 3 * static_cast<std::size_t>(table);
  auto sub_blocks = [&](std::string& where, bool data) {
    bool short_seen = false;
    while (at < bytes.size() && bytes[at] != 0) {
      if (data && short_seen) where += " (short sub-block before the last)";
      short_seen = bytes[at] != 255;
      at += 1 + bytes[at];
    }
    ++at;  // the terminator
  };
  while (at < bytes.size()) {
    const int introducer = bytes[at];
    if (introducer == 0x3B) {
      out += ", trailer";
      if (at + 1 != bytes.size()) out += " (bytes after it)";
      return out;
    }
    if (introducer == 0x21) {
      const bool loop = at + 14 < bytes.size() && bytes[at + 1] == 0xFF &&
                        std::string(bytes.begin() + static_cast<long>(at) + 3, bytes.begin() + static_cast<long>(at) + 14) ==
                            "NETSCAPE2.0";
      out += loop ? ", loop" : ", extension";
      at += 2;
      sub_blocks(out, false);
      continue;
    }
    if (introducer != 0x2C || at + 11 > bytes.size()) return out + ", stray byte";
    out += ", image " + std::to_string(word(bytes, at + 5)) + "x" + std::to_string(word(bytes, at + 7)) + " code " +
           std::to_string(bytes[at + 10]);
    if (bytes[at + 9] != 0) out += " (local table)";
    at += 11;
    sub_blocks(out, true);
  }
  return out + ", no trailer";
}

// A scratch file the test writes and ImageMagick reads.
class GifFile {
 public:
  explicit GifFile(const std::vector<std::uint8_t>& bytes) {
    char pattern[] = "/tmp/orvex-gif-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    path_ = pattern;
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }
  ~GifFile() { std::remove(path_.c_str()); }
  // What a command prints with the file's name in the place of %s.
  std::string Run(const std::string& command) const {
    std::string text;
    const std::string line = command.substr(0, command.find("%s")) + "'" + path_ + "'" +
                             command.substr(command.find("%s") + 2);
    if (std::FILE* pipe = popen(line.c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
      pclose(pipe);
    }
    return text;
  }
  // One line "WxH" a frame, as identify reports them.
  std::string Frames() const { return Run("identify -format '%wx%h\\n' %s 2>&1"); }

 private:
  std::string path_;
};

TEST(GifImage, OneWhitePixelIsFortyOneBytes) {
  Picture white = filled(1, 1, 0xFFFFFF);
  const std::vector<std::uint8_t> bytes = encode(white, 0);
  const std::vector<std::uint8_t> expected = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF1, 0, 0,  // screen, a table of 4
      0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0,         // black, white, the white leaf, unused
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2,                     // the image, code size 2
      2, 0x4C, 0x01, 0,                                       // clear 4, index 1, end 5 at 3 bits
      0x3B};
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(GifFile(bytes).Frames(), "1x1\n");
}

TEST(GifImage, TableSizeFollowsThePalette) {
  const struct {
    int colours;  // fed through a colour list; 0: the picture's own black and white pixels
    const char* layout;
  } cases[] = {
      {0, "screen 2x1 table 4, image 2x1 code 2, trailer"},
      {2, "screen 2x1 table 4, image 2x1 code 2, trailer"},
      {3, "screen 2x1 table 8, image 2x1 code 3, trailer"},
      {6, "screen 2x1 table 8, image 2x1 code 3, trailer"},
      {7, "screen 2x1 table 16, image 2x1 code 4, trailer"},
      {254, "screen 2x1 table 256, image 2x1 code 8, trailer"},
  };
  for (const auto& c : cases) {
    Picture picture = filled(2, 1, 0);
    picture.at(1, 0) = 0xFFFFFF;
    std::vector<std::uint32_t> list;
    for (int i = 0; i < c.colours; ++i) list.push_back(colour_number(i));
    const GifColourList colours{static_cast<int>(list.size()), list.data()};
    const std::vector<std::uint8_t> bytes = encode(picture, 0, c.colours > 0 ? &colours : nullptr);
    EXPECT_EQ(layout(bytes), c.layout) << c.colours << " colours";
    EXPECT_EQ(GifFile(bytes).Frames(), "2x1\n") << c.colours << " colours";
  }
}

// 200 colours beside black and white over 300 x 200 pixels: past 4096 codes several times, and
// every pixel comes back from ImageMagick as it went in.
TEST(GifImage, PixelsReadBackExactly) {
  Picture picture = filled(300, 200, 0);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) {
      const int n = (x * 7 + y * 13 + (x * y) % 17) % 202;
      picture.at(x, y) = n == 200 ? 0xFFFFFF : n == 201 ? 0 : colour_number(n);
    }
  const std::vector<std::uint8_t> bytes = encode(picture, 0);
  EXPECT_EQ(layout(bytes), "screen 300x200 table 256, image 300x200 code 8, trailer");
  GifFile file(bytes);
  EXPECT_EQ(file.Frames(), "300x200\n");
  const std::string rgb = file.Run("convert %s -depth 8 rgb:-");
  ASSERT_EQ(rgb.size(), 3u * 300 * 200);
  int wrong = 0;
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    const std::uint32_t back = static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i])) << 16 |
                               static_cast<std::uint32_t>(static_cast<unsigned char>(rgb[3 * i + 1])) << 8 |
                               static_cast<unsigned char>(rgb[3 * i + 2]);
    if (back != picture.pixels[i]) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
}

// Palette passes over all frames, then the frames: one screen and looping extension, one
// image a frame, one trailer; a colour no pass saw takes the first palette entry.
TEST(GifImage, AnimationOfThreeFrames) {
  Picture frames[3] = {filled(5, 4, colour_number(1)), filled(5, 4, colour_number(2)), filled(5, 4, 0xFFFFFF)};
  frames[1].at(2, 2) = colour_number(3);
  std::vector<std::uint8_t> file;
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(encode(frames[i], GIF_ANIMATION | GIF_PALETTE_PASS | (i == 0 ? GIF_FIRST_FRAME : 0)).empty());
  for (int i = 0; i < 3; ++i) {
    const unsigned flags = GIF_ANIMATION | (i == 0 ? GIF_FIRST_FRAME : 0) | (i == 2 ? GIF_LAST_FRAME : 0);
    const std::vector<std::uint8_t> bytes = encode(frames[i], flags);
    file.insert(file.end(), bytes.begin(), bytes.end());
  }
  EXPECT_EQ(layout(file),
            "screen 5x4 table 8, loop, image 5x4 code 3, image 5x4 code 3, image 5x4 code 3, trailer");
  EXPECT_EQ(GifFile(file).Frames(), "5x4\n5x4\n5x4\n");
  // The last frame freed the shared palette: a frame now, without its passes, writes nothing.
  EXPECT_TRUE(encode(frames[0], GIF_ANIMATION | GIF_FIRST_FRAME).empty());
}

TEST(GifImage, NothingForAnEmptyPicture) {
  Picture empty;
  EXPECT_TRUE(encode(empty, 0).empty());
  Picture tall = filled(1, 1, 0);
  written.clear();
  gif_encode(&capture, &pixel_of, &tall, nullptr, GIF_MAX_SIDE + 1, 1, 0);
  EXPECT_TRUE(written.empty());
}

// A run of black and white whose data fills exactly one 255-byte sub-block ends with the
// terminator, not an empty sub-block before it; its neighbours end in a short one.
TEST(GifImage, WholeSubBlocksEndWithoutAnEmptyOne) {
  const struct {
    int width;
    std::size_t data;  // bytes of LZW data
  } cases[] = {{2053, 254}, {2057, 255}, {2062, 257}};
  for (const auto& c : cases) {
    Picture picture = filled(c.width, 1, 0);
    for (int x = 0; x < c.width; ++x) picture.at(x, 0) = (x * 2654435761u >> 7) % 3 == 0 ? 0xFFFFFF : 0;
    const std::vector<std::uint8_t> bytes = encode(picture, 0);
    const std::string width = std::to_string(c.width);
    EXPECT_EQ(layout(bytes), "screen " + width + "x1 table 4, image " + width + "x1 code 2, trailer");
    // Header 13, table 12, descriptor and code size 11, then the data, terminator and trailer.
    std::size_t data = 0;
    for (std::size_t at = 36; at < bytes.size() && bytes[at] != 0; at += 1 + bytes[at]) data += bytes[at];
    EXPECT_EQ(data, c.data) << width;
    EXPECT_EQ(GifFile(bytes).Frames(), width + "x1\n");
  }
}

}  // namespace
