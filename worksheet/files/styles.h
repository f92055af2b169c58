// Character and paragraph styles: attributes that may be unset, inheritance along base chains with
// relative font sizes, defaults, equality, descriptions and the minimal difference of a change.
#pragma once

#include <cstdint>

#include "worksheet/app/zstring.h"

class ZInStream;
class ZOutStream;

// Tri-state attributes.
constexpr int STYLE_UNSET = 0;
constexpr int STYLE_ON = 1;
constexpr int STYLE_OFF = 2;

// sizeKind.
constexpr int SIZE_UNSET = 0;
constexpr int SIZE_POINTS = 1;
constexpr int SIZE_STEPS = 2;

// lineBreak.
constexpr int BREAK_AT_SPACES = 1;
constexpr int BREAK_ANYWHERE = 2;
constexpr int BREAK_AT_RETURNS = 3;

// charset.
constexpr int CHARSET_DEFAULT = 1;
constexpr int CHARSET_SYMBOL = 2;

// pitch.
constexpr int PITCH_ANY = 1;
constexpr int PITCH_VARIABLE = 2;
constexpr int PITCH_FIXED = 3;

// The colour kind of the built-in styles' black.
constexpr int COLOUR_KIND_BLACK = 5;

// alignment.
constexpr int ALIGN_LEFT = 1;
constexpr int ALIGN_RIGHT = 2;
constexpr int ALIGN_CENTRE = 3;
constexpr int ALIGN_FULL = 4;

// spacing.
constexpr int SPACING_SINGLE = 1;
constexpr int SPACING_DOUBLE = 2;
constexpr int SPACING_ONE_AND_A_HALF = 3;

// Margin kinds.
constexpr int MARGIN_NONE = 1;
constexpr int MARGIN_POINTS = 3;  // 2 means the same

// listKind.
constexpr int LIST_NORMAL = 1;
constexpr int LIST_BULLET = 2;
constexpr int LIST_DASH = 3;
constexpr int LIST_NUMBERED = 4;
constexpr int LIST_UNDECORATED = 5;

constexpr std::int16_t NO_STYLE = -1;

class ZCharStyle {
 public:
  explicit ZCharStyle(std::int16_t base = NO_STYLE);
  ZCharStyle(const ZCharStyle& other);
  ZCharStyle& operator=(const ZCharStyle& other);
  virtual ~ZCharStyle();

  void Assign(const ZCharStyle& other);
  void SetName(const char* name);
  void SetFamily(const char* family);

  bool IsEmpty() const;
  bool Equals(const ZCharStyle& other) const;
  bool ColourEquals(const ZCharStyle& other) const;
  // Fills unset attributes from other and moves base to other's base; true when complete.
  bool InheritFrom(const ZCharStyle& other);
  void FillDefaults();
  void Describe(ZString& text) const;
  // Makes this (a run's own anonymous style) carry what requested asks beyond current, leaving
  // unset what inherited gives anyway. True when anything changed.
  bool ApplyChanges(const ZCharStyle& current, const ZCharStyle& requested,
                    const ZCharStyle* inherited);

  // The CSTYLE record, and its body after the word "{CSTYLE".
  void Write(ZOutStream& out) const;
  void Read(ZInStream& in);
  static ZCharStyle* ReadNew(ZInStream& in);

  char* name = nullptr;
  std::int16_t base;
  std::int16_t number = NO_STYLE;
  char* family = nullptr;
  std::int32_t sizeKind = SIZE_UNSET;
  std::int16_t size = 0;
  std::uint8_t red = 0, green = 0, blue = 0;
  std::int32_t colourKind = 0;
  std::int32_t colourSet = 0;
  std::int32_t italic = STYLE_UNSET;
  std::int32_t bold = STYLE_UNSET;
  std::int32_t underline = STYLE_UNSET;
  std::int32_t reservedA = STYLE_UNSET;
  std::int32_t reservedB = STYLE_UNSET;
  std::int32_t readOnly = STYLE_UNSET;
  std::int32_t lineBreak = 0;
  std::int32_t charset = 0;
  std::int32_t pitch = 0;
  std::int32_t mark = 0;

 private:
  void ReadFields(ZInStream& in);
};

class ZParaStyle {
 public:
  explicit ZParaStyle(std::int16_t base = NO_STYLE);
  ZParaStyle(const ZParaStyle& other);
  ZParaStyle& operator=(const ZParaStyle& other);
  virtual ~ZParaStyle();

  void Assign(const ZParaStyle& other);
  void SetName(const char* name);

  bool IsEmpty() const;
  bool Equals(const ZParaStyle& other) const;
  bool InheritFrom(const ZParaStyle& other);
  void FillDefaults();
  void Describe(ZString& text) const;
  bool ApplyChanges(const ZParaStyle& current, const ZParaStyle& requested,
                    const ZParaStyle* inherited);

  // The PSTYLE record, and its body after the word "{PSTYLE". A body without its nested CSTYLE
  // record raises the read error to the caller.
  void Write(ZOutStream& out) const;
  void Read(ZInStream& in);

  char* name = nullptr;
  std::int16_t base;
  std::int16_t number = NO_STYLE;
  ZCharStyle font;
  std::int32_t alignment = 0;
  std::int32_t spacing = 0;
  std::int32_t reservedInt = 0;
  std::int32_t firstIndent = -1;
  std::int32_t spaceBefore = -1;
  std::int32_t spaceAfter = -1;
  std::int32_t leftMarginKind = 0;
  std::int32_t leftMargin = 0;
  std::int32_t rightMarginKind = 0;
  std::int32_t rightMargin = 0;
  std::int32_t newPage = STYLE_UNSET;
  std::int32_t reservedFlag = STYLE_UNSET;
  std::int16_t nextStyle = NO_STYLE;
  std::int32_t listKind = 0;
  std::int32_t mark = 0;
};
