// The selection: collapsing, extending and forgetting, the three zones and the zone test, the
// command refreshes and the test-mode outlines of the zones.
#include "worksheet/model/selection.h"

#include <algorithm>
#include <cstdlib>

#include "worksheet/files/output_device.h"
#include "worksheet/model/document.h"
#include "worksheet/model/element.h"

namespace {
// Turns two marks, a fixed anchor and a moving current end, into up to three rectangles and tests
// element bounds against them. Set puts both ends on the caret with empty zones; an Extend to a
// different place recomputes the zones and passes the selection to the document's root. Outline,
// IsInZones and ZoneState all read the zones stored last, so outlines have to come off before the
// zones change.
int isEmptyZone(const ZRect& zone) { return zone.width == 0 || zone.height == 0 ? 1 : 0; }

// Both edges count: a zone at x 10 with width 5 holds x 10 to 15, so adjoining zones share their
// common edge.
int zoneHolds(const ZRect& zone, const ZPoint& point) {
  return !isEmptyZone(zone) && point.x >= zone.x && point.x <= zone.x + zone.width && point.y >= zone.y &&
                 point.y <= zone.y + zone.height
             ? 1
             : 0;
}

// The line a mark lies in; a mark outside every paragraph line stands on a band of its own
// height across the whole width.
ZRect lineRectOf(ZViewMark& mark) {
  ZRect line;
  if (mark.GetLineRect(&line)) return line;
  const ZRect& r = mark.GetRect();
  return ZRect{0, r.y, FAR_COORDINATE, r.height};
}

int testMode() {
  ZSettingsStore* settings = applicationServices().settings;
  return settings != nullptr && settings->GetInt("Debug", "Test Mode") != 0 ? 1 : 0;
}

void outlineZone(ZOutputDevice* device, const ZRect& zone) {
  if (isEmptyZone(zone)) return;
  const ZPoint corners[5] = {{zone.x, zone.y},
                             {zone.x + zone.width, zone.y},
                             {zone.x + zone.width, zone.y + zone.height},
                             {zone.x, zone.y + zone.height},
                             {zone.x, zone.y}};
  device->DrawXorPolyline(1, corners, 5);
}
}  // namespace

// The marks are built from document_, which works because the class declares document_ before
// them.
ZSelection::ZSelection(ZOutputDevice* device)
    : document_(device != nullptr ? device->GetDocument() : nullptr),
      device_(device),
      anchor_(document_),
      current_(document_) {}

void ZSelection::RefreshCommands() {
  if (ZCommandStates* application = applicationServices().application) {
    application->UpdateToggleItem(COMMAND_COPY);
    application->UpdateToggleItem(COMMAND_CUT);
  }
}

// The outlines are drawn by inversion: drawing the same zones again takes them off.
void ZSelection::Outline() {
  if (device_ == nullptr) return;
  ZRect middle = middle_;
  // The cut is made on a copy, since a middle zone between two lines is FAR_COORDINATE wide and
  // the zone tests still need that width.
  middle.width = std::min(middle.width, device_->PrintableWidth());
  outlineZone(device_, top_);
  outlineZone(device_, middle);
  outlineZone(device_, bottom_);
  outlined_ = !outlined_;
}

// Leaves the two ends and extended_ alone, so Extend can call it and still measure from the old
// anchor.
void ZSelection::Reset() {
  if (document_ != nullptr)
    if (ZElement* root = document_->GetRoot()) root->ClearSelection();
  top_ = middle_ = bottom_ = ZRect{};
}

void ZSelection::Set(ZViewMark* caret) {
  // Outlines left from an extension go before the zones they show are emptied.
  if (outlined_) Outline();
  Reset();
  RefreshCommands();
  extended_ = 0;
  caret->Update();
  anchor_ = *caret;
  current_ = *caret;
  upper_ = &anchor_;
  lower_ = &current_;
}

void ZSelection::Extend(ZViewMark* caret) {
  if (current_.Equals(*caret)) return;
  extended_ = 1;
  const int outlines = testMode();
  if (outlines && outlined_) Outline();
  Reset();
  // The caret is updated before it is copied, because ComputeZones reads its rectangle from the
  // copy.
  caret->Update();
  current_ = *caret;
  ComputeZones();
  if (document_ != nullptr)
    if (ZElement* root = document_->GetRoot()) root->ApplySelection(this);
  if (outlines) Outline();
  RefreshCommands();
}

// The zones and the tree's selection states stay as they are; emptying those is left to Reset.
void ZSelection::Clear() {
  if (outlined_) Outline();
  anchor_.Clear(1);
  current_.Clear(1);
  RefreshCommands();
}

void ZSelection::SetZones(const ZRect& top, const ZRect& middle, const ZRect& bottom) {
  top_ = top;
  middle_ = middle;
  bottom_ = bottom;
}

void ZSelection::ComputeZones() {
  const ZRect a = anchor_.GetRect();
  const ZRect c = current_.GetRect();
  ZParaLine* anchorLine = anchor_.GetLine();
  if (anchorLine != nullptr && anchorLine == current_.GetLine()) {
    if (anchor_.Element() == current_.Element()) {
      middle_.y = std::min(a.y, c.y);
      middle_.height = std::max({std::abs(a.y - c.y - c.height), a.height, c.height});
    } else {
      const ZRect line = lineRectOf(anchor_.hasLineData ? anchor_ : current_);
      middle_.y = line.y;
      middle_.height = line.height;
    }
    // Within one line the middle zone does all the work: ends at x 40 and 25 give x 25 and width
    // 15.
    middle_.x = std::min(a.x, c.x);
    middle_.width = std::abs(a.x - c.x);
    upper_ = c.x < a.x ? &current_ : &anchor_;
    lower_ = upper_ == &anchor_ ? &current_ : &anchor_;
    // These hold no point, but their y values still give ZoneState the upper and lower limits of
    // the selection.
    top_ = ZRect{middle_.x, middle_.y, 0, 0};
    bottom_ = ZRect{middle_.x, middle_.y + middle_.height, 0, 0};
    return;
  }
  // The higher end comes first; at equal y the one further left does, and the anchor wins a full
  // tie.
  const bool currentFirst = c.y < a.y || (c.y == a.y && c.x < a.x);
  upper_ = currentFirst ? &current_ : &anchor_;
  lower_ = currentFirst ? &anchor_ : &current_;
  const ZRect upperEnd = upper_->GetRect();
  const ZRect lowerEnd = lower_->GetRect();
  const ZRect upperLine = lineRectOf(*upper_);
  const ZRect lowerLine = lineRectOf(*lower_);
  top_ = upperLine;
  top_.x = upperEnd.x;
  // From the upper end to the line's right edge: a line at x 10, 300 wide, with the end at 110
  // leaves 200.
  top_.width = std::max(upperLine.x + upperLine.width - upperEnd.x, 0);
  bottom_ = lowerLine;
  bottom_.width = std::max(lowerEnd.x - lowerLine.x, 0);
  middle_.x = 0;
  middle_.width = FAR_COORDINATE;
  middle_.y = top_.y + top_.height;
  // Fills the gap between the two lines; lines that touch or overlap give height 0, an empty zone.
  middle_.height = std::max(bottom_.y - middle_.y, 0);
}

int ZSelection::IsInZones(const ZPoint& point) const {
  return zoneHolds(middle_, point) || zoneHolds(top_, point) || zoneHolds(bottom_, point) ? 1 : 0;
}

int ZSelection::ZoneState(const ZRect& bounds, const ZElement*) const {
  // Touching is not overlapping: bounds that end at y 50 are above a selection whose top zone
  // starts at 50.
  if (top_.y >= bounds.y + bounds.height) return SELECTION_ZONE_ABOVE;
  if (bounds.y >= bottom_.y + bottom_.height) return SELECTION_ZONE_BELOW;
  const ZPoint topLeft{bounds.x, bounds.y};
  const ZPoint bottomRight{bounds.x + bounds.width, bounds.y + bounds.height};
  // The two corners may lie in different zones, so an element reaching from the top zone into the
  // bottom one can still count as whole.
  return IsInZones(topLeft) && IsInZones(bottomRight) ? SELECTION_WHOLE : SELECTION_PARTIAL;
}
