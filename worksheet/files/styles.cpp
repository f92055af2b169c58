// Character and paragraph styles: inheritance, defaults, equality, descriptions, differences and
// the CSTYLE and PSTYLE records.
#include "worksheet/files/styles.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/messages.h"
#include "worksheet/files/record_stream.h"

namespace {

// The family and size that FillDefaults gives a style whose whole base chain left them open. The
// 12 points are also what a size in steps counts from when no base supplies points.
constexpr char DEFAULT_FAMILY[] = "Times";
constexpr int DEFAULT_POINTS = 12;
constexpr int SMALLEST_POINTS = 4;
// Sizes are kept in 16-bit fields, so capping here lets callers narrow the result without
// wrapping.
constexpr int LARGEST_POINTS = INT16_MAX;
constexpr char SEPARATOR[] = " + ";

// The style owns its strings as new[] arrays. The copy is made before the old string is freed, so
// text may point into field itself. A null text leaves the field null, which means unset.
void replace_string(char*& field, const char* text) {
  char* copy = text != nullptr ? newStringCopy(text) : nullptr;
  delete[] field;
  field = copy;
}

bool strings_equal(const char* a, const char* b) { return compareNullable(a, b) == 0; }

// A size of s steps against P points: up (s > 0) is smaller, down (s < 0) larger by a third per
// step, never below 4 points.
int points_for_steps(int steps, int points) {
  // The arithmetic is done in 64 bits and truncates at each step. For 12 points, one step up gives
  // 24 / 3 = 8, one step down gives 48 / 3 = 16, and two steps down give 64 / 3 = 21.
  long long result = points;
  if (steps > 0) {
    result = 2LL * points / (3LL * steps);
  } else if (steps < 0) {
    // Growth stops as soon as the cap is reached, so a large negative step count can neither
    // overflow the product nor keep growing the size for thousands of rounds.
    for (int i = 0; i < -steps && result < LARGEST_POINTS; ++i) result = result * 4 / 3;
    if (result > LARGEST_POINTS) result = LARGEST_POINTS;
  }
  if (result < SMALLEST_POINTS) result = SMALLEST_POINTS;
  return static_cast<int>(result);
}

// Two 16-bit step counts can add up to more than the size field holds. Narrowing a sum of 40000
// would turn it into a negative count and so reverse its direction; it becomes 32767 instead.
std::int16_t clamp_steps(int steps) {
  if (steps > INT16_MAX) return INT16_MAX;
  if (steps < INT16_MIN) return INT16_MIN;
  return static_cast<std::int16_t>(steps);
}

// The complete flag is only ever cleared here, so one variable can collect the outcome of a whole
// row of attributes. It stays true only if none of them is still unset.
void inherit_flag(std::int32_t& mine, std::int32_t theirs, bool& complete) {
  if (mine == 0) mine = theirs;
  if (mine == 0) complete = false;
}

// Measures use -1 for unset because 0 is a real value, "no indentation" or "no leading", which
// must stop inheritance.
void inherit_measure(std::int32_t& mine, std::int32_t theirs, bool& complete) {
  if (mine == -1) mine = theirs;
  if (mine == -1) complete = false;
}

void default_flag(std::int32_t& field, std::int32_t value) {
  if (field == 0) field = value;
}

// One item of a description: the separator before every item but the first.
void append_item(ZString& text, const char* item) {
  if (text.Length() > 0) text.Append(SEPARATOR);
  text.Append(item);
}

void append_number_item(ZString& text, const char* format, int value) {
  char item[64];
  std::snprintf(item, sizeof item, format, value);
  append_item(text, item);
}

// The description of a coded attribute: its words for codes 1.., the separator alone for others.
void append_coded(ZString& text, std::int32_t code, std::initializer_list<const char*> words) {
  if (code == 0) return;
  const char* item = "";
  if (code >= 1 && static_cast<std::size_t>(code) <= words.size()) item = words.begin()[code - 1];
  append_item(text, item);
}

// A requested tri-state or code that differs from the current one: taken, or cleared to inherit
// when it is what the base gives anyway.
bool apply_code(std::int32_t& mine, std::int32_t requested, std::int32_t current,
                const std::int32_t* inherited) {
  if (requested == 0 || requested == current) return false;
  mine = inherited != nullptr && *inherited == requested ? 0 : requested;
  return true;
}

// The same, never cleared.
bool apply_kept(std::int32_t& mine, std::int32_t requested, std::int32_t current) {
  if (requested == 0 || requested == current) return false;
  mine = requested;
  return true;
}

bool apply_measure(std::int32_t& mine, std::int32_t requested, std::int32_t current) {
  if (requested == -1 || requested == current) return false;
  mine = requested;
  return true;
}

// Fields of a record: numbers that do not fit their field are bad data.
std::int32_t read_int(ZInStream& in) {
  int value = 0;
  in.ReadInt(value);
  return value;
}

// The range is tested before narrowing; otherwise 40000 would silently become -25536 and pass for
// a negative style number or size.
std::int16_t read_short(ZInStream& in) {
  int value = read_int(in);
  if (value < INT16_MIN || value > INT16_MAX) record_stream_raise(STREAM_READ_FAILED);
  return static_cast<std::int16_t>(value);
}

// A colour part of 256 would wrap to 0 if it were narrowed without this test.
std::uint8_t read_byte(ZInStream& in) {
  int value = read_int(in);
  if (value < 0 || value > 255) record_stream_raise(STREAM_READ_FAILED);
  return static_cast<std::uint8_t>(value);
}

// A quoted field; the empty field is no string.
void read_optional_string(ZInStream& in, char*& field) {
  ZString text;
  in.ReadQuoted(text);
  replace_string(field, text.Length() > 0 ? text.Chars() : nullptr);
}

}  // namespace

// ---- ZCharStyle ----

ZCharStyle::ZCharStyle(std::int16_t base_number) : base(base_number) {}

// The string fields start out null through their member initializers, so Assign can replace them
// in a new object just as in an old one.
ZCharStyle::ZCharStyle(const ZCharStyle& other) : base(other.base) { Assign(other); }

ZCharStyle& ZCharStyle::operator=(const ZCharStyle& other) {
  if (this != &other) Assign(other);
  return *this;
}

ZCharStyle::~ZCharStyle() {
  delete[] name;
  delete[] family;
}

// This copies identity as well as attributes: base, number and mark come along, so a copy carries
// its source's number until another is set. The strings are duplicated, and each style frees its
// own.
void ZCharStyle::Assign(const ZCharStyle& other) {
  if (this == &other) return;
  SetName(other.name);
  SetFamily(other.family);
  base = other.base;
  number = other.number;
  sizeKind = other.sizeKind;
  size = other.size;
  red = other.red;
  green = other.green;
  blue = other.blue;
  colourKind = other.colourKind;
  colourSet = other.colourSet;
  italic = other.italic;
  bold = other.bold;
  underline = other.underline;
  reservedA = other.reservedA;
  reservedB = other.reservedB;
  readOnly = other.readOnly;
  lineBreak = other.lineBreak;
  charset = other.charset;
  pitch = other.pitch;
  mark = other.mark;
}

// Null makes the name unset again, so that a base can supply it.
void ZCharStyle::SetName(const char* text) { replace_string(name, text); }
void ZCharStyle::SetFamily(const char* text) { replace_string(family, text); }

// Base, number and mark do not count: a style that only points to a base is empty. Size and the
// colour parts are left out because sizeKind and colourSet alone say whether they are set.
bool ZCharStyle::IsEmpty() const {
  return name == nullptr && family == nullptr && colourSet == 0 && sizeKind == SIZE_UNSET &&
         italic == 0 && bold == 0 && underline == 0 && reservedA == 0 && reservedB == 0 &&
         readOnly == 0 && lineBreak == 0 && charset == 0 && pitch == 0;
}

// Two unset colours are equal whatever bytes they hold. A nonzero kind stands for the colour by
// itself, so the red, green and blue parts matter only when both kinds are 0.
bool ZCharStyle::ColourEquals(const ZCharStyle& other) const {
  if (colourSet != other.colourSet) return false;
  if (colourSet == 0) return true;
  if (colourKind != other.colourKind) return false;
  return colourKind != 0 || (red == other.red && green == other.green && blue == other.blue);
}

// Base, number and mark are not compared, so two styles with the same attributes are equal even if
// they hang from different bases.
bool ZCharStyle::Equals(const ZCharStyle& other) const {
  return sizeKind == other.sizeKind && size == other.size && bold == other.bold &&
         italic == other.italic && underline == other.underline && reservedA == other.reservedA &&
         lineBreak == other.lineBreak && reservedB == other.reservedB &&
         readOnly == other.readOnly && charset == other.charset && pitch == other.pitch &&
         ColourEquals(other) && strings_equal(name, other.name) &&
         strings_equal(family, other.family);
}

// One step up a base chain. The caller goes on with the style that base now names until this
// returns true or the chain ends. Attributes already set are kept, so the style nearest the start
// wins. The name is an attribute like the others: a chain without any name never becomes complete.
bool ZCharStyle::InheritFrom(const ZCharStyle& other) {
  bool complete = true;
  if (name == nullptr) SetName(other.name);
  if (name == nullptr) complete = false;
  if (family == nullptr) SetFamily(other.family);
  if (family == nullptr) complete = false;
  // The base moves on even when nothing was taken, because it is how the caller finds the next
  // style in the chain.
  base = other.base;

  if (sizeKind == SIZE_UNSET) {
    sizeKind = other.sizeKind;
    size = other.size;
  } else if (sizeKind == SIZE_STEPS && other.sizeKind == SIZE_POINTS) {
    // A relative size becomes absolute as soon as a base has points: one step down (-1) from 12
    // points gives 16. The kind must change with it, or the next base would read 16 as steps.
    size = static_cast<std::int16_t>(points_for_steps(size, other.size));
    sizeKind = SIZE_POINTS;
  } else if (sizeKind == SIZE_STEPS && other.sizeKind == SIZE_STEPS) {
    // Steps on steps add up and wait for points further along: -1 on top of -1 gives -2, which
    // against 12 points later resolves to 21.
    size = clamp_steps(size + other.size);
  }
  // A size in steps still waits for the points it counts from.
  if (sizeKind != SIZE_POINTS) complete = false;

  if (colourSet == 0) {
    // The colour is inherited as a whole. Its kind has to come with its parts, since ColourEquals
    // decides by the kind whether the parts matter.
    if (other.colourSet != 0) {
      red = other.red;
      green = other.green;
      blue = other.blue;
      colourKind = other.colourKind;
      colourSet = 1;
    } else {
      complete = false;
    }
  }
  inherit_flag(italic, other.italic, complete);
  inherit_flag(bold, other.bold, complete);
  inherit_flag(underline, other.underline, complete);
  inherit_flag(reservedA, other.reservedA, complete);
  inherit_flag(reservedB, other.reservedB, complete);
  inherit_flag(readOnly, other.readOnly, complete);
  inherit_flag(lineBreak, other.lineBreak, complete);
  inherit_flag(charset, other.charset, complete);
  inherit_flag(pitch, other.pitch, complete);
  return complete;
}

// Meant for the end of a base chain, when no further style can supply what is missing. Afterwards
// the size is in points and no attribute is unset except possibly the name, which stays null here;
// base is not touched either.
void ZCharStyle::FillDefaults() {
  if (family == nullptr) SetFamily(DEFAULT_FAMILY);
  if (sizeKind == SIZE_STEPS) {
    size = static_cast<std::int16_t>(points_for_steps(size, DEFAULT_POINTS));
    sizeKind = SIZE_POINTS;
  } else if (sizeKind == SIZE_UNSET) {
    size = DEFAULT_POINTS;
    sizeKind = SIZE_POINTS;
  }
  if (colourSet == 0) {
    red = green = blue = 0;
    // Black gets its kind and not just zero parts, because ColourEquals tells a black of this kind
    // from a plain 0, 0, 0 of kind 0.
    colourKind = COLOUR_KIND_BLACK;
    colourSet = 1;
  }
  default_flag(italic, STYLE_OFF);
  default_flag(bold, STYLE_OFF);
  default_flag(underline, STYLE_OFF);
  default_flag(reservedA, STYLE_OFF);
  default_flag(reservedB, STYLE_OFF);
  default_flag(readOnly, STYLE_OFF);
  default_flag(lineBreak, BREAK_AT_SPACES);
  default_flag(charset, CHARSET_DEFAULT);
  default_flag(pitch, PITCH_ANY);
}

// Items are appended to what text already holds, with a separator if it is not empty. Unset
// attributes add nothing, so a style that differs only in size and bold reads "14 pt + bold".
void ZCharStyle::Describe(ZString& text) const {
  if (family != nullptr) append_item(text, family);
  if (sizeKind == SIZE_POINTS) {
    append_number_item(text, "%d pt", size);
  } else if (sizeKind == SIZE_STEPS) {
    // Negating is done in int, so even the smallest 16-bit size has a positive count. A size of -2
    // reads "down 2 steps" and 1 reads "up 1 step".
    int steps = size < 0 ? -size : size;
    char item[64];
    std::snprintf(item, sizeof item, "%s%d step%s", size <= 0 ? "down " : "up ", steps,
                  size >= -1 && size <= 1 ? "" : "s");
    append_item(text, item);
  } else if (sizeKind != SIZE_UNSET) {
    append_item(text, "");
  }
  append_coded(text, italic, {"italic", "non-italic"});
  append_coded(text, bold, {"bold", "non-bold"});
  append_coded(text, underline, {"underlined", "non-underlined"});
  if (colourSet != 0) append_item(text, "colored");
  append_coded(text, readOnly, {"read-only", "writable"});
  append_coded(
      text, lineBreak,
      {"lines break at spaces", "lines break anywhere", "lines break at carriage returns"});
  append_coded(text, pitch, {"any pitch", "variable width characters", "fixed width characters"});
}

// Differences are measured against current, the values in effect now, and not against this style's
// own fields, which may be unset. Attributes that requested leaves unset or that already match are
// not touched. With inherited null nothing can be cleared, and each difference is stored.
bool ZCharStyle::ApplyChanges(const ZCharStyle& current, const ZCharStyle& requested,
                              const ZCharStyle* inherited) {
  bool changed = false;
  if (requested.family != nullptr && !strings_equal(requested.family, current.family)) {
    bool inherits = inherited != nullptr && strings_equal(requested.family, inherited->family);
    SetFamily(inherits ? nullptr : requested.family);
    changed = true;
  }
  if (requested.sizeKind != SIZE_UNSET &&
      (requested.sizeKind != current.sizeKind || requested.size != current.size)) {
    // The requested size is stored first and its kind is then withdrawn if the base has the same
    // points: current 12, requested 14 and inherited 14 leave the size unset. A request in steps
    // is always stored, since its meaning depends on the base.
    sizeKind = requested.sizeKind;
    size = requested.size;
    if (requested.sizeKind == SIZE_POINTS && inherited != nullptr &&
        inherited->sizeKind == SIZE_POINTS && inherited->size == requested.size)
      sizeKind = SIZE_UNSET;
    changed = true;
  }
  if (requested.colourSet != 0 && !requested.ColourEquals(current)) {
    if (inherited != nullptr && requested.ColourEquals(*inherited)) {
      // Clearing the flag is enough to let the base's colour through; the old parts and kind stay
      // behind without effect on inheritance.
      colourSet = 0;
    } else {
      red = requested.red;
      green = requested.green;
      blue = requested.blue;
      colourKind = requested.colourKind;
      colourSet = 1;
    }
    changed = true;
  }
  // The |= form calls the helper each time. A short-circuiting || would skip the remaining
  // attributes after the first change.
  changed |= apply_code(italic, requested.italic, current.italic,
                        inherited != nullptr ? &inherited->italic : nullptr);
  changed |= apply_code(bold, requested.bold, current.bold,
                        inherited != nullptr ? &inherited->bold : nullptr);
  changed |= apply_code(underline, requested.underline, current.underline,
                        inherited != nullptr ? &inherited->underline : nullptr);
  changed |= apply_kept(reservedA, requested.reservedA, current.reservedA);
  changed |= apply_kept(reservedB, requested.reservedB, current.reservedB);
  changed |= apply_kept(readOnly, requested.readOnly, current.readOnly);
  changed |= apply_kept(lineBreak, requested.lineBreak, current.lineBreak);
  changed |= apply_kept(charset, requested.charset, current.charset);
  return changed;
}

// The fields have no labels, so their order is the format and must match ReadFields exactly. Unset
// attributes are written with their unset values and so survive a round trip. The colour kind and
// the mark are not written.
void ZCharStyle::Write(ZOutStream& out) const {
  out.WriteChars("{CSTYLE ");
  out.WriteQuoted(name);
  out.WriteInt(base);
  out.WriteInt(number);
  out.WriteQuoted(family);
  for (int field : {sizeKind, static_cast<int>(size), static_cast<int>(red),
                    static_cast<int>(green), static_cast<int>(blue), colourSet, italic, bold,
                    underline, reservedA, reservedB, readOnly, lineBreak, charset, pitch})
    out.WriteInt(field);
  out.WriteChars("}");
}

// Codes such as italic or lineBreak are taken as they come, without a range test; Describe copes
// with values it has no word for.
void ZCharStyle::ReadFields(ZInStream& in) {
  read_optional_string(in, name);
  base = read_short(in);
  number = read_short(in);
  read_optional_string(in, family);
  sizeKind = read_int(in);
  size = read_short(in);
  red = read_byte(in);
  green = read_byte(in);
  blue = read_byte(in);
  colourSet = read_int(in);
  italic = read_int(in);
  bold = read_int(in);
  underline = read_int(in);
  reservedA = read_int(in);
  reservedB = read_int(in);
  readOnly = read_int(in);
  lineBreak = read_int(in);
  charset = read_int(in);
  // Pitch is the last field and is read only from streams that report a later version. For the
  // others it stays 0, unset, and can still be inherited.
  pitch = in.LaterThan2_2() ? read_int(in) : 0;
}

void ZCharStyle::Read(ZInStream& in) {
  // The record holds no colour kind, so a style that has been read compares its colour by the red,
  // green and blue parts.
  colourKind = 0;
  // A field that fails leaves the ones before it; the record ends where its brace is.
  runInErrorFrame([&] { ReadFields(in); });
  colourKind = 0;
  // This runs after success and failure alike, so one bad field costs the rest of this style's
  // fields but not the records that follow.
  in.SkipRecord();
}

// The caller owns the new style. A bad field is not reported: the style comes back with the fields
// read before it and defaults for the rest.
ZCharStyle* ZCharStyle::ReadNew(ZInStream& in) {
  ZCharStyle* style = new ZCharStyle(NO_STYLE);
  style->Read(in);
  return style;
}

// ---- ZParaStyle ----

ZParaStyle::ZParaStyle(std::int16_t base_number) : base(base_number), font(NO_STYLE) {}

ZParaStyle::ZParaStyle(const ZParaStyle& other) : base(other.base), font(other.font) {
  Assign(other);
}

ZParaStyle& ZParaStyle::operator=(const ZParaStyle& other) {
  if (this != &other) Assign(other);
  return *this;
}

// Only the paragraph's own name is freed here; the embedded font frees its strings in its own
// destructor.
ZParaStyle::~ZParaStyle() { delete[] name; }

// As with character styles, number and mark are copied too, and the embedded font is copied with
// its own name, base and number.
void ZParaStyle::Assign(const ZParaStyle& other) {
  if (this == &other) return;
  SetName(other.name);
  base = other.base;
  number = other.number;
  font.Assign(other.font);
  alignment = other.alignment;
  spacing = other.spacing;
  reservedInt = other.reservedInt;
  firstIndent = other.firstIndent;
  spaceBefore = other.spaceBefore;
  spaceAfter = other.spaceAfter;
  leftMarginKind = other.leftMarginKind;
  leftMargin = other.leftMargin;
  rightMarginKind = other.rightMarginKind;
  rightMargin = other.rightMargin;
  newPage = other.newPage;
  reservedFlag = other.reservedFlag;
  nextStyle = other.nextStyle;
  listKind = other.listKind;
  mark = other.mark;
}

void ZParaStyle::SetName(const char* text) { replace_string(name, text); }

// A style that sets only its base, its next style or reservedInt still counts as empty. Zero
// measures do not, because only -1 means unset.
bool ZParaStyle::IsEmpty() const {
  return name == nullptr && alignment == 0 && spacing == 0 && firstIndent == -1 &&
         spaceBefore == -1 && spaceAfter == -1 && leftMarginKind == 0 && rightMarginKind == 0 &&
         newPage == 0 && reservedFlag == 0 && listKind == 0 && font.IsEmpty();
}

// The next style counts, but base, number and mark do not, neither here nor in the embedded font.
bool ZParaStyle::Equals(const ZParaStyle& other) const {
  return alignment == other.alignment && spacing == other.spacing &&
         reservedInt == other.reservedInt && firstIndent == other.firstIndent &&
         spaceBefore == other.spaceBefore && spaceAfter == other.spaceAfter &&
         leftMarginKind == other.leftMarginKind && leftMargin == other.leftMargin &&
         rightMarginKind == other.rightMarginKind && rightMargin == other.rightMargin &&
         newPage == other.newPage && reservedFlag == other.reservedFlag &&
         nextStyle == other.nextStyle && listKind == other.listKind &&
         strings_equal(name, other.name) && font.Equals(other.font);
}

// One step up the base chain, like its character counterpart, with the two embedded fonts
// inheriting from each other along the same path. The result is true only if the font is complete
// as well, which takes a font name and a size in points. reservedInt is not inherited.
bool ZParaStyle::InheritFrom(const ZParaStyle& other) {
  bool complete = true;
  if (name == nullptr) SetName(other.name);
  if (name == nullptr) complete = false;
  base = other.base;
  if (!font.InheritFrom(other.font)) complete = false;
  inherit_flag(alignment, other.alignment, complete);
  inherit_flag(spacing, other.spacing, complete);
  inherit_measure(firstIndent, other.firstIndent, complete);
  inherit_measure(spaceBefore, other.spaceBefore, complete);
  inherit_measure(spaceAfter, other.spaceAfter, complete);
  // Kind and value are taken as a pair, since a width from one style under the kind of another
  // would give a margin that neither of them asked for.
  if (leftMarginKind == 0) {
    leftMarginKind = other.leftMarginKind;
    leftMargin = other.leftMargin;
  }
  if (leftMarginKind == 0) complete = false;
  if (rightMarginKind == 0) {
    rightMarginKind = other.rightMarginKind;
    rightMargin = other.rightMargin;
  }
  if (rightMarginKind == 0) complete = false;
  inherit_flag(newPage, other.newPage, complete);
  inherit_flag(reservedFlag, other.reservedFlag, complete);
  inherit_flag(listKind, other.listKind, complete);
  if (nextStyle == NO_STYLE) nextStyle = other.nextStyle;
  if (nextStyle == NO_STYLE) complete = false;
  return complete;
}

// Unlike the character version, this also closes the style off: it gets a placeholder name and no
// base, so nothing is left to look up.
void ZParaStyle::FillDefaults() {
  if (name == nullptr) SetName(files_messages::no_name);
  base = NO_STYLE;
  // A font size still in steps is turned into points here, counted from the default 12.
  font.FillDefaults();
  default_flag(alignment, ALIGN_LEFT);
  default_flag(spacing, SPACING_SINGLE);
  if (firstIndent == -1) firstIndent = 0;
  if (spaceBefore == -1) spaceBefore = 0;
  if (spaceAfter == -1) spaceAfter = 0;
  default_flag(leftMarginKind, MARGIN_NONE);
  default_flag(rightMarginKind, MARGIN_NONE);
  default_flag(newPage, STYLE_OFF);
  default_flag(reservedFlag, STYLE_OFF);
  default_flag(listKind, LIST_NORMAL);
  // Number 0 is "Normal", so a paragraph style that names no successor is followed by that one.
  if (nextStyle == NO_STYLE) nextStyle = 0;
}

// The font's items come first, and the paragraph's items join them with the same separator.
void ZParaStyle::Describe(ZString& text) const {
  font.Describe(text);
  append_coded(text, alignment,
               {"left justified", "right justified", "centered", "fully justified"});
  append_coded(text, spacing, {"single spaced", "double spaced", "1.5 spaced"});
  // The sign selects the wording: 18 reads "indent first line by 18 pts" and -18 reads "hanging
  // indent of 18 pts". The smallest 32-bit value has no positive counterpart, so the largest is
  // shown in its place.
  if (firstIndent != -1) {
    if (firstIndent == 0)
      append_item(text, "no special indentation");
    else if (firstIndent > 0)
      append_number_item(text, "indent first line by %d pts", firstIndent);
    else
      append_number_item(text, "hanging indent of %d pts",
                         firstIndent == INT32_MIN ? INT32_MAX : -firstIndent);
  }
  if (spaceBefore != -1) {
    if (spaceBefore == 0)
      append_item(text, "no preleading");
    else
      append_number_item(text, "prelead by %d pts", spaceBefore);
  }
  if (spaceAfter != -1) {
    if (spaceAfter == 0)
      append_item(text, "no postleading");
    else
      append_number_item(text, "postlead by %d pts", spaceAfter);
  }
  // Only kinds 2 and 3 carry a width in points. Any other set kind, MARGIN_NONE included, is shown
  // as 0 whatever the value field holds.
  if (leftMarginKind != 0)
    append_number_item(text, "left margin: %d pts",
                       leftMarginKind == 2 || leftMarginKind == 3 ? leftMargin : 0);
  if (rightMarginKind != 0)
    append_number_item(text, "right margin: %d pts",
                       rightMarginKind == 2 || rightMarginKind == 3 ? rightMargin : 0);
  append_coded(text, newPage, {"starts on new page", "no new page"});
  append_coded(text, listKind,
               {"normal paragraph", "bullet list item", "dashed list item", "numbered list item",
                "undecorated list item"});
}

bool ZParaStyle::ApplyChanges(const ZParaStyle& current, const ZParaStyle& requested,
                              const ZParaStyle* inherited) {
  // The font is compared only with fonts, each taken from the matching paragraph style, and its
  // result starts the changed flag.
  bool changed = font.ApplyChanges(current.font, requested.font,
                                   inherited != nullptr ? &inherited->font : nullptr);
  // Taking a member pointer makes sure that the same field is used in all four styles: this one,
  // requested, current and inherited.
  auto code = [&](std::int32_t ZParaStyle::*field) {
    changed |= apply_code(this->*field, requested.*field, current.*field,
                          inherited != nullptr ? &(inherited->*field) : nullptr);
  };
  code(&ZParaStyle::alignment);
  code(&ZParaStyle::spacing);
  code(&ZParaStyle::newPage);
  code(&ZParaStyle::reservedFlag);
  code(&ZParaStyle::listKind);
  // Measures, the next style and the margins are stored without a look at inherited, so unlike the
  // codes above they are never cleared back to unset, even if the base gives the same value.
  changed |= apply_measure(firstIndent, requested.firstIndent, current.firstIndent);
  changed |= apply_measure(spaceBefore, requested.spaceBefore, current.spaceBefore);
  changed |= apply_measure(spaceAfter, requested.spaceAfter, current.spaceAfter);
  if (requested.nextStyle != NO_STYLE && requested.nextStyle != current.nextStyle) {
    nextStyle = requested.nextStyle;
    changed = true;
  }
  // A new kind or a new width is enough, and both are stored together. A request with kind 0 has
  // no opinion, whatever its width says.
  if (requested.leftMarginKind != 0 && (requested.leftMarginKind != current.leftMarginKind ||
                                        requested.leftMargin != current.leftMargin)) {
    leftMarginKind = requested.leftMarginKind;
    leftMargin = requested.leftMargin;
    changed = true;
  }
  if (requested.rightMarginKind != 0 && (requested.rightMarginKind != current.rightMarginKind ||
                                         requested.rightMargin != current.rightMargin)) {
    rightMarginKind = requested.rightMarginKind;
    rightMargin = requested.rightMargin;
    changed = true;
  }
  return changed;
}

// The font goes out as a complete CSTYLE record with its own braces in the middle of this one.
// Read relies on that position and on the constant 1 before it.
void ZParaStyle::Write(ZOutStream& out) const {
  out.WriteChars("{PSTYLE ");
  out.WriteQuoted(name);
  out.WriteInt(base);
  out.WriteInt(number);
  out.WriteInt(1);
  font.Write(out);
  for (int field : {alignment, spacing, reservedInt, firstIndent, spaceBefore, spaceAfter,
                    leftMarginKind, leftMargin, rightMarginKind, rightMargin, newPage, reservedFlag,
                    static_cast<int>(nextStyle), listKind})
    out.WriteInt(field);
  out.WriteChars("}");
}

// Reading goes in three stages, the head, the nested font record and the paragraph fields, so that
// a bad field in one of them is contained there where possible.
void ZParaStyle::Read(ZInStream& in) {
  bool head = runInErrorFrame([&] {
    read_optional_string(in, name);
    base = read_short(in);
    number = read_short(in);
    read_int(in);  // always 1
  });
  // After a failed head the stream is not known to stand at the nested record, so the rest is
  // skipped and the style keeps what was read so far.
  if (!head) {
    in.SkipRecord();
    return;
  }
  ZString word;
  in.ReadWord(word);
  // This is raised outside the error frames and therefore reaches the caller. The SkipRecord at
  // the end does not run in that case.
  if (!word.Equals("{CSTYLE")) record_stream_raise(STREAM_READ_FAILED);
  // The font's Read finishes its own record even after a bad field, so the paragraph fields still
  // start at the right place.
  font.Read(in);
  // The outcome is ignored on purpose of the fallback: fields after a bad one keep the values they
  // had, which in a new style means unset.
  runInErrorFrame([&] {
    alignment = read_int(in);
    spacing = read_int(in);
    reservedInt = read_int(in);
    firstIndent = read_int(in);
    spaceBefore = read_int(in);
    spaceAfter = read_int(in);
    leftMarginKind = read_int(in);
    leftMargin = read_int(in);
    rightMarginKind = read_int(in);
    rightMargin = read_int(in);
    newPage = read_int(in);
    reservedFlag = read_int(in);
    nextStyle = read_short(in);
    listKind = read_int(in);
  });
  in.SkipRecord();
}
