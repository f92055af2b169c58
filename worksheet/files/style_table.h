// A document's numbered character and paragraph styles: the built-in set, registration, lookup,
// derivation, deletion, resolution with its caches, marks for saving, and the style records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "worksheet/app/zstring.h"
#include "worksheet/files/styles.h"

class ZInStream;
class ZOutStream;
class ZStyleTable;

// Style numbers: 0-255 built in, 256 and up made at run time.
constexpr std::int16_t FIRST_RUNTIME_STYLE = 256;

// Kind bits of a style.
constexpr int STYLE_KIND_BUILTIN = 0x01;
constexpr int STYLE_KIND_RUNTIME = 0x02;
constexpr int STYLE_KIND_PARAGRAPH = 0x04;
constexpr int STYLE_KIND_CHARACTER = 0x08;
constexpr int STYLE_KIND_NAMED = 0x10;
constexpr int STYLE_KIND_UNNAMED = 0x20;
constexpr int STYLE_KIND_MARKED = 0x40;
constexpr int STYLE_KIND_UNMARKED = 0x80;

// CountStyles flags beyond the kind bits.
constexpr int COUNT_FROM_ZERO = 0x01;
constexpr int COUNT_BUILTIN_ONLY = 0x02;

// The kinds of style a document's elements are told to replace.
constexpr int STYLE_CHARACTER = 0;
constexpr int STYLE_PARAGRAPH = 1;

// The key of a resolved character style.
struct ZStyleKey {
  std::int16_t character;
  std::int16_t paragraph;
  std::int16_t override_style;

  std::uint32_t Hash() const;
  bool operator==(const ZStyleKey& other) const = default;
};

// How a table's changes become undo steps: the document's undo list keeps copies of the table
// before and after each change.
class ZStyleUndoRecorder {
 public:
  virtual ~ZStyleUndoRecorder() = default;
  virtual bool Recording() const = 0;
  virtual void BeginStyleChange(const ZStyleTable& before) = 0;
  virtual void EndStyleChange(const ZStyleTable& after) = 0;
};

// What the table asks of the document that owns it.
class ZStyleDocument {
 public:
  virtual ~ZStyleDocument() = default;
  // Every element that uses style number (of kind STYLE_CHARACTER or STYLE_PARAGRAPH) takes the
  // replacement instead; a document without a root element does nothing.
  virtual void ReplaceStyleNumber(int kind, std::int16_t number, std::int16_t replacement) = 0;
  // The output devices drop their cached fonts of a paragraph style (-1: all of them) or of one
  // resolved character style.
  virtual void DropParagraphFonts(std::int16_t paragraph) = 0;
  virtual void DropCharacterFont(const ZStyleKey& key) = 0;
  virtual bool IsHelpDocument() const = 0;
};

// The worksheet reader's translation of run-time style numbers of a file (or of a merged table)
// to the numbers they got here; the Release-3 reader's fonts map to paragraph styles.
struct ZStyleMaps {
  std::map<std::int16_t, std::int16_t> character;
  std::map<std::int16_t, std::int16_t> paragraph;
  std::map<int, std::int16_t> release3_fonts;

  void Reset();
  // A run-time number through its map; numbers not in it (and built-in ones) stay.
  static std::int16_t Translate(const std::map<std::int16_t, std::int16_t>& map, std::int16_t n);
};

class ZStyleTable {
 public:
  explicit ZStyleTable(ZStyleDocument* document = nullptr, ZStyleUndoRecorder* undo = nullptr);
  ZStyleTable(const ZStyleTable& other);  // same document, copies of every style, empty caches
  ZStyleTable& operator=(const ZStyleTable&) = delete;
  ~ZStyleTable();

  ZStyleDocument* Document() const { return document_; }
  void SetDocument(ZStyleDocument* document) { document_ = document; }
  void SetUndoRecorder(ZStyleUndoRecorder* undo) { undo_ = undo; }

  void AddBuiltinStyles();

  // ---- Lookup ----
  ZCharStyle* GetCharStyle(int number) const;  // null for a negative or empty number
  ZParaStyle* GetParaStyle(int number) const;
  std::int16_t FindCharStyle(const char* name) const;
  std::int16_t FindParaStyle(const char* name) const;
  int CharStyleKind(int number) const;
  int ParaStyleKind(int number) const;
  int CountStyles(int flags) const;
  void DescribeCharStyle(ZString& text, int number) const;
  void DescribeParaStyle(ZString& text, int number) const;
  int CharStyleCount() const { return static_cast<int>(characters_.size()); }
  int ParaStyleCount() const { return static_cast<int>(paragraphs_.size()); }

  // ---- Registration ----
  // The table takes the style: stored at number (replacing what was there), or with -1 at the
  // first free run-time number, unless a named equal style is there already, whose number is
  // answered while the given style is deleted. -1 when the style cannot be stored.
  std::int16_t RegisterCharStyle(ZCharStyle* style, int number);
  std::int16_t RegisterParaStyle(ZParaStyle* style, int number);
  // Stored under its name from 256 up (a style of that name is replaced); an unnamed style is
  // refused and deleted (-1).
  std::int16_t AddCharStyleByName(ZCharStyle* style);
  std::int16_t AddParaStyleByName(ZParaStyle* style);
  std::int16_t DeriveCharStyle(int number, bool force);
  std::int16_t DeriveParaStyle(int number, bool force);

  // ---- Deletion: users of the style take its base ("Normal" for a paragraph style without) ----
  int DeleteCharStyle(int number);
  int DeleteParaStyle(int number);

  // ---- Bases: a base that would close a cycle is refused ----
  bool IsCharStyleCycle(int number, int base);
  bool IsParaStyleCycle(int number, int base);
  bool SetCharStyleBase(int number, int base);
  bool SetParaStyleBase(int number, int base);

  // ---- Caches ----
  void InvalidateAll();
  void InvalidateParaStyle(int number);
  void InvalidateCharResolution(const ZStyleKey& key);
  // Fully resolved styles; they belong to the caches and live until an invalidation.
  const ZParaStyle* ResolveParaStyle(int number);
  const ZCharStyle* ResolveCharStyle(int character, int paragraph, int override_style);
  const ZCharStyle* ResolveCharStyle(const ZStyleKey& key);

  // ---- Changes of an element's own attributes ----
  bool ChangeParaStyle(std::int16_t& number, const ZParaStyle& requested);
  bool ChangeCharStyle(std::int16_t& number, int paragraph, const ZCharStyle& requested,
                       int override_style);
  std::int16_t MakeFontDifferenceStyle(int a, int b);

  // ---- Marks and saving ----
  void MarkStyles(int mask, int value);
  void ClearMarks();
  void MarkCharStyleUsed(int number);
  void MarkParaStyleUsed(int number);
  void SetCharStyleMark(int number, int value);
  void SetParaStyleMark(int number, int value);
  void Write(ZOutStream& out, bool onlyMarked, bool fromZero) const;

  // ---- Reading and merging ----
  int Read(ZInStream& in, ZStyleMaps& maps);
  // Read's rest for a record whose opening word has been read.
  int ReadAfter(const ZString& word, ZInStream& in, ZStyleMaps& maps);
  // Whether a worksheet's record with this opening word is its style table.
  bool IsStyleTableWord(const ZString& word) const;
  int ReadStyleSet(ZInStream& in);
  void MergeStyles(const ZStyleTable& other, ZStyleMaps& maps);
  // A Release-3 FONT record after its tag: the paragraph style it makes (0 for font 1, which
  // replaces "Normal"), recorded in the font map; -1 when the record was bad.
  std::int16_t ReadRelease3Font(ZInStream& in, ZStyleMaps& maps);

 private:
  struct ResolvedChar {
    ZStyleKey key;
    std::unique_ptr<ZCharStyle> style;
  };
  static constexpr int RESOLVED_BUCKETS = 63;

  void BeginChange();
  void EndChange();
  void EnsureCharSlot(int number);
  void EnsureParaSlot(int number);
  // Inherits along a base chain from start until complete; a style met twice ends the chain.
  bool InheritCharChain(ZCharStyle& result, int start) const;
  void ReadStyleRecords(ZInStream& in, ZStyleMaps* maps, bool byName);
  void StoreReadChar(std::unique_ptr<ZCharStyle> style, ZStyleMaps* maps, bool byName);
  void StoreReadPara(std::unique_ptr<ZParaStyle> style, ZStyleMaps* maps, bool byName);

  ZStyleDocument* document_;
  ZStyleUndoRecorder* undo_;
  std::vector<ZCharStyle*> characters_;
  std::vector<ZParaStyle*> paragraphs_;
  std::vector<std::unique_ptr<ZParaStyle>> resolved_paragraphs_;
  std::vector<ResolvedChar> resolved_characters_[RESOLVED_BUCKETS];
  std::unique_ptr<ZParaStyle> resolved_no_paragraph_;
  int recording_depth_ = 0;
};
