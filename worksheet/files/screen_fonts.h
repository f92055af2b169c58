// Screen fonts: kit fonts made from character styles with their metrics and widths, shared by
// every screen device through one pool with reference counts.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "kit/device.h"
#include "worksheet/files/output_device.h"

class ZCharStyle;

// A run of characters copied for the kit: in place up to Inline characters, else on the heap;
// with blankControls every character below 32 becomes a blank.
template <int Inline>
class ZTextCopy {
 public:
  ZTextCopy(const char* characters, int count, bool blankControls) : length_(count) {
    if (count > Inline) {
      heap_ = std::make_unique<char[]>(static_cast<size_t>(count));
      data_ = heap_.get();
    }
    if (count > 0) std::memcpy(data_, characters, static_cast<size_t>(count));
    if (blankControls)
      for (int i = 0; i < count; ++i)
        if (static_cast<unsigned char>(data_[i]) < ' ') data_[i] = ' ';
  }
  ZTextCopy(const ZTextCopy&) = delete;
  ZTextCopy& operator=(const ZTextCopy&) = delete;
  std::string_view View() const { return std::string_view(data_, static_cast<size_t>(length_)); }
  bool OnHeap() const { return heap_ != nullptr; }

 private:
  char local_[Inline];
  char* data_ = local_;
  std::unique_ptr<char[]> heap_;
  int length_;
};

// The appearance of a screen font as the style gives it on a device; the pool tells fonts
// apart by it.
struct ZScreenFontSpec {
  std::string family;
  int pixels = 0;  // the height the font is asked for
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool symbol = false;
  int pitch = 0;  // 2 variable, 3 fixed, else the kit's default
  bool operator==(const ZScreenFontSpec&) const = default;

  std::uint32_t Hash() const;
  // Family, size at the device's ratios and zoom, weight, slant, underline and character set.
  static ZScreenFontSpec FromStyle(const ZCharStyle& style, const ZOutputDevice& device);
};

class ZScreenFont : public ZDeviceFont {
 public:
  // Opens the face on a reference surface of the running kit application; without one the font
  // measures nothing. widthTable: measure the widths of characters 0 to 254 once.
  ZScreenFont(const ZScreenFontSpec& spec, bool widthTable);

  int CharWidth(char c) const override;
  int StringWidth(const char* characters, int count) const override;

  const ZScreenFontSpec& Spec() const { return spec_; }
  // Makes this the surface's font; false when the face cannot be opened there.
  bool Apply(kit::OutputDevice& surface) const;
  // Draws the run (no control characters in it) with its top left corner at the point.
  void Draw(kit::OutputDevice& surface, kit::Point at, std::string_view text) const;
  int LongestMeasurableRun() const { return longestRun_; }
  bool HasWidthTable() const { return widths_ != nullptr; }

  int references = 0;  // device caches that hold the font

 private:
  int MeasureRun(std::string_view text) const;
  int MeasureOne(unsigned char c) const;
  // A symbol face that carries its characters at their Unicode places is drawn through the
  // Symbol table; one that carries them at the Symbol codes takes the codes as they are.
  std::u32string SymbolText(std::string_view text) const;

  ZScreenFontSpec spec_;
  kit::Font kitFont_;
  kit::VirtualDevice reference_;
  bool measurable_ = false;
  bool symbolByUnicode_ = false;
  std::unique_ptr<int[]> widths_;
  int longestRun_ = 1;
};

class ZScreenFontPool : public ZFontPool {
 public:
  static constexpr int BUCKETS = 63;
  // Pooled fonts beyond this many make an acquisition purge the idle ones.
  static constexpr int PURGE_ABOVE = 34;
  // Idle fonts stay pooled while the pool holds at most this many.
  static constexpr int KEEP_IDLE_UP_TO = 20;

  ZScreenFontPool();  // becomes the application's pool
  ~ZScreenFontPool() override;
  ZScreenFontPool(const ZScreenFontPool&) = delete;
  ZScreenFontPool& operator=(const ZScreenFontPool&) = delete;
  // The application's pool, made at start-up; null before.
  static ZScreenFontPool* Current();

  // The font of the style on the device under the pool key, its reference count raised.
  ZScreenFont* Acquire(const ZCharStyle& style, const ZOutputDevice& device, int poolKey);
  ZScreenFont* Acquire(const ZScreenFontSpec& spec, bool widthTable, int poolKey);
  // Lowers the count; an idle font goes when the pool holds more than KEEP_IDLE_UP_TO fonts.
  void Release(ZScreenFont* font, int poolKey);
  // What a device cache drops: its hold on a pooled font, which lets go when it is destroyed.
  void TakeBack(int poolKey, std::unique_ptr<ZDeviceFont> font) override;

  int Count() const { return count_; }
  bool Holds(const ZScreenFont* font) const;

 private:
  struct Entry {
    std::uint32_t hash;
    ZScreenFontSpec spec;
    std::unique_ptr<ZScreenFont> font;
    int poolKey;
    std::unique_ptr<Entry> next;
  };
  void PurgeIdle();

  std::unique_ptr<Entry> buckets_[BUCKETS];
  int count_ = 0;
};

// A device cache's hold on a pooled font: it measures as the font does and releases the font
// to its pool when the cache lets it go.
class ZPooledFont : public ZDeviceFont {
 public:
  ZPooledFont(ZScreenFontPool* pool, ZScreenFont* font, int poolKey);
  ~ZPooledFont() override;
  ZPooledFont(const ZPooledFont&) = delete;
  ZPooledFont& operator=(const ZPooledFont&) = delete;
  int CharWidth(char c) const override { return font_->CharWidth(c); }
  int StringWidth(const char* characters, int count) const override {
    return font_->StringWidth(characters, count);
  }
  ZScreenFont* Font() const { return font_; }

 private:
  ZScreenFontPool* pool_;
  ZScreenFont* font_;
  int poolKey_;
};
