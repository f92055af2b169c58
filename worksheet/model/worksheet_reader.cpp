// The worksheet reader's registry and element reader.
#include "worksheet/model/worksheet_reader.h"

#include <cstring>

#include "worksheet/app/error_frames.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/element.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"

namespace {
// Every tag a worksheet file may hold, in the registry's order. Tags whose element classes do
// not exist yet have no reader: their records are skipped like unknown ones.
const ZReaderEntry BUILTIN_TAGS[] = {
    {"SECT", ELEMENT_SECTION, readSectionRecord},
    {"PARA", ELEMENT_PARAGRAPH, readParagraphRecord},
    {"TEXT", ELEMENT_TEXT, readTextRecord},
    {"MPLTEXT", ELEMENT_INPUT_REGION, readInputRegionRecord},
    {"EXCHG", ELEMENT_EXEC_GROUP, nullptr},
    {"BTN", ELEMENT_BUTTON, nullptr},
    {"XPPMATH", ELEMENT_MATH_OUTPUT, nullptr},
    {"HYPERLNK", ELEMENT_HYPERLINK, nullptr},
    {"METAFILE", ELEMENT_METAFILE, nullptr},
    {"BITMAP", ELEMENT_BITMAP, nullptr},
    {"XPPEDIT", ELEMENT_MATH_INPUT, nullptr},
    {"MATHOBJ", ELEMENT_ABSTRACT, nullptr},
    {"R5MATHOBJ", ELEMENT_MATH_OBJECT, nullptr},
    {"SMARTPLOT2D", ELEMENT_ABSTRACT, nullptr},
    {"SMARTPLOT3D", ELEMENT_ABSTRACT, nullptr},
    {"NEWSMARTPLOT2D", ELEMENT_ABSTRACT, nullptr},
    {"NEWSMARTPLOT3D", ELEMENT_ABSTRACT, nullptr},
    {"GLPLOT2D", ELEMENT_ABSTRACT, nullptr},
    {"GLPLOT3D", ELEMENT_ABSTRACT, nullptr},
    {"INLPLOT", ELEMENT_INLINE_PLOT, nullptr},
    {"IMAGEMAP", ELEMENT_IMAGE_LINK, nullptr},
    {"SCP_R", ELEMENT_SCP_REGION, nullptr},
    {"INP_R", ELEMENT_ABSTRACT, nullptr},
    {"COM_R", ELEMENT_ABSTRACT, nullptr},
    {"OUT_R", ELEMENT_ABSTRACT, nullptr},
    {"DAG", ELEMENT_ABSTRACT, nullptr},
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
}

std::int16_t ZWorksheetReader::TranslateCharStyle(int number) const {
  return ZStyleMaps::Translate(maps.character, static_cast<std::int16_t>(number));
}

std::int16_t ZWorksheetReader::TranslateParaStyle(int number) const {
  return ZStyleMaps::Translate(maps.paragraph, static_cast<std::int16_t>(number));
}

int ZWorksheetReader::ReadElement(ZInStream& in, std::unique_ptr<ZElement>* out, ZElement* context, int) {
  out->reset();
  ZString word;
  in.ReadWord(word);
  if (word.Length() == 0 || word.Chars()[0] == '}') return 0;
  if (word.Chars()[0] != '{') {
    streamFailure.value = STREAM_READ_FAILED;
    raiseFailure(&streamFailure);
  }
  const ZReaderEntry* entry = FindTag(word.Chars() + 1);
  if (entry == nullptr || entry->reader == nullptr) {
    in.SetUnsupported(true);
    in.SkipRecord();
    return 1;
  }
  int result = 1;
  std::unique_ptr<ZElement> made;
  if (!runInErrorFrame([&] { result = entry->reader(in, &made, context); })) {
    made.reset();
    return 1;
  }
  *out = std::move(made);
  return result;
}
