// The test device: fixed metrics through the font cache, and a text line per drawing call.
#include "tests/support/test_device.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {
// Turns drawing calls into lines of log and answers width queries by arithmetic: the character
// count times the zoomed cell width. The helpers below give points, rectangles, colours and point
// lists one spelling throughout the trace. SelectFontByKey creates a TestFont on a cache miss and
// hands it to fonts_, while current_ merely points at it, so ForgetFont and FlushFonts reset
// current_ before the cache lets go. A TestFont keeps a pointer to its device and asks for the
// zoom on each call; its widths follow zoom changes, and the device must outlive it.
class TestFont : public ZDeviceFont {
 public:
  explicit TestFont(const ZOutputDevice* device) : device_(device) {
    metrics = ZFontMetrics{TEST_FONT_HEIGHT, TEST_FONT_DESCENT, TEST_FONT_ASCENT, TEST_FONT_HEIGHT, 0, 1};
  }
  int CharWidth(char) const override { return device_->Zoom(TEST_CHAR_WIDTH); }
  int StringWidth(const char* characters, int count) const override {
    if (count < 0) count = characters != nullptr ? static_cast<int>(std::strlen(characters)) : 0;
    return count * device_->Zoom(TEST_CHAR_WIDTH);
  }

 private:
  const ZOutputDevice* device_;
};

std::string point(const ZPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

std::string rect(const ZRect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
         std::to_string(r.height);
}

// The mask drops the top byte and the padding keeps six digits: 0x01FF0080 with kind 2 reads
// "ff0080/2".
std::string colour(std::uint32_t value, int kind) {
  char text[32];
  std::snprintf(text, sizeof text, "%06x/%d", static_cast<unsigned>(value & 0xFFFFFF), kind);
  return text;
}

// The count comes first, so an empty list still shows as "0:" and its pointer is not read. Points
// (1,2) and (3,4) read "2: 1,2 3,4".
std::string points(const ZPoint* list, int count) {
  std::string text = std::to_string(count) + ":";
  for (int i = 0; i < count; ++i) text += " " + point(list[i]);
  return text;
}
}  // namespace

// kind_ starts as the screen kind because SetKind leaves it untouched for a value it does not
// accept.
TestDevice::TestDevice(ZDocument* document, int kind) : ZOutputDevice(document), kind_(DEVICE_SCREEN) {
  SetKind(kind);
  metrics_ = ZFontMetrics{TEST_FONT_HEIGHT, TEST_FONT_DESCENT, TEST_FONT_ASCENT, TEST_FONT_HEIGHT, 0, 1};
}

void TestDevice::SetKind(int kind) {
  if (kind == DEVICE_SCREEN || kind == DEVICE_WINDOW || kind == DEVICE_POSTSCRIPT) kind_ = kind;
}

// A null name logs the same line as an empty one.
void TestDevice::FileNameChanged(const char* name) { log.push_back(std::string("file ") + (name ? name : "")); }

// The log is the only effect: no pen state is kept, and pushes are not matched against pops.
void TestDevice::PushState(std::uint32_t c, int kind, int width, int lineStyle, int contrast) {
  log.push_back("push " + colour(c, kind) + " w" + std::to_string(width) + " s" + std::to_string(lineStyle) +
                " c" + std::to_string(contrast));
}

void TestDevice::SetLineAttributes(std::uint32_t c, int kind, int width, int lineStyle, int contrast) {
  log.push_back("pen " + colour(c, kind) + " w" + std::to_string(width) + " s" + std::to_string(lineStyle) +
                " c" + std::to_string(contrast));
}

void TestDevice::SelectFontByKey(const ZFontKey& key, int) {
  ZDeviceFont* font = fonts_.Find(key);
  if (font == nullptr) {
    // The raw pointer is taken before the move, since made is empty afterwards.
    auto made = std::make_unique<TestFont>(this);
    font = made.get();
    fonts_.Insert(key, std::move(made));
  }
  current_ = font;
  // Logged on a hit and on a miss alike, so the trace does not depend on what the cache already
  // held.
  log.push_back("font " + std::to_string(key.charStyle) + "," + std::to_string(key.paraStyle) + "," +
                std::to_string(key.overrideStyle));
}

// Gives the same result as TestFont::StringWidth, and the two must change together. The cell is
// zoomed before multiplying, so widths add up exactly: if a cell zooms to 9, four characters take
// 36. A negative count means up to the terminating nul, and then null text counts as 0.
int TestDevice::StringWidth(const char* characters, int count) {
  if (count < 0) count = characters != nullptr ? static_cast<int>(std::strlen(characters)) : 0;
  return count * Zoom(TEST_CHAR_WIDTH);
}

void TestDevice::MeasureString(ZExtent* out, const char* characters, int count) {
  *out = ZExtent{StringWidth(characters, count), TEST_FONT_HEIGHT, TEST_FONT_ASCENT};
}

void TestDevice::MeasureStringFull(ZExtent* out, const char* characters, int count) {
  *out = ZExtent{StringWidth(characters, count), TEST_FONT_HEIGHT, TEST_FONT_ASCENT};
}

void TestDevice::ForgetFont(const ZFontKey& key) {
  // The comparison has to precede Remove, after which the key no longer leads to the font and
  // current_ would dangle.
  if (current_ != nullptr && fonts_.Find(key) == current_) current_ = nullptr;
  fonts_.Remove(key);
}

void TestDevice::FlushFonts(int paraStyle) {
  // Cleared whichever fonts the flush drops, so a font must be selected again before
  // GetCurrentFont returns one.
  current_ = nullptr;
  fonts_.Flush(paraStyle);
}

void TestDevice::DrawText(const ZPoint& at, const char* characters, int count, int blankControls) {
  if (count < 0) count = characters != nullptr ? static_cast<int>(std::strlen(characters)) : 0;
  // blankControls only adds a word to the line; the characters are logged unchanged.
  log.push_back("text " + point(at) + " \"" + std::string(characters != nullptr ? characters : "", static_cast<size_t>(count)) +
                "\"" + (blankControls ? " blank" : ""));
}

void TestDevice::SetClip(const ZRect& r) { log.push_back("clip " + rect(r)); }
void TestDevice::DrawPoint(const ZPoint& p) { log.push_back("point " + point(p)); }
void TestDevice::DrawPixel(const ZPoint& p) { log.push_back("pixel " + point(p)); }

void TestDevice::DrawLine(const ZPoint& from, const ZPoint& to, int width) {
  log.push_back("line " + point(from) + " " + point(to) + " w" + std::to_string(width));
}

void TestDevice::DrawPointList(const std::vector<ZPoint>& list) {
  log.push_back("points " + points(list.data(), static_cast<int>(list.size())));
}

void TestDevice::DrawPolyline(const ZPoint* list, int count) { log.push_back("polyline " + points(list, count)); }

// The kind is written as "k" and a number, where FillRect writes a colour with its kind, so the
// two calls stay distinct although both lines begin with "fill".
void TestDevice::FillRectKind(const ZRect& r, int kind, int pattern) {
  log.push_back("fill " + rect(r) + " k" + std::to_string(kind) + " p" + std::to_string(pattern));
}

void TestDevice::FillRect(const ZRect& r, std::uint32_t c, int kind, int pattern) {
  log.push_back("fill " + rect(r) + " " + colour(c, kind) + " p" + std::to_string(pattern));
}

void TestDevice::FillPolygonKind(const std::vector<ZPoint>& list, int kind) {
  log.push_back("polygon " + points(list.data(), static_cast<int>(list.size())) + " k" + std::to_string(kind));
}

void TestDevice::FillPolygon(const std::vector<ZPoint>& list, std::uint32_t c, int kind) {
  log.push_back("polygon " + points(list.data(), static_cast<int>(list.size())) + " " + colour(c, kind));
}

void TestDevice::DrawSelectionFrame(const ZRect& r, int handleSize) {
  log.push_back("selection " + rect(r) + " h" + std::to_string(handleSize));
}

void TestDevice::DrawXorPolyline(int width, const ZPoint* list, int count) {
  log.push_back("xor w" + std::to_string(width) + " " + points(list, count));
}

void TestDevice::InvertRect(const ZRect& r) { log.push_back("invert " + rect(r)); }
// Only the rectangle is logged for pictures, bitmaps and pixel images, so a trace shows where one
// was drawn but not which one.
void TestDevice::DrawImage(const ZRect& r, const ZKitPicture*) { log.push_back("image " + rect(r)); }
void TestDevice::DrawBitmap(const ZRect& r, const ZKitBitmap*) { log.push_back("bitmap " + rect(r)); }
void TestDevice::DrawPixelImage(const ZRect& r, const ZPixelSource*) { log.push_back("pixels " + rect(r)); }

// Every line ends in a newline, the last included, and an empty log gives an empty string. The log
// is not cleared, so a later call repeats the earlier lines.
std::string TestDevice::Trace() const {
  std::string text;
  for (const std::string& line : log) text += line + "\n";
  return text;
}
