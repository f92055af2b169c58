// The help dialogs' behaviour: the three modeless search dialogs (topic search, full-text
// search, history) and the two modal ones (save as help page, remove a page). Each holds the
// state of its controls, named by their resource identifiers; the kit's dialog shows that state
// and calls the operations below for what the user does.
#pragma once

#include <string>
#include <vector>

#include "kernel/arena/arena.h"

class ZDocument;

// Dialog resources.
constexpr int HELP_TOPIC_DIALOG = 9001;
constexpr int HELP_FULL_TEXT_DIALOG = 9003;
constexpr int HELP_HISTORY_DIALOG = 9004;
constexpr int HELP_SAVE_DIALOG = 9005;
constexpr int HELP_REMOVE_DIALOG = 9006;
// The dialogs OpenDialogs, SyncDialogs and RefreshDialogs name.
constexpr int HELP_DIALOG_TOPIC = 1;
constexpr int HELP_DIALOG_FULL_TEXT = 2;
constexpr int HELP_DIALOG_HISTORY = 4;

class ZHelpSearchDialog {
 public:
  virtual ~ZHelpSearchDialog() = default;
  // 0 when there is no help database: the dialog is then deleted unshown.
  virtual int Init() = 0;
  // The Same Window box (105): the flag of the manager, and every open dialog's box.
  void ClickSameWindow(int on);
  virtual void Select(int index) = 0;
  virtual void Apply() = 0;  // 117
  virtual void OK() = 0;     // 103, and a double click in the list
  void Cancel() { Close(); }  // 104
  // Hides and deletes the dialog.
  void Close();

  std::string field;                // 100
  std::vector<std::string> list;    // 101
  int selected = -1;
  int sameWindowBox = 0;            // 105
  int shown = 0;

 protected:
  // The topic through MakeHelpPage, error boxes over this dialog; the bell for an empty one.
  int ShowTopic(const std::string& topic, int addToHistory);
};

class ZTopicSearchDialog : public ZHelpSearchDialog {
 public:
  ~ZTopicSearchDialog() override;
  int Init() override;
  void Type(const char* text);   // the field's new text
  void Search();                 // 102
  void ClickAutoSearch(int on);  // 116
  void Select(int index) override;
  void Apply() override;
  void OK() override;
  void Refresh();

  int autoSearchBox = 1;   // 116
  int searchEnabled = 0;   // 102
  char loadedLetter = 0;   // the lower-cased first letter of the loaded names; 0: none
};

class ZFullTextSearchDialog : public ZHelpSearchDialog {
 public:
  ~ZFullTextSearchDialog() override;
  int Init() override;
  void Type(const char* text);
  void Search();                   // 102
  void ClickShowGoodness(int on);  // 118
  void Select(int index) override;
  void Apply() override;
  void OK() override;
  void Fill();

  int showGoodnessBox = 1;  // 118
  int okFocused = 0;
};

class ZHelpHistoryDialog : public ZHelpSearchDialog {
 public:
  ZHelpHistoryDialog();
  ~ZHelpHistoryDialog() override;
  int Init() override;
  void Select(int index) override { selected = index; }
  void Apply() override;
  void OK() override;
  void Fill();

 private:
  Arena arena_;  // "HistoryHelp": the snapshots
};

// Save the document as a help page (resource 9005). Run returns the dialog's result once it
// ends: -1 while it stays open.
class ZSaveHelpPageDialog {
 public:
  explicit ZSaveHelpPageDialog(ZDocument* document);
  void SelectDatabase(int index);  // 108 into 107
  int Save();                      // 114

  std::string topic;     // 109
  std::string parent;    // 110
  std::string aliases;   // 112
  std::string database;  // 107
  std::vector<std::string> databases;  // 108
  ZDocument* document;
};

class ZRemoveHelpPageDialog {
 public:
  ZRemoveHelpPageDialog();
  void SelectDatabase(int index);
  int Remove();  // 115: -1 while it stays open

  std::string topic;     // 109
  std::string database;  // 107
  std::vector<std::string> databases;  // 108
};

// Deletes the open search dialogs (at exit).
void closeHelpDialogs();
