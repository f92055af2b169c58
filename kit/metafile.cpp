// Metafiles: recording a device's calls, playing them scaled, and the serial form.
#include "kit/metafile.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "kit/bytes.h"
#include "kit/device.h"
#include "kit/limits.h"

namespace kit {

namespace {

// Turns a list of drawing calls into bytes and back, and replays it on a device with every
// coordinate scaled. Recording links one metafile and one device by a pointer on each side; Record
// makes both links and Stop clears both. Each action type has a PutBody and a GetBody that must
// handle the same fields in the same order. Write puts a kind and a length before every body, and
// Read uses them to hand each body to its own reader. Play walks the list from position_, mapping
// coordinates through Mapping before it calls the device.
constexpr uint8_t kMagic[4] = {'O', 'X', 'M', 'F'};
constexpr uint16_t kVersion = 1;
// The action kinds of the serial form are the variant's indices plus one; never renumber.
static_assert(std::variant_size_v<MetaAction> == 11, "a new action needs a new kind number");

// ---- writing

void PutPoint(ByteWriter& out, Point p) {
  out.I32(p.x);
  out.I32(p.y);
}

void PutRect(ByteWriter& out, const Rectangle& r) {
  out.I32(r.left);
  out.I32(r.top);
  out.I32(r.width);
  out.I32(r.height);
}

// The byte count comes first and no terminator follows, so text may hold any byte: "AB" takes six
// bytes, four for the count and two for the letters.
void PutText(ByteWriter& out, const std::string& text) {
  out.U32(uint32_t(text.size()));
  out.Bytes(text.data(), text.size());
}

void PutPoints(ByteWriter& out, const std::vector<Point>& points) {
  out.U32(uint32_t(points.size()));
  for (Point p : points) PutPoint(out, p);
}

void PutBody(ByteWriter& out, const meta::Pen& a) {
  out.U32(a.rgb);
  out.I32(a.style);
  out.I32(a.width);
}
// Flags are stored as one byte, 0 or 1; GetFlag refuses any other value on the way back.
void PutBody(ByteWriter& out, const meta::Brush& a) {
  out.U32(a.rgb);
  out.U8(a.transparent);
}
void PutBody(ByteWriter& out, const meta::Font& a) {
  PutText(out, a.family);
  out.U32(a.centipoints);
  out.U8(a.bold);
  out.U8(a.italic);
}
void PutBody(ByteWriter& out, const meta::Text& a) {
  PutPoint(out, a.top_left);
  PutText(out, a.text);
}
void PutBody(ByteWriter& out, const meta::Line& a) {
  PutPoint(out, a.from);
  PutPoint(out, a.to);
}
void PutBody(ByteWriter& out, const meta::PolyLine& a) { PutPoints(out, a.points); }
void PutBody(ByteWriter& out, const meta::Polygon& a) { PutPoints(out, a.points); }
void PutBody(ByteWriter& out, const meta::Rect& a) { PutRect(out, a.rect); }
void PutBody(ByteWriter& out, const meta::Ellipse& a) { PutRect(out, a.rect); }
void PutBody(ByteWriter& out, const meta::Erase& a) {
  PutRect(out, a.rect);
  out.U32(a.rgb);
}
// After the rectangle and the size come the pixels, top row first, three bytes each with no row
// padding: a 2 by 2 bitmap makes 16 + 8 + 12 = 36 bytes.
void PutBody(ByteWriter& out, const meta::Image& a) {
  PutRect(out, a.rect);
  Size size = a.bitmap.GetSizePixel();
  out.U32(uint32_t(size.width));
  out.U32(uint32_t(size.height));
  for (int y = 0; y < size.height; ++y)
    for (int x = 0; x < size.width; ++x) {
      Color c = a.bitmap.GetPixel({x, y});
      out.U8(c.red);
      out.U8(c.green);
      out.U8(c.blue);
    }
}

// ---- reading: each body must be used up exactly by its kind's fields

Point GetPoint(ByteReader& in) {
  int32_t x = in.I32();
  return {x, in.I32()};
}

// A negative width or height marks the reader as failed but the rectangle is still returned;
// Metafile::Read checks the reader after the whole body and drops the action.
Rectangle GetRect(ByteReader& in) {
  int32_t left = in.I32(), top = in.I32(), width = in.I32(), height = in.I32();
  if (width < 0 || height < 0) in.Fail();
  return {left, top, width, height};
}

std::string GetText(ByteReader& in) {
  uint32_t length = in.U32();
  if (length > kMaxMetaText) in.Fail();
  std::span<const uint8_t> bytes = in.Take(length);
  return {bytes.begin(), bytes.end()};
}

// The count is checked against the limit and the bytes left before the vector is made, so a false
// count can't cause a large allocation. A point takes 8 bytes: 1000 points need 8000 bytes still
// unread.
std::vector<Point> GetPoints(ByteReader& in) {
  uint32_t count = in.U32();
  if (count > kMaxMetaPoints || !in.Has(size_t(count) * 8)) {
    in.Fail();
    return {};
  }
  std::vector<Point> points(count);
  for (Point& p : points) p = GetPoint(in);
  return points;
}

bool GetFlag(ByteReader& in) {
  uint8_t flag = in.U8();
  if (flag > 1) in.Fail();
  return flag == 1;
}

// Colours use the low 24 bits; a value with anything in the top byte is refused.
uint32_t GetRgb(ByteReader& in) {
  uint32_t rgb = in.U32();
  if (rgb > 0xFFFFFF) in.Fail();
  return rgb;
}

void GetBody(ByteReader& in, meta::Pen& a) {
  a.rgb = GetRgb(in);
  a.style = in.I32();
  a.width = in.I32();
  // Play casts the style straight to PenStyle, so only values from kNone to kDashDot may get
  // through here.
  if (a.style < int(PenStyle::kNone) || a.style > int(PenStyle::kDashDot) || a.width < 0) in.Fail();
}
void GetBody(ByteReader& in, meta::Brush& a) {
  a.rgb = GetRgb(in);
  a.transparent = GetFlag(in);
}
void GetBody(ByteReader& in, meta::Font& a) {
  a.family = GetText(in);
  a.centipoints = in.U32();
  a.bold = GetFlag(in);
  a.italic = GetFlag(in);
}
void GetBody(ByteReader& in, meta::Text& a) {
  a.top_left = GetPoint(in);
  a.text = GetText(in);
}
void GetBody(ByteReader& in, meta::Line& a) {
  a.from = GetPoint(in);
  a.to = GetPoint(in);
}
void GetBody(ByteReader& in, meta::PolyLine& a) { a.points = GetPoints(in); }
void GetBody(ByteReader& in, meta::Polygon& a) { a.points = GetPoints(in); }
void GetBody(ByteReader& in, meta::Rect& a) { a.rect = GetRect(in); }
void GetBody(ByteReader& in, meta::Ellipse& a) { a.rect = GetRect(in); }
void GetBody(ByteReader& in, meta::Erase& a) {
  a.rect = GetRect(in);
  a.rgb = GetRgb(in);
}
void GetBody(ByteReader& in, meta::Image& a) {
  a.rect = GetRect(in);
  uint32_t width = in.U32(), height = in.U32();
  // The order matters: the sides are bounded before they are multiplied, and the pixel bytes must
  // be present before the bitmap is allocated. A 100 by 50 image needs 15000 bytes. These are the
  // same limits the RgbBitmap constructor applies, so the bitmap made below is never empty.
  if (in.Failed() || width == 0 || height == 0 || width > uint32_t(kMaxBitmapSide) ||
      height > uint32_t(kMaxBitmapSide) || uint64_t(width) * height > uint64_t(kMaxBitmapPixels) ||
      !in.Has(size_t(width) * height * 3)) {
    in.Fail();
    return;
  }
  RgbBitmap bitmap({int(width), int(height)}, kBlack);
  for (int y = 0; y < int(height); ++y)
    for (int x = 0; x < int(width); ++x) {
      // Separate declarators fix the reading order as red, green, blue, the order in which PutBody
      // writes them.
      uint8_t r = in.U8(), g = in.U8(), b = in.U8();
      bitmap.SetPixel({x, y}, {r, g, b});
    }
  a.bitmap = std::move(bitmap);
}

// The alternative must be known at compile time but the kind comes from the data, so the fold
// compares kind with every index and fills the one that matches: index 2 makes a meta::Font and
// reads its body. False means that no index matched; a bad body shows only in the reader's failure
// state.
template <size_t... I>
bool ReadAction(ByteReader& in, size_t kind, MetaAction& action, std::index_sequence<I...>) {
  bool known = false;
  ((kind == I ? (action.emplace<I>(), GetBody(in, std::get<I>(action)), known = true) : false), ...);
  return known;
}

// ---- playing

// Doubles kept inside the int range before rounding, so that no scale of a stored coordinate
// overflows.
int RoundToInt(double v) {
  return int(std::lround(std::clamp(v, -1e9, 1e9)));
}

// Maps stored coordinates onto the target rectangle: stored 0 lands on its left or top edge. With
// into.left 10 and sx 1.5, x = 3 gives 14.5, which rounds to 15.
struct Mapping {
  Rectangle into;
  double sx = 1, sy = 1;
  int X(double x) const { return RoundToInt(into.left + x * sx); }
  int Y(double y) const { return RoundToInt(into.top + y * sy); }
  Point Map(Point p) const { return {X(p.x), Y(p.y)}; }
  // The corners are mapped, so that touching rectangles still touch.
  Rectangle Map(const Rectangle& r) const {
    // With sx 1.5 and into.left 0, a rectangle at 1 of width 1 becomes 2 to 3, and its neighbour
    // at 2 of width 1 becomes 3 to 5, so the widths differ but no gap opens. The far corner is
    // summed as double because left + width may overflow an int; both corners lie within 1e9 of
    // zero, so their difference fits.
    int left = X(r.left), top = Y(r.top);
    return {left, top, X(double(r.left) + r.width) - left, Y(double(r.top) + r.height) - top};
  }
  std::vector<Point> Map(const std::vector<Point>& points) const {
    std::vector<Point> out;
    out.reserve(points.size());
    for (Point p : points) out.push_back(Map(p));
    return out;
  }
};

}  // namespace

// ---- the metafile

uint32_t meta::CentipointsOf(double points) {
  return uint32_t(std::lround(std::clamp(points, 0.0, 1e6) * 100));
}

// The device holds a plain pointer to its recorder, which must be cleared before this object goes
// away.
Metafile::~Metafile() { Stop(); }

// position_ and recording_ take their defaults, so the copy starts at the first call. Declaring
// the copy operations also means there are no implicit moves: moving a Metafile copies it.
Metafile::Metafile(const Metafile& other) : pref_size_(other.pref_size_), actions_(other.actions_) {}

Metafile& Metafile::operator=(const Metafile& other) {
  // Only the picture is replaced and playing rewound. recording_ is not touched, so a target that
  // is recording goes on adding after the copied calls.
  if (this != &other) {
    pref_size_ = other.pref_size_;
    actions_ = other.actions_;
    position_ = 0;
  }
  return *this;
}

// Calls already in the list are kept and the new ones follow them. Both old links are cut before
// the new one is made: this metafile leaves its former device, and the device's former recorder is
// stopped, or that one would still point at a device that no longer feeds it.
void Metafile::Record(OutputDevice& device) {
  Stop();
  if (device.recorder_) device.recorder_->Stop();
  device.recorder_ = this;
  recording_ = &device;
  const Pen& pen = device.GetPen();
  // The current pen, brush and font go in first, because calls recorded later rely on them and the
  // device that plays them may have others set.
  AddAction(meta::Pen{pen.color.Rgb(), int32_t(pen.style), pen.width});
  const Brush& brush = device.GetBrush();
  AddAction(meta::Brush{brush.color.Rgb(), brush.transparent});
  if (device.HasFont()) {
    const Font& font = device.GetFont();
    AddAction(meta::Font{font.family, meta::CentipointsOf(font.points), font.bold, font.italic});
  }
}

// Harmless to call when nothing is being recorded; Record and the destructor rely on that.
void Metafile::Stop() {
  if (recording_) recording_->recorder_ = nullptr;
  recording_ = nullptr;
}

void Metafile::Play(OutputDevice& device, const Rectangle& into) {
  if (recording_ == &device) {
    // Playing into the device that records this metafile adds to it while it is read.
    Metafile copy(*this);
    // A copy would start at the first call, so the position is carried over. The copy has no
    // recording device and so takes the ordinary path below, while its calls are added to this
    // object's list.
    copy.position_ = position_;
    copy.Play(device, into);
    return;
  }
  Mapping map{into};
  // A preferred size of 200 by 100 played into 100 by 100 gives sx 0.5 and sy 1. If either side is
  // zero or less, both scales stay 1 and the picture is only shifted.
  if (pref_size_.width > 0 && pref_size_.height > 0) {
    map.sx = double(into.width) / pref_size_.width;
    map.sy = double(into.height) / pref_size_.height;
  }
  Pen saved_pen = device.GetPen();
  Brush saved_brush = device.GetBrush();
  Font saved_font = device.GetFont();
  bool had_font = device.HasFont();
  // The member itself is the counter, so it stands at the end afterwards and a second Play draws
  // nothing until WindStart is called.
  for (; position_ < actions_.size(); ++position_) {
    std::visit(
        [&](const auto& a) {
          using A = std::decay_t<decltype(a)>;
          if constexpr (std::is_same_v<A, meta::Pen>) {
            // Widths 0 and 1 are kept at any scale. Wider pens follow the smaller of the two
            // scales but never vanish: width 4 at 0.1 gives 0.4, which rounds to 0 and is raised
            // to 1.
            int width = a.width <= 1 ? a.width
                                     : std::max(1, RoundToInt(a.width * std::min(map.sx, map.sy)));
            device.SetPen({Color::FromRgb(a.rgb), PenStyle(a.style), width});
          } else if constexpr (std::is_same_v<A, meta::Brush>) {
            device.SetBrush({Color::FromRgb(a.rgb), a.transparent});
          } else if constexpr (std::is_same_v<A, meta::Font>) {
            // Text size follows the vertical scale alone: 1200 centipoints at sy 0.5 give 6
            // points.
            device.SetFont({a.family, a.centipoints / 100.0 * map.sy, a.bold, a.italic});
          } else if constexpr (std::is_same_v<A, meta::Text>) {
            device.DrawText(map.Map(a.top_left), a.text);
          } else if constexpr (std::is_same_v<A, meta::Line>) {
            device.DrawLine(map.Map(a.from), map.Map(a.to));
          } else if constexpr (std::is_same_v<A, meta::PolyLine>) {
            device.DrawPolyLine(map.Map(a.points));
          } else if constexpr (std::is_same_v<A, meta::Polygon>) {
            device.DrawPolygon(map.Map(a.points));
          } else if constexpr (std::is_same_v<A, meta::Rect>) {
            device.DrawRect(map.Map(a.rect));
          } else if constexpr (std::is_same_v<A, meta::Ellipse>) {
            device.DrawEllipse(map.Map(a.rect));
          } else if constexpr (std::is_same_v<A, meta::Erase>) {
            device.Erase(map.Map(a.rect), Color::FromRgb(a.rgb));
          } else if constexpr (std::is_same_v<A, meta::Image>) {
            device.DrawBitmap(map.Map(a.rect), a.bitmap);
          }
        },
        actions_[position_]);
  }
  device.SetPen(saved_pen);
  device.SetBrush(saved_brush);
  if (had_font) device.SetFont(saved_font);
}

std::vector<uint8_t> Metafile::Write() const {
  ByteWriter out;
  out.Bytes(kMagic, sizeof kMagic);
  out.U16(kVersion);
  out.I32(pref_size_.width);
  out.I32(pref_size_.height);
  out.U32(uint32_t(actions_.size()));
  for (const MetaAction& action : actions_) {
    out.U8(uint8_t(action.index() + 1));
    // The body's length is known only once it is written, so a zero holds its place and is patched
    // afterwards. The header takes 18 bytes, so a first action has its length at 19 and its body
    // at 23; a brush ends at 28, and 28 - 19 - 4 = 5 leaves out the length field itself.
    size_t length_at = out.Position();
    out.U32(0);
    std::visit([&](const auto& a) { PutBody(out, a); }, action);
    out.PatchU32(length_at, uint32_t(out.Position() - length_at - 4));
  }
  return std::move(out.Result());
}

bool Metafile::Read(std::span<const uint8_t> bytes, Metafile& out) {
  ByteReader in(bytes);
  std::span<const uint8_t> magic = in.Take(sizeof kMagic);
  if (in.Failed() || !std::equal(magic.begin(), magic.end(), kMagic)) return false;
  if (in.U16() != kVersion) return false;
  int32_t width = in.I32(), height = in.I32();
  uint32_t count = in.U32();
  // Every action takes at least its kind and length: a count past the bytes is refused at once.
  if (in.Failed() || width < 0 || height < 0 || count > kMaxMetaActions || count > in.Left() / 5)
    return false;
  // Everything is built in a local metafile, so any early return leaves out as it was.
  Metafile result;
  result.pref_size_ = {width, height};
  result.actions_.reserve(count);
  for (uint32_t k = 0; k < count; ++k) {
    uint8_t kind = in.U8();
    uint32_t length = in.U32();
    // The body gets a reader over its own bytes alone, so a wrong field can't run on into the next
    // action.
    std::span<const uint8_t> body_bytes = in.Take(length);
    if (in.Failed() || kind == 0) return false;
    ByteReader body(body_bytes);
    MetaAction action;
    // An action counts only if its kind exists, no field failed and no byte of the body is left
    // over.
    if (!ReadAction(body, size_t(kind - 1), action,
                    std::make_index_sequence<std::variant_size_v<MetaAction>>{}) ||
        body.Failed() || body.Left() != 0)
      return false;
    result.actions_.push_back(std::move(action));
  }
  // Bytes after the last action make the whole form invalid.
  if (in.Left() != 0) return false;
  out = std::move(result);
  return true;
}

}  // namespace kit
