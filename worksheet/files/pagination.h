// ZPage and ZPageList: a printed document cut into pages between its laid-out lines. The list
// is made by the printing device after layout; paragraphs hand it their lines one by one.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "worksheet/model/element.h"
#include "worksheet/model/services.h"

class ZOutputDevice;

constexpr int PAGE_LIST_GROWTH = 32;

struct ZPage {
  int lineCount = 0;
  int x = 0, y = 0;    // document point of the page's top left, from its first line
  int width = 0;       // the widest line placed
  int height = 0;      // from y to the lowest line bottom placed
  int pageWidth = 0;   // the device's printable width
  int pageHeight = 0;  // the device's printable height
};

// The paragraphs' part is inline: the element tree paginates without linking the devices.
class ZPageList {
 public:
  // Takes the device's printable size and opens the first, empty page.
  explicit ZPageList(ZOutputDevice* device);
  ZPageList(const ZPageList&) = delete;
  ZPageList& operator=(const ZPageList&) = delete;

  // A current page with no line stays the current page, so no page is ever left blank.
  void NewPage() {
    if (current_ >= 0 && pages_[current_]->lineCount == 0) return;
    if (pages_.size() == pages_.capacity()) pages_.reserve(pages_.size() + PAGE_LIST_GROWTH);
    auto page = std::make_unique<ZPage>();
    page->pageWidth = pageWidth_;
    page->pageHeight = pageHeight_;
    pages_.push_back(std::move(page));
    current_ = static_cast<int>(pages_.size()) - 1;
  }
  int Count() const { return current_ + 1; }
  // Pages are counted from 0; one outside the list answers an empty rectangle.
  ZRect GetPageRect(int i) const {
    if (i < 0 || i >= Count()) return ZRect{};
    const ZPage& p = *pages_[i];
    return ZRect{p.x, p.y, p.width, p.height};
  }
  const ZPage* PageAt(int i) const { return i >= 0 && i < Count() ? pages_[i].get() : nullptr; }
  // A line (relative to the paragraph at origin) fits on an empty page, or when its bottom
  // lies within the page height: a line exactly as tall as the room left fits.
  int CurrentFits(const ZRect& line, const ZPoint& origin) const {
    const ZPage& p = *pages_[current_];
    if (p.lineCount == 0) return 1;
    return static_cast<long long>(origin.y) + line.y + line.height - p.y <= p.pageHeight ? 1 : 0;
  }
  void AddToCurrent(const ZRect& line, const ZPoint& origin) {
    ZPage& p = *pages_[current_];
    if (p.lineCount == 0) {
      p.x = origin.x + line.x;
      p.y = origin.y + line.y;
      p.height = line.height;
    } else {
      p.height = std::max(p.height, origin.y + line.y + line.height - p.y);
    }
    p.width = std::max(p.width, line.width);
    ++p.lineCount;
  }
  int RemainingHeight() const { return pages_[current_]->pageHeight - pages_[current_]->height; }
  ZOutputDevice* Device() const { return device_; }

 private:
  ZOutputDevice* device_;
  int pageWidth_;
  int pageHeight_;
  std::vector<std::unique_ptr<ZPage>> pages_;
  int current_ = -1;
};

// The record of the pagination broadcast.
struct ZVisitPaginate : ZVisitRecord {
  ZPageList* pages = nullptr;
};

// The pagination pass: a fresh page list for the device, then every paragraph's lines.
void paginateDocument(ZOutputDevice* device);
