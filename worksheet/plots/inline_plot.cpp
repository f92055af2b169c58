// The plot view's drawing of its records on the back buffer and the output device.
#include "worksheet/plots/inline_plot.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "drivers/common/point_symbol.h"
#include "worksheet/files/screen_fonts.h"
#include "worksheet/files/styles.h"
#include "worksheet/plots/point_symbols.h"

namespace {
ZPlotStatusHook statusHook = nullptr;

constexpr int STYLE_BITS_SHIFT = 25;
constexpr int WIDTH_BITS_SHIFT = 28;
constexpr int ALIGN_END = 1, ALIGN_START = 2, ALIGN_TOP = 4, ALIGN_BOTTOM = 8;

kit::PenStyle kitStyle(int style) { return static_cast<kit::PenStyle>(style); }

bool samePoint(const ZPoint& a, const ZPoint& b) { return a.x == b.x && a.y == b.y; }

// The colour that stands out against a background of the same colour: full where it is 0.
std::uint32_t contrastOf(std::uint32_t rgb) {
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0})
    if (((rgb >> shift) & 0xff) == 0) out |= 0xffu << shift;
  return out;
}
}  // namespace

void setPlotStatusHook(ZPlotStatusHook hook) { statusHook = hook; }

void showPlotStatus(const char* text) {
  if (statusHook != nullptr) statusHook(text);
}


std::uint32_t ZInlinePlot::PenColour() const {
  return static_cast<std::uint32_t>(pen_.penRed) << 16 | static_cast<std::uint32_t>(pen_.penGreen) << 8 |
         pen_.penBlue;
}

// ---- lower operations

void ZInlinePlot::SetPen(std::uint32_t colour, int width, int solid, int contrast) {
  pen_.red = static_cast<std::uint8_t>(colour >> 16);
  pen_.green = static_cast<std::uint8_t>(colour >> 8);
  pen_.blue = static_cast<std::uint8_t>(colour);
  const std::uint32_t rgb = colour & 0xffffff;
  if (output_ != nullptr) {
    ZColourRecord prepared{rgb, COLOUR_VALUE, {}};
    output_->GetNearestColour(&prepared);
  }
  pen_.colour = kit::Color::FromRgb(rgb);
  const std::uint32_t penColour = monochrome_ ? PLOT_MONOCHROME_PEN : rgb;
  int style = 1;
  if (solid != 1) {
    const int bits = static_cast<int>((colour >> STYLE_BITS_SHIFT) & 7);
    if (bits >= 2 && bits <= 4) style = bits;
  }
  const int penWidth = width != 0 ? width : static_cast<int>(colour >> WIDTH_BITS_SHIFT);
  if (penWidth == pen_.width && style == pen_.style && penColour == PenColour()) return;
  if (output_ != nullptr) output_->SetLineAttributes(penColour, COLOUR_VALUE, penWidth, style, contrast);
  if (backBuffer_ != nullptr) {
    std::uint32_t shown = penColour;
    if (contrast != 0 && shown == kit::kWhite.Rgb()) shown = contrastOf(shown);
    backBuffer_->SetPen(kit::Pen{kit::Color::FromRgb(shown), kitStyle(style), penWidth});
  }
  pen_.width = penWidth;
  pen_.style = style;
  pen_.penRed = static_cast<std::uint8_t>(penColour >> 16);
  pen_.penGreen = static_cast<std::uint8_t>(penColour >> 8);
  pen_.penBlue = static_cast<std::uint8_t>(penColour);
}

void ZInlinePlot::DrawLineRaw(int x1, int y1, int x2, int y2) {
  if (viewKind_ == PLOT_VIEW_WINDOW && backBuffer_ != nullptr)
    backBuffer_->DrawLine(kit::Point{x1, y1}, kit::Point{x2, y2});
  if (bufferOnly_ || output_ == nullptr) return;
  const ZPoint o = GetPlotOrigin();
  output_->DrawLine(ZPoint{x1 + o.x, y1 + o.y}, ZPoint{x2 + o.x, y2 + o.y}, pen_.width);
}

void ZInlinePlot::DrawLineColoured(int x1, int y1, int x2, int y2, std::uint32_t colour) {
  SetPen(colour, 0, 0, 0);
  DrawLineRaw(x1, y1, x2, y2);
}

void ZInlinePlot::DrawPolyline(const std::vector<ZPoint>& points) {
  if (points.empty()) return;
  if (viewKind_ == PLOT_VIEW_WINDOW && backBuffer_ != nullptr) {
    std::vector<kit::Point> onBuffer;
    onBuffer.reserve(points.size());
    for (const ZPoint& p : points) onBuffer.push_back(kit::Point{p.x, p.y});
    backBuffer_->DrawPolyLine(onBuffer);
  }
  if (bufferOnly_ || output_ == nullptr) return;
  const ZPoint o = GetPlotOrigin();
  std::vector<ZPoint> shifted(points);
  for (ZPoint& p : shifted) p = ZPoint{p.x + o.x, p.y + o.y};
  output_->DrawPolyline(shifted.data(), static_cast<int>(shifted.size()));
}

void ZInlinePlot::FillPolygon(int count, const ZPoint* points, std::uint32_t colour) {
  if (count <= 0) return;
  SetPen(colour, 1, 1, 0);
  const ZPoint o = GetPlotOrigin();
  if (viewKind_ == PLOT_VIEW_WINDOW && backBuffer_ != nullptr) {
    std::vector<kit::Point> onBuffer;
    onBuffer.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) onBuffer.push_back(kit::Point{points[i].x - o.x, points[i].y - o.y});
    const kit::Brush brush = backBuffer_->GetBrush();
    backBuffer_->SetBrush(kit::Brush{monochrome_ ? kit::kBlack : pen_.colour, false});
    backBuffer_->DrawPolygon(onBuffer);
    backBuffer_->SetBrush(brush);
  }
  if (bufferOnly_ || output_ == nullptr) return;
  output_->FillPolygon(std::vector<ZPoint>(points, points + count), PenColour(), COLOUR_VALUE);
}

void ZInlinePlot::DrawTextAt(const ZPoint& at, const char* s, int count) {
  if (s == nullptr || count <= 0) return;
  if (viewKind_ == PLOT_VIEW_WINDOW && backBuffer_ != nullptr && output_ != nullptr) {
    const ZDeviceFont* font = output_->GetCurrentFont();
    const ZScreenFont* screen = dynamic_cast<const ZScreenFont*>(font);
    if (const auto* pooled = dynamic_cast<const ZPooledFont*>(font)) screen = pooled->Font();
    if (screen != nullptr && screen->Apply(*backBuffer_))
      screen->Draw(*backBuffer_, kit::Point{at.x, at.y}, std::string_view(s, static_cast<std::size_t>(count)));
  }
  if (bufferOnly_ || output_ == nullptr) return;
  const ZPoint o = GetPlotOrigin();
  output_->DrawText(ZPoint{at.x + o.x, at.y + o.y}, s, count, 0);
}

void ZInlinePlot::DrawTextPart(const ZPoint& at, const char* s, int first, int count) {
  if (s == nullptr) return;
  const int length = static_cast<int>(std::strlen(s));
  if (first < 0 || first >= length) return;
  DrawTextAt(at, s + first, std::min(count, length - first));
}

void ZInlinePlot::DrawPixel(const ZPoint& at, std::uint32_t colour) {
  SetPen(colour, 0, 0, 0);
  if (viewKind_ == PLOT_VIEW_WINDOW && backBuffer_ != nullptr)
    backBuffer_->DrawPixel(kit::Point{at.x, at.y}, kit::Color::FromRgb(PenColour()));
  if (bufferOnly_ || output_ == nullptr) return;
  const ZPoint o = GetPlotOrigin();
  output_->DrawPixel(ZPoint{at.x + o.x, at.y + o.y});
}

// ---- records

void ZInlinePlot::DrawLine(PlotDevice*, const ZPlotLineRecord* line) {
  DrawLineColoured(PixelColumn(line->x1), PixelRow(line->y1), PixelColumn(line->x2), PixelRow(line->y2),
                   line->style);
}

void ZInlinePlot::DrawLineList(PlotDevice*, const ZPlotLineRecord* lines) {
  if (lines == nullptr) return;
  std::uint32_t current = lines->style;
  SetPen(current, 0, 0, 0);
  std::vector<ZPoint> polyline;
  polyline.reserve(PLOT_POLYLINE_LIMIT);
  auto flush = [&] {
    if (polyline.size() <= 2)
      DrawLineRaw(polyline.front().x, polyline.front().y, polyline.back().x, polyline.back().y);
    else
      DrawPolyline(polyline);
    polyline.clear();
  };
  for (const ZPlotLineRecord* line = lines; line != nullptr; line = line->next) {
    const ZPoint p{PixelColumn(line->x1), PixelRow(line->y1)};
    const ZPoint q{PixelColumn(line->x2), PixelRow(line->y2)};
    const bool forward = !polyline.empty() && samePoint(polyline.back(), p);
    const bool reversed = !polyline.empty() && !forward && samePoint(polyline.back(), q);
    const bool recoloured = line->style != current;
    if (!polyline.empty() &&
        (recoloured || polyline.size() >= PLOT_POLYLINE_LIMIT || (!forward && !reversed)))
      flush();
    if (recoloured) {
      current = line->style;
      SetPen(current, 0, 0, 0);
    }
    if (polyline.empty()) {
      polyline.push_back(p);
      polyline.push_back(q);
    } else {
      polyline.push_back(forward ? q : p);
    }
  }
  if (!polyline.empty()) DrawPolyline(polyline);
}

void ZInlinePlot::DrawPolygon(PlotDevice*, const ZPlotPolygonRecord* polygon) {
  const int count = polygon->count;
  if (count <= 0) return;
  std::vector<ZPoint> made;
  ZPoint* points = vertexSlots_;
  if (count >= PLOT_VERTEX_SLOTS) {
    made.resize(static_cast<std::size_t>(count));
    points = made.data();
  }
  const ZPoint o = GetPlotOrigin();
  const double* v = polygon->Vertices();
  for (int i = 0; i < count; ++i)
    points[i] = ZPoint{PixelColumn(v[2 * i]) + o.x, PixelRow(v[2 * i + 1]) + o.y};
  FillPolygon(count, points, polygon->style);
}

void ZInlinePlot::DrawPolygonList(PlotDevice* device, const ZPlotPolygonRecord* polygons) {
  for (const ZPlotPolygonRecord* p = polygons; p != nullptr; p = p->next) {
    DrawPolygon(device, p);
    if (OnAbortPoll(device) != 0) return;
  }
}

void ZInlinePlot::DrawPoint(PlotDevice* device, const ZPlotPointRecord* point) {
  if (viewKind_ == PLOT_VIEW_POSTSCRIPT) {
    draw_point_symbol(device, point->x, point->y, point->style);
    return;
  }
  const int x = PixelColumn(point->x), y = PixelRow(point->y);
  drawScreenPointSymbol(x, y, pointSymbolCode(point->style),
                        [&](int px, int py) { DrawPixel(ZPoint{px, py}, point->style); });
}

void ZInlinePlot::DrawPointList(PlotDevice* device, const ZPlotPointRecord* points) {
  const bool paper = viewKind_ == PLOT_VIEW_POSTSCRIPT;
  if (paper) printing_ = true;
  for (const ZPlotPointRecord* p = points; p != nullptr; p = p->next) DrawPoint(device, p);
  if (paper) {
    printing_ = false;
    arena_release(&printArena_);
  }
}

void ZInlinePlot::DrawAxisLine(PlotDevice*, const ZPlotLineRecord* line) {
  SetPen(line->style, 1, 1, 1);
  DrawLineRaw(PixelColumn(line->x1), PixelRow(line->y1), PixelColumn(line->x2), PixelRow(line->y2));
}

void ZInlinePlot::DrawAxisLineList(PlotDevice*, const ZPlotLineRecord* lines) {
  if (lines == nullptr) return;
  SetPen(lines->style, 1, 1, 1);
  const bool preview = (state_ & PLOT_PREVIEW_SHOWN) != 0;
  for (const ZPlotLineRecord* line = lines; line != nullptr; line = line->next) {
    int x1 = PixelColumn(line->x1), y1 = PixelRow(line->y1);
    int x2 = PixelColumn(line->x2), y2 = PixelRow(line->y2);
    // Ticks shorter than 2 pixels vanish on the screen: they are drawn 2 long.
    if (!preview) {
      if (x1 == x2 && std::abs(y1 - y2) <= 1) {
        const int lower = std::max(y1, y2);
        y1 = lower - 2;
        y2 = lower;
      } else if (y1 == y2 && std::abs(x1 - x2) <= 1) {
        const int left = std::min(x1, x2);
        x1 = left;
        x2 = left + 2;
      }
    }
    DrawLineRaw(x1, y1, x2, y2);
  }
}

// ---- texts

void ZInlinePlot::SelectPlotFont(int font) {
  if (output_ == nullptr) return;
  int handle = -1;
  if (font > 0 && font <= static_cast<int>(fontHandles_.size()))
    handle = fontHandles_[static_cast<std::size_t>(font - 1)];
  else if (font == 0)
    handle = defaultTextFont_;
  if (handle >= 0) output_->SelectFont(handle, paragraphStyle_, NO_STYLE, 0);
}

void ZInlinePlot::PlaceText(int x, int y, const char* s, int alignment, ZPoint* topLeft, ZExtent* extent) {
  *extent = ZExtent{};
  if (output_ != nullptr) output_->MeasureString(extent, s, static_cast<int>(std::strlen(s)));
  const int w = extent->width, h = extent->height;
  if (alignment & ALIGN_END)
    topLeft->x = x - w;
  else if (alignment & ALIGN_START)
    topLeft->x = x;
  else
    topLeft->x = x - w / 2;
  if (alignment & ALIGN_TOP)
    topLeft->y = y;
  else if (alignment & ALIGN_BOTTOM)
    topLeft->y = y - h;
  else
    topLeft->y = y - h / 2;
}

void ZInlinePlot::DrawTextRecord(const ZPlotTextRecord* text) {
  if (text->text == nullptr) return;
  SelectPlotFont(text->font);
  ZPoint at;
  ZExtent extent;
  PlaceText(PixelColumn(text->x), PixelRow(text->y), text->text, text->alignment, &at, &extent);
  const int count = static_cast<int>(std::strlen(text->text));
  const int right = at.x + extent.width;
  int first = 0, left = at.x;
  // Only whole characters are drawn, as many as the share of the string inside the area.
  if (left < 0) {
    if (extent.width <= 0) return;
    first = static_cast<int>(static_cast<double>(-left) / extent.width * count);
    if (first >= count) return;
    left = 0;
  }
  int shown = count - first;
  if (right > ZAbstPlot::width_) {
    if (right <= left) return;
    shown = static_cast<int>(static_cast<long long>(shown) * (ZAbstPlot::width_ - left) / (right - left));
    if (shown <= 0) return;
  }
  DrawTextPart(ZPoint{left, at.y}, text->text, first, shown);
}

void ZInlinePlot::DrawText(PlotDevice*, const ZPlotTextRecord* text) { DrawTextRecord(text); }

void ZInlinePlot::DrawAxisText(PlotDevice*, const ZPlotTextRecord* text) { DrawTextRecord(text); }

void ZInlinePlot::DrawTextList(PlotDevice* device, const ZPlotTextRecord* texts) {
  for (const ZPlotTextRecord* t = texts; t != nullptr; t = t->next) DrawText(device, t);
}

void ZInlinePlot::DrawAxisTextList(PlotDevice* device, const ZPlotTextRecord* texts) {
  for (const ZPlotTextRecord* t = texts; t != nullptr; t = t->next) DrawAxisText(device, t);
}

void ZInlinePlot::OnTextExtent(PlotDevice*, double x, double y, const char* s, int alignment, std::uint32_t,
                               int font, double* x1, double* y1, double* x2, double* y2) {
  if (s == nullptr) s = "";
  SelectPlotFont(font);
  ZPoint at;
  ZExtent extent;
  PlaceText(PixelColumn(x), PixelRow(y), s, alignment, &at, &extent);
  // A degenerate axis keeps its scale at 1, so the inverse is always defined.
  const double xs = xScale_ != 0 ? xScale_ : 1, ys = yScale_ != 0 ? yScale_ : 1;
  auto column = [&](int c) { return c / xs - xOffset_; };
  auto row = [&](int r) { return (ZAbstPlot::height_ - r) / ys - yOffset_; };
  *x1 = column(at.x);
  *x2 = column(at.x + extent.width);
  *y1 = row(at.y + extent.height);
  *y2 = row(at.y);
}

void ZInlinePlot::DrawTitle(const PlotFrame* frame) {
  const char* title = frame != nullptr ? frame->options.title : nullptr;
  if (title == nullptr && record_ != nullptr) title = record_->options.title;
  if (title == nullptr || *title == '\0' || output_ == nullptr) return;
  int font = frame != nullptr ? frame->options.title_font : 0;
  if (font <= 0 && record_ != nullptr) font = record_->options.title_font;
  if (font > 0 && font <= static_cast<int>(fontHandles_.size())) {
    SelectPlotFont(font);
  } else if (defaultTitleFont_ >= 0) {
    output_->SelectFont(defaultTitleFont_, paragraphStyle_, NO_STYLE, 0);
  }
  int count = static_cast<int>(std::strlen(title));
  ZExtent extent;
  output_->MeasureString(&extent, title, count);
  int w = extent.width;
  if (w > ZAbstPlot::width_) {
    count = static_cast<int>(static_cast<long long>(count) * ZAbstPlot::width_ / w);
    if (count <= 0) return;
    w = ZAbstPlot::width_;
  }
  if (ZAbstPlot::height_ < extent.height) {
    showPlotStatus("Title too high to fit in plot area.");
    return;
  }
  DrawTextAt(ZPoint{(ZAbstPlot::width_ - w) / 2, 0}, title, count);
}
