// The worksheet reader's tag registry: record tags with their element types and readers, the
// state one read keeps (the document's style table and the style-number translation maps), and
// the element reader that every container's reader calls for its children.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "worksheet/app/zstring.h"
#include "worksheet/files/style_table.h"

class ZElement;
class ZInStream;

// What takes the body of a "{NEWREP" record, an alternative representation of the content
// being read: the clipboard's element lists.
class ZRepresentationTarget {
 public:
  virtual ~ZRepresentationTarget() = default;
  // Reads the record's body, its closing "}" included.
  virtual void ReadRepresentation(ZInStream& in) = 0;
};

// Reads the rest of a record, its closing "}" included, stores the element it made (or null)
// and answers 1.
using ZElementReader = int (*)(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context);

struct ZReaderEntry {
  const char* tag;
  int type;                // 0 for tags that are only read and become elements of other types
  ZElementReader reader;   // null until the element class exists: its records are skipped
};

constexpr int READER_REGISTRY_LIMIT = 256;

class ZWorksheetReader {
 public:
  // The program's one reader, its registry filled from one table.
  static ZWorksheetReader& Instance();

  // A new tag, or the reader of a tag listed without one; a tag with a reader keeps it.
  void Register(const char* tag, int type, ZElementReader reader);
  const ZReaderEntry* FindTag(const char* tag) const;
  const ZReaderEntry* FindType(int type) const;
  bool TagOfType(int type, ZString& out) const;

  // 0 when the body being read has ended (its "}" consumed), 1 otherwise, with or without an
  // element. A damaged record loses its element and reading goes on. A representation target
  // takes the body of a NEWREP record; without one the record is skipped.
  int ReadElement(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context, int topLevel,
                  ZRepresentationTarget* target = nullptr);
  // The same, for a record whose opening word has already been read.
  int ReadElementAfter(const ZString& word, ZInStream& in, std::unique_ptr<ZElement>* out,
                       ZElement* context, ZRepresentationTarget* target = nullptr);
  // Whether word (a record's opening word) was a style record, which is then read into the
  // table: CSTYLE and PSTYLE with their numbers translated, and the Release-3 FONT.
  bool ReadStyleRecord(ZInStream& in, const ZString& word, ZStyleTable* table);

  // Cleared at the start of every read.
  void ClearState();
  // A run-time style number of the file (256 and up) as the document numbers it.
  std::int16_t TranslateCharStyle(int number) const;
  std::int16_t TranslateParaStyle(int number) const;
  // Release-3 fonts: the paragraph style a font number stands for, and the character style
  // for the difference between two fonts.
  void SetStyleTranslation(int font, std::int16_t style);
  std::int16_t TranslateStylePair(int fontA, int fontB);

  ZStyleTable* styles = nullptr;  // where style records go: the document's
  ZStyleMaps maps;

 private:
  ZWorksheetReader();
  std::vector<ZReaderEntry> entries_;
  int depth_ = 0;  // records being read inside one another
};
