// oxwtool's headless session: the services, the printed message boxes and the answers script.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "formatter/afm.h"
#include "tests/tools/oxwtool/oxwtool.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/messages.h"
#include "worksheet/plots/plot_devices.h"
#include "worksheet/plots/plot_records.h"

// Stands in for the user of a worksheet program: one object serves as message boxes, bell and
// text-import dialog, and lends its members as the application services. The constructor hands out
// pointers to the object and its members and the destructor withdraws them, so the session must
// outlive any work that may use them. Queries and the import dialog draw on one queue of answers
// in the order they are raised, and print the answer they used.
OxwSession::OxwSession() {
  // Plot records hold expressions: the kernel storage they are read into, and their readers.
  ws_kernel_init();
  ws_dag_arena_init();
  registerPlotRecordReaders();
  registerInlinePlotDevices();
  setMessageBoxes(this);
  setBellBoxes(this);
  setTextImportDialog(this);
  applicationServices().settings = &settings_;
  applicationServices().clipboard = &clipboard_;
  applicationServices().application = &application_;
  // The font metrics of typeset math, from the installation named by ORVEX as the worksheet
  // finds them.
  if (const char* tree = std::getenv("ORVEX")) afm_set_directory((std::string(tree) + "/afm").c_str());
}

OxwSession::~OxwSession() {
  setMessageBoxes(nullptr);
  setBellBoxes(nullptr);
  setTextImportDialog(nullptr);
  // Settings, clipboard and application point at members about to be destroyed, so the whole set
  // goes back to its defaults.
  applicationServices() = ZApplicationServices{};
}

bool OxwSession::ReadAnswers(const char* path) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  // Empty lines are dropped because NextAnswer returns an empty string to mean that the queue has
  // run out.
  while (std::getline(in, line))
    if (!line.empty()) answers_.push_back(line);
  return true;
}

std::string OxwSession::NextAnswer() {
  if (answers_.empty()) return "";
  std::string answer = answers_.front();
  answers_.pop_front();
  return answer;
}

void OxwSession::ShowError(const char* text, void*) { std::printf("error: %s\n", text != nullptr ? text : ""); }

void OxwSession::ShowInfo(const char* text) { std::printf("info: %s\n", text != nullptr ? text : ""); }

void OxwSession::RingBell() { std::printf("bell\n"); }

// The buttons only choose the default answer; a scripted answer isn't checked against them, and an
// unknown word counts as yes.
int OxwSession::AskQuery(const char* text, int buttons) {
  std::printf("query: %s\n", text != nullptr ? text : "");
  std::string answer = NextAnswer();
  if (answer.empty()) answer = buttons == QUERY_OK_ONLY ? "ok" : "yes";
  std::printf("answer: %s\n", answer.c_str());
  if (answer == "no") return QUERY_NO;
  if (answer == "ok") return QUERY_OK;
  if (answer == "cancel") return QUERY_CANCEL;
  return QUERY_YES;
}

int OxwSession::Choose() {
  std::string answer = NextAnswer();
  if (answer.empty()) answer = "cancel";
  std::printf("import: %s\n", answer.c_str());
  if (answer == "orvex text") return TEXT_IMPORT_ORVEX_TEXT;
  if (answer == "text") return TEXT_IMPORT_PLAIN;
  return TEXT_IMPORT_CANCEL;
}

bool OxwSession::Save(ZDocument* document, const char* path, const ZMark* mark, const ZViewOptions* view) {
  switch (SaveWorksheet(document, path, mark, view)) {
    case SAVE_DONE:
      return true;
    case SAVE_CANNOT_OPEN:
      std::fprintf(stderr, "%s\n", files_messages::unable_to_open);
      return false;
    default:
      std::fprintf(stderr, "%s\n", files_messages::save_failed);
      return false;
  }
}
