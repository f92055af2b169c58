// Screen fonts and their pool: kit fonts made from styles, measured once on a reference surface,
// shared by reference count and purged when too many lie idle.
#include "worksheet/files/screen_fonts.h"

#include <X11/Xft/Xft.h>

#include <algorithm>

#include "kit/application.h"
#include "worksheet/files/styles.h"
#include "worksheet/files/symbol_encoding.h"

namespace {

constexpr char SYMBOL_FAMILY[] = "Symbol";
// Character 255 has no entry and is measured when asked for.
constexpr int SCREEN_FONT_CHARS = 255;  // the width table covers characters 0 to 254
constexpr int KIT_WIDTH_LIMIT = 32767;  // the kit measures a run in a 16-bit width
constexpr int LARGEST_PIXELS = 32767;
// Weights as the pool's hash combines them.
constexpr std::uint32_t WEIGHT_NORMAL = 5;
constexpr std::uint32_t WEIGHT_BOLD = 8;
constexpr double POINTS_PER_INCH = 72;

// The pool constructed last, not owned here.
ZScreenFontPool* currentPool = nullptr;

// The resolution at which Xft turns the kit's points into pixels on this display.
double displayDpi(Display* display) {
  // The fallback of 72 makes one point equal one pixel. It also stands in for a resolution of zero
  // or less, so callers can divide by the result.
  double dpi = POINTS_PER_INCH;
  FcPattern* pattern = FcPatternCreate();
  if (pattern == nullptr) return dpi;
  // The pattern starts empty; this call fills in the display's defaults, the resolution among
  // them.
  XftDefaultSubstitute(display, DefaultScreen(display), pattern);
  FcPatternGetDouble(pattern, FC_DPI, 0, &dpi);
  FcPatternDestroy(pattern);
  return dpi > 0 ? dpi : POINTS_PER_INCH;
}

}  // namespace

// ---- the appearance

std::uint32_t ZScreenFontSpec::Hash() const {
  // The family "Ab" gives 65, then 98 ^ 520 = 618, before the other fields are mixed in. Symbol
  // and pitch are left out, so specs differing only there share a bucket and Acquire's full
  // comparison has to tell them apart.
  std::uint32_t h = 0;
  for (unsigned char c : family) h = c ^ (h << 3);
  return h ^ (static_cast<std::uint32_t>(pixels) << 11) ^ ((bold ? WEIGHT_BOLD : WEIGHT_NORMAL) << 7) ^
         (static_cast<std::uint32_t>(italic) << 5) ^ (static_cast<std::uint32_t>(underline) << 3);
}

ZScreenFontSpec ZScreenFontSpec::FromStyle(const ZCharStyle& style, const ZOutputDevice& device) {
  ZScreenFontSpec spec;
  spec.symbol = style.charset == CHARSET_SYMBOL;
  spec.family = spec.symbol ? SYMBOL_FAMILY : (style.family != nullptr ? style.family : "");
  // Points to device units, then zoom and scale, in integer steps in this order.
  const ZRatio units = device.GetUnitsPerPoint(), zoom = device.GetZoom(), scale = device.GetScale();
  // Each division drops its remainder, so the order affects the result. Size 10 with units 96/72
  // and zoom 150/100 goes from 13 to 19, where a single division would give 20.
  long long pixels = style.size;
  if (units.denominator != 0) pixels = pixels * units.numerator / units.denominator;
  // A zero denominator in either ratio skips the division instead of failing.
  const long long below = static_cast<long long>(zoom.denominator) * scale.denominator;
  pixels = pixels * zoom.numerator * scale.numerator;
  if (below != 0) pixels /= below;
  // At least one pixel, so a tiny zoom still asks for a real font size.
  spec.pixels = static_cast<int>(std::clamp<long long>(pixels, 1, LARGEST_PIXELS));
  spec.bold = style.bold == STYLE_ON;
  // Symbol is never slanted, whatever the style says.
  spec.italic = style.italic == STYLE_ON && !spec.symbol;
  spec.underline = style.underline == STYLE_ON;
  spec.pitch = style.pitch == PITCH_VARIABLE || style.pitch == PITCH_FIXED ? style.pitch : 0;
  return spec;
}

// ---- a font

ZScreenFont::ZScreenFont(const ZScreenFontSpec& spec, bool widthTable) : spec_(spec) {
  kitFont_.family = spec.family;
  kitFont_.bold = spec.bold;
  kitFont_.italic = spec.italic;
  kitFont_.points = spec.pixels;
  kit::Application* app = kit::Application::Current();
  if (app != nullptr && app->GetDisplay() != nullptr) {
    // The kit takes points, so the pixel size is converted back: 16 pixels at 96 dots per inch are
    // 12 points.
    kitFont_.points = spec.pixels * POINTS_PER_INCH / displayDpi(app->GetDisplay());
    // One pixel is enough, as the reference surface serves only to measure. Without a display or a
    // usable font, measurable_ isn't set here and the measuring methods return 0.
    measurable_ = reference_.SetOutputSizePixel({1, 1}) && reference_.SetFont(kitFont_);
  }
  if (!measurable_) return;
  if (spec.symbol) {
    // A face with a Unicode alpha has the Symbol characters at their Unicode places.
    symbolByUnicode_ = reference_.HasGlyph(symbolToUnicode('a'));
  }
  // The Symbol probe above has to come first, since every width measured from here on goes through
  // SymbolText, which reads its result.
  const kit::FontMetric kit = reference_.GetFontMetric();
  metrics.ascent = kit.ascent;
  metrics.descent = kit.descent;
  metrics.height = kit.ascent + kit.descent;
  metrics.lineSpacing = metrics.height + kit.leading;
  metrics.slant = 0;  // the kit's metric has no slant
  // The widest character bounds the run that one kit measurement can take.
  int widest = 1;
  if (widthTable) widths_ = std::make_unique<int[]>(SCREEN_FONT_CHARS);
  // Runs even without a width table, because the widest character is needed either way.
  for (int c = 0; c < SCREEN_FONT_CHARS; ++c) {
    const int width = MeasureOne(static_cast<unsigned char>(c));
    if (widths_ != nullptr) widths_[c] = width;
    if (c >= ' ') widest = std::max(widest, width);
  }
  // If the widest character takes 20 pixels, a run may have 32767 / 20 = 1638 characters and still
  // fit one measurement.
  longestRun_ = std::max(1, KIT_WIDTH_LIMIT / widest);
  // A font counts as fixed pitch when i and W are equally wide; widths of zero don't qualify.
  const int narrow = MeasureOne('i'), wide = MeasureOne('W');
  metrics.fixedPitch = narrow > 0 && narrow == wide ? 1 : 0;
}

bool ZScreenFont::Apply(kit::OutputDevice& surface) const { return surface.SetFont(kitFont_); }

std::u32string ZScreenFont::SymbolText(std::string_view text) const {
  std::u32string out;
  out.reserve(text.size());
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    // A character without a Unicode place keeps its own code, so the output has one character for
    // each one put in.
    const char32_t mapped = symbolByUnicode_ ? symbolToUnicode(code) : 0;
    out.push_back(mapped != 0 ? mapped : code);
  }
  return out;
}

int ZScreenFont::MeasureOne(unsigned char c) const {
  if (!measurable_) return 0;
  // Control characters are measured as a blank, matching how ZScreenDevice draws them.
  const char one = static_cast<char>(c < ' ' ? ' ' : c);
  return MeasureRun(std::string_view(&one, 1));
}

int ZScreenFont::MeasureRun(std::string_view text) const {
  if (!measurable_ || text.empty()) return 0;
  if (spec_.symbol) return reference_.GetTextWidthUnicode(SymbolText(text));
  return reference_.GetTextWidth(text);
}

int ZScreenFont::CharWidth(char c) const {
  const auto code = static_cast<unsigned char>(c);
  if (widths_ != nullptr && code < SCREEN_FONT_CHARS) return widths_[code < ' ' ? ' ' : code];
  return MeasureOne(code);
}

int ZScreenFont::StringWidth(const char* characters, int count) const {
  if (characters == nullptr) return 0;
  if (count < 0) count = static_cast<int>(std::strlen(characters));
  if (count <= longestRun_) {
    // Control characters are blanked in the copy, so both ways of measuring count them as a blank.
    const ZTextCopy<2049> copy(characters, count, true);
    return MeasureRun(copy.View());
  }
  // Too long for one measurement: summed character by character.
  long long width = 0;
  for (int i = 0; i < count; ++i) {
    const auto code = static_cast<unsigned char>(characters[i]);
    // The table is used only below 128; higher characters are measured one at a time.
    width += widths_ != nullptr && code < 128 ? widths_[code < ' ' ? ' ' : code] : MeasureOne(code);
  }
  return static_cast<int>(std::min<long long>(width, INT32_MAX));
}

// Uses whatever font the surface has, so Apply must come first.
void ZScreenFont::Draw(kit::OutputDevice& surface, kit::Point at, std::string_view text) const {
  if (spec_.symbol)
    surface.DrawTextUnicode(at, SymbolText(text));
  else
    surface.DrawText(at, text);
}

// ---- the pool

ZScreenFontPool::ZScreenFontPool() { currentPool = this; }

ZScreenFontPool::~ZScreenFontPool() {
  // A newer pool may have taken the place, and it must stay registered.
  if (currentPool == this) currentPool = nullptr;
}

ZScreenFontPool* ZScreenFontPool::Current() { return currentPool; }

ZScreenFont* ZScreenFontPool::Acquire(const ZCharStyle& style, const ZOutputDevice& device, int poolKey) {
  return Acquire(ZScreenFontSpec::FromStyle(style, device), style.italic == STYLE_OFF, poolKey);
}

// A match returns the font as it was first made, so widthTable and the measuring cost matter only
// for a new entry. The device kind passed as poolKey keeps fonts of different kinds apart.
ZScreenFont* ZScreenFontPool::Acquire(const ZScreenFontSpec& spec, bool widthTable, int poolKey) {
  const std::uint32_t hash = spec.Hash();
  // Points at the slot that owns an entry, not at the entry. When the search fails it is the empty
  // slot at the chain's end, where the new entry goes.
  std::unique_ptr<Entry>* link = &buckets_[hash % BUCKETS];
  for (; *link != nullptr; link = &(*link)->next) {
    Entry& e = **link;
    if (e.hash == hash && e.poolKey == poolKey && e.spec == spec) {
      ++e.font->references;
      return e.font.get();
    }
  }
  auto entry = std::make_unique<Entry>();
  entry->hash = hash;
  entry->spec = spec;
  entry->font = std::make_unique<ZScreenFont>(spec, widthTable);
  entry->poolKey = poolKey;
  // Set before the purge below, which would otherwise take the new font for an idle one and delete
  // it.
  entry->font->references = 1;
  ZScreenFont* font = entry->font.get();
  *link = std::move(entry);
  if (++count_ > PURGE_ABOVE) PurgeIdle();
  return font;
}

void ZScreenFontPool::PurgeIdle() {
  for (auto& bucket : buckets_) {
    std::unique_ptr<Entry>* link = &bucket;
    while (*link != nullptr) {
      // The link moves on only past an entry that stays. After a removal the same slot already
      // holds the next entry.
      if ((*link)->font->references > 0) {
        link = &(*link)->next;
        continue;
      }
      std::unique_ptr<Entry> gone = std::move(*link);
      *link = std::move(gone->next);
      --count_;
    }
  }
}

void ZScreenFontPool::Release(ZScreenFont* font, int poolKey) {
  if (font == nullptr) return;
  std::unique_ptr<Entry>* link = &buckets_[font->Spec().Hash() % BUCKETS];
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->font.get() != font || (*link)->poolKey != poolKey) continue;
    // An unused font stays while the pool is small, so acquiring it again needs no new measuring.
    // The count covers fonts in use as well as idle ones.
    if (--font->references > 0 || count_ <= KEEP_IDLE_UP_TO) return;
    std::unique_ptr<Entry> gone = std::move(*link);
    *link = std::move(gone->next);
    --count_;
    return;
  }
}

// Destroying a ZPooledFont releases its font under the key it was made with, so the key passed
// here isn't needed.
void ZScreenFontPool::TakeBack(int, std::unique_ptr<ZDeviceFont> font) { font.reset(); }

// Compares addresses only and never reads through the pointer.
bool ZScreenFontPool::Holds(const ZScreenFont* font) const {
  for (const auto& bucket : buckets_)
    for (const Entry* e = bucket.get(); e != nullptr; e = e->next.get())
      if (e->font.get() == font) return true;
  return false;
}

// ---- a cache's hold

ZPooledFont::ZPooledFont(ZScreenFontPool* pool, ZScreenFont* font, int poolKey)
    : pool_(pool), font_(font), poolKey_(poolKey) {
  // Copied so that the metrics can be read from the hold itself; the font must not be null.
  metrics = font->metrics;
}

// Gives back the one reference taken by Acquire, so the pool must outlive every hold on it.
ZPooledFont::~ZPooledFont() { pool_->Release(font_, poolKey_); }
