// Drawing on windows and off-screen images through Xlib and Xft.
#include "kit/device.h"

#include <fontconfig/fontconfig.h>

#include "kit/application.h"
#include "kit/metafile.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

namespace kit {

namespace {

// Drawing calls turn pens, brushes, fonts and raster ops into Xlib and Xft requests on one
// drawable. Attach makes the GC and the Xft draw object, and Detach frees them; between the two,
// setters mostly store state, which the drawing methods load into the shared GC just before each
// request. Most calls go to a recording metafile first, then to the drawable if output is on.
// Opened fonts live in a cache shared by the devices until CloseFonts. A VirtualDevice supplies a
// pixmap as the drawable and replaces it when resized.
int GcFunctionOf(RasterOp op) {
  switch (op) {
    case RasterOp::kXor: return GXxor;
    case RasterOp::kInvert: return GXinvert;
    default: return GXcopy;
  }
}

// Opened fonts are kept for the display's lifetime: devices switch fonts on every paint.
std::map<Font, XftFont*, bool (*)(const Font&, const Font&)>& OpenFonts() {
  static std::map<Font, XftFont*, bool (*)(const Font&, const Font&)> fonts(
      [](const Font& a, const Font& b) {
        // The order must cover every field that tells two fonts apart. A field left out here would
        // make two different requests share one opened face.
        return std::tie(a.family, a.points, a.bold, a.italic) <
               std::tie(b.family, b.points, b.bold, b.italic);
      });
  return fonts;
}

// X carries coordinates as signed 16-bit numbers. A plain cast would wrap 40000 to -25536 and draw
// on the wrong side; clamping gives 32767 instead.
short Clamp16(int v) { return short(std::clamp(v, -32768, 32767)); }
// Extents are unsigned 16-bit in X, so a negative width becomes 0 rather than a huge one.
unsigned short ClampExtent(int v) { return (unsigned short)std::clamp(v, 0, 65535); }

std::vector<XPoint> ToXPoints(const std::vector<Point>& points) {
  std::vector<XPoint> out;
  out.reserve(points.size());
  for (Point p : points) out.push_back({Clamp16(p.x), Clamp16(p.y)});
  return out;
}

}  // namespace

// On TrueColor the pixel is computed from the visual's masks without asking the server; otherwise
// it comes from the default colormap through the cache below.
unsigned long PixelOf(Display* display, Color color) {
  int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  if (visual->c_class == TrueColor) {
    auto scale = [](uint8_t component, unsigned long mask) {
      if (!mask) return 0UL;
      int shift = __builtin_ctzl(mask);
      unsigned long top = mask >> shift;
      // Scales 0..255 to the mask's range, rounding to nearest. With a red mask of 0xF800, shift
      // is 11 and top is 31, so component 128 gives (128 * 31 + 127) / 255 = 16, placed as 0x8000.
      return ((component * top + 127) / 255) << shift;
    };
    return scale(color.red, visual->red_mask) | scale(color.green, visual->green_mask) |
           scale(color.blue, visual->blue_mask);
  }
  // Other visuals: each colour is allocated once (the kit opens one display) and kept.
  static std::unordered_map<uint32_t, unsigned long> allocated;
  auto found = allocated.find(color.Rgb());
  if (found != allocated.end()) return found->second;
  XColor xcolor{};
  // Multiplying by 257 spreads 8 bits over 16 exactly: 0 stays 0 and 255 becomes 65535.
  xcolor.red = color.red * 257;
  xcolor.green = color.green * 257;
  xcolor.blue = color.blue * 257;
  xcolor.flags = DoRed | DoGreen | DoBlue;
  // The fallback when the colormap has no room: white for an average of 128 or more, else black.
  // Red 200, green 100, blue 60 average 120 and give black. The fallback is cached too, so a
  // failed colour is not asked for again.
  unsigned long pixel = (color.red + color.green + color.blue) / 3 >= 128
                            ? WhitePixel(display, screen)
                            : BlackPixel(display, screen);
  if (XAllocColor(display, DefaultColormap(display, screen), &xcolor)) pixel = xcolor.pixel;
  allocated.emplace(color.Rgb(), pixel);
  return pixel;
}

OutputDevice::~OutputDevice() {
  // The recorder is stopped while the device still has its display and drawable.
  if (recorder_) recorder_->Stop();
  Detach();
}

// Detaching first lets a device be bound again without leaking its old GC and Xft objects. The
// drawable itself stays the caller's to free.
void OutputDevice::Attach(Display* display, Drawable drawable, Size size, int depth) {
  Detach();
  display_ = display;
  drawable_ = drawable;
  size_ = size;
  depth_ = depth;
  gc_ = XCreateGC(display, drawable, 0, nullptr);
  // Without this, every XCopyArea through the GC would send exposure events back to the program.
  XSetGraphicsExposures(display, gc_, False);
  int screen = DefaultScreen(display);
  xft_draw_ = XftDrawCreate(display, drawable, DefaultVisual(display, screen),
                            DefaultColormap(display, screen));
}

// May be called repeatedly: a null display_ means there is nothing to free. Pen, brush and the
// font request survive, but the opened face does not, so SetFont is needed again after the next
// Attach before text can be drawn or measured.
void OutputDevice::Detach() {
  if (!display_) return;
  int screen = DefaultScreen(display_);
  if (xft_color_set_)
    XftColorFree(display_, DefaultVisual(display_, screen), DefaultColormap(display_, screen),
                 &xft_color_);
  xft_color_set_ = false;
  // Only the pointer is dropped, as the font cache owns the face. Clearing it together with
  // display_ keeps the rule that a non-null xft_font_ implies a display, which the text metrics
  // rely on.
  xft_font_ = nullptr;
  if (xft_draw_) XftDrawDestroy(xft_draw_);
  xft_draw_ = nullptr;
  if (gc_) XFreeGC(display_, gc_);
  gc_ = nullptr;
  display_ = nullptr;
  drawable_ = 0;
}

// Loads function, colour and line style afresh for each outline, since fills change the same GC in
// between.
void OutputDevice::UseForLines() {
  XSetFunction(display_, gc_, GcFunctionOf(op_));
  XSetForeground(display_, gc_, PixelOf(display_, pen_.color));
  int style = LineSolid;
  // Lengths in pixels, drawn and skipped in turn: a dot is 1 on and 2 off, a dash-dot 4 on, 2 off,
  // 1 on, 2 off. They do not grow with the pen's width.
  static const char dot[] = {1, 2}, dash[] = {4, 2}, dash_dot[] = {4, 2, 1, 2};
  switch (pen_.style) {
    case PenStyle::kDot: XSetDashes(display_, gc_, 0, dot, 2); style = LineOnOffDash; break;
    case PenStyle::kDash: XSetDashes(display_, gc_, 0, dash, 2); style = LineOnOffDash; break;
    case PenStyle::kDashDot:
      XSetDashes(display_, gc_, 0, dash_dot, 4);
      style = LineOnOffDash;
      break;
    default: break;
  }
  // Width 0 asks the server for its thin one-pixel line, so pen widths 0 and 1 look the same.
  XSetLineAttributes(display_, gc_, pen_.width > 1 ? pen_.width : 0, style, CapButt, JoinMiter);
}

void OutputDevice::UseForFill(Color color) {
  XSetFunction(display_, gc_, GcFunctionOf(op_));
  XSetForeground(display_, gc_, PixelOf(display_, color));
}

// Keeps one allocated colour, so successive texts in the same colour allocate nothing. The pointer
// holds until a call with another colour or Detach; it is null when the allocation fails.
XftColor* OutputDevice::XftColorOf(Color color) {
  XRenderColor want{uint16_t(color.red * 257), uint16_t(color.green * 257),
                    uint16_t(color.blue * 257), 0xffff};
  if (xft_color_set_ && xft_color_.color.red == want.red && xft_color_.color.green == want.green &&
      xft_color_.color.blue == want.blue)
    return &xft_color_;
  int screen = DefaultScreen(display_);
  Visual* visual = DefaultVisual(display_, screen);
  Colormap colormap = DefaultColormap(display_, screen);
  if (xft_color_set_) XftColorFree(display_, visual, colormap, &xft_color_);
  xft_color_set_ = XftColorAllocValue(display_, visual, colormap, &want, &xft_color_);
  return xft_color_set_ ? &xft_color_ : nullptr;
}

void OutputDevice::SetPen(const Pen& pen) {
  pen_ = pen;
  if (recorder_) recorder_->AddAction(meta::Pen{pen.color.Rgb(), int32_t(pen.style), pen.width});
}

void OutputDevice::SetBrush(const Brush& brush) {
  brush_ = brush;
  if (recorder_) recorder_->AddAction(meta::Brush{brush.color.Rgb(), brush.transparent});
}

// The request is recorded before anything can fail, so a metafile gets it even from a device
// without a display. On failure the previous face and font_ both stay, keeping the two in step.
bool OutputDevice::SetFont(const Font& font) {
  if (recorder_)
    recorder_->AddAction(
        meta::Font{font.family, meta::CentipointsOf(font.points), font.bold, font.italic});
  if (!display_) return false;
  auto found = OpenFonts().find(font);
  if (found != OpenFonts().end()) {
    xft_font_ = found->second;
    font_ = font;
    return true;
  }
  XftFont* opened = XftFontOpen(
      display_, DefaultScreen(display_), XFT_FAMILY, XftTypeString, font.family.c_str(), XFT_SIZE,
      XftTypeDouble, font.points, XFT_WEIGHT, XftTypeInteger,
      font.bold ? XFT_WEIGHT_BOLD : XFT_WEIGHT_MEDIUM, XFT_SLANT, XftTypeInteger,
      font.italic ? XFT_SLANT_ITALIC : XFT_SLANT_ROMAN, nullptr);
  if (!opened) return false;
  OpenFonts().emplace(font, opened);
  xft_font_ = opened;
  font_ = font;
  return true;
}

// The GC and the Xft draw object clip separately, so both must get the same rectangles or text
// would ignore the region. An empty region yields no rectangles, which on the GC blocks all
// drawing rather than lifting the clip.
void OutputDevice::SetClipRegion(const Region& region) {
  if (!display_) return;
  std::vector<XRectangle> rects;
  for (const Rectangle& r : region.Rects())
    rects.push_back({Clamp16(r.left), Clamp16(r.top), ClampExtent(r.width), ClampExtent(r.height)});
  XSetClipRectangles(display_, gc_, 0, 0, rects.data(), int(rects.size()), Unsorted);
  XftDrawSetClipRectangles(xft_draw_, 0, 0, rects.data(), int(rects.size()));
  clipped_ = true;
}

void OutputDevice::SetClipRegion() {
  if (!display_) return;
  XSetClipMask(display_, gc_, None);
  XftDrawSetClip(xft_draw_, nullptr);
  clipped_ = false;
}

// Marks one drawing operation, so that a window can keep its text cursor out of it.
struct OutputDevice::Drawing {
  OutputDevice& device;
  explicit Drawing(OutputDevice& d) : device(d) { device.BeginDraw(); }
  // Runs on every way out of a drawing method, so each BeginDraw gets its EndDraw even after an
  // early return.
  ~Drawing() { device.EndDraw(); }
  Drawing(const Drawing&) = delete;
  Drawing& operator=(const Drawing&) = delete;
};

// Goes after the recording step, because it returns from the method when there is no display or
// output is off. The scope object lives to the end of the method, so the checks that follow are
// covered too.
#define KIT_DRAW_SCOPE                       \
  if (!display_ || !output_enabled_) return; \
  Drawing scope(*this)

void OutputDevice::DrawLine(Point from, Point to) {
  if (recorder_) recorder_->AddAction(meta::Line{from, to});
  KIT_DRAW_SCOPE;
  if (pen_.style == PenStyle::kNone) return;
  UseForLines();
  XDrawLine(display_, drawable_, gc_, Clamp16(from.x), Clamp16(from.y), Clamp16(to.x),
            Clamp16(to.y));
}

void OutputDevice::DrawPolyLine(const std::vector<Point>& points) {
  if (recorder_) recorder_->AddAction(meta::PolyLine{points});
  KIT_DRAW_SCOPE;
  if (pen_.style == PenStyle::kNone || points.size() < 2) return;
  UseForLines();
  std::vector<XPoint> xpoints = ToXPoints(points);
  XDrawLines(display_, drawable_, gc_, xpoints.data(), int(xpoints.size()), CoordModeOrigin);
}

void OutputDevice::DrawPolygon(const std::vector<Point>& points) {
  if (recorder_) recorder_->AddAction(meta::Polygon{points});
  KIT_DRAW_SCOPE;
  if (points.size() < 2) return;
  std::vector<XPoint> xpoints = ToXPoints(points);
  if (!brush_.transparent && points.size() >= 3) {
    UseForFill(brush_.color);
    // Complex lets the outline cross itself, and X closes the filled shape on its own.
    XFillPolygon(display_, drawable_, gc_, xpoints.data(), int(xpoints.size()), Complex,
                 CoordModeOrigin);
  }
  if (pen_.style != PenStyle::kNone) {
    // XDrawLines does not close the shape, so the first point is repeated at the end: a triangle's
    // 3 points become 4, giving 3 sides. The fill above comes first so that it does not cover the
    // outline.
    xpoints.push_back(xpoints.front());
    UseForLines();
    XDrawLines(display_, drawable_, gc_, xpoints.data(), int(xpoints.size()), CoordModeOrigin);
  }
}

void OutputDevice::DrawRect(const Rectangle& rect) {
  if (recorder_) recorder_->AddAction(meta::Rect{rect});
  KIT_DRAW_SCOPE;
  if (rect.IsEmpty()) return;
  if (!brush_.transparent) {
    UseForFill(brush_.color);
    XFillRectangle(display_, drawable_, gc_, Clamp16(rect.left), Clamp16(rect.top),
                   ClampExtent(rect.width), ClampExtent(rect.height));
  }
  if (pen_.style != PenStyle::kNone) {
    UseForLines();
    // XDrawRectangle reaches one pixel further than a fill of the same size. With left 5 and width
    // 10 the fill covers 5 to 14, and an outline of width 9 also ends at 14.
    XDrawRectangle(display_, drawable_, gc_, Clamp16(rect.left), Clamp16(rect.top),
                   ClampExtent(rect.width - 1), ClampExtent(rect.height - 1));
  }
}

void OutputDevice::DrawEllipse(const Rectangle& rect) {
  if (recorder_) recorder_->AddAction(meta::Ellipse{rect});
  KIT_DRAW_SCOPE;
  if (rect.IsEmpty()) return;
  if (!brush_.transparent) {
    UseForFill(brush_.color);
    // X measures arc angles in 64ths of a degree, so 360 * 64 is the full ellipse.
    XFillArc(display_, drawable_, gc_, Clamp16(rect.left), Clamp16(rect.top),
             ClampExtent(rect.width), ClampExtent(rect.height), 0, 360 * 64);
  }
  if (pen_.style != PenStyle::kNone) {
    UseForLines();
    XDrawArc(display_, drawable_, gc_, Clamp16(rect.left), Clamp16(rect.top),
             ClampExtent(rect.width - 1), ClampExtent(rect.height - 1), 0, 360 * 64);
  }
}

void OutputDevice::DrawText(Point top_left, std::string_view text) {
  if (recorder_) recorder_->AddAction(meta::Text{top_left, std::string(text)});
  KIT_DRAW_SCOPE;
  if (!xft_font_ || text.empty()) return;
  XftColor* colour = XftColorOf(pen_.color);
  if (!colour) return;
  // Xft places text by its baseline, so the ascent is added to the cell's top: top 20 with ascent
  // 11 draws at 31. Each byte is one character, and the raster op has no effect since Xft does not
  // use the GC.
  XftDrawString8(xft_draw_, colour, xft_font_, top_left.x, top_left.y + xft_font_->ascent,
                 reinterpret_cast<const FcChar8*>(text.data()), int(text.size()));
}

void OutputDevice::DrawTextUnicode(Point top_left, std::u32string_view text) {
  KIT_DRAW_SCOPE;
  if (!xft_font_ || text.empty()) return;
  XftColor* colour = XftColorOf(pen_.color);
  if (!colour) return;
  // The length counts characters, not bytes; char32_t and FcChar32 have the same size, so the text
  // passes unconverted.
  XftDrawString32(xft_draw_, colour, xft_font_, top_left.x, top_left.y + xft_font_->ascent,
                  reinterpret_cast<const FcChar32*>(text.data()), int(text.size()));
}

void OutputDevice::Invert(const Rectangle& rect) {
  KIT_DRAW_SCOPE;
  if (rect.IsEmpty()) return;
  // Sets the function directly, whatever raster op is chosen; inverting the same area again
  // restores it.
  XSetFunction(display_, gc_, GXinvert);
  XFillRectangle(display_, drawable_, gc_, Clamp16(rect.left), Clamp16(rect.top),
                 ClampExtent(rect.width), ClampExtent(rect.height));
}

void OutputDevice::DrawPixel(Point at, Color color) {
  KIT_DRAW_SCOPE;
  UseForFill(color);
  XDrawPoint(display_, drawable_, gc_, Clamp16(at.x), Clamp16(at.y));
}

void OutputDevice::Erase(const Rectangle& rect, Color color) {
  if (recorder_) recorder_->AddAction(meta::Erase{rect, color.Rgb()});
  KIT_DRAW_SCOPE;
  if (rect.IsEmpty()) return;
  // Bypasses UseForFill so that the colour replaces what is there even when the raster op is XOR
  // or invert.
  XSetFunction(display_, gc_, GXcopy);
  XSetForeground(display_, gc_, PixelOf(display_, color));
  XFillRectangle(display_, drawable_, gc_, Clamp16(rect.left), Clamp16(rect.top),
                 ClampExtent(rect.width), ClampExtent(rect.height));
}

Color OutputDevice::GetPixel(Point at) const {
  // XGetImage raises an X error for an area outside the drawable, so such points answer a default
  // Color instead.
  if (!display_ || at.x < 0 || at.y < 0 || at.x >= size_.width || at.y >= size_.height) return {};
  XImage* image = XGetImage(display_, drawable_, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {};
  XColor xcolor{};
  xcolor.pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  XQueryColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &xcolor);
  // The high byte undoes the widening by 257: 200 becomes 51400 and comes back as 200.
  return {uint8_t(xcolor.red >> 8), uint8_t(xcolor.green >> 8), uint8_t(xcolor.blue >> 8)};
}

void OutputDevice::CopyArea(const OutputDevice& source, Point from, Size size, Point to) {
  // The source is read before the copy, which matters when a device copies onto itself: afterwards
  // the source area may already be overwritten.
  if (recorder_) recorder_->AddAction(meta::Image{{to, size}, source.GetBitmap({from, size})});
  KIT_DRAW_SCOPE;
  if (!source.display_ || size.width <= 0 || size.height <= 0) return;
  XSetFunction(display_, gc_, GcFunctionOf(op_));
  // X requires both drawables to have the same depth. The clip and raster op are those of the
  // destination, whose GC is used.
  XCopyArea(display_, source.drawable_, drawable_, gc_, from.x, from.y, ClampExtent(size.width),
            ClampExtent(size.height), to.x, to.y);
}

FontMetric OutputDevice::GetFontMetric() const {
  FontMetric metric;
  if (!xft_font_) return metric;
  metric.ascent = xft_font_->ascent;
  metric.descent = xft_font_->descent;
  metric.height = xft_font_->height;
  // Some faces give a height below ascent plus descent; the leading is then 0. Height 17 with
  // ascent 12 and descent 4 leaves 1.
  metric.leading = std::max(0, metric.height - metric.ascent - metric.descent);
  // The pattern owns the strings it hands out, so they are copied into the metric and not freed.
  FcChar8* text = nullptr;
  if (FcPatternGetString(xft_font_->pattern, FC_FAMILY, 0, &text) == FcResultMatch)
    metric.family = reinterpret_cast<const char*>(text);
  if (FcPatternGetString(xft_font_->pattern, FC_FILE, 0, &text) == FcResultMatch)
    metric.file = reinterpret_cast<const char*>(text);
  FcPatternGetDouble(xft_font_->pattern, FC_PIXEL_SIZE, 0, &metric.pixel_size);
  return metric;
}

int OutputDevice::GetTextWidth(std::string_view text) const {
  if (!xft_font_ || text.empty()) return 0;
  XGlyphInfo info;
  XftTextExtents8(display_, xft_font_, reinterpret_cast<const FcChar8*>(text.data()),
                  int(text.size()), &info);
  // xOff is the advance, not the width of the ink, so trailing spaces count and adding it to x
  // gives the start of the next text.
  return info.xOff;
}

int OutputDevice::GetTextWidthUnicode(std::u32string_view text) const {
  if (!xft_font_ || text.empty()) return 0;
  XGlyphInfo info;
  XftTextExtents32(display_, xft_font_, reinterpret_cast<const FcChar32*>(text.data()),
                   int(text.size()), &info);
  return info.xOff;
}

bool OutputDevice::HasGlyph(char32_t c) const {
  return xft_font_ && XftCharExists(display_, xft_font_, FcChar32(c));
}

int OutputDevice::GetTextHeight() const { return xft_font_ ? xft_font_->height : 0; }

CharExtent OutputDevice::GetCharExtent(unsigned char c) const {
  if (!xft_font_) return {};
  XGlyphInfo info;
  FcChar8 one = c;
  XftTextExtents8(display_, xft_font_, &one, 1, &info);
  // XGlyphInfo's x runs from the ink's left edge to the origin, hence the minus sign. With x = 2
  // and width 9 the ink overhangs to the left: left bearing -2, right bearing 7.
  return {-info.x, info.width - info.x, info.xOff};
}

// Devices hold plain pointers to these faces, so none may draw or measure text afterwards until it
// is detached or SetFont succeeds again. The display must be the one the fonts were opened on.
void CloseFonts(Display* display) {
  for (auto& [font, opened] : OpenFonts()) XftFontClose(display, opened);
  OpenFonts().clear();
}

// ---- off-screen images

VirtualDevice::VirtualDevice() = default;

VirtualDevice::~VirtualDevice() {
  // Fetched first because Detach clears it. The pixmap goes last, after the GC and Xft draw object
  // that refer to it.
  Display* display = GetDisplay();
  Detach();
  if (pixmap_) XFreePixmap(display, pixmap_);
}

bool VirtualDevice::SetOutputSizePixel(Size size) {
  Application* app = Application::Current();
  // X coordinates end at 32767, so a larger image could not be addressed in full. Refusing here
  // leaves the present image untouched.
  if (!app || !app->GetDisplay() || size.width <= 0 || size.height <= 0 || size.width > 32767 ||
      size.height > 32767)
    return false;
  Display* display = app->GetDisplay();
  int screen = DefaultScreen(display);
  // Using the screen's default depth is what lets CopyArea move pixels between this image and the
  // kit's windows.
  int depth = DefaultDepth(display, screen);
  Pixmap pixmap = XCreatePixmap(display, RootWindow(display, screen), unsigned(size.width),
                                unsigned(size.height), unsigned(depth));
  if (!pixmap) return false;
  Detach();
  if (pixmap_) XFreePixmap(display, pixmap_);
  pixmap_ = pixmap;
  Attach(display, pixmap, size, depth);
  // A new pixmap's contents are undefined until something is drawn on it.
  Erase({0, 0, size.width, size.height}, kWhite);
  return true;
}

}  // namespace kit
