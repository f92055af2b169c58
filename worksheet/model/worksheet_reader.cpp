// The worksheet reader's registry and element reader.
#include "worksheet/model/worksheet_reader.h"

#include <cstring>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/limits.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/bitmap.h"
#include "worksheet/model/button.h"
#include "worksheet/model/element.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/hyperlink.h"
#include "worksheet/model/image_link.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/math_input.h"
#include "worksheet/model/math_object.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/plot_services.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"

namespace {
// The plot tags' records are read by the plot code through the plot reader registry; without a
// reader there the record is skipped.
template <const char* const* Tag>
int readPlotRecord(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement*) {
  out->reset();
  ZPlotReader reader = plotReaderFor(*Tag);
  if (reader == nullptr) {
    in.SkipRecord();
    return 1;
  }
  *out = reader(&in);
  return 1;
}
constexpr const char* SMARTPLOT2D = "SMARTPLOT2D";
constexpr const char* SMARTPLOT3D = "SMARTPLOT3D";
constexpr const char* NEWSMARTPLOT2D = "NEWSMARTPLOT2D";
constexpr const char* NEWSMARTPLOT3D = "NEWSMARTPLOT3D";
constexpr const char* GLPLOT2D = "GLPLOT2D";
constexpr const char* GLPLOT3D = "GLPLOT3D";
constexpr const char* INLPLOT = "INLPLOT";

// Every tag a worksheet file may hold, in the registry's order. Tags whose element classes do
// not exist yet have no reader: their records are skipped like unknown ones.
const ZReaderEntry BUILTIN_TAGS[] = {
    {"SECT", ELEMENT_SECTION, readSectionRecord},
    {"PARA", ELEMENT_PARAGRAPH, readParagraphRecord},
    {"TEXT", ELEMENT_TEXT, readTextRecord},
    {"MPLTEXT", ELEMENT_INPUT_REGION, readInputRegionRecord},
    {"EXCHG", ELEMENT_EXEC_GROUP, ZExecGroup::ReadRecord},
    {"BTN", ELEMENT_BUTTON, readButtonRecord},
    {"XPPMATH", ELEMENT_MATH_OUTPUT, readMathOutputRecord},
    {"HYPERLNK", ELEMENT_HYPERLINK, readHyperlinkRecord},
    {"METAFILE", ELEMENT_METAFILE, nullptr},
    {"BITMAP", ELEMENT_BITMAP, readBitmapRecord},
    {"XPPEDIT", ELEMENT_MATH_INPUT, readMathInputRecord},
    {"MATHOBJ", ELEMENT_ABSTRACT, readOldMathObjectRecord},
    {"R5MATHOBJ", ELEMENT_MATH_OBJECT, readMathObjectRecord},
    {"SMARTPLOT2D", ELEMENT_ABSTRACT, readPlotRecord<&SMARTPLOT2D>},
    {"SMARTPLOT3D", ELEMENT_ABSTRACT, readPlotRecord<&SMARTPLOT3D>},
    {"NEWSMARTPLOT2D", ELEMENT_ABSTRACT, readPlotRecord<&NEWSMARTPLOT2D>},
    {"NEWSMARTPLOT3D", ELEMENT_ABSTRACT, readPlotRecord<&NEWSMARTPLOT3D>},
    {"GLPLOT2D", ELEMENT_ABSTRACT, readPlotRecord<&GLPLOT2D>},
    {"GLPLOT3D", ELEMENT_ABSTRACT, readPlotRecord<&GLPLOT3D>},
    {"INLPLOT", ELEMENT_INLINE_PLOT, readPlotRecord<&INLPLOT>},
    {"IMAGEMAP", ELEMENT_IMAGE_LINK, readImageLinkRecord},
    {"SCP_R", ELEMENT_SCP_REGION, nullptr},
    {"INP_R", ELEMENT_ABSTRACT, nullptr},
    {"COM_R", ELEMENT_ABSTRACT, nullptr},
    {"OUT_R", ELEMENT_ABSTRACT, nullptr},
    {"DAG", ELEMENT_ABSTRACT, readMathOutputRecord},
};
}  // namespace

ZWorksheetReader::ZWorksheetReader() {
  for (const ZReaderEntry& entry : BUILTIN_TAGS) Register(entry.tag, entry.type, entry.reader);
}

ZWorksheetReader& ZWorksheetReader::Instance() {
  static ZWorksheetReader reader;
  return reader;
}

void ZWorksheetReader::Register(const char* tag, int type, ZElementReader reader) {
  // A tag listed before its element class existed takes the class's reader.
  for (ZReaderEntry& entry : entries_)
    if (std::strcmp(entry.tag, tag) == 0) {
      if (entry.reader == nullptr && entry.type == type) entry.reader = reader;
      return;
    }
  if (static_cast<int>(entries_.size()) >= READER_REGISTRY_LIMIT) return;
  entries_.push_back(ZReaderEntry{tag, type, reader});
}

const ZReaderEntry* ZWorksheetReader::FindTag(const char* tag) const {
  for (const ZReaderEntry& entry : entries_)
    if (std::strcmp(entry.tag, tag) == 0) return &entry;
  return nullptr;
}

const ZReaderEntry* ZWorksheetReader::FindType(int type) const {
  for (const ZReaderEntry& entry : entries_)
    if (entry.type == type) return &entry;
  return nullptr;
}

bool ZWorksheetReader::TagOfType(int type, ZString& out) const {
  const ZReaderEntry* entry = type != ELEMENT_ABSTRACT ? FindType(type) : nullptr;
  if (entry == nullptr) return false;
  out.Assign(entry->tag);
  return true;
}

void ZWorksheetReader::ClearState() {
  styles = nullptr;
  maps.Reset();
  depth_ = 0;
}

std::int16_t ZWorksheetReader::TranslateCharStyle(int number) const {
  return ZStyleMaps::Translate(maps.character, static_cast<std::int16_t>(number));
}

std::int16_t ZWorksheetReader::TranslateParaStyle(int number) const {
  return ZStyleMaps::Translate(maps.paragraph, static_cast<std::int16_t>(number));
}

void ZWorksheetReader::SetStyleTranslation(int font, std::int16_t style) { maps.release3_fonts[font] = style; }

std::int16_t ZWorksheetReader::TranslateStylePair(int fontA, int fontB) {
  auto paragraphOf = [&](int font) -> std::int16_t {
    auto it = maps.release3_fonts.find(font);
    return it == maps.release3_fonts.end() ? 0 : it->second;
  };
  if (styles == nullptr) return NO_STYLE;
  return styles->MakeFontDifferenceStyle(paragraphOf(fontA), paragraphOf(fontB));
}

namespace {
// The first numbered style of a record stands in its built-in slot; a run-time one is stored
// where the table finds room (or an equal named style), and the file's number maps to it.
template <class Style, class Register>
void storeStyle(std::unique_ptr<Style> style, std::map<std::int16_t, std::int16_t>& map, Register registerStyle) {
  const std::int16_t number = style->number;
  if (number < 0) return;  // a record without a number of its own names nothing
  if (number < FIRST_RUNTIME_STYLE) {
    registerStyle(style.release(), number);
    return;
  }
  if (style->base >= FIRST_RUNTIME_STYLE) style->base = ZStyleMaps::Translate(map, style->base);
  const std::int16_t stored = registerStyle(style.release(), NO_STYLE);
  if (stored >= 0) map[number] = stored;
}
}  // namespace

bool ZWorksheetReader::ReadStyleRecord(ZInStream& in, const ZString& word, ZStyleTable* table) {
  const bool character = word.Equals("{CSTYLE");
  const bool paragraph = word.Equals("{PSTYLE");
  const bool font = word.Equals("{FONT");
  if (!character && !paragraph && !font) return false;
  if (table == nullptr) {
    in.SkipRecord();
    return true;
  }
  if (character) {
    std::unique_ptr<ZCharStyle> style(ZCharStyle::ReadNew(in));
    if (style != nullptr)
      storeStyle(std::move(style), maps.character,
                 [&](ZCharStyle* s, int n) { return table->RegisterCharStyle(s, n); });
  } else if (paragraph) {
    auto style = std::make_unique<ZParaStyle>(NO_STYLE);
    style->Read(in);
    storeStyle(std::move(style), maps.paragraph, [&](ZParaStyle* s, int n) { return table->RegisterParaStyle(s, n); });
  } else {
    table->ReadRelease3Font(in, maps);  // records the font in the map itself
  }
  return true;
}

int ZWorksheetReader::ReadElement(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context, int,
                                  ZRepresentationTarget* target) {
  ZString word;
  in.ReadWord(word);
  return ReadElementAfter(word, in, out, context, target);
}

int ZWorksheetReader::ReadElementAfter(const ZString& word, ZInStream& in, std::unique_ptr<ZElement>* out,
                                       ZElement* context, ZRepresentationTarget* target) {
  out->reset();
  if (word.Length() == 0 || word.Chars()[0] == '}') return 0;
  if (word.Chars()[0] != '{') record_stream_raise(STREAM_READ_FAILED);
  // A tag written as "{TAG}" closed its record itself: there is nothing left to skip.
  const bool closed = word.Chars()[word.Length() - 1] == '}';
  if (word.Equals("{NEWREP")) {
    // Without a target the representation is kept out of the tree.
    if (closed) return 1;
    if (target != nullptr)
      target->ReadRepresentation(in);
    else
      in.SkipRecord();
    return 1;
  }
  if (ReadStyleRecord(in, word, styles)) return 1;
  const ZReaderEntry* entry = FindTag(word.Chars() + 1);
  if (entry == nullptr || entry->reader == nullptr) {
    in.SetUnsupported(true);
    if (!closed) in.SkipRecord();
    return 1;
  }
  // Records nest through the readers; a file nested deeper than any worksheet is damaged.
  // Its own record is skipped first, so that the container that drops it skips just the rest of
  // its own.
  if (depth_ >= RECORD_NESTING_LIMIT) {
    if (!closed) in.SkipRecord();
    record_stream_raise(STREAM_READ_FAILED);
  }
  int result = 1;
  std::unique_ptr<ZElement> made;
  ++depth_;
  const bool read = runInErrorFrame([&] { result = entry->reader(in, &made, context); });
  --depth_;
  if (!read) return 1;  // the element is lost; reading goes on with the next word
  *out = std::move(made);
  return result;
}
