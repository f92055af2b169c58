// The output device's base behaviour: registration with the document, coordinate conversion,
// zoom notification, the base measures and frames, and the font cache.
#include "worksheet/files/output_device.h"

#include <cstdlib>
#include <cstring>

#include "worksheet/model/document.h"

// ---- ZDeviceFont ----

void ZDeviceFont::Measure(ZExtent* out, const char* characters, int count) const {
  *out = ZExtent{StringWidth(characters, count), metrics.lineSpacing, metrics.ascent};
}

void ZDeviceFont::MeasureFull(ZExtent* out, const char* characters, int count) const {
  *out = ZExtent{StringWidth(characters, count), metrics.height, metrics.ascent};
}

// ---- ZFontCache ----

ZDeviceFont* ZFontCache::Find(const ZFontKey& key) const {
  // The hash is the paragraph style alone, so that style's fonts share a bucket and the full key
  // decides. Styles 2 and 65 also meet in bucket 2, since 65 % 63 = 2; the hash test tells them
  // apart.
  const int hash = Hash(key);
  for (const Entry* e = buckets_[Bucket(key)].get(); e != nullptr; e = e->next.get())
    if (e->hash == hash && e->key == key) return e->font.get();
  return nullptr;
}

// Appends at the end of the chain without looking for an equal key. Find returns the first match,
// so an older entry hides a newer one until Remove takes it out.
void ZFontCache::Insert(const ZFontKey& key, std::unique_ptr<ZDeviceFont> font) {
  auto entry = std::make_unique<Entry>();
  entry->hash = Hash(key);
  entry->key = key;
  entry->font = std::move(font);
  std::unique_ptr<Entry>* link = &buckets_[Bucket(key)];
  while (*link != nullptr) link = &(*link)->next;
  *link = std::move(entry);
}

// Without a pool the font is freed here together with its entry, so pointers obtained from Find
// must not be used after a removal.
void ZFontCache::Release(std::unique_ptr<Entry> entry) {
  if (pool_ != nullptr && entry->font != nullptr) pool_->TakeBack(poolKey_, std::move(entry->font));
}

void ZFontCache::Remove(const ZFontKey& key) {
  const int hash = Hash(key);
  for (std::unique_ptr<Entry>* link = &buckets_[Bucket(key)]; *link != nullptr; link = &(*link)->next) {
    if ((*link)->hash != hash || !((*link)->key == key)) continue;
    // The entry is taken out of the link before its successor is moved in; this keeps it alive
    // while its next pointer is read.
    std::unique_ptr<Entry> gone = std::move(*link);
    *link = std::move(gone->next);
    Release(std::move(gone));
    return;
  }
}

void ZFontCache::Flush(int paraStyle) {
  for (auto& bucket : buckets_) {
    std::unique_ptr<Entry>* link = &bucket;
    while (*link != nullptr) {
      // The link advances only past entries that stay. After a removal it already holds the
      // successor, and advancing would skip that one.
      if (paraStyle != -1 && (*link)->key.paraStyle != paraStyle) {
        link = &(*link)->next;
        continue;
      }
      std::unique_ptr<Entry> gone = std::move(*link);
      *link = std::move(gone->next);
      Release(std::move(gone));
    }
  }
}

int ZFontCache::EntriesInBucket(int bucket) const {
  if (bucket < 0 || bucket >= FONT_CACHE_BUCKETS) return 0;
  int n = 0;
  for (const Entry* e = buckets_[bucket].get(); e != nullptr; e = e->next.get()) ++n;
  return n;
}

// ---- ZOutputDevice ----

ZOutputDevice::ZOutputDevice(ZDocument* document) : document_(document) {
  // The derived part does not exist yet, so a virtual call made on the device during registration
  // reaches the base version.
  if (document_ != nullptr) document_->AddView(this);
}

ZOutputDevice::~ZOutputDevice() {
  // The page list goes first, while the document is still there, because unregistering the last
  // device ends the document.
  pageList_.reset();
  if (document_ != nullptr) document_->RemoveView(this);
}

// LayoutDone is called even when there is no document to format.
void ZOutputDevice::Reformat() {
  if (document_ != nullptr) document_->Format(this, PrintableWidth(), &extent_);
  LayoutDone();
}

// With a left margin of 10 and an origin of 100, document x 150 becomes 150 + 10 - 100 = 60;
// DeviceToDoc turns 60 back into 150.
void ZOutputDevice::DocToDevice(ZPoint* point) const {
  point->x += leftMargin_ - originX_;
  point->y += topMargin_ - originY_;
}

// Goes through the virtual DocToDevice, so a device that overrides that conversion changes this
// one and DocToDeviceXY too.
void ZOutputDevice::DocToDeviceCopy(const ZPoint& in, ZPoint* out) const {
  *out = in;
  DocToDevice(out);
}

void ZOutputDevice::DocToDeviceXY(int x, int y, ZPoint* out) const { DocToDeviceCopy(ZPoint{x, y}, out); }

void ZOutputDevice::DeviceToDoc(ZPoint* point) const {
  point->x += originX_ - leftMargin_;
  point->y += originY_ - topMargin_;
}

void ZOutputDevice::DeviceToDocCopy(const ZPoint& in, ZPoint* out) const {
  *out = in;
  DeviceToDoc(out);
}

void ZOutputDevice::SelectFont(int charStyle, int paraStyle, int overrideStyle, int contrast) {
  SelectFontByKey(ZFontKey{static_cast<short>(charStyle), static_cast<short>(paraStyle),
                           static_cast<short>(overrideStyle)},
                  contrast);
}

// The base device counts each character as one unit wide. A negative count measures up to the NUL,
// and null then gives 0.
int ZOutputDevice::StringWidth(const char* characters, int count) {
  if (count >= 0) return count;
  return characters != nullptr ? static_cast<int>(std::strlen(characters)) : 0;
}

// The first corner is repeated as the fifth point to close the outline.
void ZOutputDevice::DrawRectFrame(const ZRect& r) {
  const ZPoint points[5] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height},
                            {r.x, r.y + r.height}, {r.x, r.y}};
  DrawPolyline(points, 5);
}

// The corners may come in either order and both lie inside the frame, hence the + 1: (10, 20) and
// (4, 25) give x 4, y 20, width 7, height 6.
void ZOutputDevice::DrawSelectionFrameCorners(const ZPoint& a, const ZPoint& b, int handleSize) {
  const ZRect rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(a.x - b.x) + 1, std::abs(a.y - b.y) + 1};
  DrawSelectionFrame(rect, handleSize);
}

// Compares the two numbers, not the value, so going from 1/1 to 2/2 counts as a change. The new
// zoom is stored first, so the document already sees it when notified.
void ZOutputDevice::SetZoom(int numerator, int denominator) {
  if (numerator == zoom_.numerator && denominator == zoom_.denominator) return;
  const ZRatio old = zoom_;
  zoom_ = ZRatio{numerator, denominator};
  if (document_ != nullptr) document_->ZoomChanged(old.numerator, old.denominator, numerator, denominator);
}

// Rounds to nearest, where Scale truncates. At scale 3/2 a length of 10 gives (20 + 1) / 3 = 7,
// and Scale turns 7 back into 10; truncating would give 6 and then 9.
int ZOutputDevice::Unscale(int length) const {
  if (scale_.numerator == 0) return length;
  return static_cast<int>((static_cast<long long>(length) * scale_.denominator + scale_.numerator / 2) /
                          scale_.numerator);
}
