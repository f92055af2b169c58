// The plot view's frames and pictures: the frame table, building the frames through the plot
// core, the back and background buffers, resizing from the recorded lists, painting on a
// document window or the PostScript device, the memory notice, and the plot's fonts.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "plot/axes.h"
#include "plot/driver_main.h"
#include "plot/gif_encoder.h"
#include "plot/hidden_sweep.h"
#include "plot/lighting.h"
#include "plot/render.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/platform/platform.h"
#include "worksheet/files/html_writer.h"
#include "worksheet/files/screen_device.h"
#include "worksheet/files/style_table.h"
#include "worksheet/files/styles.h"
#include "worksheet/model/document.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/undo.h"
#include "worksheet/plots/inline_plot.h"

namespace {

// Taken off on each side, so the plot area is the element's box less twice this in each direction.
// It is in points; ShownInset converts it to device units.
constexpr int BORDER = PLOT_HANDLE_SIZE + 2;  // between the element's box and the plot area
constexpr int DEFAULT_SIDE_GAP = 15;
constexpr int DEFAULT_SIDE_MINIMUM = 75;
constexpr char BUILDING_ONE[] = "Building plot frame.";
constexpr char BUILDING_FRAME[] = "Building frame %d of %d";
constexpr char RESIZING_FRAME[] = "Resizing frame %d of %d";
constexpr char ALL_COMPLETED[] = "All Frame(s) Completed.";
constexpr char NOTICE_FIRST[] = "Insufficient memory";
constexpr char NOTICE_SECOND[] = "to display plot";

// The frame index counts from 0 and the message from 1: i = 0 of n = 5 reads "Building frame 1 of
// 5". The format must take exactly two ints, the frame and then the total.
void frameStatus(const char* format, std::size_t i, std::size_t n) {
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<int>(i + 1), static_cast<int>(n));
  showPlotStatus(text);
}

// A device state saved with the pen and clipped to the plot area, restored however the
// drawing ends.
class SavedDeviceState {
 public:
  // A null device makes the whole object do nothing; the callers pass null while they draw into
  // the back buffer only, so the output device is left untouched. A null clip saves the pen state
  // without clipping.
  SavedDeviceState(ZOutputDevice* device, std::uint32_t colour, int width, int style, const ZRect* clip)
      : device_(device), clipped_(clip != nullptr) {
    if (device_ == nullptr) return;
    device_->PushState(colour, COLOUR_VALUE, width, style, 0);
    if (clipped_) device_->SetClip(*clip);
  }
  ~SavedDeviceState() {
    if (device_ == nullptr) return;
    // Undone in the reverse order of the constructor: the clip was set inside the pushed state, so
    // it goes before that state is popped.
    if (clipped_) device_->ResetClip();
    device_->PopState();
  }
  SavedDeviceState(const SavedDeviceState&) = delete;
  SavedDeviceState& operator=(const SavedDeviceState&) = delete;

 private:
  ZOutputDevice* device_;
  bool clipped_;
};

// The character style of a plot font: family and style names compared without regard to case.
void describePlotFont(const char* family, const char* style, ZCharStyle* out) {
  auto is = [](const char* a, const char* b) { return a != nullptr && strcasecmp(a, b) == 0; };
  // Slanted faces are called "italic" for Times but "oblique" for Courier and Helvetica, so the
  // names are passed in per family. A style that matches none of the three, such as "default", or
  // a null one, leaves bold and italic as they were.
  auto both = [&](const char* boldName, const char* italicName, const char* bothName) {
    if (is(style, boldName)) out->bold = STYLE_ON;
    if (is(style, italicName)) out->italic = STYLE_ON;
    if (is(style, bothName)) out->bold = out->italic = STYLE_ON;
  };
  if (is(family, "times")) {
    out->SetFamily("Times");
    both("bold", "italic", "bolditalic");
  } else if (is(family, "courier")) {
    out->SetFamily("Courier");
    both("bold", "oblique", "boldoblique");
  } else if (is(family, "helvetica")) {
    out->SetFamily("Helvetica");
    both("bold", "oblique", "boldoblique");
  } else if (is(family, "symbol")) {
    // The style is ignored for Symbol. A family that matches no branch leaves the style's family
    // untouched.
    out->SetFamily("Symbol");
  }
}

// A frame's picture as the HTML writer reads it.
class FramePicture : public ZPictureSource {
 public:
  explicit FramePicture(kit::RgbBitmap bitmap) : bitmap_(std::move(bitmap)) {}
  void GetSize(int* width, int* height) override {
    *width = bitmap_.GetSizePixel().width;
    *height = bitmap_.GetSizePixel().height;
  }
  std::uint32_t GetPixelColour(int x, int y) override { return bitmap_.GetPixel(kit::Point{x, y}).Rgb(); }

 private:
  kit::RgbBitmap bitmap_;
};

}  // namespace

// ---- sizes

int ZInlinePlot::DefaultSide(int paragraphWidth, int textWidth) {
  // Half the paragraph, unless that is wider than the text. For example, a paragraph of 600 gives
  // 300 when the text is 400 wide; with a text width of 250 the side becomes 250 - 15 = 235, and
  // with 80 the minimum of 75 wins over 65.
  int side = paragraphWidth / 2;
  if (side > textWidth) side = std::max(textWidth - DEFAULT_SIDE_GAP, DEFAULT_SIDE_MINIMUM);
  return side;
}

// The default plot is a square whose ascent equals its height, so it stands wholly above the
// baseline. The text width comes from the document window if there is one, else from the device's
// printable width, and it replaces the paragraph width when the parent is no paragraph.
ZExtent ZInlinePlot::DefaultExtent() {
  auto* paragraph = dynamic_cast<ZParagraph*>(GetParent());
  ZOutputDevice* device = ZLeafElement::GetDevice();
  int textWidth = device != nullptr ? device->PrintableWidth() : 0;
  if (ZDocumentWindow* window = GetDocumentWindow()) textWidth = window->ContentWidth();
  const int paragraphWidth = paragraph != nullptr ? paragraph->GetChildWidth() : textWidth;
  const int side = std::max(DefaultSide(paragraphWidth, textWidth), PLOT_MINIMUM_SIDE);
  return ZExtent{side, side, side};
}

// The element's extent is kept in points. Without a device to convert with, the points are
// returned unchanged.
ZExtent ZInlinePlot::ShownExtent(const ZOutputDevice* device) const {
  if (device == nullptr) return extent_;
  return ZExtent{device->PointsToUnits(extent_.width), device->PointsToUnits(extent_.height),
                 device->PointsToUnits(extent_.ascent)};
}

int ZInlinePlot::ShownInset(const ZOutputDevice* device) const {
  if (inline_ == 0) return 0;
  return device != nullptr ? device->PointsToUnits(BORDER) : BORDER;
}

// Derives the plot area from the element's box and keeps it in device units. With an inset of 6 on
// each side, a box 200 wide gives an area of 188; the result never falls below 1. An element
// without a positive extent stays unsized, and DrawContent then paints nothing.
void ZInlinePlot::SizeFromElement() {
  if (extent_.width <= 0 || extent_.height <= 0) return;
  const ZOutputDevice* device = output_ != nullptr ? output_ : ZLeafElement::GetDevice();
  const ZExtent box = ShownExtent(device);
  const int inset = 2 * ShownInset(device);
  const ZExtent area{std::max(box.width - inset, 1), std::max(box.height - inset, 1), 0};
  if (area.width == stored_.width && area.height == stored_.height && sized_) return;
  // Both buffers were made for the old size, so they are dropped before the new one is stored.
  backBuffer_.reset();
  backgroundBuffer_.reset();
  stored_ = area;
  areaWidth_ = static_cast<std::int16_t>(area.width);
  areaHeight_ = static_cast<std::int16_t>(area.height);
  ApplyViewSize();
  sized_ = true;
}

void ZInlinePlot::ApplyViewSize() {
  ZAbstPlot::width_ = savedWidth_ = stored_.width;
  ZAbstPlot::height_ = savedHeight_ = stored_.height;
  // With a rebuild pending, only the size is taken over, because the builders compute the scaling
  // themselves once the frame boxes are known. Otherwise the recorded lists stay valid and
  // sizeChanged_ tells Update to replay them through ResizeFrames.
  if ((state_ & PLOT_REBUILD_PENDING) == 0) {
    sizeChanged_ = true;
    ComputeScaling();
  }
}

void ZInlinePlot::ComputeScaling() {
  // Fonts are resolved on the first scaling and then reused for as long as fontsLoaded_ stays set.
  if (!fontsLoaded_) LoadFonts();
  ZAbstPlot::ComputeScaling();
}

// Nothing is built here; the next paint sees the flag and Update runs the builder. Clearing
// failed_ gives a plot that ran out of memory another try, since DrawContent otherwise shows only
// the notice.
void ZInlinePlot::RequestRebuild() {
  state_ |= PLOT_REBUILD_PENDING;
  paintState_ = PLOT_PAINT_REBUILD;
  failed_ = false;
}

// ---- fonts

void ZInlinePlot::LoadFonts() {
  fontsLoaded_ = true;
  fontHandles_.clear();
  ZDocument* document = GetDocument();
  ZStyleTable* table = document != nullptr ? document->GetStyleTable() : nullptr;
  auto handleFor = [&](const char* family, const char* style, int size) -> int {
    // Without a style table there is nothing to register with, and -1 stands for "no handle".
    if (table == nullptr) return -1;
    auto* made = new ZCharStyle();
    describePlotFont(family, style, made);
    made->sizeKind = SIZE_POINTS;
    // The clamp keeps the size positive and within 16 bits before the narrowing cast.
    made->size = static_cast<std::int16_t>(std::clamp(size, 1, 1000));
    return table->RegisterCharStyle(made, -1);
  };
  if (record_ != nullptr && record_->fonts != nullptr)
    for (int i = 0; i < record_->font_count; ++i) {
      const PlotFont* font = record_->fonts[i];
      // A missing font still takes a slot, so that the handles keep the same positions as the
      // record's fonts.
      fontHandles_.push_back(font != nullptr ? handleFor(font->family, font->style, font->size) : -1);
    }
  defaultTextFont_ = handleFor("helvetica", "default", 8);
  defaultTitleFont_ = handleFor("times", "default", 14);
}

// ---- the frame table and the buffers

void ZInlinePlot::MakeFrameTable() {
  // The body runs at least once, so the table has an entry even without a record, and code that
  // uses entry 0 can rely on it. Further frames are followed only while animated_ is set; a still
  // plot gets exactly one entry. The last call points lists_ at a new entry, as the old ones have
  // just been destroyed.
  frameTable_.clear();
  const PlotFrame* frame = record_ != nullptr ? record_->first_frame : nullptr;
  do {
    auto entry = std::make_unique<ZFrameImage>();
    entry->lists.frame = frame;
    frameTable_.push_back(std::move(entry));
    if (frame != nullptr) frame = frame->next;
  } while (frame != nullptr && animated_);
  SetCurrentFrame(0);
}

void ZInlinePlot::SetCurrentFrame(std::size_t i) {
  // An index out of range falls back to frame 0; the table itself must not be empty. lists_ points
  // into an entry held by unique_ptr, so it stays valid until that entry is destroyed.
  if (i >= frameTable_.size()) i = 0;
  current_ = i;
  lists_ = &frameTable_[i]->lists;
}

std::unique_ptr<kit::VirtualDevice> ZInlinePlot::NewPixmap() const {
  auto pixmap = std::make_unique<kit::VirtualDevice>();
  // A side of 0 is raised to 1 so that a surface can still be made. If the device refuses the size
  // the result is null, which CopyImage accepts as a source or target and then skips the copy.
  const int w = std::max(ZAbstPlot::width_, 1), h = std::max(ZAbstPlot::height_, 1);
  if (!pixmap->SetOutputSizePixel(kit::Size{w, h})) return nullptr;
  pixmap->SetBrush(kit::Brush{kit::kWhite, false});
  pixmap->Erase(kit::Rectangle{0, 0, w, h}, kit::kWhite);
  return pixmap;
}

void ZInlinePlot::CreateBuffers() {
  backBuffer_ = NewPixmap();
  backgroundBuffer_ = NewPixmap();
  // The new surfaces have none of the pen settings made on the old ones, so the remembered pen
  // must not be taken as already selected.
  ResetPenCache();
}

void ZInlinePlot::CopyImage(const kit::VirtualDevice* from, kit::VirtualDevice* to) {
  if (from == nullptr || to == nullptr) return;
  to->CopyArea(*from, kit::Point{0, 0}, kit::Size{ZAbstPlot::width_, ZAbstPlot::height_}, kit::Point{0, 0});
}

void ZInlinePlot::CopyToWindow(const kit::OutputDevice& image) {
  auto* screen = dynamic_cast<ZScreenDevice*>(output_);
  // drawingDevice_ is set only for a document window, so on the PostScript device this copies
  // nothing.
  if (drawingDevice_ == nullptr || screen == nullptr) return;
  const kit::Point at = screen->MapPoint(origin_.x, origin_.y);
  drawingDevice_->CopyArea(image, kit::Point{0, 0}, kit::Size{ZAbstPlot::width_, ZAbstPlot::height_}, at);
}

// ---- building

void ZInlinePlot::DrawFrameScene() {
  const ZRect area{origin_.x, origin_.y, ZAbstPlot::width_, ZAbstPlot::height_};
  // With bufferOnly_ set, the null device keeps the output's pen and clip out of it; otherwise
  // drawing is clipped to the plot area at origin_.
  SavedDeviceState saved(bufferOnly_ ? nullptr : output_, PenColour(), pen_.width, std::max(pen_.style, 1), &area);
  platform::plotDrawHook();
  PlotDevice* device = device_;
  // The order decides what covers what: polygons go first, so lines, points and texts stay visible
  // over them, and the axes come on top of all of these. The title is left out while the rotation
  // preview is shown.
  DrawPolygonList(device, lists_->polygons);
  DrawLineList(device, lists_->lines);
  DrawPointList(device, lists_->points);
  DrawTextList(device, lists_->texts);
  DrawAxisLineList(device, lists_->axisLines);
  DrawAxisTextList(device, lists_->axisTexts);
  if ((state_ & PLOT_PREVIEW_SHOWN) == 0) DrawTitle(lists_->frame);
}

void ZInlinePlot::UseFrameBox(const ZFrameImage& entry) {
  windowXmin_ = entry.xmin, windowYmin_ = entry.ymin, windowXmax_ = entry.xmax, windowYmax_ = entry.ymax;
}

// Frames that share one view are scaled to the union of their boxes.
void ZInlinePlot::UseUnionOfFrameBoxes() {
  // Starts from the first frame's box and widens it. Frames spanning x from 0 to 2 and from -1 to
  // 1 give -1 to 2, so one scaling serves them all and the plot keeps its place from frame to
  // frame.
  UseFrameBox(*frameTable_[0]);
  for (const auto& e : frameTable_) {
    windowXmin_ = std::min(windowXmin_, e->xmin), windowYmin_ = std::min(windowYmin_, e->ymin);
    windowXmax_ = std::max(windowXmax_, e->xmax), windowYmax_ = std::max(windowYmax_, e->ymax);
  }
  ComputeScaling();
}

void ZInlinePlot::ShowBuildStatus(std::size_t frame, std::size_t frames) {
  if (frames < 2)
    showPlotStatus(BUILDING_ONE);
  else
    frameStatus(BUILDING_FRAME, frame, frames);
}

// Works in two passes. The first transforms the points of every frame and stores its box; the
// second sends the primitives through the device handlers into the frame's lists and paints from
// those. They cannot be merged, because the shared scaling needs all the boxes before anything is
// drawn.
void ZInlinePlot::BuildFrames2D() {
  if (record_ == nullptr) return;
  arena_release(&imageArena_);
  arena_release(&axesArena_);
  frames_ = plot_to_primitives(record_, &sceneArena_, darkBackground_);
  const std::size_t n = frameTable_.size();
  FramePrimitives* primitives = frames_;
  // The table and the primitives are walked side by side, and the loop ends at the shorter one or
  // at an entry without a frame.
  for (std::size_t i = 0; i < n && primitives != nullptr && frameTable_[i]->lists.frame != nullptr;
       ++i, primitives = primitives->next) {
    ZFrameImage& entry = *frameTable_[i];
    ViewBox box{};
    view_transform_2d(record_, entry.lists.frame, &entry.mapping, &box);
    entry.xmin = box.xmin, entry.ymin = box.ymin, entry.xmax = box.xmax, entry.ymax = box.ymax;
    transform_frame_points_2d(primitives, &entry.mapping);
  }
  // Follows the table from here on: a plot marked as animated but with a single frame is treated
  // as a still one.
  animated_ = n >= 2;
  std::fill(std::begin(drawNow_), std::end(drawNow_), false);
  const bool ownViews = record_->frame_scaling == PLOT_FRAMES_OWN_VIEW;
  if (!ownViews) UseUnionOfFrameBoxes();
  if (animated_) CreateBuffers();
  primitives = frames_;
  for (std::size_t i = 0; i < n && primitives != nullptr; ++i, primitives = primitives->next) {
    ZFrameImage& entry = *frameTable_[i];
    ShowBuildStatus(i, n);
    if (ownViews) {
      UseFrameBox(entry);
      ComputeScaling();
    }
    // The handlers add to the lists of the current frame, so the frame is chosen and its lists
    // emptied before the core emits anything. Without the clearing, records from an earlier build
    // would be drawn twice.
    SetCurrentFrame(i);
    entry.ClearLists();
    emit_frame_primitives(device_, primitives);
    draw_axes_2d(device_, record_, const_cast<PlotFrame*>(entry.lists.frame), &entry.mapping);
    // Known only after the core has emitted the frame. A still plot with polygons needs the back
    // buffer; in an animation only the frames with polygons get a picture of their own, and the
    // others are redrawn from their lists by ShowCurrentFrame.
    const bool polygons = entry.lists.polygons != nullptr;
    if (polygons) {
      hasPolygons_ = true;
      if (!animated_)
        CreateBuffers();
      else
        entry.image = NewPixmap();
    }
    // Only the first frame is drawn on the output. Later ones start from the background buffer and
    // are drawn off screen, and only if they have polygons, since nothing else of them needs a
    // picture now.
    if (i == 0) {
      DrawFrameScene();
    } else {
      CopyImage(backgroundBuffer_.get(), backBuffer_.get());
      bufferOnly_ = true;
      if (polygons) DrawFrameScene();
    }
    bufferOnly_ = false;
    if (polygons && animated_) CopyImage(backBuffer_.get(), entry.image.get());
  }
  showPlotStatus("");
  SetCurrentFrame(0);
  state_ = 0;
  // The core's primitives live in this arena, so frames_ is cleared with it. The recorded lists
  // remain and serve later repaints and resizes.
  arena_release(&sceneArena_);
  frames_ = nullptr;
}

// Has the same two passes as the 2-D builder, with lighting added to the first. Painting differs:
// primitives may be drawn as the core delivers them, and what was only recorded is drawn
// afterwards from the lists. An animation is built entirely off screen.
void ZInlinePlot::BuildFrames3D() {
  if (record_ == nullptr) return;
  state_ = 0;
  arena_release(&imageArena_);
  arena_release(&axesArena_);
  frames_ = plot_to_primitives(record_, &sceneArena_, darkBackground_);
  const std::size_t n = frameTable_.size();
  FramePrimitives* primitives = frames_;
  for (std::size_t i = 0; i < n && primitives != nullptr && frameTable_[i]->lists.frame != nullptr;
       ++i, primitives = primitives->next) {
    ZFrameImage& entry = *frameTable_[i];
    ViewBox box{};
    view_transform_3d(record_, entry.lists.frame, &entry.matrix, &box);
    entry.xmin = box.xmin, entry.ymin = box.ymin, entry.xmax = box.xmax, entry.ymax = box.ymax;
    transform_frame_points_3d(primitives, &entry.matrix);
    apply_lighting(record_, const_cast<PlotFrame*>(entry.lists.frame), primitives);
    entry.ClearLists();
  }
  animated_ = n >= 2;
  const bool ownViews = record_->frame_scaling == PLOT_FRAMES_OWN_VIEW;
  if (!ownViews) UseUnionOfFrameBoxes();
  if (animated_) bufferOnly_ = true;
  CreateBuffers();
  abort_ = false;
  primitives = frames_;
  for (std::size_t i = 0; i < n && primitives != nullptr; ++i, primitives = primitives->next) {
    ZFrameImage& entry = *frameTable_[i];
    ShowBuildStatus(i, n);
    if (i > 0) CopyImage(backgroundBuffer_.get(), backBuffer_.get());
    if (animated_) entry.image = NewPixmap();
    if (ownViews) {
      UseFrameBox(entry);
      ComputeScaling();
    }
    SetCurrentFrame(i);
    std::fill(std::begin(drawNow_), std::end(drawNow_), false);
    {
      const ZRect area{origin_.x, origin_.y, ZAbstPlot::width_, ZAbstPlot::height_};
      SavedDeviceState saved(bufferOnly_ ? nullptr : output_, PenColour(), pen_.width, std::max(pen_.style, 1),
                             &area);
      if (primitives->polygons != nullptr) {
        // The hidden-surface sweep delivers polygons in the order they must be painted, so they
        // are drawn at once. Lines, points and texts join them only if every polygon has its flag
        // set; with a plain polygon in the frame they are held back and drawn after the sweep.
        drawNow_[DRAW_NOW_POLYGONS] = true;
        if (!HasPlainPolygons(primitives))
          drawNow_[DRAW_NOW_LINES] = drawNow_[DRAW_NOW_POINTS] = drawNow_[DRAW_NOW_TEXTS] = true;
        hidden_sweep(primitives, record_, device_);
      } else {
        // Without polygons nothing can hide anything, so all four kinds are drawn as they arrive.
        std::fill(std::begin(drawNow_), std::end(drawNow_), true);
        emit_frame_primitives(device_, primitives);
      }
      draw_axes_3d(device_, record_, const_cast<PlotFrame*>(entry.lists.frame), &entry.matrix);
      // Each kind is drawn from its list only if it was not drawn on arrival, which keeps it from
      // being painted twice. Axis lines and axis texts have no such flag and are always drawn
      // here.
      if (!drawNow_[DRAW_NOW_POLYGONS]) DrawPolygonList(device_, lists_->polygons);
      if (!drawNow_[DRAW_NOW_LINES]) DrawLineList(device_, lists_->lines);
      if (!drawNow_[DRAW_NOW_POINTS]) DrawPointList(device_, lists_->points);
      if (!drawNow_[DRAW_NOW_TEXTS]) DrawTextList(device_, lists_->texts);
      DrawAxisLineList(device_, lists_->axisLines);
      DrawAxisTextList(device_, lists_->axisTexts);
      DrawTitle(lists_->frame);
    }
    std::fill(std::begin(drawNow_), std::end(drawNow_), false);
    if (animated_) {
      // The first frame is put on the window as soon as it is ready, so there is something to see
      // while the rest are built.
      if (i == 0 && backBuffer_ != nullptr) CopyToWindow(*backBuffer_);
      CopyImage(backBuffer_.get(), entry.image.get());
    }
    if (i + 1 == n) {
      showPlotStatus(ALL_COMPLETED);
      // The back buffer holds the last frame at this point. It gets the first one back because the
      // builder ends with frame 0 current, and PaintPlot copies this buffer for a stopped
      // animation.
      if (animated_) CopyImage(frameTable_[0]->image.get(), backBuffer_.get());
    }
    // An abort takes effect only between frames: the one in hand is finished and stored, later
    // ones are not built, and the first frame is put back as after a full run.
    if (abort_) {
      showPlotStatus("");
      if (animated_) {
        bufferOnly_ = false;
        CopyImage(frameTable_[0]->image.get(), backBuffer_.get());
      }
      break;
    }
  }
  showPlotStatus("");
  if (animated_) bufferOnly_ = false;
  SetCurrentFrame(0);
  state_ = 0;
  arena_release(&sceneArena_);
  frames_ = nullptr;
}

// Replays the recorded lists at the new scale without going back to the plot core, since the
// records are in the core's coordinates and only the scaling has changed. The frame that was
// current before is current again at the end.
void ZInlinePlot::ResizeFrames() {
  const bool threeD = record_ != nullptr && record_->dimension == 3;
  if (animated_ || threeD || hasPolygons_) CreateBuffers();
  const bool animated3D = animated_ && threeD;
  if (animated3D) bufferOnly_ = true;
  const std::size_t remembered = current_;
  const std::size_t n = frameTable_.size();
  std::size_t reached = remembered;
  for (std::size_t i = 0; i < n; ++i) {
    ZFrameImage& entry = *frameTable_[i];
    frameStatus(RESIZING_FRAME, i, n);
    const bool polygons = entry.lists.polygons != nullptr;
    // The same rule as in the builders: every frame of a 3-D animation has a picture, but in a 2-D
    // animation only those with polygons do.
    if (animated3D || (!threeD && polygons && animated_)) entry.image = NewPixmap();
    if (i > 0) CopyImage(backgroundBuffer_.get(), backBuffer_.get());
    SetCurrentFrame(i);
    reached = i;
    if (threeD) {
      DrawFrameScene();
    } else if (i == 0) {
      DrawFrameScene();
    } else if (polygons) {
      const bool was = bufferOnly_;
      bufferOnly_ = true;
      DrawFrameScene();
      bufferOnly_ = was;
    }
    // A frame drawn off screen reaches the window only through this copy, made once, for the frame
    // the user was looking at.
    if (i == remembered && (bufferOnly_ || polygons) && backBuffer_ != nullptr) CopyToWindow(*backBuffer_);
    if (animated3D || (polygons && animated_)) CopyImage(backBuffer_.get(), entry.image.get());
    if (threeD && abort_) break;
  }
  if (animated3D) {
    // After an abort the remembered frame may not have been redrawn at the new size, so the last
    // frame reached is used instead.
    const std::size_t shown = abort_ ? reached : remembered;
    CopyImage(frameTable_[shown]->image.get(), backBuffer_.get());
  }
  showPlotStatus("");
  bufferOnly_ = false;
  SetCurrentFrame(remembered);
}

void ZInlinePlot::Update() {
  // A pending build comes before everything else, even an empty damaged area, as there are no
  // lists to draw from until it has run. A size change is handled next by replaying the lists, and
  // a plain repaint comes last.
  if (state_ & PLOT_REBUILD_PENDING) {
    platform::plotDrawHook();
    MakeFrameTable();
    {
      // Keeps undo suspended for the length of the build.
      ZUndoSuspend suspend;
      Build();
    }
    // The builders reset the state themselves but return early without a record; clearing the flag
    // here keeps such a plot from being rebuilt on every paint.
    state_ &= static_cast<std::uint8_t>(~PLOT_REBUILD_PENDING);
    return;
  }
  if (damaged_.width <= 0 || damaged_.height <= 0) return;
  if (sizeChanged_) {
    sizeChanged_ = false;
    ResizeFrames();
    return;
  }
  // A still 2-D plot without polygons is drawn straight on the window and needs no buffers; any
  // other view in a window gets fresh ones.
  const bool still2D = (record_ == nullptr || record_->dimension != 3) && !animated_ && !hasPolygons_;
  if (viewKind_ == PLOT_VIEW_WINDOW && !still2D) CreateBuffers();
  DrawFrameScene();
}

void ZInlinePlot::ShowCurrentFrame() {
  const ZFrameImage* entry = frameTable_.empty() ? nullptr : frameTable_[current_].get();
  // Frames without a stored picture, such as 2-D frames made only of lines, are drawn from their
  // lists instead.
  if (entry != nullptr && entry->image != nullptr) {
    CopyToWindow(*entry->image);
    return;
  }
  DrawFrameScene();
}

// ---- painting

bool ZInlinePlot::TakeDevice(ZOutputDevice* device) {
  if (device == nullptr) return false;
  // A document window's device is a screen device that says it draws a document window.
  const int kind = device->IsDocumentWindowDevice() != 0 ? DEVICE_WINDOW : device->GetDeviceKind();
  if (kind != DEVICE_WINDOW && kind != DEVICE_POSTSCRIPT) return false;
  // The remembered pen belongs to the previous device.
  if (device != output_) ResetPenCache();
  output_ = device;
  viewKind_ = kind == DEVICE_WINDOW ? PLOT_VIEW_WINDOW : PLOT_VIEW_POSTSCRIPT;
  auto* screen = dynamic_cast<ZScreenDevice*>(device);
  drawingDevice_ = kind == DEVICE_WINDOW && screen != nullptr ? screen->GetSurface() : nullptr;
  return true;
}

void ZInlinePlot::Draw(int x, int y, const ZRect&, int, int) { DrawContent(ZLeafElement::GetDevice(), ZPoint{x, y}); }

// Paints inside an error frame, so running out of memory ends in a notice in the plot's place.
// failed_ then holds, and later paints go straight to the notice until RequestRebuild clears it.
void ZInlinePlot::DrawContent(ZOutputDevice* device, const ZPoint& at) {
  if (device == nullptr) return;
  if (!sized_) SizeFromElement();
  if (!sized_) return;
  if (auto* paragraph = dynamic_cast<ZParagraph*>(GetParent())) paragraphStyle_ = paragraph->StyleNumber();
  const int border = ShownInset(device);
  origin_ = ZPoint{at.x + border, at.y + border};
  if (!failed_) {
    const bool painted = runInErrorFrame([&] {
      try {
        PaintPlot(device);
      } catch (const PlotFatal&) {
        // The plot core's arenas ran out.
        throw ZOutOfMemory();
      }
    });
    if (!painted) {
      failed_ = true;
      // Includes PLOT_REBUILD_PENDING and the four change flags, while rotation and preview are
      // off, so the next attempt builds from the start.
      state_ = 0x9f;
      for (Arena* arena : {&imageArena_, &colourArena_, &axesArena_, &sceneArena_}) arena_release(arena);
      frames_ = nullptr;
      // The lists are emptied along with the arenas, so that no entry leads to released records.
      // bufferOnly_ is reset as well: a builder cut short may have left it set, and later drawing
      // would then miss the output.
      for (auto& entry : frameTable_) entry->ClearLists();
      bufferOnly_ = false;
      clearFailed();
      setOutOfMemory(false);
    }
  }
  // Tested again rather than as an else, so the paint that fails already shows the notice.
  if (failed_) DrawMemoryNotice(device, at);
}

// Tries the cheapest way first: after a size change the lists are replayed, an intact picture is
// copied to the window, a changed option goes through Rebuild, and only then is the plot built or
// redrawn in full.
void ZInlinePlot::PaintPlot(ZOutputDevice* device) {
  if (!TakeDevice(device)) {
    showErrorBox(PLOT_INVALID_VIEW, nullptr);
    arena_release(&sceneArena_);
    return;
  }
  const ZExtent box = ShownExtent(output_);
  const int inset = 2 * ShownInset(output_);
  const ZExtent inner{std::max(box.width - inset, 1), std::max(box.height - inset, 1), 0};
  const bool window = viewKind_ == PLOT_VIEW_WINDOW;
  // A plot still to be built takes the size silently: the build scales it.
  const bool resized = inner.width != stored_.width || inner.height != stored_.height;
  if (resized) {
    stored_ = inner;
    ZAbstPlot::width_ = savedWidth_ = inner.width;
    ZAbstPlot::height_ = savedHeight_ = inner.height;
    areaWidth_ = static_cast<std::int16_t>(inner.width);
    areaHeight_ = static_cast<std::int16_t>(inner.height);
  }
  if (resized && (state_ & PLOT_REBUILD_PENDING) == 0) {
    sizeChanged_ = true;
    ComputeScaling();
    if (window) {
      damaged_ = ZRect{0, 0, inner.width, inner.height};
      Update();
      return;
    }
  }
  if (window && backBuffer_ != nullptr && drawingDevice_ != nullptr) {
    const bool playing = (animationFlags_ & PLOT_ANIMATION_PLAYING) != 0;
    const ZFrameImage* entry = frameTable_.empty() ? nullptr : frameTable_[current_].get();
    const kit::VirtualDevice* shown = nullptr;
    // A still plot is shown from the back buffer, and so is a stopped animation if it is 3-D or
    // its current frame has polygons. A playing one uses the current frame's picture. In the
    // remaining cases, such as a stopped 2-D animation of lines, shown stays null and the frame is
    // drawn again.
    if (!animated_)
      shown = backBuffer_.get();
    else if (!playing && (threeDimensional_ || (entry != nullptr && entry->lists.polygons != nullptr)))
      shown = backBuffer_.get();
    else if (playing && entry != nullptr)
      shown = entry->image.get();
    if (shown != nullptr && (state_ & PLOT_REBUILD_PENDING) == 0 && paintState_ != PLOT_PAINT_OPTION_CHANGED) {
      CopyToWindow(*shown);
      return;
    }
  }
  if (paintState_ == PLOT_PAINT_OPTION_CHANGED) {
    SavedDeviceState saved(output_, PenColour(), pen_.width, std::max(pen_.style, 1), nullptr);
    Rebuild();
    paintState_ = PLOT_PAINT_NORMAL;
    return;
  }
  // Marks the whole area, because Update returns without drawing when the damaged area is empty.
  damaged_ = ZRect{0, 0, ZAbstPlot::width_, ZAbstPlot::height_};
  // A plot printed before it was ever shown has no lists yet: it is built on the printer.
  if (window || (state_ & PLOT_REBUILD_PENDING) != 0)
    Update();
  else
    DrawFrameScene();
  paintState_ = PLOT_PAINT_NORMAL;
}

void ZInlinePlot::DrawMemoryNotice(ZOutputDevice* device, const ZPoint& at) {
  device->SelectFont(NO_STYLE, paragraphStyle_, NO_STYLE, 0);
  ZExtent first, second;
  device->MeasureString(&first, NOTICE_FIRST, static_cast<int>(std::strlen(NOTICE_FIRST)));
  device->MeasureString(&second, NOTICE_SECOND, static_cast<int>(std::strlen(NOTICE_SECOND)));
  const ZExtent box = ShownExtent(device);
  const int lineHeight = std::max(first.height, 1);
  // Two lines of 12 in a box 100 high start at (100 - 24) / 2 = 38. In a box 20 high they do not
  // both fit, so the first starts at the top and the second, which would end at 24, is left out.
  const bool bothFit = 2 * lineHeight <= box.height;
  int y = at.y + (bothFit ? (box.height - 2 * lineHeight) / 2 : 0);
  device->DrawText(ZPoint{at.x + (box.width - first.width) / 2, y}, NOTICE_FIRST,
                   static_cast<int>(std::strlen(NOTICE_FIRST)), 0);
  y += lineHeight;
  if (y + second.height <= at.y + box.height)
    device->DrawText(ZPoint{at.x + (box.width - second.width) / 2, y}, NOTICE_SECOND,
                     static_cast<int>(std::strlen(NOTICE_SECOND)), 0);
}

// ---- export

void ZInlinePlot::WriteHtml(ZVisitRecord* record) {
  ZHtmlWriter* writer = static_cast<ZVisitHtmlExport*>(record)->writer;
  if (writer == nullptr) return;
  // A plot not yet built or sized is painted once on its device first.
  if (!sized_ || (state_ & PLOT_REBUILD_PENDING) != 0) DrawContent(ZLeafElement::GetDevice(), origin_);
  if (drawingDevice_ == nullptr || failed_ || frameTable_.empty()) return;
  SetReferenceDevice(drawingDevice_);
  ZOffscreenImage::SetSize(ZExtent{ZAbstPlot::width_, ZAbstPlot::height_, ZAbstPlot::height_});
  // The real back buffer, the drawing mode and the current frame are set aside, because each frame
  // is drawn through the normal scene code into a temporary buffer. All three are put back at the
  // end, so the window's picture is not disturbed.
  std::unique_ptr<kit::VirtualDevice> savedBuffer = std::move(backBuffer_);
  const bool savedOnly = bufferOnly_;
  const std::size_t savedFrame = current_;
  backBuffer_ = NewPixmap();
  ResetPenCache();
  const std::size_t n = frameTable_.size();
  const kit::Rectangle area{0, 0, ZAbstPlot::width_, ZAbstPlot::height_};
  if (backBuffer_ != nullptr) {
    // The palette is gathered over every frame before any is written.
    for (int pass = 0; pass < 2; ++pass)
      for (std::size_t i = 0; i < n; ++i) {
        SetCurrentFrame(i);
        // One buffer serves all the frames, so the previous one must be wiped first.
        backBuffer_->Erase(area, kit::kWhite);
        bufferOnly_ = true;
        DrawFrameScene();
        bufferOnly_ = false;
        // The bitmap is read back from the offscreen image, so the drawn frame has to be copied
        // there first.
        ZOffscreenImage::GetDevice()->CopyArea(*backBuffer_, kit::Point{0, 0}, kit::Size{area.width, area.height},
                                               kit::Point{0, 0});
        kit::RgbBitmap bitmap;
        CopyToBitmap(&bitmap);
        FramePicture picture(std::move(bitmap));
        // With three frames, the first flag goes to frame 0, the last to frame 2, and frame 1 has
        // neither; a single frame carries both.
        const unsigned flags =
            GIF_ANIMATION | (i == 0 ? GIF_FIRST_FRAME : 0u) | (i + 1 == n ? GIF_LAST_FRAME : 0u);
        if (pass == 0)
          writer->WriteImageFile(&picture, flags);
        else
          writer->WriteImage(&picture, nullptr, 0, flags);
      }
  }
  backBuffer_ = std::move(savedBuffer);
  bufferOnly_ = savedOnly;
  ResetPenCache();
  SetCurrentFrame(savedFrame);
  // The offscreen image was sized to the plot area for the export and returns to the element's own
  // extent.
  ZOffscreenImage::SetSize(extent_);
}
