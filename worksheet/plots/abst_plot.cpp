// ZAbstPlot: the PlotDevice of a plot view, its handlers, the scaling and the rotation.
#include "worksheet/plots/abst_plot.h"

#include <cmath>
#include <cstring>
#include <new>

#include "kernel/core/dag_services.h"
#include "worksheet/app/dag_storage.h"
#include "worksheet/app/platform/platform.h"

namespace {

// Collects the plot core's drawing calls into arena records for a plot view. Each forwarder finds
// the view through the device's state pointer, and its handler copies the arguments into a record,
// links it into a list and, for the image's own primitives, may draw it at once. The window the
// core reports is kept until ComputeScaling turns it into scales and offsets, which PixelColumn
// and PixelRow then use, so the scaling has to be computed again after a change of window or size.
// Rotation edits the angles inside the plot record and then shows the new orientation.
ZAbstPlot* viewOf(PlotDevice* device) { return static_cast<ZAbstPlot*>(device->state); }

// Each device word forwards to the view's handler with the core's arguments unchanged.
void forwardPoint(PlotDevice* d, double x, double y, std::uint32_t colour) { viewOf(d)->OnPoint(d, x, y, colour); }
void forwardLine(PlotDevice* d, double x1, double y1, double x2, double y2, std::uint32_t colour) {
  viewOf(d)->OnLine(d, x1, y1, x2, y2, colour);
}
void forwardPolygon(PlotDevice* d, int n, const double* xs, const double* ys, std::uint32_t colour) {
  viewOf(d)->OnPolygon(d, n, xs, ys, colour);
}
void forwardText(PlotDevice* d, double x, double y, const char* s, int alignment, std::uint32_t colour, int font) {
  viewOf(d)->OnText(d, x, y, s, alignment, colour, font);
}
void forwardTextExtent(PlotDevice* d, double x, double y, const char* s, int alignment, std::uint32_t colour,
                       int font, double* x1, double* y1, double* x2, double* y2) {
  viewOf(d)->OnTextExtent(d, x, y, s, alignment, colour, font, x1, y1, x2, y2);
}
void forwardAxisLine(PlotDevice* d, double x1, double y1, double x2, double y2, std::uint32_t colour) {
  viewOf(d)->OnAxisLine(d, x1, y1, x2, y2, colour);
}
void forwardAxisText(PlotDevice* d, double x, double y, const char* s, int alignment, std::uint32_t colour,
                     int font) {
  viewOf(d)->OnAxisText(d, x, y, s, alignment, colour, font);
}
void forwardSetWindow(PlotDevice* d, double xmin, double xmax, double ymin, double ymax) {
  viewOf(d)->OnSetWindow(d, xmin, xmax, ymin, ymax);
}
void forwardFrameBegin(PlotDevice* d, FramePrimitives* primitives) { viewOf(d)->OnFrameBegin(d, primitives); }
// The view never stops a frame sequence.
int forwardFrameEnd(PlotDevice* d, int more) {
  viewOf(d)->OnFrameEnd(d, more);
  return 1;
}
int forwardAbortPoll(PlotDevice* d) { return viewOf(d)->OnAbortPoll(d); }

// A record of the type with extra bytes behind it, zeroed, from the arena; null when it is full.
template <typename Record>
Record* newRecord(Arena* arena, std::size_t extra = 0) {
  void* memory = plot_alloc_bytes(arena, sizeof(Record) + extra);
  return memory != nullptr ? new (memory) Record{} : nullptr;
}

// The copy includes the terminating zero, so the record does not depend on how long the caller
// keeps its string.
char* copyText(Arena* arena, const char* s) {
  const std::size_t length = std::strlen(s);
  auto* copy = static_cast<char*>(plot_alloc_bytes(arena, length + 1));
  if (copy != nullptr) std::memcpy(copy, s, length + 1);
  return copy;
}

// Null when either the record or its text finds no room; a record already taken then stays unused
// in the arena. The link is left null for the caller to set.
ZPlotTextRecord* newTextRecord(Arena* arena, double x, double y, const char* s, int alignment,
                               std::uint32_t style, int font) {
  auto* text = newRecord<ZPlotTextRecord>(arena);
  if (text == nullptr) return nullptr;
  text->text = copyText(arena, s);
  if (text->text == nullptr) return nullptr;
  text->x = x;
  text->y = y;
  text->style = style;
  text->alignment = static_cast<std::int16_t>(alignment);
  text->font = static_cast<std::int16_t>(font);
  return text;
}

// An angle rounded to a whole degree, halves away from zero.
double roundAngle(double angle) { return std::trunc(angle >= 0 ? angle + 0.5 : angle - 0.5); }

// Into [-180, 180]: one turn off or on.
double wrapAngle(double angle) {
  // 190 becomes -170, while 180 and -180 both stay as they are. Only a single turn is corrected,
  // so the input has to lie within [-540, 540] for the result to be in range.
  if (angle > 180) return angle - 360;
  if (angle < -180) return angle + 360;
  return angle;
}

// A pixel coordinate truncated toward zero, kept within what an int holds.
int toPixel(double value) {
  constexpr double LIMIT = 1e9;
  // Both tests are negated so that a NaN fails the first one and gives the lower limit; converting
  // a NaN or an out-of-range double to int is undefined. The limit also leaves room for PixelRow
  // to subtract the result from the height without overflow.
  if (!(value > -LIMIT)) return static_cast<int>(-LIMIT);
  if (!(value < LIMIT)) return static_cast<int>(LIMIT);
  return static_cast<int>(value);
}

}  // namespace

ZAbstPlot::ZAbstPlot() : device_(new PlotDevice{}) {
  arena_init(&dagArena_, 0, "abstplot-dag");
  arena_init(&windowArena_, ARENA_ALIGN8, "abstplot-dag");
  device_->arena = &windowArena_;
  device_->point = forwardPoint;
  device_->line = forwardLine;
  device_->polygon = forwardPolygon;
  device_->text = forwardText;
  device_->text_extent = forwardTextExtent;
  device_->axis_line = forwardAxisLine;
  device_->axis_text = forwardAxisText;
  device_->set_window = forwardSetWindow;
  device_->frame_begin = forwardFrameBegin;
  device_->frame_end = forwardFrameEnd;
  device_->abort_poll = forwardAbortPoll;
  device_->background = 0xffffff;
  // The forwarders cast this pointer back to the view, so the view must stay at one address as
  // long as the device is used.
  device_->state = this;
}

ZAbstPlot::~ZAbstPlot() {
  delete device_;
  for (Arena* arena : {&windowArena_, &imageArena_, &colourArena_, &axesArena_, &printArena_, &recordArena_,
                       &dagArena_})
    arena_release(arena);
  plot_ = Dag{};
}

// Replaces the view's plot with a private copy in dagArena_. The old copy is released first, so
// the argument must not point into it, and a null plot or a failed copy leaves the view without
// any plot.
bool ZAbstPlot::SetPlot(Dag plot) {
  arena_release(&dagArena_);
  plot_ = Dag{};
  if (!plot) return false;
  const Dag copy = wsCopyDagInto(plot, &dagArena_);
  if (copy == DEEP_COPY_FAILED) {
    // Drops whatever nodes the failed copy had already placed in the arena.
    arena_release(&dagArena_);
    return false;
  }
  plot_ = copy;
  return true;
}

// True as soon as one polygon lacks PLOT_POLYGON_FLAG in its colour word; false for a null frame
// or one without polygons.
bool ZAbstPlot::HasPlainPolygons(const FramePrimitives* frame) const {
  if (frame == nullptr) return false;
  for (const PolygonPrimitive* p = frame->polygons; p != nullptr; p = p->next)
    if ((p->colour & PLOT_POLYGON_FLAG) == 0) return true;
  return false;
}

void ZAbstPlot::Build() {
  if (record_ != nullptr && record_->dimension == 3)
    BuildFrames3D();
  else
    BuildFrames2D();
}

// Differs from Build in three dimensions only, where it shows the rotation preview instead of
// building the frames. A view without a record takes the 2D path in both.
void ZAbstPlot::Rebuild() {
  if (record_ != nullptr && record_->dimension == 3)
    ShowRotationPreview();
  else
    BuildFrames2D();
}

// ---- rotation

void ZAbstPlot::RotateByPointer(std::int16_t x, std::int16_t y) {
  if ((state_ & PLOT_ROTATION_ENABLED) == 0) return;
  const int dx = x - lastX_;
  const int dy = y - lastY_;
  // Stored before the orientation is checked, so the next movement is measured from here even when
  // there is nothing to turn.
  lastX_ = x;
  lastY_ = y;
  PlotOrientation* orientation = record_ != nullptr ? record_->options.orientation : nullptr;
  if (orientation == nullptr) return;
  // References into the plot record's options: the changes below are written straight into the
  // plot.
  double& theta = orientation->second_angle;
  double& phi = orientation->first_angle;
  // Dragging across the full width turns the plot by 180 degrees: with a width of 400, moving 20
  // pixels right takes 9 degrees off theta, 45 becoming 36. A zero size skips the division.
  if (width_ > 0) theta = roundAngle(theta - dx * 180.0 / width_);
  if (height_ > 0) phi = roundAngle(phi - dy * 180.0 / height_);
  theta = wrapAngle(theta);
  phi = wrapAngle(phi);
  ShowOrientation();
}

// Directions 0 and 1 lower and raise phi, 2 and 3 lower and raise theta. Both angles are rounded
// and wrapped whatever the direction: a large step up from 175 gives 185, which becomes -175.
void ZAbstPlot::RotateStep(int direction, int large) {
  if ((state_ & PLOT_ROTATION_ENABLED) == 0) return;
  PlotOrientation* orientation = record_ != nullptr ? record_->options.orientation : nullptr;
  if (orientation == nullptr) return;
  const double step = large != 0 ? 10 : 1;
  double& theta = orientation->second_angle;
  double& phi = orientation->first_angle;
  if (direction == 2) theta -= step;
  if (direction == 3) theta += step;
  theta = roundAngle(theta);
  if (direction == 0) phi -= step;
  if (direction == 1) phi += step;
  phi = roundAngle(phi);
  theta = wrapAngle(theta);
  phi = wrapAngle(phi);
  ShowOrientation();
}

// ---- scaling

void ZAbstPlot::ComputeScaling() {
  const double dx = windowXmax_ - windowXmin_;
  const double dy = windowYmax_ - windowYmin_;
  // A range that is negligible beside the sum of both gets scale 1, which also avoids dividing by
  // zero when the window is a single point.
  xScale_ = dx > (dx + dy) * PLOT_DEGENERATE_RANGE ? width_ * PLOT_FILL_SHARE / dx : 1.0;
  yScale_ = dy > (dx + dy) * PLOT_DEGENERATE_RANGE ? height_ * PLOT_FILL_SHARE / dy : 1.0;
  // The frame's own setting decides, and the plot's counts only when the frame has none. Taking
  // the smaller scale for both axes keeps their units equal and still fits both ranges.
  if (FrameConstrained() || (FrameScalingUnset() && PlotConstrained())) {
    if (xScale_ <= yScale_)
      yScale_ = xScale_;
    else
      xScale_ = yScale_;
  }
  // Centres the window, using the final scales. With width 400, scale 20 and x from 0 to 10 the
  // offset is 5, so the ends fall on columns 100 and 300.
  xOffset_ = (width_ / xScale_ - windowXmax_ - windowXmin_) / 2;
  yOffset_ = (height_ / yScale_ - windowYmax_ - windowYmin_) / 2;
}

int ZAbstPlot::PixelColumn(double x) const { return toPixel((x + xOffset_) * xScale_); }

// Subtracted from the height because plot y grows upward and pixel rows grow downward.
int ZAbstPlot::PixelRow(double y) const { return height_ - toPixel((y + yOffset_) * yScale_); }

// ---- the device handlers

void ZAbstPlot::OnFrameBegin(PlotDevice*, FramePrimitives*) {}

void ZAbstPlot::OnSetWindow(PlotDevice*, double xmin, double xmax, double ymin, double ymax) {
  windowXmin_ = xmin;
  windowXmax_ = xmax;
  windowYmin_ = ymin;
  windowYmax_ = ymax;
}

void ZAbstPlot::OnPoint(PlotDevice* device, double x, double y, std::uint32_t style) {
  auto* point = newRecord<ZPlotPointRecord>(&imageArena_);
  if (point == nullptr) return;
  *point = ZPlotPointRecord{x, y, style, nullptr};
  // A null tail means an empty list; otherwise the point goes to the end, keeping the core's
  // order.
  if (PointTail() == nullptr)
    SetPointHead(point);
  else
    LinkPointAfterTail(point);
  SetPointTail(point);
  if (drawNow_[DRAW_NOW_POINTS]) DrawPoint(device, point);
}

// While printing, lines go straight to the device and are never listed.
void ZAbstPlot::OnLine(PlotDevice* device, double x1, double y1, double x2, double y2, std::uint32_t style) {
  // Lines being printed take their records from a separate arena, so they do not use up the
  // image's.
  auto* line = newRecord<ZPlotLineRecord>(printing_ ? &printArena_ : &imageArena_);
  if (line == nullptr) return;
  *line = ZPlotLineRecord{x1, y1, x2, y2, style, nullptr};
  if (!printing_) {
    if (LineTail() == nullptr)
      SetLineHead(line);
    else
      LinkLineAfterTail(line);
    SetLineTail(line);
  }
  if (drawNow_[DRAW_NOW_LINES] || printing_) DrawLine(device, line);
}

void ZAbstPlot::OnPolygon(PlotDevice* device, int n, const double* xs, const double* ys, std::uint32_t style) {
  if (n < 0) return;
  const auto count = static_cast<std::size_t>(n);
  // Keeps the byte count below from overflowing size_t.
  if (count > (SIZE_MAX - sizeof(ZPlotPolygonRecord)) / (2 * sizeof(double))) return;
  // Header and vertices share one allocation, with coordinates interleaved: xs {1, 2} and ys {5,
  // 6} are stored as 1, 5, 2, 6.
  auto* polygon = newRecord<ZPlotPolygonRecord>(&imageArena_, 2 * count * sizeof(double));
  if (polygon == nullptr) return;
  polygon->count = n;
  polygon->style = style;
  double* vertices = polygon->Vertices();
  for (std::size_t i = 0; i < count; ++i) {
    vertices[2 * i] = xs[i];
    vertices[2 * i + 1] = ys[i];
  }
  if (PolygonTail() == nullptr)
    SetPolygonHead(polygon);
  else
    LinkPolygonAfterTail(polygon);
  SetPolygonTail(polygon);
  if (drawNow_[DRAW_NOW_POLYGONS]) DrawPolygon(device, polygon);
}

void ZAbstPlot::OnText(PlotDevice* device, double x, double y, const char* s, int alignment, std::uint32_t style,
                       int font) {
  if (s == nullptr || *s == '\0') return;
  ZPlotTextRecord* text = newTextRecord(&imageArena_, x, y, s, alignment, style, font);
  if (text == nullptr) return;
  if (TextTail() == nullptr)
    SetTextHead(text);
  else
    LinkTextAfterTail(text);
  SetTextTail(text);
  if (drawNow_[DRAW_NOW_TEXTS]) DrawText(device, text);
}

// Axis lines are put at the head, so the list runs from newest to oldest and needs no tail. They
// have their own arena and are not drawn here.
void ZAbstPlot::OnAxisLine(PlotDevice*, double x1, double y1, double x2, double y2, std::uint32_t style) {
  auto* line = newRecord<ZPlotLineRecord>(&axesArena_);
  if (line == nullptr) return;
  *line = ZPlotLineRecord{x1, y1, x2, y2, style, AxisLineHead()};
  SetAxisLineHead(line);
}

void ZAbstPlot::OnAxisText(PlotDevice*, double x, double y, const char* s, int alignment, std::uint32_t style,
                           int font) {
  if (s == nullptr || *s == '\0') return;
  ZPlotTextRecord* text = newTextRecord(&axesArena_, x, y, s, alignment, style, font);
  if (text == nullptr) return;
  text->next = AxisTextHead();
  SetAxisTextHead(text);
}

void ZAbstPlot::OnFrameEnd(PlotDevice*, int) {}

int ZAbstPlot::OnAbortPoll(PlotDevice*) {
  if (platform::plotAbortRequested() == 0) return 0;
  // Keeps the request known after this poll; a poll without one leaves the flag unchanged.
  abort_ = true;
  return 1;
}
