// The screen device: the device interface mapped onto a kit surface.
#include "worksheet/files/screen_device.h"

#include <algorithm>

#include "worksheet/files/kit_images.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"

namespace {

// Vertical distance in pixels between neighbouring hatch lines.
constexpr int HATCH_STEP = 4;

// Takes a long long so that MapRect can add an origin and a width without int overflow before the
// limit applies.
int clamp16(long long v) { return static_cast<int>(std::clamp<long long>(v, -32768, 32767)); }

// Style 0 gives no line at all, and a value without a case of its own draws solid.
kit::PenStyle penStyleOf(int lineStyle) {
  switch (lineStyle) {
    case 0: return kit::PenStyle::kNone;
    case LINE_DOTTED: return kit::PenStyle::kDot;
    case LINE_DASHED: return kit::PenStyle::kDash;
    case LINE_DASH_DOT: return kit::PenStyle::kDashDot;
    default: return kit::PenStyle::kSolid;
  }
}

ZRgb rgbOf(kit::Color c) { return ZRgb{c.red, c.green, c.blue}; }

}  // namespace

// The pool given wins, then the current one. Only when both are missing does the device make
// ownPool_, so pool_ is set in every case.
ZScreenDevice::ZScreenDevice(ZDocument* document, ZScreenFontPool* pool) : ZOutputDevice(document) {
  if (pool == nullptr) pool = ZScreenFontPool::Current();
  if (pool == nullptr) {
    ownPool_ = std::make_unique<ZScreenFontPool>();
    pool = ownPool_.get();
  }
  pool_ = pool;
}

ZScreenDevice::~ZScreenDevice() {
  // The holds in returnMarks_ and fonts_ release their fonts to the pool as they go, so the pool
  // must still exist here. ownPool_ is declared before both and is therefore destroyed after them.
  current_ = nullptr;
  returnMarks_.reset();
  fonts_.Flush(-1);
}

void ZScreenDevice::SetSurface(kit::OutputDevice* surface, kit::Color background) {
  surface_ = surface;
  background_ = background;
  // Saved states carry pens, brushes and clips taken from the earlier surface, so they are
  // dropped. The selected font and its colour stay, since they belong to the device.
  states_.clear();
  clipped_ = false;
}

// ---- coordinates and colours

kit::Point ZScreenDevice::MapPoint(int x, int y) const {
  ZPoint device;
  // The base class does the conversion from document to device coordinates. The clamp comes after
  // it, so a far point lands on the 16-bit edge instead of wrapping round.
  DocToDeviceCopy(ZPoint{x, y}, &device);
  return kit::Point{clamp16(device.x), clamp16(device.y)};
}

// Only the corner is converted; width and height are added to it as they are. With a left of 10
// and a width of 5 the right edge is 14 and the width stays 5. With a left of 32760 and a width of
// 100 the right edge stops at 32767, which leaves a width of 8.
kit::Rectangle ZScreenDevice::MapRect(const ZRect& rect) const {
  const kit::Point topLeft = MapPoint(rect.x, rect.y);
  // A zero width puts the right edge one before the left, so the width computed below comes out as
  // 0.
  const int right = rect.width == 0 ? topLeft.x - 1 : clamp16(static_cast<long long>(topLeft.x) + rect.width - 1);
  const int bottom = rect.height == 0 ? topLeft.y - 1 : clamp16(static_cast<long long>(topLeft.y) + rect.height - 1);
  return kit::Rectangle{topLeft.x, topLeft.y, right - topLeft.x + 1, bottom - topLeft.y + 1};
}

std::vector<kit::Point> ZScreenDevice::MapPoints(const ZPoint* points, int count) const {
  std::vector<kit::Point> out;
  // A null array or a count of zero or less gives an empty list, which callers hand on to the kit
  // as it is.
  if (points == nullptr || count <= 0) return out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(MapPoint(points[i].x, points[i].y));
  return out;
}

// The value counts only for COLOUR_VALUE, with red in the low byte: 0xFF8040 gives red 64, green
// 128 and blue 255. The other kinds ignore it, and an unlisted kind falls back to the window text
// colour.
kit::Color ZScreenDevice::ColourOf(std::uint32_t value, int kind) {
  switch (kind) {
    case COLOUR_VALUE:
      return kit::Color{static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                        static_cast<std::uint8_t>(value >> 16)};
    case 1: return SCREEN_MEDIUM_GREY;
    case 2: return SCREEN_DARK_GREY;
    case 3: return SCREEN_LIGHT_GREY;
    case 4: return SCREEN_WINDOW_FRAME;
    default: return SCREEN_WINDOW_TEXT;
  }
}

// White on white turns black. Pure blue on the same blue has no red, so it turns white.
kit::Color ZScreenDevice::Contrasting(kit::Color colour, kit::Color background) {
  if (colour != background) return colour;
  return colour.red != 0 ? kit::kBlack : kit::kWhite;
}

kit::Color ZScreenDevice::Resolve(std::uint32_t value, int kind, int contrast) const {
  const kit::Color colour = ColourOf(value, kind);
  return contrast ? Contrasting(colour, background_) : colour;
}

void ZScreenDevice::GetNearestColour(ZColourRecord* record) {
  if (record == nullptr) return;
  // The kit's surfaces are true colour: every colour shows as it is.
  record->shown = rgbOf(ColourOf(record->value, record->kind));
}

// ---- state, pens and fonts

void ZScreenDevice::PushState(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) {
  // Nothing is saved without a surface, and PopState does nothing without one either, so pairs of
  // calls still match.
  if (surface_ != nullptr)
    states_.push_back(State{surface_->GetPen(), surface_->GetBrush(), surface_->GetRasterOp(), current_,
                            fontColour_, clipped_, clip_});
  SetLineAttributes(colour, kind, width, lineStyle, contrast);
}

void ZScreenDevice::PopState() {
  if (surface_ == nullptr || states_.empty()) return;
  // Copied out before pop_back, because the pen, brush and clip are still needed after the entry
  // is gone.
  const State state = states_.back();
  states_.pop_back();
  surface_->SetPen(state.pen);
  surface_->SetBrush(state.brush);
  surface_->SetRasterOp(state.op);
  current_ = state.font;
  fontColour_ = state.fontColour;
  // The clip goes through the same two methods as a direct change, so clipped_, clip_ and the
  // surface's region stay in step.
  if (state.clipped)
    SetClipRegionOf(state.clip);
  else
    ResetClip();
}

void ZScreenDevice::SetLineAttributes(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) {
  if (surface_ == nullptr) return;
  // A negative width becomes 0. The whole pen is replaced, so no attribute of the earlier one
  // carries over.
  surface_->SetPen(kit::Pen{Resolve(colour, kind, contrast), penStyleOf(lineStyle), std::max(0, width)});
}

void ZScreenDevice::SelectFontByKey(const ZFontKey& key, int contrast) {
  ZDocument* document = GetDocument();
  const ZCharStyle* style = document != nullptr ? document->ResolveFontKey(key) : nullptr;
  // Without a document or a style for the key, the font and colour selected before stay in force.
  if (style == nullptr) return;
  // The cast relies on this method putting nothing but ZPooledFont objects into fonts_.
  auto* held = static_cast<ZPooledFont*>(fonts_.Find(key));
  if (held == nullptr) {
    // Acquire counts one reference for this device, and the ZPooledFont gives it back when the
    // cache drops the entry. A later selection of the same key finds the entry and takes no
    // further reference.
    auto pooled = std::make_unique<ZPooledFont>(pool_, pool_->Acquire(*style, *this, GetDeviceKind()),
                                                GetDeviceKind());
    // Taken before the move below, which leaves pooled empty.
    held = pooled.get();
    fonts_.Insert(key, std::move(pooled));
  }
  // Packed in the layout that ColourOf unpacks: red 1, green 2 and blue 3 give 0x030201. The
  // colour is worked out on a cache hit too, since it depends on the contrast flag and the
  // background and not only on the key.
  const std::uint32_t value = style->red | style->green << 8 | static_cast<std::uint32_t>(style->blue) << 16;
  fontColour_ = Resolve(value, style->colourKind, contrast);
  current_ = held->Font();
}

// Without a selected font nothing changes and the caller gets no value. The new colour is taken as
// given, without the contrast rule, and the returned one can serve to put the old colour back.
std::optional<ZRgb> ZScreenDevice::ExchangeFontColour(std::uint32_t colour, int kind) {
  if (current_ == nullptr) return std::nullopt;
  const ZRgb previous = rgbOf(fontColour_);
  fontColour_ = ColourOf(colour, kind);
  return previous;
}

// ---- measuring

int ZScreenDevice::CharWidth(char c) {
  // Until a font is selected, the base class supplies the widths.
  return current_ != nullptr ? current_->CharWidth(c) : ZOutputDevice::CharWidth(c);
}

int ZScreenDevice::StringWidth(const char* characters, int count) {
  return current_ != nullptr ? current_->StringWidth(characters, count)
                             : ZOutputDevice::StringWidth(characters, count);
}

void ZScreenDevice::MeasureString(ZExtent* out, const char* characters, int count) {
  // Without a selected font the caller's record is left untouched.
  if (out != nullptr && current_ != nullptr) current_->Measure(out, characters, count);
}

void ZScreenDevice::MeasureStringFull(ZExtent* out, const char* characters, int count) {
  if (out != nullptr && current_ != nullptr) current_->MeasureFull(out, characters, count);
}

// ---- text

void ZScreenDevice::DrawText(const ZPoint& at, const char* characters, int count, int blankControls) {
  if (surface_ == nullptr || current_ == nullptr || characters == nullptr) return;
  // A negative count means the text ends at its null character.
  if (count < 0) count = static_cast<int>(std::strlen(characters));
  if (count == 0) return;
  const ZTextCopy<SCREEN_TEXT_INLINE> copy(characters, count, blankControls != 0);
  const kit::Point point = MapPoint(at.x, at.y);
  // Apply puts the font on the surface. It runs before the pen is changed, so a failure can return
  // with nothing to restore.
  if (!current_->Apply(*surface_)) return;
  // A copy, so it keeps the caller's pen while the text colour is set through SetPen and can be
  // put back at the end.
  const kit::Pen pen = surface_->GetPen();
  surface_->SetPen(kit::Pen{fontColour_, kit::PenStyle::kSolid, 0});
  // The kit has no glyphs for control characters: those left in the copy show as blanks.
  std::string_view text = copy.View();
  std::string blanked;
  // The second copy is made only when a control character is present. When it is made it can't be
  // empty, so blanked.empty() below tells which text to draw.
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; })) {
    blanked.assign(text);
    for (char& c : blanked)
      if (static_cast<unsigned char>(c) < ' ') c = ' ';
  }
  current_->Draw(*surface_, point, blanked.empty() ? text : std::string_view(blanked));
  // Measured from the caller's characters; StringWidth counts control characters as blanks, which
  // matches what was drawn.
  if (current_->Spec().underline) DrawUnderline(point, current_->StringWidth(characters, count));
  // Gets the text before blanking, because the marks depend on which control character stands at
  // each place.
  if (ShowsInvisible()) DrawInvisibleMarks(point, text);
  surface_->SetPen(pen);
}

void ZScreenDevice::DrawUnderline(kit::Point at, int width) {
  // The point is the top left of the text, so adding the ascent reaches the baseline and the line
  // starts one pixel below it. The thickness grows with the font: a height of 28 gives 2, and
  // anything lower gives 1.
  const int y = at.y + current_->metrics.ascent + 1;
  const int thickness = std::max(1, current_->metrics.height / 14);
  surface_->Erase(kit::Rectangle{at.x, y, width, thickness}, fontColour_);
}

// Needs a selected font, whose pixel size it copies.
ZScreenFont* ZScreenDevice::ReturnMarkFont() {
  ZScreenFontSpec symbol;
  symbol.family = "Symbol";
  symbol.symbol = true;
  symbol.pixels = current_->Spec().pixels;
  // The held font is reused until the size changes. The old hold is released before the new font
  // is acquired, so the device keeps at most one reference of this kind.
  if (returnMarks_ == nullptr || !(returnMarks_->Font()->Spec() == symbol)) {
    returnMarks_.reset();
    returnMarks_ = std::make_unique<ZPooledFont>(pool_, pool_->Acquire(symbol, false, GetDeviceKind()),
                                                 GetDeviceKind());
  }
  return returnMarks_->Font();
}

void ZScreenDevice::DrawInvisibleMarks(kit::Point at, std::string_view text) {
  // At least one pixel, so the dot for a blank doesn't vanish at a small zoom.
  const int mark = std::max(1, Zoom(2));
  const int blank = current_->CharWidth(' ');
  const int height = current_->metrics.height;
  // The kit's widths add up without kerning: the text before a mark is the sum of its widths.
  int before = at.x;
  // The advance stands in the loop header so that it also runs on continue; otherwise visible
  // characters would not move the next mark along.
  for (size_t i = 0; i < text.size(); before += current_->CharWidth(text[i]), ++i) {
    // Unsigned, so that characters from 128 up count as visible and not as values below a blank.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c > ' ') continue;
    if (c == ' ') {
      // Centres the dot in the blank's cell. With the blank at 100, 6 wide, a top of 20, a height
      // of 16 and a mark of 2, the centre is 103, 28 and the square starts at 102, 27.
      const int cx = before + blank / 2, cy = at.y + height / 2;
      surface_->Erase(kit::Rectangle{cx - mark / 2, cy - mark / 2, mark, mark}, fontColour_);
    } else if (c == '\n') {
      ZScreenFont* marks = ReturnMarkFont();
      const char code = static_cast<char>(SYMBOL_RETURN_MARK);
      // On the text's baseline.
      const kit::Point where{before, at.y + current_->metrics.ascent - marks->metrics.ascent};
      if (marks->Apply(*surface_)) marks->Draw(*surface_, where, std::string_view(&code, 1));
      // The return mark left the Symbol font on the surface, so the text font is put back.
      current_->Apply(*surface_);
    } else {
      // Any other control character gets a box as wide as a blank less one pixel on each side,
      // because CharWidth gives control characters a blank's width.
      const kit::Pen pen = surface_->GetPen();
      const kit::Brush brush = surface_->GetBrush();
      surface_->SetPen(kit::Pen{fontColour_, kit::PenStyle::kSolid, 0});
      surface_->SetBrush(kit::Brush{fontColour_, true});
      surface_->DrawRect(kit::Rectangle{before + 1, at.y + 1, std::max(1, blank - 2), std::max(1, height - 2)});
      surface_->SetPen(pen);
      surface_->SetBrush(brush);
    }
  }
}

// ---- clipping

void ZScreenDevice::SetClipRegionOf(const kit::Region& region) {
  // The region is kept here as well as on the surface so that PushState can save it. Callers check
  // the surface first.
  clip_ = region;
  clipped_ = true;
  surface_->SetClipRegion(region);
}

void ZScreenDevice::SetClip(const ZRect& rect) {
  if (surface_ != nullptr) SetClipRegionOf(kit::Region(MapRect(rect)));
}

void ZScreenDevice::ResetClip() {
  clipped_ = false;
  clip_ = kit::Region();
  if (surface_ != nullptr) surface_->SetClipRegion();
}

// ---- lines

void ZScreenDevice::DrawPoint(const ZPoint& point) {
  if (surface_ == nullptr) return;
  const kit::Pen& pen = surface_->GetPen();
  // A point is a square of the pen's width around the position: width 3 at x 10 covers 9 to 11.
  // Width 0 still gives one pixel.
  const int size = std::max(1, pen.width);
  const kit::Point p = MapPoint(point.x, point.y);
  surface_->Erase(kit::Rectangle{p.x - size / 2, p.y - size / 2, size, size}, pen.color);
}

void ZScreenDevice::DrawPixel(const ZPoint& point) {
  if (surface_ != nullptr) surface_->DrawPixel(MapPoint(point.x, point.y), surface_->GetPen().color);
}

void ZScreenDevice::DrawLine(const ZPoint& from, const ZPoint& to, int width) {
  if (surface_ == nullptr) return;
  const kit::Pen pen = surface_->GetPen();
  // A width of zero or less keeps the width of the current pen; colour and style are kept in both
  // cases.
  if (width > 0) surface_->SetPen(kit::Pen{pen.color, pen.style, width});
  surface_->DrawLine(MapPoint(from.x, from.y), MapPoint(to.x, to.y));
  surface_->SetPen(pen);
}

void ZScreenDevice::DrawPointList(const std::vector<ZPoint>& points) {
  for (const ZPoint& p : points) DrawPoint(p);
}

void ZScreenDevice::DrawPolyline(const ZPoint* points, int count) {
  if (surface_ != nullptr) surface_->DrawPolyLine(MapPoints(points, count));
}

void ZScreenDevice::DrawXorPolyline(int width, const ZPoint* points, int count) {
  if (surface_ == nullptr) return;
  const kit::Pen pen = surface_->GetPen();
  const kit::RasterOp op = surface_->GetRasterOp();
  surface_->SetPen(kit::Pen{kit::kBlack, kit::PenStyle::kSolid, width});
  // Inverting makes the drawing its own undo: the same polyline drawn again with the same width
  // restores the pixels.
  surface_->SetRasterOp(kit::RasterOp::kInvert);
  surface_->DrawPolyLine(MapPoints(points, count));
  surface_->SetRasterOp(op);
  surface_->SetPen(pen);
}

// ---- fills

void ZScreenDevice::Hatch(const kit::Rectangle& r, kit::Color colour) {
  // Diagonal lines rising to the right, cut to the rectangle.
  const kit::Pen pen = surface_->GetPen();
  surface_->SetPen(kit::Pen{colour, kit::PenStyle::kSolid, 0});
  // Each d is one diagonal, starting down the left edge and then along the bottom. In a 10 by 6
  // rectangle, d 4 runs from (0, 4) to (4, 0), d 8 from (3, 5) to (8, 0), and d 12 from (7, 5) to
  // (9, 3), where the right edge cuts it.
  for (int d = 0; d < r.width + r.height; d += HATCH_STEP) {
    const int startX = r.left + std::max(0, d - (r.height - 1));
    const int startY = r.top + std::min(d, r.height - 1);
    const int length = std::min(startY - r.top, r.left + r.width - 1 - startX);
    surface_->DrawLine({startX, startY}, {startX + length, startY - length});
  }
  surface_->SetPen(pen);
}

void ZScreenDevice::FillRect(const ZRect& rect, std::uint32_t colour, int kind, int pattern) {
  if (surface_ == nullptr) return;
  const kit::Rectangle r = MapRect(rect);
  const kit::Brush brush = surface_->GetBrush();
  const kit::Color fill = ColourOf(colour, kind);
  if (pattern == 2) {
    surface_->SetBrush(kit::Brush{fill, true});
    // An empty rectangle is kept out because a zero width would give Hatch a length of -1.
    if (!r.IsEmpty()) Hatch(r, fill);
  } else {
    surface_->SetBrush(kit::Brush{fill, pattern == 0});
  }
  // The edge is drawn with the caller's pen; only the brush is changed and restored here.
  surface_->DrawRect(r);
  surface_->SetBrush(brush);
}

void ZScreenDevice::FillRectKind(const ZRect& rect, int kind, int pattern) { FillRect(rect, 0, kind, pattern); }

void ZScreenDevice::FillPolygon(const std::vector<ZPoint>& points, std::uint32_t colour, int kind) {
  if (surface_ == nullptr) return;
  const kit::Color fill = ColourOf(colour, kind);
  const kit::Pen pen = surface_->GetPen();
  const kit::Brush brush = surface_->GetBrush();
  // The outline takes the fill colour, so the caller's pen doesn't show round the polygon.
  surface_->SetPen(kit::Pen{fill, kit::PenStyle::kSolid, 0});
  surface_->SetBrush(kit::Brush{fill, false});
  surface_->DrawPolygon(MapPoints(points.data(), static_cast<int>(points.size())));
  surface_->SetBrush(brush);
  surface_->SetPen(pen);
}

void ZScreenDevice::FillPolygonKind(const std::vector<ZPoint>& points, int kind) { FillPolygon(points, 0, kind); }

// ---- inverted drawing

void ZScreenDevice::DrawSelectionFrame(const ZRect& rect, int a) {
  if (surface_ == nullptr) return;
  const kit::Pen pen = surface_->GetPen();
  const kit::RasterOp op = surface_->GetRasterOp();
  surface_->SetPen(kit::Pen{kit::kBlack, kit::PenStyle::kSolid, 0});
  surface_->SetRasterOp(kit::RasterOp::kInvert);
  const int x = rect.x, y = rect.y, w = rect.width, h = rect.height;
  // The last point stops one short of the start, so the corner isn't inverted twice and lost. For
  // x 10, y 20, width 30 and height 15 the path ends at (10, 21).
  const ZPoint outline[5] = {{x, y}, {x + w - 1, y}, {x + w - 1, y + h - 1}, {x, y + h - 1}, {x, y + 1}};
  surface_->DrawPolyLine(MapPoints(outline, 5));
  if (a > 0) {
    // The handles lie just inside the frame. With x 10, width 30 and size 4 they start at 11, 23
    // and 35, so the last covers 35 to 38 and leaves the frame at 39 alone.
    const int left = x + 1, centreX = x + (w - a) / 2, right = x + w - 1 - a;
    const int top = y + 1, middle = y + (h - a) / 2, bottom = y + h - 1 - a;
    const ZPoint squares[8] = {{left, top},    {centreX, top},    {right, top},   {left, middle},
                               {right, middle}, {left, bottom}, {centreX, bottom}, {right, bottom}};
    for (const ZPoint& s : squares) surface_->Invert(MapRect(ZRect{s.x, s.y, a, a}));
  }
  surface_->SetRasterOp(op);
  surface_->SetPen(pen);
}

void ZScreenDevice::InvertRect(const ZRect& rect) {
  if (surface_ == nullptr) return;
  ZRect r = rect;
  // The part at negative document coordinates is cut off.
  if (r.x < 0) {
    // Adding the negative x shortens the width by the part cut off: x -5 and width 20 become x 0
    // and width 15.
    r.width += r.x;
    r.x = 0;
  }
  if (r.y < 0) {
    r.height += r.y;
    r.y = 0;
  }
  // Tested after the cut, which can use up the whole rectangle.
  if (r.width <= 0 || r.height <= 0) return;
  const kit::Point topLeft = MapPoint(r.x, r.y);
  if (topLeft.x >= Width() || topLeft.y >= Height()) return;
  r.width = std::min(r.width, Width());
  r.height = std::min(r.height, Height());
  surface_->Invert(MapRect(r));
}

// ---- pictures

void ZScreenDevice::DrawImage(const ZRect& rect, const ZKitPicture* picture) {
  if (surface_ != nullptr && picture != nullptr) picture->Play(*surface_, MapRect(rect));
}

void ZScreenDevice::DrawBitmap(const ZRect& rect, const ZKitBitmap* bitmap) {
  if (surface_ == nullptr || bitmap == nullptr) return;
  // The bitmap isn't scaled. It is copied from its top left, cut to the smaller of the two sizes:
  // 100 by 50 into a rectangle of 80 by 60 copies 80 by 50.
  const kit::Size size = bitmap->image.GetOutputSizePixel();
  surface_->CopyArea(bitmap->image, {0, 0},
                     kit::Size{std::min(size.width, rect.width), std::min(size.height, rect.height)},
                     MapPoint(rect.x, rect.y));
}
