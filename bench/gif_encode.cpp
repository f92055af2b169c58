// A 24-bit picture read from a raw RGB file and written as a GIF89a image through gif_encode
// (octree palette, pixel indices, LZW), the way the HTML export writes every picture; prints the
// best processor time of the encoding and the size of the file it wrote.
//   gif_encode WIDTH HEIGHT IN.rgb OUT.gif
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/timing.h"
#include "plot/gif_encoder.h"

namespace {

struct Picture {
  int width = 0;
  std::vector<std::uint32_t> pixels;
};

std::uint32_t pixel_at(void* argument, int x, int y) {
  const auto* picture = static_cast<const Picture*>(argument);
  return picture->pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->width) +
                         static_cast<std::size_t>(x)];
}

std::vector<std::uint8_t> output;
void collect(int, int byte) { output.push_back(static_cast<std::uint8_t>(byte)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: gif_encode WIDTH HEIGHT IN.rgb OUT.gif\n");
    return 2;
  }
  Picture picture;
  picture.width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (picture.width < 1 || height < 1 || picture.width > GIF_MAX_SIDE || height > GIF_MAX_SIDE) return 2;
  const std::size_t count = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgb(3 * count);
  std::FILE* in = std::fopen(argv[3], "rb");
  if (in == nullptr || std::fread(rgb.data(), 1, rgb.size(), in) != rgb.size()) {
    std::fprintf(stderr, "gif_encode: cannot read %zu bytes from %s\n", rgb.size(), argv[3]);
    return 1;
  }
  std::fclose(in);
  picture.pixels.resize(count);
  for (std::size_t i = 0; i < count; ++i)
    picture.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 | static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 |
                        rgb[3 * i + 2];
  const double seconds = time_per_call([&] {
    output.clear();
    gif_encode(&collect, &pixel_at, &picture, nullptr, height, picture.width, 0);
  });
  std::FILE* out = std::fopen(argv[4], "wb");
  if (out == nullptr || std::fwrite(output.data(), 1, output.size(), out) != output.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "gif_encode: cannot write %s\n", argv[4]);
    return 1;
  }
  std::printf("%.0f us %zu bytes\n", seconds * 1e6, output.size());
  return 0;
}
