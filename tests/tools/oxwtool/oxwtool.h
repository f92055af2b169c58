// oxwtool: the worksheet model and its files without a display, for the tests. One table of
// commands; each row names its handler, which gets the command's own arguments.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "worksheet/files/worksheet_file.h"
#include "worksheet/model/headless.h"

// The headless services every command runs with: message boxes and the text-import dialog that
// print what they show on standard output and take their answers from the answers script.
class OxwSession : public ZMessageBoxes, public ZTextImportDialog {
 public:
  OxwSession();
  ~OxwSession() override;
  OxwSession(const OxwSession&) = delete;
  OxwSession& operator=(const OxwSession&) = delete;

  // One answer a line: yes, no, ok, cancel for queries; "orvex text", "text" or cancel for the
  // text-import dialog. When the script runs out a query answers yes and the dialog cancels.
  bool ReadAnswers(const char* path);

  void ShowError(const char* text, void* owner) override;
  int AskQuery(const char* text, int buttons) override;
  void ShowInfo(const char* text) override;
  void RingBell() override;
  int Choose() override;

  // Opens a worksheet as the opening command does, with its notices.
  bool Open(const char* path, ZLoadedWorksheet* out) { return OpenWorksheet(path, out); }
  // A full save with the mark and view options; the save's failure text on standard error.
  bool Save(ZDocument* document, const char* path, const ZMark* mark, const ZViewOptions* view);

 private:
  std::string NextAnswer();
  ZHeadlessSettings settings_;
  ZHeadlessClipboard clipboard_;
  ZHeadlessApplication application_;
  std::deque<std::string> answers_;
};

struct OxwCommand {
  const char* name;
  const char* usage;  // the arguments after the name
  int argumentCount;  // exactly this many, or at least -argumentCount when negative
  int (*run)(OxwSession& session, char** arguments, int count);
};

// The table; its last row has a null name.
extern const OxwCommand OXW_COMMANDS[];

int oxwRoundtrip(OxwSession& session, char** arguments, int count);
int oxwLoadReport(OxwSession& session, char** arguments, int count);
int oxwBookmarks(OxwSession& session, char** arguments, int count);
int oxwEdit(OxwSession& session, char** arguments, int count);
int oxwLayout(OxwSession& session, char** arguments, int count);
int oxwExport(OxwSession& session, char** arguments, int count);
int oxwExecute(OxwSession& session, char** arguments, int count);
// The one command that opens a window (on the display of DISPLAY).
int oxwShow(OxwSession& session, char** arguments, int count);
// export html IN DIR: the pages of IN, named after it, in DIR.
int oxwExportHtml(OxwSession& session, const char* in, const char* directory);
int oxwPrintPs(OxwSession& session, char** arguments, int count);
int oxwLaunch(OxwSession& session, char** arguments, int count);
// paste IN TARGET: IN's text through the clipboard into rows, its styles merged into TARGET's.
int oxwPaste(OxwSession& session, char** arguments, int count);

int oxwtoolMain(int argc, char** argv);
