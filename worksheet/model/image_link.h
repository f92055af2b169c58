// ZImageLink: a bitmap with rectangular hot areas, each carrying a link target: a press and a
// release on the same area open its target; the context menu opens an area in place or in a new
// window and shows or hides the areas' outlines; the IMAGEMAP record with its IMAGELINK areas.
#pragma once

#include <memory>
#include <vector>

#include "worksheet/model/bitmap.h"
#include "worksheet/model/link_target.h"

constexpr int IMAGE_LINK_POPUP_MENU = 1851;
// Where an area's help popup opens, from the release point.
constexpr int IMAGE_LINK_POPUP_OFFSET_X = 20;
constexpr int IMAGE_LINK_POPUP_OFFSET_Y = 15;

// A hot area: a link target and its rectangle from the element's top-left corner, in document
// units.
class ZImageLinkArea : public ZLinkTarget {
 public:
  ZRect rect;
};

class ZImageLink : public ZBitmap {
 public:
  // No handles on its selection frame, no areas, outlines off.
  explicit ZImageLink(ZRasterImage picture);
  ~ZImageLink() override;

  int GetType() const override { return ELEMENT_IMAGE_LINK; }
  void Write(ZVisitRecord* record) override;
  int GetPopupMenuId() const override { return IMAGE_LINK_POPUP_MENU; }
  // The pressed area becomes the one under the event; then as BuildPopupMenu.
  void BuildPopupMenuAt(ZPopupMenu* menu, const ZMouseEvent& event);
  void BuildPopupMenu(ZPopupMenu* menu) override;
  int RunPopupMenuCommand(int id) override;
  int MouseButtonDown(ZMouseEvent* event) override;
  int MouseButtonUp(ZMouseEvent* event) override;
  int MouseOver(ZMouseEvent* event) override;
  using ZBitmap::Draw;
  void Draw(int x, int y, const ZRect& clip) override;

  // The first area holding the pointer (its right and bottom edges outside); null when none.
  ZImageLinkArea* HitArea(const ZMouseEvent& event) const;
  void AddArea(std::unique_ptr<ZImageLinkArea> area) { areas_.push_back(std::move(area)); }
  int AreaCount() const { return static_cast<int>(areas_.size()); }
  ZImageLinkArea* Area(int i) const { return areas_[static_cast<std::size_t>(i)].get(); }
  ZImageLinkArea* PressedArea() const { return pressed_; }
  int ShowsAreas() const { return showAreas_; }

 private:
  std::vector<std::unique_ptr<ZImageLinkArea>> areas_;
  ZImageLinkArea* pressed_ = nullptr;
  int showAreas_ = 0;
};

// The IMAGEMAP record's reader.
int readImageLinkRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);
