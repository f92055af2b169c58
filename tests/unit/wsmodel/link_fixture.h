// The application's link services without a display: a window list of the test's making, and a
// log of what activation asked for; help popups that lay their text out in fixed cells.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/unit/wsmodel/paragraph_fixture.h"
#include "worksheet/model/link_target.h"

class RecordingPopup : public ZHelpPopupWindow {
 public:
  explicit RecordingPopup(std::vector<std::string>* log) : log_(log) {}
  void SetContents(std::unique_ptr<ZElement> root, const char* title) override {
    // The text is looked for in the first child of the root's first child. It is copied into text_
    // because the root is destroyed when this call ends.
    const ZElement* text = root->ChildAt(0) != nullptr ? root->ChildAt(0)->ChildAt(0) : nullptr;
    text_ = text != nullptr && text->GetTextChars() != nullptr ? text->GetTextChars() : "";
    log_->push_back(std::string("popup \"") + title + "\" \"" + text_ + "\" style " +
                    std::to_string(text != nullptr ? text->GetCharStyle() : 99) + " nesting " +
                    std::to_string(helpPopupNesting));
  }
  void SetPosSize(const ZRect& r) override {
    log_->push_back("place " + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                    std::to_string(r.height));
  }
  // Ten pixels a character on lines of the width, twenty pixels a line.
  ZPoint LayOut(int width) override {
    // At least one character a line, since a width under 10 would otherwise divide by zero below.
    const int perLine = std::max(width / 10, 1);
    const int chars = static_cast<int>(text_.size());
    // Rounds up: 25 characters at width 100 make 3 lines, answered as 100 by 60. Empty text still
    // takes one line, 0 by 20.
    const int lines = std::max((chars + perLine - 1) / perLine, 1);
    log_->push_back("layout " + std::to_string(width));
    return ZPoint{std::min(chars, perLine) * 10, lines * 20};
  }
  void Show(int on) override { log_->push_back("show " + std::to_string(on)); }
  void Run() override { log_->push_back("run"); }

 private:
  std::vector<std::string>* log_;
  std::string text_;
};

class RecordingLinkServices : public ZLinkServices {
 public:
  RecordingLinkServices() { setLinkServices(this); }
  // Clears the global pointer without restoring an earlier one, so only one of these should live
  // at a time.
  ~RecordingLinkServices() override { setLinkServices(nullptr); }
  // A copy's destructor would uninstall the services while the original was still in use.
  RecordingLinkServices(const RecordingLinkServices&) = delete;
  RecordingLinkServices& operator=(const RecordingLinkServices&) = delete;

  ZDocumentWindow* FindWindow(const char* name, int kind) override {
    // Logged before the lookup, so a search that finds nothing shows up too.
    log.push_back("find " + std::to_string(kind) + " " + name);
    auto it = windows.find({kind, name});
    return it != windows.end() ? it->second : nullptr;
  }
  ZDocumentWindow* OpenWorksheet(const char* path) override {
    log.push_back(std::string("open ") + path);
    return opened;
  }
  int MakeHelpPage(const char* topic, int newWindow, ZDocumentWindow*) override {
    log.push_back(std::string("help ") + topic + (newWindow ? " new" : " here"));
    return helpAnswer;
  }
  void PushHelpHistory(const char* name) override { log.push_back(std::string("history ") + name); }
  ZDocumentWindow* ActiveWindow() override { return active; }
  ZPoint ScreenSize() override { return screen; }
  std::unique_ptr<ZHelpPopupWindow> MakeHelpPopup() override { return std::make_unique<RecordingPopup>(&log); }

  // Keyed by kind and name together. The windows belong to the test, and nothing here frees them.
  std::map<std::pair<int, std::string>, ZDocumentWindow*> windows;
  ZDocumentWindow* opened = nullptr;  // what OpenWorksheet answers
  ZDocumentWindow* active = nullptr;
  int helpAnswer = 1;
  ZPoint screen{1000, 800};
  std::vector<std::string> log;
};

// A shown document with a file name, link services and message boxes that record.
struct LinkDoc : ParagraphDoc {
  RecordingLinkServices services;
  ZRecordingWindow& window = tree.doc.window;
  LinkDoc() {
    setMessageBoxes(&boxes);
    document.SetFileName("/work/sheets/a.oxw");
  }
  // Runs before the members and the base are destroyed, so the global pointer never outlives the
  // boxes.
  ~LinkDoc() { setMessageBoxes(nullptr); }
  std::string Log() const {
    std::string out;
    for (const std::string& line : services.log) out += (out.empty() ? "" : "; ") + line;
    return out;
  }
  std::string Status() const {
    std::string out;
    for (const std::string& line : window.statusTexts) out += (out.empty() ? "" : "; ") + line;
    return out;
  }
  // Lets a test check only what comes next. The window list, the prepared answers and the recorded
  // message boxes stay as they are.
  void Forget() {
    services.log.clear();
    window.statusTexts.clear();
  }
};
