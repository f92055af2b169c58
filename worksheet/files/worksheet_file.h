// Worksheet files: a file read into a new document, loading with the notices and the question
// for older releases, text files taken in as worksheets, saving into a file replaced whole, and
// the window's view options with their record.
#pragma once

#include <cstdio>
#include <memory>

class ZDocument;
class ZElement;
class ZInStream;
class ZMark;
class ZOutStream;

// A window's view options, saved as the last record of a full save.
struct ZViewOptions {
  int showSections = 0;    // section ranges shown
  int showGroups = 0;      // execution-group ranges shown
  int showInvisible = 0;   // blanks and line ends marked
  int zoomNumerator = 1;
  int zoomDenominator = 1;
  int zoomCommand = 1803;  // 1801-1807; 1803 is 1/1
};
// "{VIEWOPTS " and the six values, then "}"; answers 1.
int WriteViewOptions(const ZViewOptions& options, ZOutStream& out);
// 1 when the next record was a VIEWOPTS record and its six values were read; any other record
// is skipped. Values read before a bad field stay.
int ReadViewOptions(ZViewOptions& options, ZInStream& in);

// The dialog that asks how a file that is not a worksheet is taken in. The application
// connects the kit's; without one nothing is taken in.
constexpr int TEXT_IMPORT_CANCEL = 0;
constexpr int TEXT_IMPORT_ORVEX_TEXT = 1;  // "Orvex Text": '#' text lines and '>' input lines
constexpr int TEXT_IMPORT_PLAIN = 2;       // "Text": every line a text paragraph
class ZTextImportDialog {
 public:
  virtual ~ZTextImportDialog() = default;
  virtual int Choose() = 0;
};
void setTextImportDialog(ZTextImportDialog* dialog);

// What loading makes: a document (owned by the caller until a device shows it), and when the
// file had them the caret's mark and the view options.
struct ZLoadedWorksheet {
  ZDocument* document = nullptr;
  std::unique_ptr<ZMark> mark;
  std::unique_ptr<ZViewOptions> view;
  void Clear();  // deletes what was made
};

// Reads a worksheet from the stream into a new document: 1 when read. quiet: the document gets
// no path.
int ReadWorksheet(ZInStream& in, const char* path, ZLoadedWorksheet* out, int quiet);
// Reads the file at path, as a worksheet or (after the dialog) as text; unless quiet, the
// notices and the question for older releases are shown. Whether a document was made.
bool LoadWorksheet(const char* path, ZLoadedWorksheet* out, int quiet);
// The opening command around LoadWorksheet: the failure flag cleared first, then "There were
// problems during the loading process" when it was set, or "Unable to load the worksheet".
bool OpenWorksheet(const char* path, ZLoadedWorksheet* out);

// Text taken in after `after` in the nearest section above target (Orvex text), or in the
// nearest container (plain text); each answers the last element made.
ZElement* ImportOrvexText(std::FILE* text, ZElement* target, ZElement* after);
ZElement* ImportPlainText(std::FILE* text, ZElement* target, ZElement* after);

// A full save of the document to path, replacing the file only when the whole worksheet was
// written: a new file gets 0666 less the umask, an existing one keeps its mode.
constexpr int SAVE_DONE = 0;
constexpr int SAVE_CANNOT_OPEN = 1;  // "Unable to open the file."
constexpr int SAVE_FAILED = 2;       // "Failure saving worksheet."
int SaveWorksheet(ZDocument* document, const char* path, const ZMark* mark, const ZViewOptions* view);
// The same worksheet into a stream.
int WriteWorksheetTo(ZDocument* document, ZOutStream& out, const ZMark* mark, const ZViewOptions* view);
