// What the help tests share: the ws_ storage, a scratch directory, help databases built through
// the manager's own help stream, and recording stand-ins for the windows and message boxes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "worksheet/app/error_frames.h"
#include "worksheet/app/help_manager.h"
#include "worksheet/app/session_document.h"
#include "worksheet/model/kernel_output_sink.h"

namespace helptest {

// A window of the stand-in: the document it shows and how it was opened.
struct Window {
  std::unique_ptr<ZSessionDocument> document;
  std::string kind;   // "browser" or "worksheet"
  std::string title;  // the browser's title
  bool hasMark = false;
};

// The help windows: every open window, the active one last brought forward or opened.
class Windows : public ZHelpWindows {
 public:
  ZDocumentWindow* FindTopicWindow(const char* topic) override;
  void BringForward(ZDocumentWindow* window) override;
  ZDocumentWindow* ActiveDocumentWindow() override { return Handle(active); }
  ZSessionDocument* DocumentOf(ZDocumentWindow* window) override { return Of(window)->document.get(); }
  bool ShowsHelpDocument(ZDocumentWindow* window) override { return Of(window)->document->IsHelpDocument(); }
  void ReplaceDocument(ZDocumentWindow* window, ZSessionDocument* document) override;
  void OpenWorksheetWindow(ZSessionDocument* document, std::unique_ptr<ZMark> mark,
                           std::unique_ptr<ZViewOptions> view) override;
  void OpenHelpBrowser(ZSessionDocument* document, const char* title) override;
  void SetWaitPointer(bool) override {}

  static ZDocumentWindow* Handle(Window* window) { return reinterpret_cast<ZDocumentWindow*>(window); }
  static Window* Of(ZDocumentWindow* window) { return reinterpret_cast<Window*>(window); }
  // The title of the active window's document; "" without one.
  std::string ActiveTopic() const;

  std::vector<std::unique_ptr<Window>> windows;
  Window* active = nullptr;
  int loads = 0;  // documents that reached a window
};

class Boxes : public ZMessageBoxes {
 public:
  void ShowError(const char* text, void* owner) override {
    errors.emplace_back(text);
    owners.push_back(owner);
  }
  int AskQuery(const char* text, int) override {
    queries.emplace_back(text);
    return answer;
  }
  void ShowInfo(const char* text) override { infos.emplace_back(text); }
  void RingBell() override { ++bells; }

  std::vector<std::string> errors, queries, infos;
  std::vector<void*> owners;
  int bells = 0;
  int answer = QUERY_YES;
};

// The output a requesting worksheet receives.
class Sink : public ZKernelOutputSink {
 public:
  void BeginResult() override {}
  void EndInput() override {}
  void ClearPending() override {}
  void Receive(Dag dag, int kind) override;
  int Finish() override { return 0; }
  void MarkNotReady() override {}
  std::vector<std::string> errors;
};

// The texts of the choice page's offered topics, in order.
std::vector<std::string> ChoiceTopics(ZSessionDocument* document);

// Every help test starts with a fresh manager state: paths cleared, databases closed, the
// windows and boxes connected, a scratch directory as the current directory and a requesting
// worksheet.
class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // One INTERFACE_HELP(...) statement, through the manager as a HELP record of the worksheet.
  void Stream(const std::string& arguments);
  // Sets the path to directory h1 and builds its database: pages plot, plot,options,
  // plot,options,axes, sin and Plot, and a browser entry.
  void BuildDatabase();
  std::string Dir() const { return dir_; }

  Windows windows;
  Boxes boxes;
  Sink sink;
  std::unique_ptr<ZSessionDocument> worksheet;

 private:
  std::string dir_;
  std::string oldDir_;
};

}  // namespace helptest
