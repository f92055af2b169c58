// ZSelection: a document view's selection: an anchor and a current end, and the three zones
// computed from them that tell every element whether it lies inside, partly inside, above or
// below the selection.
#pragma once

#include "worksheet/model/mark.h"

class ZOutputDevice;

// The application commands whose enabled state follows the selection.
constexpr int COMMAND_CUT = 1153;
constexpr int COMMAND_COPY = 1154;

class ZSelection {
 public:
  // The view's screen device; the document is the device's. A null device makes a selection of
  // no document, whose zones can still be tested.
  explicit ZSelection(ZOutputDevice* device);
  virtual ~ZSelection() = default;
  ZSelection(const ZSelection&) = delete;
  ZSelection& operator=(const ZSelection&) = delete;

  void Set(ZViewMark* caret);     // collapses onto the caret
  void Extend(ZViewMark* caret);  // moves the current end to the caret
  void Clear();                   // forgets both ends
  void Reset();                   // clears the tree's selection states and empties the zones
  // 3 above, 4 below, 1 inside, 2 partly inside: what elements answer for SelectionStateIn.
  virtual int ZoneState(const ZRect& bounds, const ZElement* element) const;
  int IsInZones(const ZPoint& point) const;  // edges included; an empty zone holds no point

  ZDocument* GetDocument() const { return document_; }
  ZOutputDevice* GetDevice() const { return device_; }
  ZViewMark& Anchor() { return anchor_; }
  ZViewMark& Current() { return current_; }
  ZViewMark* UpperEnd() const { return upper_; }
  ZViewMark* LowerEnd() const { return lower_; }
  int IsExtended() const { return extended_; }
  const ZRect& TopZone() const { return top_; }
  const ZRect& MiddleZone() const { return middle_; }
  const ZRect& BottomZone() const { return bottom_; }
  // Zones given directly, for a selection whose ends a test or a caller placed itself.
  void SetZones(const ZRect& top, const ZRect& middle, const ZRect& bottom);

 private:
  void ComputeZones();
  void RefreshCommands();
  void Outline();  // draws or removes the zones' outlines in test mode

  ZDocument* document_ = nullptr;
  ZOutputDevice* device_ = nullptr;
  ZViewMark anchor_;
  ZViewMark current_;
  ZViewMark* upper_ = &anchor_;
  ZViewMark* lower_ = &current_;
  int extended_ = 0;
  ZRect top_, middle_, bottom_;
  int outlined_ = 0;  // the outlines are on the device now
};
