// A document's style table: the built-in styles, numbering, resolution caches, changes recorded
// for undo, marks, and the USTYLETAB, STYLETAB and Release-3 FONT records.
#include "worksheet/files/style_table.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/messages.h"
#include "worksheet/files/record_stream.h"

namespace {

// Styles up to this number keep it when records are read or numbers translated; those above it are
// renumbered from table to table.
constexpr int LAST_BUILTIN_STYLE = 255;
// Style numbers are kept as 16-bit integers, so a larger one could not be stored in a style or a
// key.
constexpr int LAST_STYLE_NUMBER = INT16_MAX;
constexpr std::int16_t NORMAL_STYLE = 0;
// The Release-3 font with this number replaces the Normal paragraph style when it is read.
constexpr int RELEASE3_NORMAL_FONT = 1;

// ---- The built-in styles ----
struct FontSpec {
  // A row gives just the attributes it sets. The rest keep these defaults, and the styles further
  // up the base chain supply them when the style is resolved.
  const char* family = nullptr;
  std::int32_t sizeKind = SIZE_UNSET;
  std::int16_t size = 0;
  // Says whether the row has a colour at all; zero components alone could not tell black from no
  // colour.
  bool coloured = false;
  std::uint8_t red = 0, green = 0, blue = 0;
  std::int32_t colourKind = 0;
  std::int32_t italic = 0, bold = 0, underline = 0, reservedB = 0, readOnly = 0;
  std::int32_t lineBreak = 0, charset = 0, pitch = 0;
};

// A null name makes an unnamed style, and a base of -1 starts a chain of its own.
struct CharSpec {
  std::int16_t number;
  const char* name;
  std::int16_t base;
  FontSpec font;
};

struct ParaAttributes {
  std::int32_t alignment = 0, spacing = 0;
  // -1 stands for not given, because 0 is a real distance: Heading 3 asks for 0 before and after,
  // where its base Heading 2 has 8 and 2.
  std::int32_t firstIndent = -1, spaceBefore = -1, spaceAfter = -1;
  std::int16_t nextStyle = NO_STYLE;
  std::int32_t listKind = 0;
};

struct ParaSpec {
  std::int16_t number;
  const char* name;
  std::int16_t base;
  FontSpec font;
  ParaAttributes attributes;
};

constexpr FontSpec points(std::int16_t size) { return {.sizeKind = SIZE_POINTS, .size = size}; }
constexpr FontSpec steps(std::int16_t n) { return {.sizeKind = SIZE_STEPS, .size = n}; }

// clang-format off
const ParaSpec BUILTIN_PARAGRAPHS[] = {
    {0, "Normal", -1, {}, {}},
    {3, "Heading 1", 0, {.sizeKind = SIZE_POINTS, .size = 18, .bold = STYLE_ON},
     {.alignment = ALIGN_LEFT, .firstIndent = 0, .spaceBefore = 8, .spaceAfter = 4}},
    {4, "Heading 2", 3, points(14), {.spaceBefore = 8, .spaceAfter = 2}},
    {5, "Heading 3", 4, {.sizeKind = SIZE_POINTS, .size = 12, .italic = STYLE_ON},
     {.spaceBefore = 0, .spaceAfter = 0}},
    {20, "Heading 4", 5, {.sizeKind = SIZE_POINTS, .size = 10, .italic = STYLE_ON},
     {.spaceBefore = 0, .spaceAfter = 0}},
    {18, "Title", 0,
     {.sizeKind = SIZE_POINTS, .size = 18, .bold = STYLE_ON, .underline = STYLE_ON},
     {.alignment = ALIGN_CENTRE, .spaceBefore = 12, .spaceAfter = 12, .nextStyle = 19}},
    {19, "Author", 0, {}, {.alignment = ALIGN_CENTRE, .spaceBefore = 8, .spaceAfter = 8}},
    {14, "List Item", 0, {},
     {.spaceBefore = 3, .spaceAfter = 3, .nextStyle = 14, .listKind = LIST_UNDECORATED}},
    {15, "Bullet Item", 0, {},
     {.spaceBefore = 3, .spaceAfter = 3, .nextStyle = 15, .listKind = LIST_BULLET}},
    {16, "Dash Item", 0, {},
     {.spaceBefore = 3, .spaceAfter = 3, .nextStyle = 16, .listKind = LIST_DASH}},
    {17, "Fixed Width", 0,
     {.family = "Courier", .sizeKind = SIZE_POINTS, .size = 10, .lineBreak = BREAK_AT_RETURNS},
     {.alignment = ALIGN_CENTRE, .nextStyle = 17}},
    {2, "Text Output", -1,
     {.family = "Courier", .sizeKind = SIZE_POINTS, .size = 10, .coloured = true, .blue = 255,
      .readOnly = STYLE_ON, .lineBreak = BREAK_AT_RETURNS, .pitch = PITCH_FIXED},
     {.alignment = ALIGN_LEFT}},
    {6, nullptr, 2, {.lineBreak = BREAK_ANYWHERE}, {}},
    {7, "Warning", 2, {.coloured = true, .blue = 255, .lineBreak = BREAK_AT_SPACES}, {}},
    {8, "Error", 7, {.coloured = true, .red = 255, .blue = 255}, {}},
    {9, "Diagnostic", 7, {.coloured = true, .red = 64, .green = 128, .blue = 64}, {}},
    {11, "Orvex Output", 0, {}, {.alignment = ALIGN_CENTRE, .spacing = SPACING_ONE_AND_A_HALF}},
    {12, nullptr, 11, {}, {.alignment = ALIGN_LEFT}},
    {13, "Orvex Plot", 0, {}, {.alignment = ALIGN_CENTRE}},
    {10, nullptr, 6,
     {.family = "Courier", .sizeKind = SIZE_POINTS, .size = 9, .lineBreak = BREAK_AT_RETURNS}, {}},
};

// Rows are stored by number and not by position, so their order is free. The numbers themselves
// must stay, as StoreReadChar puts a record numbered up to 255 into the slot of the same number.
const CharSpec BUILTIN_CHARACTERS[] = {
    {2, "2D Math", -1, {.family = "Times", .underline = STYLE_OFF}},
    {3, nullptr, 2, {.italic = STYLE_ON}},
    {4, nullptr, 2, {.family = "Symbol", .italic = STYLE_OFF, .charset = CHARSET_SYMBOL}},
    {5, nullptr, 2, {.bold = STYLE_ON}},
    {6, nullptr, 4, steps(-2)},
    {7, nullptr, 2, steps(1)},
    {8, nullptr, 3, steps(1)},
    {9, nullptr, 4, steps(1)},
    {10, nullptr, 5, steps(1)},
    {11, nullptr, 9, steps(-2)},
    {0, "Orvex Input", -1,
     {.family = "Courier", .coloured = true, .red = 255, .bold = STYLE_ON, .reservedB = STYLE_ON}},
    {21, nullptr, 0, {.coloured = true, .colourKind = COLOUR_KIND_BLACK, .reservedB = STYLE_OFF}},
    {1, nullptr, 0, {.coloured = true, .colourKind = COLOUR_KIND_BLACK, .reservedB = STYLE_OFF}},
    {29, "Output Labels", -1,
     {.family = "Times", .sizeKind = SIZE_POINTS, .size = 8, .coloured = true,
      .colourKind = COLOUR_KIND_BLACK}},
    {18, "2D Comment", 2, {}},
    {19, "2D Input", 2, {.coloured = true, .red = 255}},
    {20, "2D Output", 2, {.coloured = true, .blue = 255}},
    {16, nullptr, -1,
     {.family = "Symbol", .italic = STYLE_OFF, .bold = STYLE_OFF, .underline = STYLE_OFF,
      .charset = CHARSET_SYMBOL}},
    {17, "Hyperlink", -1,
     {.coloured = true, .green = 128, .blue = 128, .italic = STYLE_OFF, .underline = STYLE_ON}},
    {31, "Popup", -1,
     {.coloured = true, .green = 128, .blue = 128, .italic = STYLE_ON, .underline = STYLE_ON}},
    {22, nullptr, -1, {.bold = STYLE_ON}},
    {23, nullptr, -1,
     {.family = "Courier", .sizeKind = SIZE_POINTS, .size = 10, .lineBreak = BREAK_AT_RETURNS}},
    {24, nullptr, -1, {.coloured = true, .red = 118, .green = 73, .blue = 104, .bold = STYLE_ON}},
    {25, nullptr, -1, {.coloured = true, .red = 104, .green = 64, .blue = 92, .bold = STYLE_ON}},
    {26, "Help Heading", -1, {.sizeKind = SIZE_POINTS, .size = 14, .bold = STYLE_ON}},
    {27, "Plot Title", -1, {.sizeKind = SIZE_POINTS, .size = 10, .bold = STYLE_ON}},
    {28, "Plot Text", -1, points(8)},
    {30, "Help Normal", -1, {.family = "Times", .sizeKind = SIZE_POINTS, .size = 12}},
    {32, "LaTeX", -1, {}},
};
// clang-format on

void apply_font(ZCharStyle& style, const FontSpec& spec) {
  style.SetFamily(spec.family);
  style.sizeKind = spec.sizeKind;
  style.size = spec.size;
  // Without a colour in the row the style's colour fields keep what its constructor gave them;
  // colourSet marks a colour of the style's own.
  if (spec.coloured) {
    style.red = spec.red;
    style.green = spec.green;
    style.blue = spec.blue;
    style.colourKind = spec.colourKind;
    style.colourSet = 1;
  }
  style.italic = spec.italic;
  style.bold = spec.bold;
  style.underline = spec.underline;
  style.reservedB = spec.reservedB;
  style.readOnly = spec.readOnly;
  style.lineBreak = spec.lineBreak;
  style.charset = spec.charset;
  style.pitch = spec.pitch;
}

// The styles a walk along a base chain has met, so that a cycle read from a file ends it.
class VisitedStyles {
 public:
  // False for a negative number and for one met before, and either ends the caller's walk.
  bool Visit(int number) {
    if (number < 0) return false;
    std::size_t n = static_cast<std::size_t>(number);
    if (n >= seen_.size()) seen_.resize(n + 1, false);
    if (seen_[n]) return false;
    seen_[n] = true;
    return true;
  }

 private:
  std::vector<bool> seen_;
};

// Null for a negative number, one past the end and an empty slot alike, so callers can pass
// NO_STYLE or a stale number without a check of their own.
template <typename Style>
Style* style_at(const std::vector<Style*>& styles, int number) {
  if (number < 0 || static_cast<std::size_t>(number) >= styles.size()) return nullptr;
  return styles[static_cast<std::size_t>(number)];
}

// Searches from 0, built-in styles included, and compares exactly; with equal names the lowest
// number wins. A null name finds nothing, not even an unnamed style.
template <typename Style>
std::int16_t find_by_name(const std::vector<Style*>& styles, const char* name) {
  if (name == nullptr) return NO_STYLE;
  for (std::size_t i = 0; i < styles.size(); ++i)
    if (styles[i] != nullptr && styles[i]->name != nullptr &&
        std::strcmp(styles[i]->name, name) == 0)
      return static_cast<std::int16_t>(i);
  return NO_STYLE;
}

// 0 when there is no such style. Otherwise one flag out of each pair (built-in or run-time, named
// or unnamed, marked or unmarked) is set beside the kind passed in.
template <typename Style>
int kind_of(const std::vector<Style*>& styles, int number, int kind) {
  Style* style = style_at(styles, number);
  if (style == nullptr) return 0;
  return (number <= LAST_BUILTIN_STYLE ? STYLE_KIND_BUILTIN : STYLE_KIND_RUNTIME) | kind |
         (style->name != nullptr ? STYLE_KIND_NAMED : STYLE_KIND_UNNAMED) |
         (style->mark != 0 ? STYLE_KIND_MARKED : STYLE_KIND_UNMARKED);
}

// Grows an array so that number has a slot: capacity to the next multiple of 32 above it.
template <typename Style>
void ensure_slot(std::vector<Style*>& styles, int number) {
  std::size_t n = static_cast<std::size_t>(number);
  if (n < styles.size()) return;
  // Number 31 asks for a capacity of 32, number 32 for one of 64 and number 256 for one of 288.
  std::size_t capacity = (n / 32 + 1) * 32;
  if (styles.capacity() < capacity) styles.reserve(capacity);
  // The size grows just to number + 1, not to the capacity, so it stays one past the highest
  // number stored so far. AddCharStyleByName and AddParaStyleByName take their next number from
  // it.
  styles.resize(n + 1, nullptr);
}

// Fills gaps left by deleted styles first; NO_STYLE when the numbers up to LAST_STYLE_NUMBER are
// used up.
template <typename Style>
int first_free_runtime(const std::vector<Style*>& styles) {
  for (int n = FIRST_RUNTIME_STYLE; n <= LAST_STYLE_NUMBER; ++n)
    if (style_at(styles, n) == nullptr) return n;
  return NO_STYLE;
}

// Built-in styles are left out of the comparison, so a new style is not merged into one of them
// even when the two are equal.
template <typename Style>
std::int16_t first_equal_runtime(const std::vector<Style*>& styles, const Style& style) {
  for (std::size_t n = FIRST_RUNTIME_STYLE; n < styles.size(); ++n)
    if (styles[n] != nullptr && styles[n]->Equals(style)) return static_cast<std::int16_t>(n);
  return NO_STYLE;
}

// The number a style is registered under: an equal named run-time style's when no number is
// asked and one exists, else the first free run-time number or the one asked. When the style is
// not stored (an equal one stands, or the number is out of range) it is deleted and set to null.
template <typename Style>
int registration_number(const std::vector<Style*>& styles, Style*& style, int number) {
  if (number == NO_STYLE) {
    // Unnamed styles are not shared even when equal: ChangeCharStyle and ChangeParaStyle edit them
    // in place, and a shared one would change for its other users too.
    if (style->name != nullptr) {
      std::int16_t equal = first_equal_runtime(styles, *style);
      if (equal != NO_STYLE) {
        delete style;
        style = nullptr;
        return equal;
      }
    }
    number = first_free_runtime(styles);
  }
  // Also catches the NO_STYLE that first_free_runtime returns when the table is full.
  if (number < 0 || number > LAST_STYLE_NUMBER) {
    delete style;
    style = nullptr;
    return NO_STYLE;
  }
  return number;
}

// Starts behind the built-in numbers, so a style read by name does not overwrite a built-in style
// that happens to share the name.
template <typename Style>
std::int16_t first_named_runtime(const std::vector<Style*>& styles, const char* name) {
  for (std::size_t n = FIRST_RUNTIME_STYLE; n < styles.size(); ++n)
    if (styles[n] != nullptr && compareNullable(styles[n]->name, name) == 0)
      return static_cast<std::int16_t>(n);
  return NO_STYLE;
}

template <typename Style>
void mark_kind(const std::vector<Style*>& styles, int mask, int value, int kind) {
  for (std::size_t n = 0; n < styles.size(); ++n) {
    if (styles[n] == nullptr) continue;
    int bits =
        kind_of(styles, static_cast<int>(n), kind) & ~(STYLE_KIND_MARKED | STYLE_KIND_UNMARKED);
    // A style is taken when the mask covers its remaining flags in full. The mask must therefore
    // name a side of each pair: one with character and named, but neither built-in nor run-time,
    // marks nothing. The mark flags are removed before, so the present marks have no influence.
    if ((bits & mask) == bits) styles[n]->mark = value;
  }
}

// Marks the style and its bases, so that a save of marked styles also holds what they inherit
// from. Cycles are caught by VisitedStyles and not by the marks, as a mark may come from an
// earlier chain that shares the base.
template <typename Style>
void mark_chain(const std::vector<Style*>& styles, int number) {
  VisitedStyles visited;
  for (Style* style = style_at(styles, number); style != nullptr && visited.Visit(number);
       style = style_at(styles, number)) {
    style->mark = 1;
    number = style->base;
  }
}

// Tries out the new base and follows the chain from there; meeting a marked style means a cycle.
// If 301 is based on 300 and 300 is to be based on 301, the walk marks 301, comes to 300, which is
// already marked, and reports the cycle. The mark fields of the whole array serve as scratch
// space, so marks set for a save do not survive this call.
template <typename Style>
bool closes_cycle(std::vector<Style*>& styles, int number, int base) {
  for (Style* style : styles)
    if (style != nullptr) style->mark = 0;
  Style* changed = style_at(styles, number);
  std::int16_t old_base = NO_STYLE;
  if (changed != nullptr) {
    old_base = changed->base;
    changed->base = static_cast<std::int16_t>(base);
    // Marked before the walk, so a style that is to be based on itself is found at the first step.
    changed->mark = 1;
  }
  bool cycle = false;
  for (Style* style = style_at(styles, base); style != nullptr;
       style = style_at(styles, style->base)) {
    if (style->mark != 0) {
      cycle = true;
      break;
    }
    style->mark = 1;
  }
  // The question leaves the base as it was; the setters store it themselves.
  if (changed != nullptr) changed->base = old_base;
  return cycle;
}

void write_styles(ZOutStream& out, const std::vector<ZCharStyle*>& characters,
                  const std::vector<ZParaStyle*>& paragraphs, bool onlyMarked, bool fromZero) {
  // Without fromZero the built-in styles are left out, and their slots are not even looked at.
  std::size_t first = fromZero ? 0 : FIRST_RUNTIME_STYLE;
  for (std::size_t n = first; n < characters.size(); ++n)
    if (characters[n] != nullptr && (!onlyMarked || characters[n]->mark != 0))
      characters[n]->Write(out);
  for (std::size_t n = first; n < paragraphs.size(); ++n)
    if (paragraphs[n] != nullptr && (!onlyMarked || paragraphs[n]->mark != 0))
      paragraphs[n]->Write(out);
}

// Reads exactly two characters, so the caller must have checked the length. 1F gives 1 * 16 + 15 =
// 31, and the result stays within 0 to 255. Another character raises a read failure.
int hex_pair(const char* text) {
  int value = 0;
  for (int i = 0; i < 2; ++i) {
    char c = text[i];
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                            : -1;
    if (digit < 0) record_stream_raise(STREAM_READ_FAILED);
    value = value * 16 + digit;
  }
  return value;
}

std::int16_t read_short_field(ZInStream& in) {
  int value = 0;
  in.ReadInt(value);
  // A number that does not fit raises a read failure rather than being cut to 16 bits.
  if (value < INT16_MIN || value > INT16_MAX) record_stream_raise(STREAM_READ_FAILED);
  return static_cast<std::int16_t>(value);
}

}  // namespace

// ---- Keys and maps ----

std::uint32_t ZStyleKey::Hash() const {
  // Made unsigned before shifting, since a part can be negative when no style is given. Character
  // 1 with paragraph 1 and override 0 gives 8192 ^ 128 = 8320. Collisions do no harm, as look-ups
  // compare the whole key.
  std::int32_t c = character, p = paragraph, o = override_style;
  return (static_cast<std::uint32_t>(c) << 13) ^ (static_cast<std::uint32_t>(p) << 7) ^
         static_cast<std::uint32_t>(o);
}

void ZStyleMaps::Reset() {
  character.clear();
  paragraph.clear();
  release3_fonts.clear();
}

std::int16_t ZStyleMaps::Translate(const std::map<std::int16_t, std::int16_t>& map,
                                   std::int16_t n) {
  // Built-in and negative numbers mean the same in each table and pass through unchanged.
  if (n <= LAST_BUILTIN_STYLE) return n;
  auto found = map.find(n);
  // A number without an entry, or with an entry of 0, stays as it is: with 300 mapped to 261, 300
  // gives 261 and 301 gives 301.
  return found == map.end() || found->second == 0 ? n : found->second;
}

// ---- Construction ----

ZStyleTable::ZStyleTable(ZStyleDocument* document, ZStyleUndoRecorder* undo)
    : document_(document), undo_(undo) {
  AddBuiltinStyles();
}

ZStyleTable::ZStyleTable(const ZStyleTable& other)
    : document_(other.document_), undo_(other.undo_) {
  // Copies the styles themselves, empty slots included, so that numbers mean the same in both
  // tables. The cached resolutions are not taken along; the copy builds its own when asked.
  characters_.reserve(other.characters_.capacity());
  for (ZCharStyle* style : other.characters_)
    characters_.push_back(style != nullptr ? new ZCharStyle(*style) : nullptr);
  paragraphs_.reserve(other.paragraphs_.capacity());
  for (ZParaStyle* style : other.paragraphs_)
    paragraphs_.push_back(style != nullptr ? new ZParaStyle(*style) : nullptr);
}

// The table owns its styles through plain pointers, so whatever leaves an array elsewhere has to
// be deleted there.
ZStyleTable::~ZStyleTable() {
  for (ZCharStyle* style : characters_) delete style;
  for (ZParaStyle* style : paragraphs_) delete style;
}

// Meant for an empty table. The numbers within each list differ, so no slot is filled twice and
// registration does not call InvalidateAll, which would turn to the document while the table is
// still being constructed.
void ZStyleTable::AddBuiltinStyles() {
  for (const ParaSpec& spec : BUILTIN_PARAGRAPHS) {
    ZParaStyle* style = new ZParaStyle(spec.base);
    style->SetName(spec.name);
    apply_font(style->font, spec.font);
    const ParaAttributes& a = spec.attributes;
    style->alignment = a.alignment;
    style->spacing = a.spacing;
    style->firstIndent = a.firstIndent;
    style->spaceBefore = a.spaceBefore;
    style->spaceAfter = a.spaceAfter;
    style->nextStyle = a.nextStyle;
    style->listKind = a.listKind;
    // Passing the number asks for that very slot, so the search for an equal style is not made.
    RegisterParaStyle(style, spec.number);
  }
  for (const CharSpec& spec : BUILTIN_CHARACTERS) {
    ZCharStyle* style = new ZCharStyle(spec.base);
    style->SetName(spec.name);
    apply_font(*style, spec.font);
    RegisterCharStyle(style, spec.number);
  }
}

void ZStyleTable::EnsureCharSlot(int number) { ensure_slot(characters_, number); }
// Keeps the cache at least as long as the array of styles, because RegisterParaStyle indexes it
// without a range check of its own.
void ZStyleTable::EnsureParaSlot(int number) {
  ensure_slot(paragraphs_, number);
  if (resolved_paragraphs_.size() < paragraphs_.size())
    resolved_paragraphs_.resize(paragraphs_.size());
}

// ---- Undo ----

void ZStyleTable::BeginChange() {
  // Changes nest, and the recorder hears of the outermost one alone, before anything is altered.
  // Every BeginChange needs its EndChange, on early returns as well, or later changes would count
  // as nested and go unrecorded.
  if (recording_depth_++ == 0 && undo_ != nullptr && undo_->Recording())
    undo_->BeginStyleChange(*this);
}

void ZStyleTable::EndChange() {
  // Reaches 0 when the outermost change ends, so the recorder sees the finished state and none of
  // the steps between.
  if (--recording_depth_ == 0 && undo_ != nullptr && undo_->Recording())
    undo_->EndStyleChange(*this);
}

// ---- Lookup ----

ZCharStyle* ZStyleTable::GetCharStyle(int number) const { return style_at(characters_, number); }
ZParaStyle* ZStyleTable::GetParaStyle(int number) const { return style_at(paragraphs_, number); }
std::int16_t ZStyleTable::FindCharStyle(const char* name) const {
  return find_by_name(characters_, name);
}
std::int16_t ZStyleTable::FindParaStyle(const char* name) const {
  return find_by_name(paragraphs_, name);
}
int ZStyleTable::CharStyleKind(int number) const {
  return kind_of(characters_, number, STYLE_KIND_CHARACTER);
}
int ZStyleTable::ParaStyleKind(int number) const {
  return kind_of(paragraphs_, number, STYLE_KIND_PARAGRAPH);
}

// The flags choose in three independent ways: which arrays, which numbers, and named or unnamed. A
// call with neither STYLE_KIND_NAMED nor STYLE_KIND_UNNAMED counts nothing.
int ZStyleTable::CountStyles(int flags) const {
  int count = 0;
  auto count_in = [&](const auto& styles) {
    std::size_t first = (flags & COUNT_FROM_ZERO) != 0 ? 0 : FIRST_RUNTIME_STYLE;
    std::size_t end = styles.size();
    // Cuts the range off before the run-time styles. Without COUNT_FROM_ZERO the range begins
    // where this one ends, so the built-in styles are counted only when both flags are given.
    if ((flags & COUNT_BUILTIN_ONLY) != 0 && end > FIRST_RUNTIME_STYLE) end = FIRST_RUNTIME_STYLE;
    for (std::size_t n = first; n < end; ++n) {
      if (styles[n] == nullptr) continue;
      bool named = styles[n]->name != nullptr;
      if ((named && (flags & STYLE_KIND_NAMED) != 0) ||
          (!named && (flags & STYLE_KIND_UNNAMED) != 0))
        ++count;
    }
  };
  if ((flags & STYLE_KIND_PARAGRAPH) != 0) count_in(paragraphs_);
  if ((flags & STYLE_KIND_CHARACTER) != 0) count_in(characters_);
  return count;
}

namespace {
template <typename Style>
void describe_style(ZString& text, const std::vector<Style*>& styles, int number) {
  text.Clear();
  Style* style = style_at(styles, number);
  if (style == nullptr) {
    text.Append(files_messages::no_defined_attributes);
    return;
  }
  Style* base = style_at(styles, style->base);
  // A base without a name has nothing to show the reader and is left out.
  if (base != nullptr && base->name != nullptr) {
    text.Append("Style \"");
    text.Append(base->name);
    text.Append("\"");
  }
  style->Describe(text);
  // Decided on the whole text, base included: a style that adds nothing to a base named Normal
  // still reads Style "Normal". and not as one without attributes.
  if (text.Length() > 0)
    text.Append(".");
  else
    text.Append(files_messages::no_defined_attributes);
}
}  // namespace

void ZStyleTable::DescribeCharStyle(ZString& text, int number) const {
  describe_style(text, characters_, number);
}
void ZStyleTable::DescribeParaStyle(ZString& text, int number) const {
  describe_style(text, paragraphs_, number);
}

// ---- Registration ----

std::int16_t ZStyleTable::RegisterCharStyle(ZCharStyle* style, int number) {
  // The table takes the style over. When an equal one already stands, or the number is out of
  // range, the style has been deleted here and the pointer is null, so the caller must go on with
  // the returned number and not with its own pointer.
  number = registration_number(characters_, style, number);
  if (style == nullptr) return static_cast<std::int16_t>(number);
  EnsureCharSlot(number);
  // Taken after EnsureCharSlot, since growing the array can move its slots.
  ZCharStyle*& slot = characters_[static_cast<std::size_t>(number)];
  bool replaced = slot != nullptr;
  delete slot;
  slot = style;
  style->number = static_cast<std::int16_t>(number);
  // Resolutions along chains through the old style are stale.
  if (replaced) InvalidateAll();
  return style->number;
}

// Works as RegisterCharStyle does, with the cache of resolved paragraphs to look after as well.
// The style belongs to the table from here on.
std::int16_t ZStyleTable::RegisterParaStyle(ZParaStyle* style, int number) {
  number = registration_number(paragraphs_, style, number);
  if (style == nullptr) return static_cast<std::int16_t>(number);
  EnsureParaSlot(number);
  std::size_t n = static_cast<std::size_t>(number);
  // A resolution can be cached for a number that had no style yet, because ResolveParaStyle stores
  // its result under whatever number in range it is asked for. It would hide the style that now
  // arrives.
  if (resolved_paragraphs_[n] != nullptr) InvalidateParaStyle(number);
  bool replaced = paragraphs_[n] != nullptr;
  delete paragraphs_[n];
  paragraphs_[n] = style;
  style->number = static_cast<std::int16_t>(number);
  if (replaced) InvalidateAll();
  return style->number;
}

// Takes the style over. A run-time style of the same name is replaced under its old number, so
// what refers to that number gets the new look. A style without a name cannot be matched and is
// deleted.
std::int16_t ZStyleTable::AddCharStyleByName(ZCharStyle* style) {
  if (style->name == nullptr) {
    delete style;
    return NO_STYLE;
  }
  std::int16_t number = first_named_runtime(characters_, style->name);
  if (number == NO_STYLE) {
    int end = static_cast<int>(characters_.size());
    // A new name goes behind the last slot, not into a gap. With the built-in styles alone the
    // array has 33 slots, so the first such style gets FIRST_RUNTIME_STYLE; with 300 slots it
    // would get 300.
    return RegisterCharStyle(style, end > FIRST_RUNTIME_STYLE ? end : FIRST_RUNTIME_STYLE);
  }
  return RegisterCharStyle(style, number);
}

// The paragraph counterpart takes the style over in the same way. Here the built-in styles end at
// number 20, so the array may be 21 slots long and the number is again raised to
// FIRST_RUNTIME_STYLE.
std::int16_t ZStyleTable::AddParaStyleByName(ZParaStyle* style) {
  if (style->name == nullptr) {
    delete style;
    return NO_STYLE;
  }
  std::int16_t number = first_named_runtime(paragraphs_, style->name);
  if (number == NO_STYLE) {
    int end = static_cast<int>(paragraphs_.size());
    return RegisterParaStyle(style, end > FIRST_RUNTIME_STYLE ? end : FIRST_RUNTIME_STYLE);
  }
  return RegisterParaStyle(style, number);
}

std::int16_t ZStyleTable::DeriveCharStyle(int number, bool force) {
  ZCharStyle* style = GetCharStyle(number);
  // A named style is meant to be shared and is returned as it is unless force asks for a copy; a
  // number without a style comes back unchanged too.
  if (style == nullptr || (!force && style->name != nullptr))
    return static_cast<std::int16_t>(number);
  BeginChange();
  std::int16_t derived = RegisterCharStyle(new ZCharStyle(*style), NO_STYLE);
  EndChange();
  return derived;
}

// The result can be NO_STYLE when no run-time number is free, since the copy is then dropped by
// the registration.
std::int16_t ZStyleTable::DeriveParaStyle(int number, bool force) {
  ZParaStyle* style = GetParaStyle(number);
  if (style == nullptr || (!force && style->name != nullptr))
    return static_cast<std::int16_t>(number);
  return RegisterParaStyle(new ZParaStyle(*style), NO_STYLE);
}

// ---- Deletion ----

int ZStyleTable::DeleteCharStyle(int number) {
  ZCharStyle* style = GetCharStyle(number);
  if (style == nullptr) return 1;
  // Users of the style and the styles based on it move up to its base: if 300 is based on 2 and
  // 301 on 300, deleting 300 leaves 301 based on 2. What 300 itself set is lost to them.
  std::int16_t replacement = style->base;
  if (replacement == number) replacement = NO_STYLE;  // a style based on itself
  if (document_ != nullptr)
    document_->ReplaceStyleNumber(STYLE_CHARACTER, static_cast<std::int16_t>(number), replacement);
  for (ZCharStyle* other : characters_)
    if (other != nullptr && other->base == number) other->base = replacement;
  delete style;
  characters_[static_cast<std::size_t>(number)] = nullptr;
  // A chain through the deleted style may sit in a cached resolution of some other style, so
  // everything is dropped.
  InvalidateAll();
  return 1;
}

int ZStyleTable::DeleteParaStyle(int number) {
  ZParaStyle* style = GetParaStyle(number);
  if (style == nullptr) return 1;
  std::int16_t replacement = style->base;
  // Unlike a character run, a paragraph is not left without a style: where the base offers no
  // replacement, Normal takes over.
  if (replacement == NO_STYLE || replacement == number) replacement = NORMAL_STYLE;
  if (document_ != nullptr)
    document_->ReplaceStyleNumber(STYLE_PARAGRAPH, static_cast<std::int16_t>(number), replacement);
  // When Normal itself is deleted the replacement is its own number, and the styles based on it
  // get no base instead of a link to an empty slot.
  for (ZParaStyle* other : paragraphs_)
    if (other != nullptr && other->base == number)
      other->base = replacement == number ? NO_STYLE : replacement;
  delete style;
  paragraphs_[static_cast<std::size_t>(number)] = nullptr;
  InvalidateAll();
  return 1;
}

// ---- Bases ----

bool ZStyleTable::IsCharStyleCycle(int number, int base) {
  return closes_cycle(characters_, number, base);
}
bool ZStyleTable::IsParaStyleCycle(int number, int base) {
  return closes_cycle(paragraphs_, number, base);
}

bool ZStyleTable::SetCharStyleBase(int number, int base) {
  ZCharStyle* style = GetCharStyle(number);
  // The range is tested before the cycle check, which already narrows the base to 16 bits. Beware
  // that the cycle check clears the marks of the character styles.
  if (style == nullptr || base < NO_STYLE || base > LAST_STYLE_NUMBER ||
      IsCharStyleCycle(number, base))
    return false;
  BeginChange();
  style->base = static_cast<std::int16_t>(base);
  // Other styles may inherit through this one, so their resolutions are dropped as well.
  InvalidateAll();
  EndChange();
  return true;
}

bool ZStyleTable::SetParaStyleBase(int number, int base) {
  ZParaStyle* style = GetParaStyle(number);
  // The base need not exist: a number with an empty slot closes no cycle and is accepted, and
  // resolution ends the chain there.
  if (style == nullptr || base < NO_STYLE || base > LAST_STYLE_NUMBER ||
      IsParaStyleCycle(number, base))
    return false;
  BeginChange();
  style->base = static_cast<std::int16_t>(base);
  InvalidateAll();
  EndChange();
  return true;
}

// ---- Caches ----

void ZStyleTable::InvalidateAll() {
  // The document lets go of its paragraph fonts while the resolutions still exist.
  if (document_ != nullptr) document_->DropParagraphFonts(NO_STYLE);
  for (auto& resolved : resolved_paragraphs_) resolved.reset();
  resolved_no_paragraph_.reset();
  for (auto& bucket : resolved_characters_) bucket.clear();
}

void ZStyleTable::InvalidateParaStyle(int number) {
  if (document_ != nullptr) document_->DropParagraphFonts(static_cast<std::int16_t>(number));
  // Character resolutions fall back on the font of their paragraph style, so those keyed with this
  // paragraph are stale too. They are spread over the buckets by hash, hence the walk through each
  // one.
  for (auto& bucket : resolved_characters_)
    std::erase_if(bucket, [&](const ResolvedChar& entry) { return entry.key.paragraph == number; });
  if (number >= 0 && static_cast<std::size_t>(number) < resolved_paragraphs_.size())
    resolved_paragraphs_[static_cast<std::size_t>(number)].reset();
}

void ZStyleTable::InvalidateCharResolution(const ZStyleKey& key) {
  // The hash picks the one bucket that can hold the key, and a key is stored once, so the search
  // ends with the first hit.
  auto& bucket = resolved_characters_[key.Hash() % RESOLVED_BUCKETS];
  for (auto entry = bucket.begin(); entry != bucket.end(); ++entry) {
    if (entry->key == key) {
      if (document_ != nullptr) document_->DropCharacterFont(key);
      bucket.erase(entry);
      return;
    }
  }
}

// ---- Resolution ----

const ZParaStyle* ZStyleTable::ResolveParaStyle(int number) {
  // Numbers outside the valid range, NO_STYLE among them, share one slot of their own, because
  // they cannot index the array.
  std::unique_ptr<ZParaStyle>* slot = &resolved_no_paragraph_;
  if (number >= 0 && number <= LAST_STYLE_NUMBER) {
    std::size_t n = static_cast<std::size_t>(number);
    // A number beyond the styles is cached as well; the array grows to take it.
    if (n >= resolved_paragraphs_.size()) resolved_paragraphs_.resize(n + 1);
    slot = &resolved_paragraphs_[n];
  }
  if (*slot != nullptr) return slot->get();
  // Begins as an empty style based on the number asked for. Each step of the loop takes over what
  // is still open from the next style and moves on to that one's base.
  auto resolved = std::make_unique<ZParaStyle>(static_cast<std::int16_t>(number));
  bool complete = false;
  VisitedStyles visited;
  for (int base = number; !complete;) {
    ZParaStyle* style = GetParaStyle(base);
    if (style == nullptr || !visited.Visit(base)) break;
    // Nearer styles win, as later ones fill only what is still open. Heading 3 (5) goes to 4, 3
    // and 0: size 12 and italic come from 5 itself, bold and the left alignment from 3. True means
    // that nothing is open, and the walk can stop early.
    complete = resolved->InheritFrom(*style);
    base = resolved->base;
  }
  // Reached when the chain ended, or came back on itself, with attributes still open.
  if (!complete) resolved->FillDefaults();
  resolved->reservedInt = 0;
  resolved->number = static_cast<std::int16_t>(number);
  *slot = std::move(resolved);
  return slot->get();
}

// Fills the open attributes of result along one base chain. False means that the chain ran out,
// met an empty slot or closed a cycle, and that the next source has to be tried. The base of
// result moves along with the walk.
bool ZStyleTable::InheritCharChain(ZCharStyle& result, int start) const {
  VisitedStyles visited;
  for (int base = start;;) {
    ZCharStyle* style = GetCharStyle(base);
    if (style == nullptr || !visited.Visit(base)) return false;
    if (result.InheritFrom(*style)) return true;
    base = result.base;
  }
}

const ZCharStyle* ZStyleTable::ResolveCharStyle(int character, int paragraph, int override_style) {
  return ResolveCharStyle(ZStyleKey{static_cast<std::int16_t>(character),
                                    static_cast<std::int16_t>(paragraph),
                                    static_cast<std::int16_t>(override_style)});
}

const ZCharStyle* ZStyleTable::ResolveCharStyle(const ZStyleKey& key) {
  // With no character style in play the paragraph's font is the answer. It lives in the paragraph
  // cache and gets no entry among the characters.
  if (key.character == NO_STYLE && key.override_style == NO_STYLE)
    return &ResolveParaStyle(key.paragraph)->font;
  auto& bucket = resolved_characters_[key.Hash() % RESOLVED_BUCKETS];
  for (const ResolvedChar& entry : bucket)
    if (entry.key == key) return entry.style.get();

  // Sources are tried in order of strength: the override's chain, the character style's chain, the
  // paragraph's font, then the defaults. Each fills only what the ones before it left open.
  auto resolved = std::make_unique<ZCharStyle>(key.character);
  bool complete = false;
  if (key.override_style != NO_STYLE) {
    complete = InheritCharChain(*resolved, key.override_style);
    // The walk along the override's chain moved the base; it is set back to the character style,
    // to which the result belongs.
    resolved->base = key.character;
  }
  if (!complete) complete = InheritCharChain(*resolved, key.character);
  if (!complete) {
    // Without a paragraph style the defaults follow directly.
    if (key.paragraph != NO_STYLE)
      complete = resolved->InheritFrom(ResolveParaStyle(key.paragraph)->font);
    if (!complete) resolved->FillDefaults();
  }
  resolved->number = key.character;
  // The entry owns its style on the heap, so pointers returned earlier stay good when the bucket
  // grows and its entries move.
  bucket.push_back(ResolvedChar{key, std::move(resolved)});
  return bucket.back().style.get();
}

// ---- Changes ----

bool ZStyleTable::ChangeParaStyle(std::int16_t& number, const ZParaStyle& requested) {
  // A copy, because the cached original can be dropped by the invalidations further down while it
  // is still compared with.
  ZParaStyle current(*ResolveParaStyle(number));
  BeginChange();
  ZParaStyle* own = GetParaStyle(number);
  std::unique_ptr<ZParaStyle> inherited;
  // Built-in and named styles are shared and are not edited for one paragraph. A new unnamed style
  // based on the old number takes the change, and number is set to it for the caller.
  if (own == nullptr || number <= LAST_BUILTIN_STYLE || own->name != nullptr) {
    std::int16_t made = RegisterParaStyle(new ZParaStyle(number), NO_STYLE);
    own = GetParaStyle(made);
    // No run-time number was free. The change is closed before leaving, so that the recorder's
    // nesting stays balanced.
    if (own == nullptr) {
      EndChange();
      return false;
    }
    number = made;
  } else {
    // What the style would look like without its own attributes. A style just made needs no such
    // copy, since current already is the appearance of its base.
    inherited = std::make_unique<ZParaStyle>(*ResolveParaStyle(own->base));
  }
  bool changed = own->ApplyChanges(current, requested, inherited.get());
  if (changed) InvalidateParaStyle(number);
  // A style left with no attributes of its own is not kept: if 260 is based on 3, number goes back
  // to 3 and 260 is deleted. This also clears away a style made above for a request that changed
  // nothing.
  if (own->IsEmpty()) {
    std::int16_t empty = number;
    number = own->base;
    DeleteParaStyle(empty);
  }
  EndChange();
  return changed;
}

bool ZStyleTable::ChangeCharStyle(std::int16_t& number, int paragraph, const ZCharStyle& requested,
                                  int override_style) {
  // With an override the roles are swapped in the key: the override stands as the character style
  // and the changed style is laid over it.
  ZCharStyle current(override_style == NO_STYLE
                         ? *ResolveCharStyle(number, paragraph, NO_STYLE)
                         : *ResolveCharStyle(override_style, paragraph, number));
  // The appearance without the changed style. With no override this is simply the paragraph's
  // font.
  ZCharStyle inherited(*ResolveCharStyle(override_style, paragraph, NO_STYLE));
  BeginChange();
  ZCharStyle* own = GetCharStyle(number);
  if (own == nullptr || number <= LAST_BUILTIN_STYLE || own->name != nullptr) {
    // Based on the old style if there is one. A number without a style gives no base, so a later
    // clean-up returns NO_STYLE.
    std::int16_t made =
        RegisterCharStyle(new ZCharStyle(own != nullptr ? number : NO_STYLE), NO_STYLE);
    own = GetCharStyle(made);
    if (own == nullptr) {
      EndChange();
      return false;
    }
    number = made;
  }
  bool changed = own->ApplyChanges(current, requested, &inherited);
  if (changed) {
    // Only the resolutions for this paragraph and override are dropped here; other combinations
    // keep their entries.
    InvalidateCharResolution(ZStyleKey{number, static_cast<std::int16_t>(paragraph), NO_STYLE});
    // Runs drawn with an override resolve the changed style as their override's override.
    if (override_style != NO_STYLE)
      InvalidateCharResolution(ZStyleKey{static_cast<std::int16_t>(override_style),
                                         static_cast<std::int16_t>(paragraph), number});
  }
  if (own->IsEmpty()) {
    // Kept aside because number is overwritten before the deletion needs it.
    std::int16_t empty = number;
    number = own->base;
    DeleteCharStyle(empty);
  }
  EndChange();
  return changed;
}

// Builds the character style that makes text in paragraph style b look like that of a. Starting
// from NO_STYLE makes ChangeCharStyle create a style without a base. If the two fonts agree, that
// style stays empty and is removed again, and the answer is NO_STYLE.
std::int16_t ZStyleTable::MakeFontDifferenceStyle(int a, int b) {
  ZCharStyle requested(ResolveParaStyle(a)->font);
  std::int16_t number = NO_STYLE;
  ChangeCharStyle(number, b, requested, NO_STYLE);
  return number;
}

// ---- Marks and saving ----

void ZStyleTable::MarkStyles(int mask, int value) {
  // The character and paragraph flags choose the arrays; the rest of the mask is matched against
  // each style in mark_kind.
  if ((mask & STYLE_KIND_CHARACTER) != 0) mark_kind(characters_, mask, value, STYLE_KIND_CHARACTER);
  if ((mask & STYLE_KIND_PARAGRAPH) != 0) mark_kind(paragraphs_, mask, value, STYLE_KIND_PARAGRAPH);
}

void ZStyleTable::ClearMarks() {
  for (ZCharStyle* style : characters_)
    if (style != nullptr) style->mark = 0;
  for (ZParaStyle* style : paragraphs_)
    if (style != nullptr) style->mark = 0;
}

// Takes in the whole base chain, whereas SetCharStyleMark touches the one style.
void ZStyleTable::MarkCharStyleUsed(int number) { mark_chain(characters_, number); }
void ZStyleTable::MarkParaStyleUsed(int number) { mark_chain(paragraphs_, number); }

void ZStyleTable::SetCharStyleMark(int number, int value) {
  if (ZCharStyle* style = GetCharStyle(number)) style->mark = value;
}

void ZStyleTable::SetParaStyleMark(int number, int value) {
  if (ZParaStyle* style = GetParaStyle(number)) style->mark = value;
}

void ZStyleTable::Write(ZOutStream& out, bool onlyMarked, bool fromZero) const {
  // The blank ends the tag's word, so that a reader takes the record for an open one with a body,
  // even when no style follows.
  out.WriteChars("{USTYLETAB ");
  write_styles(out, characters_, paragraphs_, onlyMarked, fromZero);
  out.WriteChars("}\n");
}

// ---- Reading ----

void ZStyleTable::StoreReadChar(std::unique_ptr<ZCharStyle> style, ZStyleMaps* maps, bool byName) {
  std::int16_t number = style->number;
  if (number < 0) return;  // a record without a number of its own names nothing
  // A built-in number keeps its meaning, so the record replaces the style in that slot, whichever
  // way the others are stored.
  if (number <= LAST_BUILTIN_STYLE) {
    RegisterCharStyle(style.release(), number);
  } else if (byName) {
    // In this mode maps may be null, as ReadStyleSet passes it; the maps are used in the last
    // branch only.
    AddCharStyleByName(style.release());
  } else {
    // Records carry the numbers of the table that wrote them. The base is translated before the
    // style is stored, and that takes a base whose record came earlier, as the map is filled while
    // reading.
    style->base = ZStyleMaps::Translate(maps->character, style->base);
    (maps->character)[number] = RegisterCharStyle(style.release(), NO_STYLE);
  }
}

void ZStyleTable::StoreReadPara(std::unique_ptr<ZParaStyle> style, ZStyleMaps* maps, bool byName) {
  std::int16_t number = style->number;
  // The record is dropped, and the unique pointer deletes the style.
  if (number < 0) return;
  if (number <= LAST_BUILTIN_STYLE) {
    RegisterParaStyle(style.release(), number);
  } else if (byName) {
    AddParaStyleByName(style.release());
  } else {
    // Paragraph bases go through the paragraph map; character and paragraph styles are numbered
    // separately, and the same number means a different style in each.
    style->base = ZStyleMaps::Translate(maps->paragraph, style->base);
    (maps->paragraph)[number] = RegisterParaStyle(style.release(), NO_STYLE);
  }
}

void ZStyleTable::ReadStyleRecords(ZInStream& in, ZStyleMaps* maps, bool byName) {
  // A read error ends the body; the styles read before it stay.
  runInErrorFrame([&] {
    ZString word;
    for (;;) {
      in.ReadWord(word);
      // An empty word or a closing brace ends the table's body.
      if (word.Length() == 0 || word.Chars()[0] == '}') return;
      if (word.Equals("{CSTYLE")) {
        std::unique_ptr<ZCharStyle> style(ZCharStyle::ReadNew(in));
        StoreReadChar(std::move(style), maps, byName);
      } else if (word.Equals("{PSTYLE")) {
        auto style = std::make_unique<ZParaStyle>(NO_STYLE);
        style->Read(in);
        StoreReadPara(std::move(style), maps, byName);
      } else if (word.Chars()[0] == '{' && word.Chars()[word.Length() - 1] != '}') {
        // Steps over the body of an unknown record. One whose tag closes itself has no body, and
        // skipping there would swallow what comes next.
        in.SkipRecord();
      }
    }
  });
}

int ZStyleTable::Read(ZInStream& in, ZStyleMaps& maps) {
  ZString word;
  in.ReadWord(word);
  return ReadAfter(word, in, maps);
}

int ZStyleTable::ReadAfter(const ZString& word, ZInStream& in, ZStyleMaps& maps) {
  // 0 tells the caller that there was no record, 1 that one was read or stepped over.
  if (word.Length() == 0 || word.Chars()[0] == '}') return 0;
  // A tag that closes its record itself has no body.
  if (word.Chars()[word.Length() - 1] == '}') return 1;
  // With a document that is not a help document, just a USTYLETAB body is read; a STYLETAB is
  // stepped over. Without a document the tag is not examined at all, so a caller has to know
  // beforehand that the word opens a style table, for which IsStyleTableWord can be asked.
  if (document_ == nullptr || document_->IsHelpDocument() || word.Equals("{USTYLETAB"))
    ReadStyleRecords(in, &maps, false);
  else
    in.SkipRecord();
  return 1;
}

// Knows both tags, each open or closing itself, and no others.
bool ZStyleTable::IsStyleTableWord(const ZString& word) const {
  return word.Equals("{USTYLETAB") || word.Equals("{USTYLETAB}") || word.Equals("{STYLETAB") ||
         word.Equals("{STYLETAB}");
}

// Styles are matched by name here and not renumbered, so an existing run-time style takes on the
// look of its namesake in the set. Other records are stepped over and still answer 1.
int ZStyleTable::ReadStyleSet(ZInStream& in) {
  ZString word;
  in.ReadWord(word);
  if (word.Length() == 0 || word.Chars()[0] == '}') return 0;
  if (word.Chars()[word.Length() - 1] == '}') return 1;
  if (!word.Equals("{USTYLETAB") && !word.Equals("{STYLETAB")) {
    in.SkipRecord();
    return 1;
  }
  InvalidateAll();
  // No maps are needed, since reading by name does not translate numbers.
  ReadStyleRecords(in, nullptr, true);
  return 1;
}

// Brings in the run-time styles of another table and leaves the built-in ones of this table as
// they are. Afterwards the maps tell which number each style got, for translating whatever refers
// to the old ones.
void ZStyleTable::MergeStyles(const ZStyleTable& other, ZStyleMaps& maps) {
  maps.character.clear();
  maps.paragraph.clear();
  for (std::size_t n = FIRST_RUNTIME_STYLE; n < other.characters_.size(); ++n) {
    if (other.characters_[n] == nullptr) continue;
    auto copy = new ZCharStyle(*other.characters_[n]);
    // Translates through the entries made so far, so a base with a lower number already has its
    // new one.
    copy->base = ZStyleMaps::Translate(maps.character, copy->base);
    // A named style equal to one already here is not stored twice; the map then leads to the
    // existing number. If other's 300 equals 270 here, 300 maps to 270.
    maps.character[static_cast<std::int16_t>(n)] = RegisterCharStyle(copy, NO_STYLE);
  }
  for (std::size_t n = FIRST_RUNTIME_STYLE; n < other.paragraphs_.size(); ++n) {
    if (other.paragraphs_[n] == nullptr) continue;
    auto copy = new ZParaStyle(*other.paragraphs_[n]);
    copy->base = ZStyleMaps::Translate(maps.paragraph, copy->base);
    maps.paragraph[static_cast<std::int16_t>(n)] = RegisterParaStyle(copy, NO_STYLE);
  }
}

// Turns one FONT record into a paragraph style that carries the font. It gives back the style's
// number, or NO_STYLE when the record could not be read.
std::int16_t ZStyleTable::ReadRelease3Font(ZInStream& in, ZStyleMaps& maps) {
  auto style = std::make_unique<ZParaStyle>(NO_STYLE);
  ZCharStyle& font = style->font;
  int font_number = 0;
  bool read = runInErrorFrame([&] {
    ZString first, second, ignored;
    int weight = 0, flags = 0, unused = 0;
    in.ReadInt(font_number).ReadQuoted(first).ReadQuoted(second).ReadQuoted(ignored);
    // Raises the first letter of the second name, so that courier becomes Courier; an empty name
    // has no letter to change.
    if (second.Length() > 0)
      *second.At(0) = static_cast<char>(std::toupper(static_cast<unsigned char>(*second.At(0))));
    // The record carries two family names, and the platform it was written on decides which is
    // used: the first for Linux, the second otherwise.
    const ZString& family = in.IsLinuxPlatform() ? first : second;
    font.SetFamily(family.Length() > 0 ? family.Chars() : nullptr);
    in.ReadInt(weight);
    // The boundary lies above 4: a weight of 4 is not bold, 5 is.
    font.bold = weight > 4 ? STYLE_ON : STYLE_OFF;
    font.size = read_short_field(in);
    font.sizeKind = SIZE_POINTS;
    in.ReadInt(flags);
    // The flags are bits, 1 for underline and 32 for italic, so 33 sets both. Bits not tested here
    // are passed over.
    font.underline = (flags & 1) != 0 ? STYLE_ON : STYLE_OFF;
    font.italic = (flags & 32) != 0 ? STYLE_ON : STYLE_OFF;
    in.ReadQuoted(ignored).ReadInt(unused);
    ZString word;
    in.ReadWord(word);
    if (word.Equals("}")) return;
    // These two decide how much is left to skip. After an open {COLOR, both its rest and the rest
    // of FONT remain; after a sub-record that closed itself, just the rest of FONT; after a plain
    // word ending in a brace, nothing.
    bool sub_record = word.Length() > 0 && word.Chars()[0] == '{';
    bool closed = word.Length() > 0 && word.Chars()[word.Length() - 1] == '}';
    if (word.Equals("{COLOR")) {
      ZString colour;
      in.ReadQuoted(colour);
      // Six digits are needed before the three pairs are read: FF8000 gives 255, 128 and 0.
      // Further characters are not looked at.
      if (colour.Length() < 6) record_stream_raise(STREAM_READ_FAILED);
      font.red = static_cast<std::uint8_t>(hex_pair(colour.Chars()));
      font.green = static_cast<std::uint8_t>(hex_pair(colour.Chars() + 2));
      font.blue = static_cast<std::uint8_t>(hex_pair(colour.Chars() + 4));
      font.colourKind = 0;
      font.colourSet = 1;
    }
    // The rest of the sub-record, then of the FONT record unless the word closed it.
    if (sub_record && !closed) in.SkipRecord();
    if (sub_record || !closed) in.SkipRecord();
  });
  // Whatever had been read is dropped with the style, the rest of the record is stepped over, and
  // the maps get no entry for this font.
  if (!read) {
    in.SkipRecord();
    return NO_STYLE;
  }
  std::int16_t number;
  if (font_number == RELEASE3_NORMAL_FONT) {
    style->SetName("Normal");
    // Overwrites the built-in Normal, so styles based on it inherit this font from now on.
    number = RegisterParaStyle(style.release(), NORMAL_STYLE);
  } else {
    char name[64];
    std::snprintf(name, sizeof name, files_messages::release3_font_name, font_number);
    style->SetName(name);
    // The style has a name and asks for no number, so an equal one that already stands in the
    // table is used instead of a second copy.
    number = RegisterParaStyle(style.release(), NO_STYLE);
  }
  // Lets later parts of the document find the paragraph style by the font's old number.
  maps.release3_fonts[font_number] = number;
  return number;
}
