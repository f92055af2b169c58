// Worksheet files: reading, loading with its notices, text import, saving and view options.
#include "worksheet/files/worksheet_file.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "kernel/sysio/atomic_file.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/session_document.h"
#include "worksheet/files/limits.h"
#include "worksheet/files/messages.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/model/document.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/export_writers.h"
#include "worksheet/model/input_region.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"
#include "worksheet/model/undo.h"
#include "worksheet/model/worksheet_reader.h"

namespace {

constexpr char VERSION_WORD[] = "{VERSION";
constexpr char VIEWOPTS_WORD[] = "{VIEWOPTS";
// Plain text comes in as Courier 10 point.
constexpr int PLAIN_TEXT_STYLE = 23;
// Until input regions exist, an input line of Orvex text is kept as text in the input style.
constexpr int INPUT_TEXT_STYLE = 0;
// Paths inside messages are bounded.
constexpr std::size_t MESSAGE_NAME_LIMIT = 400;

ZTextImportDialog* import_dialog = nullptr;

// A record stream as the document's save driver writes into it.
class StreamOutput : public ZWorksheetOutput {
 public:
  explicit StreamOutput(ZOutStream& out) : out_(out) {}
  void PutChars(const char* text) override { out_.WriteChars(text); }
  void PutInt(int value) override { out_.WriteInt(value); }
  void PutQuoted(const char* text) override { out_.WriteQuoted(text); }
  void PutDouble(double value) override { out_.WriteDouble(value); }
  void PutExpr(Dag expression) override { out_.WriteExpr(expression); }

 private:
  ZOutStream& out_;
};

// The view options as the record the save driver writes last.
class ViewOptionsRecord : public ZWritableRecord {
 public:
  explicit ViewOptionsRecord(const ZViewOptions& options) : options_(options) {}
  void Write(ZWorksheetOutput* stream) const override {
    stream->PutChars("{VIEWOPTS ");
    for (int value : {options_.showSections, options_.showGroups, options_.showInvisible, options_.zoomNumerator,
                      options_.zoomDenominator, options_.zoomCommand})
      stream->PutInt(value);
    stream->PutChars("}");
  }

 private:
  const ZViewOptions& options_;
};

std::string boundedMessage(const char* format, const char* name) {
  const std::string bounded = std::string(name != nullptr ? name : "").substr(0, MESSAGE_NAME_LIMIT);
  const int n = std::snprintf(nullptr, 0, format, bounded.c_str());
  std::string text(static_cast<std::size_t>(n), '\0');
  std::snprintf(text.data(), text.size() + 1, format, bounded.c_str());
  return text;
}

// A new root: an empty section that holds its document.
std::unique_ptr<ZSection> newRootSection(ZDocument* document) {
  auto section = std::make_unique<ZSection>();
  section->SetDocument(document);
  return section;
}

// Puts the root in place of the document's; the old root goes.
void installRoot(ZDocument* document, std::unique_ptr<ZElement> root) {
  if (auto* section = dynamic_cast<ZSection*>(root.get())) section->SetDocument(document);
  document->SetRoot(std::move(root));
}

// One line of at most IMPORT_LINE_LIMIT characters without its newline: false at the end of the
// text and, with *tooLong set, at a longer line.
bool readImportLine(std::FILE* text, std::string& line, bool* tooLong) {
  line.clear();
  *tooLong = false;
  int c = std::getc(text);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    if (line.size() == static_cast<std::size_t>(IMPORT_LINE_LIMIT)) {
      *tooLong = true;
      return false;
    }
    line.push_back(static_cast<char>(c));
    c = std::getc(text);
  }
  return true;
}

// A part of the file that could not be taken in: the read failure is raised and caught here, so
// that the failure flag tells the opening command.
void noteLoadProblem() {
  runInErrorFrame([] { record_stream_raise(STREAM_READ_FAILED); });
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// A paragraph of style 0 without a prompt holding one text.
std::unique_ptr<ZParagraph> textParagraph(int charStyle, const std::string& chars) {
  auto paragraph = std::make_unique<ZParagraph>(PARA_NORMAL, nullptr);
  paragraph->InsertChild(std::make_unique<ZText>(charStyle, chars.c_str(), static_cast<int>(chars.size())), nullptr,
                         INSERT_AFTER);
  return paragraph;
}

// The paragraph of a '>' line of Orvex text: one active input region.
std::unique_ptr<ZParagraph> inputLine(const std::string& chars) {
  auto paragraph = std::make_unique<ZParagraph>(INPUT_TEXT_STYLE, nullptr);
  paragraph->InsertChild(std::make_unique<ZInputRegion>(1, chars.c_str(), static_cast<int>(chars.size())), nullptr,
                         INSERT_AFTER);
  return paragraph;
}

// Inserts a child after `after` in parent (at the start when after is null).
ZElement* insertAfter(ZElement* parent, ZElement* after, std::unique_ptr<ZElement> child) {
  if (after == nullptr)
    return parent->FirstChild() != nullptr ? parent->InsertChild(std::move(child), parent->FirstChild(), INSERT_BEFORE)
                                           : parent->InsertChild(std::move(child), nullptr, INSERT_AFTER);
  return parent->InsertChild(std::move(child), after, INSERT_AFTER);
}

// The name reaches the session first: a help page's ("Orvex Library Help" and its topic) gets no
// kernel, and is its title.
ZSessionDocument* newDocument(const char* path) {
  auto* document = new ZSessionDocument(path);
  if (path != nullptr && !document->IsHelpDocument()) document->SetFileName(path);
  return document;
}

}  // namespace

void setTextImportDialog(ZTextImportDialog* dialog) { import_dialog = dialog; }

void ZLoadedWorksheet::Clear() {
  mark.reset();
  view.reset();
  // A document no device shows yet belongs to whoever made it.
  if (document != nullptr && document->ViewCount() == 0) delete document;
  document = nullptr;
}

// ---- View options ----

int WriteViewOptions(const ZViewOptions& options, ZOutStream& out) {
  ZOutStream& stream = out;
  StreamOutput output(stream);
  ViewOptionsRecord(options).Write(&output);
  return 1;
}

int ReadViewOptions(ZViewOptions& options, ZInStream& in) {
  ZString word;
  in.ReadWord(word);
  if (word.Length() == 0) return 0;
  const bool closed = word.Chars()[word.Length() - 1] == '}';
  if (!word.Equals(VIEWOPTS_WORD)) {
    if (word.Chars()[0] == '{' && !closed) in.SkipRecord();
    return 0;
  }
  const bool read = runInErrorFrame([&] {
    for (int* value : {&options.showSections, &options.showGroups, &options.showInvisible, &options.zoomNumerator,
                       &options.zoomDenominator, &options.zoomCommand})
      in.ReadInt(*value);
  });
  in.SkipRecord();
  return read ? 1 : 0;
}

// ---- Reading ----

int ReadWorksheet(ZInStream& in, const char* path, ZLoadedWorksheet* out, int quiet) {
  ZWorksheetReader& reader = ZWorksheetReader::Instance();
  reader.ClearState();
  out->Clear();
  int result = 0;
  const bool headerRead = runInErrorFrame([&] {
    ZString word;
    in.ReadWord(word);
    if (!word.Equals(VERSION_WORD)) record_stream_raise(STREAM_READ_FAILED);
    int major = 0;
    int minor = 0;
    ZString platform;
    in.ReadInt(major).ReadInt(minor).ReadQuoted(platform);
    in.SetVersion(major, minor);
    in.SetPlatform(platform.Chars() != nullptr ? platform.Chars() : "");
    in.SkipRecord();  // the release text and the closing brace

    ZDocument* document = nullptr;
    const bool bodyRead = runInErrorFrame([&] {
      document = newDocument(quiet ? nullptr : path);
      out->document = document;
      document->SetFileVersion(major, minor);
      reader.styles = document->GetStyleTable();
      // A worksheet without a style table goes straight on to its records: the word read in
      // search of the table is the first of them, and the records are not skipped with it.
      ZString first;
      bool haveFirst = false;
      if (major >= 2) {
        in.ReadWord(first);
        if (document->GetStyleTable()->IsStyleTableWord(first) || first.Length() == 0 || first.Chars()[0] != '{')
          document->GetStyleTable()->ReadAfter(first, in, reader.maps);
        else
          haveFirst = true;
      }
      std::unique_ptr<ZElement> root;
      for (;;) {
        std::unique_ptr<ZElement> element;
        const int more = haveFirst ? reader.ReadElementAfter(first, in, &element, nullptr)
                                   : reader.ReadElement(in, &element, nullptr, 1);
        haveFirst = false;
        if (!more) break;
        if (element != nullptr && element->GetType() == ELEMENT_SECTION) {
          root = std::move(element);
          break;
        }
        // Other elements before the root section are read and dropped.
      }
      if (root == nullptr) root = newRootSection(document);
      installRoot(document, std::move(root));
      document->AppendDocumentEnd();

      auto mark = std::make_unique<ZMark>(document);
      if (mark->Read(in)) out->mark = std::move(mark);
      auto view = std::make_unique<ZViewOptions>();
      if (ReadViewOptions(*view, in)) out->view = std::move(view);
    });
    reader.styles = nullptr;
    if (!bodyRead) {
      out->Clear();
      return;
    }
    result = 1;
  });
  if (!headerRead) {
    in.SkipRecord();
    return 0;
  }
  return result;
}

bool LoadWorksheet(const char* path, ZLoadedWorksheet* out, int quiet) {
  out->Clear();
  struct stat status {};
  if (path == nullptr || ::stat(path, &status) != 0) {
    if (!quiet) showErrorBox(boundedMessage(files_messages::file_not_found, path).c_str(), nullptr);
    return false;
  }
  const bool completed = runInErrorFrame([&] {
    // A directory or device opens but is no file to read.
    if (!S_ISREG(status.st_mode)) record_stream_raise(STREAM_READ_FAILED);
    ZString word;
    {
      ZInStream probe;
      if (!probe.OpenFile(path)) record_stream_raise(STREAM_READ_FAILED);
      probe.ReadWord(word);
    }
    if (word.Equals(VERSION_WORD)) {
      ZInStream in;
      if (!in.OpenFile(path)) record_stream_raise(STREAM_READ_FAILED);
      if (ReadWorksheet(in, path, out, quiet) != 1 || out->document == nullptr) {
        out->Clear();
        return;
      }
      if (quiet) return;
      if (in.Unsupported()) showInfoBox(files_messages::not_supported);
      const int major = out->document->FileMajor();
      if (major == 1) {
        askQueryBox(files_messages::release3_notice, QUERY_OK_ONLY);
      } else if (major == 2) {
        if (askQueryBox(files_messages::release4_question, QUERY_YES_NO) == QUERY_YES) out->document->UpdateSources();
      }
      return;
    }
    if (quiet) return;  // a file that is not a worksheet makes no document
    const int choice = import_dialog != nullptr ? import_dialog->Choose() : TEXT_IMPORT_CANCEL;
    if (choice != TEXT_IMPORT_ORVEX_TEXT && choice != TEXT_IMPORT_PLAIN) return;
    std::FILE* text = std::fopen(path, "rb");
    if (text == nullptr) record_stream_raise(STREAM_READ_FAILED);
    ZSessionDocument* document = newDocument(path);
    out->document = document;
    installRoot(document, newRootSection(document));
    ZElement* root = document->GetRoot();
    if (choice == TEXT_IMPORT_ORVEX_TEXT)
      ImportOrvexText(text, root, nullptr);
    else
      ImportPlainText(text, root, nullptr);
    std::fclose(text);
    if (root->ChildCount() == 0) {
      // A place for the caret in an empty worksheet.
      ZUndoSuspend suspended;
      root->InsertChild(std::make_unique<ZParagraph>(PARA_NORMAL, nullptr), nullptr, INSERT_AFTER);
    }
    document->AppendDocumentEnd();
  });
  if (!completed) out->Clear();
  if (isOutOfMemory()) reportCommandFailure(files_messages::load_operation);
  return out->document != nullptr;
}

bool OpenWorksheet(const char* path, ZLoadedWorksheet* out) {
  clearFailed();
  const bool made = LoadWorksheet(path, out, 0);
  if (!made)
    showErrorBox(files_messages::unable_to_load, nullptr);
  else if (hasFailed())
    showErrorBox(files_messages::load_problems, nullptr);
  return made;
}

// ---- Text import ----

ZElement* ImportOrvexText(std::FILE* text, ZElement* target, ZElement* after) {
  ZElement* section = target;
  while (section != nullptr && section->GetType() != ELEMENT_SECTION) {
    after = section;
    section = section->GetParent();
  }
  if (section == nullptr) return nullptr;
  ZHoldUpdates hold(section->GetDocument());
  ZElement* last = nullptr;
  ZExecGroup* group = nullptr;
  std::string line;
  bool tooLong = false;
  while (readImportLine(text, line, &tooLong)) {
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    if (at == line.size() || (line[at] != '#' && line[at] != '>')) continue;
    const char mark = line[at++];
    if (at < line.size() && isBlank(line[at])) ++at;
    const std::string rest = line.substr(at);
    if (mark == '#') {
      std::unique_ptr<ZParagraph> paragraph = textParagraph(NO_STYLE, rest);
      last = paragraph->FirstChild();
      after = insertAfter(section, after, std::move(paragraph));
      group = nullptr;
      continue;
    }
    // Input lines join one group until its input parses as whole statements.
    std::unique_ptr<ZParagraph> paragraph = inputLine(rest);
    last = paragraph->FirstChild();
    if (group == nullptr) {
      group = static_cast<ZExecGroup*>(insertAfter(section, after, std::make_unique<ZExecGroup>()));
      after = group;
    }
    group->InsertChild(std::move(paragraph), nullptr, INSERT_AFTER);
    if (group->CheckInputParses()) group = nullptr;
  }
  // A longer line ends the import; the loss is reported as a problem of the load.
  if (tooLong) noteLoadProblem();
  return last;
}

ZElement* ImportPlainText(std::FILE* text, ZElement* target, ZElement* after) {
  ZElement* parent = target;
  while (parent != nullptr && parent->IsLeaf()) {
    after = parent;
    parent = parent->GetParent();
  }
  if (parent == nullptr) return nullptr;
  ZHoldUpdates hold(parent->GetDocument());
  ZElement* last = nullptr;
  bool tooLong = false;
  const bool read = runInErrorFrame([&] {
    std::string line;
    while (readImportLine(text, line, &tooLong)) {
      std::unique_ptr<ZParagraph> paragraph = textParagraph(PLAIN_TEXT_STYLE, line);
      last = paragraph->FirstChild();
      after = insertAfter(parent, after, std::move(paragraph));
    }
  });
  if (!read) reportCommandFailure(files_messages::text_import_operation);
  if (tooLong) noteLoadProblem();
  return last;
}

// ---- Saving ----

int WriteWorksheetTo(ZDocument* document, ZOutStream& out, const ZMark* mark, const ZViewOptions* view) {
  StreamOutput output(out);
  std::unique_ptr<ViewOptionsRecord> record;
  if (view != nullptr) record = std::make_unique<ViewOptionsRecord>(*view);
  return document->WriteWorksheet(&output, mark, record.get(), 1);
}

int SaveWorksheet(ZDocument* document, const char* path, const ZMark* mark, const ZViewOptions* view) {
  AtomicFile file;
  if (path == nullptr || !file.open(path) || file.stream() == nullptr) return SAVE_CANNOT_OPEN;
  int written = 0;
  {
    ZOutStream out;
    if (!out.OpenStream(file.stream())) return SAVE_CANNOT_OPEN;
    written = WriteWorksheetTo(document, out, mark, view);
  }
  if (!written || !file.commit()) return SAVE_FAILED;  // the old file stays as it was
  return SAVE_DONE;
}
